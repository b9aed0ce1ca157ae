#include "controls/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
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
    reserveTitleWidth();
    QMessageBox::showEvent(event);  // sizes the box to its layout, the title's room included
}

void TitledMessageBox::reserveTitleWidth() {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) return;
    const QScreen* s = screen();
    const int limit = s ? s->availableGeometry().width() : 1024;
    const QMargins m = grid->contentsMargins();
    const int room = std::max(0, WidthForTitle(windowTitle(), QApplication::font(), limit) - m.left() - m.right());
    // A row of its own under the box's content, across all its columns (the box may have made its
    // layout anew since the last showing).
    bool inLayout = false;
    for (int i = 0; i < grid->count() && !inLayout; ++i) inLayout = grid->itemAt(i) == titleRoom_;
    if (!inLayout) {
        titleRoom_ = new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        grid->addItem(titleRoom_, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
    } else {
        titleRoom_->changeSize(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        grid->invalidate();
    }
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
