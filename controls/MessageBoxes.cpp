#include "controls/MessageBoxes.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMetaObject>
#include <QScreen>
#include <QThread>

#include <algorithm>

namespace controls {

int TitledMessageBox::WidthForTitle(const QString& title, const QFont& font, int limit) {
    // Title bars draw the name in a bold font of about the desktop's size.
    QFont bold(font);
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const int text = fm.horizontalAdvance(title);
    // A title-bar button is about a line of that font high and as wide, with a few pixels of
    // padding around; a side holds up to three of them (or the icon and two), and the title is
    // centred on the frame, so the wider side counts twice.
    const int button = fm.height() + 6;
    const int side = 3 * (button + 4) + 4;
    const int padding = 8;
    return std::min(text + 2 * side + padding, std::max(limit, 0));
}

void TitledMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);  // sizes the box to its text and buttons
    widenForTitle();
}

bool TitledMessageBox::event(QEvent* event) {
    const bool done = QMessageBox::event(event);
    // A new layout sizes the box again.
    if (event->type() == QEvent::LayoutRequest) widenForTitle();
    return done;
}

void TitledMessageBox::widenForTitle() {
    if (!isVisible()) return;
    const QScreen* s = screen();
    const int limit = s ? s->availableGeometry().width() : width();
    const int wanted = WidthForTitle(windowTitle(), QApplication::font(), limit);
    if (width() < wanted) setFixedSize(wanted, height());
}

void ShowMessageBox(const QString& title, const QString& text, QMessageBox::Icon icon) {
    TitledMessageBox box(icon, title, text, QMessageBox::Ok);
    box.exec();
}

QMessageBox::Icon DialogMessageSink::iconOf(platform::MessageKind kind) const {
    if (icons_ == BoxIcons::Information) return QMessageBox::Information;
    switch (kind) {
    case platform::MessageKind::Error:
        return QMessageBox::Critical;
    case platform::MessageKind::Warning:
        return QMessageBox::Warning;
    default:
        return QMessageBox::Information;
    }
}

void DialogMessageSink::show(const std::string& text, platform::MessageKind kind) {
    auto box = [title = title_, t = QString::fromStdString(text), icon = iconOf(kind)] { ShowMessageBox(title, t, icon); };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) box();
    else QMetaObject::invokeMethod(app, box, Qt::BlockingQueuedConnection);
}

void DialogMessageSink::notify(const std::string& text, platform::MessageKind kind) {
    auto box = [title = title_, t = QString::fromStdString(text), icon = iconOf(kind)] {
        auto* b = new TitledMessageBox(icon, title, t, QMessageBox::Ok);
        b->setAttribute(Qt::WA_DeleteOnClose);
        b->setModal(false);
        b->show();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QThread::currentThread() == app->thread()) box();
    else QMetaObject::invokeMethod(app, box, Qt::QueuedConnection);
}

}  // namespace controls
