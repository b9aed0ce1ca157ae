// The start-up's progress while the box is brought up off the window's thread: a small window of
// its own, modal, over the not-yet-shown main window, titled with the program's name: the steps
// passed on a bar and the step under way. The operator can only close it, which asks the program
// to quit (once the start-up has ended: the box is never left half brought up). The receiver's work
// that holds its core (the NIM reset, a lost box's recovery, the stream's restart) shows it too,
// over the shown window and not modal (that work keeps the operator's input to the window until it
// has ended): closed, it asks for the quit and stays.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;

namespace controls {

class StartupProgress final : public QWidget {
    Q_OBJECT
public:
    // What a close does besides calling `closed`: the display goes, or it stays until finished().
    enum class OnClose { Goes, StaysUntilFinished };
    // title: the program's name; steps: how many steps the start-up takes at most; closed: the
    // operator closed the window.
    StartupProgress(const QString& title, int steps, std::function<void()> closed, OnClose onClose = OnClose::Goes);
    // A step has passed.
    void stepPassed();
    // What is under way now.
    void showStep(const std::string& text);
    // A line of the log: shown as the step under way when it says something (trimmed).
    void showLogLine(const std::string& line);
    // The steps passed so far.
    int passed() const;
    // The step under way, as shown.
    std::string shownStep() const;
    // Closed by the start-up's end (the operator's close is no longer a quit).
    void finished();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* step_;
    QProgressBar* bar_;
    std::function<void()> closed_;
    bool stays_;
};

}  // namespace controls
