#pragma once

// The waterfall: the audio's spectrum from 200 to 3500 Hz, newest row at the top, with
// the tone the receiver follows marked above it. Rows are drawn into an image that is
// shifted down as they arrive; painting only scales that image.

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>
#include <vector>

#include "ui/reception_worker.h"

namespace tavo::ui {

class WaterfallView : public QWidget {
    Q_OBJECT

  public:
    explicit WaterfallView(QWidget* parent = nullptr);

    // Takes new rows (oldest first), drawn over the next moments, and moves the tone mark.
    void AddRows(const SpectrumRows& rows);
    // Empties the picture for a new session.
    void Clear();

    // Rows drawn and pictures painted since the start, for the window's measurements.
    qint64 RowsDrawn() const { return rowsDrawn_; }
    qint64 FramesPainted() const { return framesPainted_; }
    // The frequency marked as the tone, Hz (0: none).
    double MarkedToneHz() const { return toneHz_; }

    QSize sizeHint() const override { return {430, 200}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int kHistoryRows = 200;  // ten seconds at 20 rows a second
    static constexpr int kScaleHeight = 24;   // the tone mark, frequency labels and ticks

    static constexpr int kPaceMs = 50;  // rows are drawn at most this far apart

    QRgb Colour(float db) const;
    void DrawPendingRows();

    std::array<QRgb, 256> palette_{};
    QImage image_;
    std::deque<std::vector<float>> pending_;  // rows taken, not drawn yet
    QTimer pace_;
    double firstHz_ = 200.0;
    double binHz_ = 7.8125;
    double toneHz_ = 0.0;
    float floorDb_ = -100.0f;  // follows the noise, so weak signals keep their contrast
    qint64 rowsDrawn_ = 0;
    qint64 framesPainted_ = 0;
};

}  // namespace tavo::ui
