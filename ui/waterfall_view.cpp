#include "ui/waterfall_view.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

#include "ui/window_fonts.h"

namespace tavo::ui {

namespace {

// Decibels shown from the noise floor up: weak beacons near the noise and strong ones
// both stay visible.
constexpr float kShownRangeDb = 45.0f;

}  // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent) {
    // Black through blue, cyan and yellow to white.
    struct Stop {
        float at;
        int r, g, b;
    };
    constexpr Stop kStops[] = {{0.0f, 0, 0, 0},
                               {0.3f, 0, 0, 170},
                               {0.55f, 0, 200, 255},
                               {0.8f, 255, 255, 0},
                               {1.0f, 255, 255, 255}};
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const float x = float(i) / float(palette_.size() - 1);
        std::size_t k = 1;
        while (kStops[k].at < x)
            ++k;
        const Stop& low = kStops[k - 1];
        const Stop& high = kStops[k];
        const float t = (x - low.at) / (high.at - low.at);
        const auto mix = [t](int a, int b) {
            return static_cast<int>(float(a) + t * float(b - a) + 0.5f);
        };
        palette_[i] = qRgb(mix(low.r, high.r), mix(low.g, high.g), mix(low.b, high.b));
    }
    setMinimumSize(300, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Audio from 200 to 3500 Hz, newest at the top"));
    pace_.setInterval(kPaceMs);
    connect(&pace_, &QTimer::timeout, this, &WaterfallView::DrawPendingRows);
}

void WaterfallView::Clear() {
    image_ = QImage();
    pending_.clear();
    toneHz_ = 0.0;
    update();
}

QRgb WaterfallView::Colour(float db) const {
    const float x = std::clamp((db - floorDb_) / kShownRangeDb, 0.0f, 1.0f);
    return palette_[static_cast<std::size_t>(x * float(palette_.size() - 1) + 0.5f)];
}

void WaterfallView::AddRows(const SpectrumRows& rows) {
    toneHz_ = rows.toneHz;
    if (rows.rowSize <= 0)
        return;
    if (image_.width() != rows.rowSize) {
        image_ = QImage(rows.rowSize, kHistoryRows, QImage::Format_RGB32);
        image_.fill(Qt::black);
        pending_.clear();
    }
    firstHz_ = rows.firstHz;
    binHz_ = rows.binHz;
    const std::size_t size = static_cast<std::size_t>(rows.rowSize);
    for (std::size_t at = 0; at + size <= rows.values.size(); at += size)
        pending_.emplace_back(rows.values.begin() + std::ptrdiff_t(at),
                              rows.values.begin() + std::ptrdiff_t(at + size));
    // More than a picture's worth would only scroll out unseen.
    while (pending_.size() > std::size_t(kHistoryRows))
        pending_.pop_front();
    if (!pace_.isActive())
        pace_.start();
}

void WaterfallView::DrawPendingRows() {
    if (pending_.empty()) {
        pace_.stop();
        return;
    }
    // Sound comes in bursts; the rows are drawn a few at a time so the picture moves
    // steadily, catching up faster the more are waiting.
    const int shift = static_cast<int>(std::min(pending_.size(), 1 + pending_.size() / 10));
    const int rowSize = image_.width();
    // Older rows move down by the number of new ones.
    const qsizetype rowBytes = image_.bytesPerLine();
    std::memmove(image_.scanLine(shift), image_.constScanLine(0),
                 static_cast<std::size_t>(rowBytes * (kHistoryRows - shift)));
    std::vector<float> sorted;
    for (int i = 0; i < shift; ++i) {
        const std::vector<float> row = std::move(pending_.front());
        pending_.pop_front();
        // The noise floor: the row's median, smoothed over rows.
        sorted = row;
        std::nth_element(sorted.begin(), sorted.begin() + rowSize / 2, sorted.end());
        const float median = sorted[static_cast<std::size_t>(rowSize / 2)];
        floorDb_ = rowsDrawn_ == 0 ? median - 5.0f : 0.9f * floorDb_ + 0.1f * (median - 5.0f);
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(shift - 1 - i));
        for (int x = 0; x < rowSize; ++x)
            line[x] = Colour(row[static_cast<std::size_t>(x)]);
        ++rowsDrawn_;
    }
    update();
}

void WaterfallView::paintEvent(QPaintEvent*) {
    ++framesPainted_;
    QPainter painter(this);
    const QRect scale(0, 0, width(), kScaleHeight);
    const QRect picture(0, kScaleHeight, width(), height() - kScaleHeight);
    painter.fillRect(scale, palette().color(QPalette::Window));
    if (image_.isNull())
        painter.fillRect(picture, Qt::black);
    else
        painter.drawImage(picture, image_);
    if (image_.isNull())
        return;
    const double lastHz = firstHz_ + binHz_ * (image_.width() - 1);
    const auto xOf = [&](double hz) {
        return static_cast<int>((hz - firstHz_) / (lastHz - firstHz_) * (width() - 1) + 0.5);
    };
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(DialogFont(7));
    const int labelWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("3500 Hz"));
    for (int hz = 500; hz <= 3500; hz += 500) {
        const int x = xOf(hz);
        painter.drawLine(x, kScaleHeight - 4, x, kScaleHeight - 1);
        // Each tick is labelled in Hz, the last one with its unit; a label that would
        // run off the edge is kept inside.
        const QString label = hz == 3500 ? QStringLiteral("%1 Hz").arg(hz) : QString::number(hz);
        const int left = std::clamp(x - labelWidth / 2, 0, std::max(0, width() - labelWidth));
        painter.drawText(QRect(left, 0, labelWidth, kScaleHeight - 4),
                         Qt::AlignHCenter | Qt::AlignVCenter, label);
    }
    if (toneHz_ > 0.0) {
        const int x = xOf(toneHz_);
        painter.setPen(QPen(Qt::red, 2));
        painter.drawLine(x, 0, x, kScaleHeight - 1);
        painter.setPen(QPen(QColor(255, 0, 0, 110), 1, Qt::DashLine));
        painter.drawLine(x, kScaleHeight, x, height());
    }
}

}  // namespace tavo::ui
