// More of the operator inside a program run by a test (see OperatorPlugin.cpp). Every 50 ms it
// - clicks the controls named in the file "burst" one after the other, as quickly as a person
//   clicks (the file's first line: the interval in milliseconds; then one object name a line),
//   once every one of them is enabled in a window on the screen; a control on a page of tabs not
//   in front has its tab clicked first. The file is removed, "burst <n>" written to
//   "operator.log" when the clicks begin and "burst done" after the last one;
// - writes the longest time its event loop did not turn since the last burst began (or since it
//   started), as "longest wait <ms> ms, from <ms> ms after the burst began", when the file
//   "latency" appears (and removes it);
// - writes the colour of the middle of the control named in the file "look", as the control paints
//   itself, as "colour <name> <r> <g> <b>" ("colour <name> none" when there is no such control),
//   and removes the file.
// The files are in the program's working folder. Nothing else of the program is touched.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace testoperator {

class BurstOperator : public QObject {
public:
    explicit BurstOperator(QObject* parent);

private:
    void look();
    void startBurst();
    void clickNext();
    void lookAt();

    QElapsedTimer clock_;
    qint64 lastTurn_ = 0;
    qint64 longestWait_ = 0;
    qint64 longestAt_ = 0;
    qint64 burstBegan_ = 0;
    QTimer burstTimer_;
    QList<QPointer<QWidget>> burst_;
};

}  // namespace testoperator
