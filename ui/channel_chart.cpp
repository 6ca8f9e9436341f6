#include "ui/channel_chart.h"

#include <QChart>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

#include "ui/window_fonts.h"

namespace tavo::ui {

namespace {

constexpr qsizetype kMaxMarkedRows = 200;

// A round step (1, 2, 5, 10, 20, 50, ...) that gives at most about eight labels, so the
// labels of the position axis fall on whole positions.
double PositionTickInterval(int rows) {
    double step = 1;
    for (double decade = 1;; decade *= 10) {
        for (double factor : {1.0, 2.0, 5.0}) {
            step = factor * decade;
            if (rows / step <= 8)
                return step;
        }
    }
}

}  // namespace

ChannelChart::ChannelChart(QWidget* parent)
    // The view owns the chart it is made with; a chart set later would leave the
    // first one behind.
    : QChartView(new QChart, parent),
      series_(new QLineSeries),
      positionAxis_(new QValueAxis),
      valueAxis_(new QValueAxis) {
    QChart* chart = this->chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->addSeries(series_);

    const QFont axisFont = DialogFont(7.5);
    for (QValueAxis* axis : {positionAxis_, valueAxis_}) {
        axis->setLabelsFont(axisFont);
        axis->setTickCount(6);
    }
    // Positions are whole numbers: a value axis labels them without thousands of
    // category labels.
    positionAxis_->setLabelFormat(QStringLiteral("%d"));
    positionAxis_->setTickType(QValueAxis::TicksDynamic);
    positionAxis_->setTickAnchor(0);
    positionAxis_->setTickInterval(1);
    positionAxis_->setRange(1, 2);
    valueAxis_->setRange(0, 1);
    chart->addAxis(positionAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    series_->attachAxis(positionAxis_);
    series_->attachAxis(valueAxis_);
    QPen pen(QColor(0, 0, 160));
    pen.setWidthF(1.2);
    series_->setPen(pen);
    series_->setMarkerSize(4);

    setRenderHint(QPainter::Antialiasing, false);
}

void ChannelChart::SetRows(const QList<double>& values) {
    points_.clear();
    points_.reserve(values.size());
    double low = 0;
    double high = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const double value = values[i];
        if (i == 0 || value < low)
            low = value;
        if (i == 0 || value > high)
            high = value;
        points_.append(QPointF(static_cast<double>(i + 1), value));
    }
    // A line needs two points: mark the points themselves while they are few enough to
    // tell apart, so a load of one frame shows too.
    series_->setPointsVisible(values.size() <= kMaxMarkedRows);
    series_->replace(points_);

    const auto rows = static_cast<int>(values.size());
    // The axis draws a label at every step of its range: widen the step before the
    // range grows, so it never lays out thousands of labels on the way.
    const double interval = PositionTickInterval(rows);
    positionAxis_->setTickInterval(std::max(interval, positionAxis_->tickInterval()));
    // One row stands in the middle of the chart, not half cut off at its left edge.
    if (rows == 1)
        positionAxis_->setRange(0.5, 1.5);
    else
        positionAxis_->setRange(1, std::max(rows, 2));
    positionAxis_->setTickInterval(interval);
    if (low == high) {
        low -= 1;
        high += 1;
    }
    valueAxis_->setRange(low, high);
    valueAxis_->applyNiceNumbers();
}

int ChannelChart::RowCount() const {
    return static_cast<int>(points_.size());
}

double ChannelChart::RowValue(int row) const {
    return points_.at(row - 1).y();
}

QString ChannelChart::RowLabel(int row) const {
    return QString::number(static_cast<int>(points_.at(row - 1).x()));
}

}  // namespace tavo::ui
