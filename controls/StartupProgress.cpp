/*
 * Builds a modal progress window from a label showing the step under way and a bar counting passed
 * steps. Closing it calls the given callback and, in the staying mode, refuses the close until
 * finished() clears both the callback and the mode.
 */
#include "controls/StartupProgress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace controls {

StartupProgress::StartupProgress(const QString& title, int steps, std::function<void()> closed, OnClose onClose)
    : QWidget(nullptr, Qt::Dialog), closed_(std::move(closed)), stays_(onClose == OnClose::StaysUntilFinished) {
    setObjectName("StartupProgress");
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    step_ = new QLabel(this);
    step_->setObjectName("StartupStep");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("StartupBar");
    // At least 1, since a range of 0 to 0 turns the bar into a busy indicator.
    bar_->setRange(0, std::max(1, steps));
    bar_->setValue(0);
    layout->addWidget(step_);
    layout->addWidget(bar_);
    resize(360, sizeHint().height());
}

void StartupProgress::stepPassed() {
    if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
}

void StartupProgress::showStep(const std::string& text) { step_->setText(QString::fromStdString(text)); }

void StartupProgress::showLogLine(const std::string& line) {
    // An empty line, or one of only spaces, dashes and x's, says nothing; otherwise "  Tuning  "
    // shows as "Tuning".
    if (line.find_first_not_of(" -x") == std::string::npos) return;
    const auto from = line.find_first_not_of(' ');
    showStep(line.substr(from, line.find_last_not_of(' ') + 1 - from));
}

int StartupProgress::passed() const { return bar_->value(); }

std::string StartupProgress::shownStep() const { return step_->text().toStdString(); }

void StartupProgress::finished() {
    // Cleared before close() so closeEvent neither calls back as for an operator's close nor
    // refuses.
    closed_ = nullptr;
    stays_ = false;
    close();
}

void StartupProgress::closeEvent(QCloseEvent* e) {
    if (closed_) closed_();
    if (stays_) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

}  // namespace controls
