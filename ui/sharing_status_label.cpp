/*
 * Builds the sharing line anew from each status it is given and keeps no state of its own. The
 * waiting count is shown even at zero, while rejections and the last problem are added only when
 * there are some.
 */
#include "ui/sharing_status_label.h"

#include <QDateTime>

#include "ui/sentence.h"

namespace tavo::ui {

SharingStatusLabel::SharingStatusLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("SharingStatus"));
    setWordWrap(true);
}

void SharingStatusLabel::Show(const upload::SharingStatus& status) {
    QString text = status.waiting == 0 ? QStringLiteral("Sharing: no frame waiting")
                   : status.waiting == 1
                       ? QStringLiteral("Sharing: 1 frame waiting")
                       : QStringLiteral("Sharing: %1 frames waiting").arg(status.waiting);
    if (status.rejected > 0)
        text += QStringLiteral(", %1 rejected by the server").arg(status.rejected);
    if (!status.lastProblem.empty()) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            status.lastProblemAt.time_since_epoch())
                            .count();
        // The time is shown in local time, and the problem text is cut to 300 characters to bound
        // the label's height. A wait of 2500 is divided by 1000 and reads "2.5 s".
        text += QStringLiteral(". Last problem at %1: %2; tried again after %3 s")
                    .arg(QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss")),
                         Sentence(status.lastProblem).left(300))
                    .arg(static_cast<double>(status.nextTryIn.count()) / 1000.0, 0, 'g', 3);
    }
    setText(text);
}

}  // namespace tavo::ui
