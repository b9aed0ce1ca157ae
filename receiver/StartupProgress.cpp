/*
 * A modal dialog counts start-up steps on a progress bar beneath a label showing the current step.
 * The closed callback reports a close made by the operator. finished() clears the callback before
 * closing, so the program's own close reports nothing.
 */
#include "receiver/StartupProgress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace receiver {

StartupProgress::StartupProgress(int steps, std::function<void()> closed)
    : QWidget(nullptr, Qt::Dialog), closed_(std::move(closed)) {
    setObjectName("StartupProgress");
    setWindowTitle("MiniVortle");
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    step_ = new QLabel(this);
    step_->setObjectName("StartupStep");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("StartupBar");
    // Zero or negative steps still give a non-empty range (0..1).
    bar_->setRange(0, std::max(1, steps));
    bar_->setValue(0);
    layout->addWidget(step_);
    layout->addWidget(bar_);
    resize(360, sizeHint().height());
}

void StartupProgress::stepPassed() {
    // Steps past the maximum are ignored, so the bar stays full.
    if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
}

void StartupProgress::showStep(const std::string& text) { step_->setText(QString::fromStdString(text)); }

int StartupProgress::passed() const { return bar_->value(); }

std::string StartupProgress::shownStep() const { return step_->text().toStdString(); }

void StartupProgress::finished() {
    // Cleared first, so closeEvent sees no callback.
    closed_ = nullptr;
    close();
}

void StartupProgress::closeEvent(QCloseEvent* e) {
    if (closed_) closed_();
    QWidget::closeEvent(e);
}

}  // namespace receiver
