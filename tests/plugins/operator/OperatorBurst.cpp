/*
 * Polls the working folder every 50 ms through look(), which first tries to start a burst and then
 * answers a colour request. A burst collects its controls as guarded pointers and clicks the first
 * at once; burstTimer_ clicks each of the rest in turn at the interval read from the file.
 * Separately, a 10 ms probe timer records the longest gap between event-loop turns in lastTurn_,
 * longestWait_ and longestAt_. startBurst resets that record, so a "latency" report covers the
 * time since the last burst began.
 */
#include "tests/plugins/operator/OperatorBurst.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>

#include "tests/support/MouseClick.h"

namespace testoperator {

namespace {

// The log is reopened in append mode for each line; if it cannot be opened, the line is dropped
// silently.
void Note(const QString& line) {
    QFile log(QStringLiteral("operator.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&log) << line << '\n';
}

// The text of the file `name`, empty when there is none.
QString ReadFile(const QString& name) {
    QFile f(name);
    if (!f.exists() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(f.readAll());
}

// Any control of the program's windows by its object name, shown or not.
QWidget* Control(const QString& name) {
    // Hidden controls count too. Top-level windows are checked in order, each one itself before
    // its descendants, and the first match wins.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name)) return w;
    }
    return nullptr;
}

// Brings the tab pages that hold `w` to the front, clicking their tabs as a person does.
void ShowTabsOf(QWidget* w) {
    // Walks from `w` up through its ancestors, so a nested tab page has its tab clicked before the
    // tab of the page that holds it.
    for (QWidget* page = w; page; page = page->parentWidget()) {
        // A tab widget's pages are the children of its page stack.
        QWidget* stack = page->parentWidget();
        // A page's parent is the tab widget's page stack, and the stack's parent is the tab widget
        // itself.
        auto* tabs = qobject_cast<QTabWidget*>(stack ? stack->parentWidget() : nullptr);
        if (!tabs) continue;
        const int index = tabs->indexOf(page);
        if (index < 0 || tabs->currentIndex() == index) continue;
        QTabBar* bar = tabs->tabBar();
        testsupport::mouseClickAt(bar, bar->tabRect(index).center());
    }
}

}  // namespace

BurstOperator::BurstOperator(QObject* parent) : QObject(parent) {
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { look(); });
    timer->start(50);
    // The event loop's turns: a tick every 10 ms, and the longest time between two.
    clock_.start();
    auto* probe = new QTimer(this);
    probe->setTimerType(Qt::PreciseTimer);
    // Example: with ticks at 100 ms and 160 ms and the burst begun at 90 ms, the longest wait
    // becomes 60 ms, from 10 ms after the burst began.
    connect(probe, &QTimer::timeout, this, [this] {
        const qint64 now = clock_.elapsed();
        if (now - lastTurn_ > longestWait_) {
            longestWait_ = now - lastTurn_;
            longestAt_ = lastTurn_ - burstBegan_;
        }
        lastTurn_ = now;
    });
    probe->start(10);
    burstTimer_.setTimerType(Qt::PreciseTimer);
    connect(&burstTimer_, &QTimer::timeout, this, [this] { clickNext(); });
}

void BurstOperator::look() {
    startBurst();
    lookAt();
    if (QFile::exists(QStringLiteral("latency"))) {
        QFile::remove(QStringLiteral("latency"));
        Note(QStringLiteral("longest wait %1 ms, from %2 ms after the burst began").arg(longestWait_).arg(longestAt_));
    }
}

// A burst already running is left alone. The file needs an interval line and at least one name. If
// any named control is missing, disabled, or in a window not shown, the file stays and the burst
// is tried again on the next tick. For "120\nok\ncancel", "ok" is clicked at once and "cancel" 120
// ms later.
void BurstOperator::startBurst() {
    if (burstTimer_.isActive()) return;
    const QStringList lines = ReadFile(QStringLiteral("burst")).split('\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) return;
    QList<QPointer<QWidget>> targets;
    for (int i = 1; i < lines.size(); ++i) {
        QWidget* w = Control(lines[i].trimmed());
        if (!w || !w->isEnabled() || !w->window()->isVisible()) return;
        targets << w;
    }
    QFile::remove(QStringLiteral("burst"));
    for (QWidget* w : targets) ShowTabsOf(w);
    burst_ = targets;
    Note(QStringLiteral("burst %1").arg(burst_.size()));
    longestWait_ = 0;
    lastTurn_ = burstBegan_ = clock_.elapsed();
    burstTimer_.start(lines[0].trimmed().toInt());
    clickNext();
}

// A control destroyed since the burst began reads as null and is skipped. The timer stops after
// the last click.
void BurstOperator::clickNext() {
    if (burst_.isEmpty()) {
        burstTimer_.stop();
        return;
    }
    const QPointer<QWidget> w = burst_.takeFirst();
    if (w) testsupport::mouseClick(w);
    if (burst_.isEmpty()) {
        burstTimer_.stop();
        Note(QStringLiteral("burst done"));
    }
}

// The request file is removed before the lookup, so a missing control is answered once. A control
// that grabs as a null image reports 0 0 0.
void BurstOperator::lookAt() {
    const QString name = ReadFile(QStringLiteral("look")).trimmed();
    if (name.isEmpty()) return;
    QFile::remove(QStringLiteral("look"));
    QWidget* w = Control(name);
    if (!w) {
        Note(QStringLiteral("colour ") + name + QStringLiteral(" none"));
        return;
    }
    const QImage picture = w->grab().toImage();
    const QRgb c = picture.isNull() ? 0 : picture.pixel(picture.width() / 2, picture.height() / 2);
    Note(QStringLiteral("colour %1 %2 %3 %4").arg(name).arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));
}

}  // namespace testoperator
