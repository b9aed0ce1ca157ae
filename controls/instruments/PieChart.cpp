#include "controls/instruments/PieChart.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

#include <QGraphicsLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace instruments {

TPieChart::TPieChart(QWidget* parent) : QWidget(parent) {
    fChart = new QChart();
    fSeries = new QPieSeries(fChart);
    fChart->addSeries(fSeries);
    fChart->legend()->setAlignment(Qt::AlignRight);
    fChart->setBackgroundRoundness(0);
    // A dense instrument: the title, the pie and the legend of its slices share a small face, the
    // chart's own margins left out, the texts in the window's font.
    fChart->setMargins(QMargins(0, 0, 0, 0));
    fChart->layout()->setContentsMargins(0, 0, 0, 0);
    fChart->legend()->setContentsMargins(0, 0, 0, 0);
    fChart->legend()->setMarkerShape(QLegend::MarkerShapeCircle);
    fView = new QChartView(fChart, this);  // the view owns the chart
    fView->setRenderHint(QPainter::Antialiasing, true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(fView);
    resize(260, 180);
}

bool TPieChart::event(QEvent* e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::FontChange) {
        fChart->legend()->setFont(font());
        QFont title = font();
        title.setBold(true);
        fChart->setTitleFont(title);
    }
    return QWidget::event(e);
}

QString TPieChart::Title() const { return fChart->title(); }

void TPieChart::setTitle(const QString& v) {
    QString t = v;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    t.replace(QLatin1Char('\r'), QStringLiteral("<br>"));
    t.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The same title again lays the chart out and parses its text for nothing.
    if (t != fChart->title()) fChart->setTitle(t);
}

void TPieChart::ClearSeries() { fSeries->clear(); }


void TPieChart::SetSlices(const std::vector<vortle::display::PieSlice>& slices) {
    // The same slices under the same labels (each measurement, mostly): their values change in
    // place, their colours kept, without the series leaving the chart.
    const auto have = fSeries->slices();
    bool same = have.size() == static_cast<qsizetype>(slices.size());
    for (std::size_t i = 0; same && i < slices.size(); ++i)
        same = have[static_cast<qsizetype>(i)]->label() == QString::fromStdString(slices[i].label);
    if (same) {
        for (std::size_t i = 0; i < slices.size(); ++i) {
            QPieSlice* sl = have[static_cast<qsizetype>(i)];
            if (sl->value() != slices[i].value) sl->setValue(slices[i].value);
        }
        return;
    }
    ClearSeries();
    for (const auto& s : slices) AddSlice(s.value, QString::fromStdString(s.label));
}

void TPieChart::AddSlice(double value, const QString& label) {
    // The chart's theme gives a series its colours when the series joins the chart, so the series
    // leaves the chart while it grows and joins it again with its new slice.
    fChart->removeSeries(fSeries);
    fSeries->append(label, value);
    fChart->addSeries(fSeries);
    applyRadius();
}

int TPieChart::SliceCount() const { return fSeries->count(); }

double TPieChart::SliceValue(int i) const {
    const auto sl = fSeries->slices();
    return i >= 0 && i < sl.size() ? sl[i]->value() : 0.0;
}

QString TPieChart::SliceLabel(int i) const {
    const auto sl = fSeries->slices();
    return i >= 0 && i < sl.size() ? sl[i]->label() : QString();
}

QColor TPieChart::SliceColor(int i) const {
    const auto sl = fSeries->slices();
    return i >= 0 && i < sl.size() ? sl[i]->color() : QColor();
}

void TPieChart::SetCustomRadius(int xRadius, int yRadius) {
    fXRadius = std::max(0, xRadius);
    fYRadius = std::max(0, yRadius);
    applyRadius();
}

void TPieChart::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    applyRadius();
}

void TPieChart::applyRadius() {
    if (fXRadius == 0 || fYRadius == 0) {
        fSeries->setPieSize(0.7);
        return;
    }
    const QRectF area = fChart->plotArea();
    const double side = std::min(area.width(), area.height());
    if (side <= 0) return;
    const double r = std::min(fXRadius, fYRadius);
    fSeries->setPieSize(std::clamp(2.0 * r / side, 0.05, 1.0));
}

}  // namespace instruments
