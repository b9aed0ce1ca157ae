// Pie chart of the packet statistics ("Payload Diagram"): one pie series whose slices take the
// chart's automatic colours, a title, and a custom radius in pixels.
#pragma once

#include "common/display/StreamStatistics.h"

#include <QString>
#include <QWidget>

#include <vector>

class QChart;
class QChartView;
class QPieSeries;

namespace instruments {

class TPieChart : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE setTitle)

public:
    explicit TPieChart(QWidget* parent = nullptr);

    QString Title() const;
    // "\r" in a title (the line break of the window's titles) breaks the line.
    void setTitle(const QString& v);

    // Series 0: cleared, then filled slice by slice.
    void ClearSeries();
    void AddSlice(double value, const QString& label);
    void SetSlices(const std::vector<vortle::display::PieSlice>& slices);

    int SliceCount() const;
    double SliceValue(int i) const;
    QString SliceLabel(int i) const;
    QColor SliceColor(int i) const;

    // Custom X and Y radius in pixels (the smaller one is drawn: the pie stays round); 0 lets
    // the pie fill the plot area.
    void SetCustomRadius(int xRadius, int yRadius);
    int CustomXRadius() const { return fXRadius; }
    int CustomYRadius() const { return fYRadius; }

    QChart* Chart() const { return fChart; }
    QPieSeries* Series() const { return fSeries; }

    // The chart takes the room its page gives it: what it shows (its slices, its legend) asks
    // for no more, so that a new slice moves nothing around it.
    QSize sizeHint() const override { return {200, 100}; }
    QSize minimumSizeHint() const override { return {100, 100}; }

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyRadius();

    QChartView* fView = nullptr;
    QChart* fChart = nullptr;
    QPieSeries* fSeries = nullptr;
    int fXRadius = 0;
    int fYRadius = 0;
};

}  // namespace instruments
