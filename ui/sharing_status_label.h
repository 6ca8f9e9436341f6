#pragma once

// A line in the receiver window that says how sharing goes: how many frames wait, how many
// the server rejected, and the last problem with the time it happened, which stays until
// the next problem replaces it.

#include <QLabel>

#include "upload/frame_submitter.h"

namespace tavo::ui {

class SharingStatusLabel : public QLabel {
    Q_OBJECT

  public:
    explicit SharingStatusLabel(QWidget* parent = nullptr);

    void Show(const upload::SharingStatus& status);
};

}  // namespace tavo::ui
