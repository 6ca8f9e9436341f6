#pragma once

// The chart panel's chart: one series of values over the positions 1 to n of the last
// load, each row labelled with its position.

#include <QChartView>
#include <QList>
#include <QPointF>

class QLineSeries;
class QValueAxis;

namespace tavo::ui {

class ChannelChart : public QChartView {
    Q_OBJECT

  public:
    explicit ChannelChart(QWidget* parent = nullptr);

    // Replaces every row: row r (from 1) gets values[r - 1]. The buffer is handed to the
    // series in one piece, so 32,767 rows redraw once.
    void SetRows(const QList<double>& values);

    // What the chart holds, for whoever needs to read it back.
    int RowCount() const;
    double RowValue(int row) const;   // row from 1
    QString RowLabel(int row) const;  // the row's position, as text

  private:
    QLineSeries* series_;
    QValueAxis* positionAxis_;
    QValueAxis* valueAxis_;
    QList<QPointF> points_;
};

}  // namespace tavo::ui
