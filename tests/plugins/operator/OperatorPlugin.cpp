// An operator inside a program run by a test: a Qt plugin that the program loads when the test
// names it (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS=vortleoperator) and that works the program's
// window from its own event loop as a person at the screen would. Every 50 ms it
// - answers a message box with its default button, after writing its text ("box <text>") and its
//   icon ("box-icon critical", "information", ...) to "operator.log"
//   (while the file "leave-boxes" exists, writes the text of each new box and leaves it open,
//   reading controls, telling where they are and typing keys meanwhile);
// - presses the control named in the file "press" (the object name, on the file's first line)
//   once that control is shown: a left-button press and release in its middle. The file is
//   removed and "pressed <name>" written to "operator.log";
// - types the key named in the file "key" (a key's name as QKeySequence reads it, "Escape") into
//   the window that has the keyboard focus (its focused control; with none, the largest window
//   shown), as a press and a release. The file is removed and "typed <key>" written to
//   "operator.log";
// - reads the controls named in the file "read" (one object name a line), shown or not: a line
//   "<name> shown <text>" or "<name> hidden <text>" each (the text of a label, a button or an
//   entry, its line breaks as "|"; a control not found: "<name>" alone), in the file "read.out",
//   then removes "read";
// - tells where the controls named in the file "where" (one a line) lie on the screen: a line
//   "<name> <x> <y> <width> <height>" each, in the file "where.out", then removes "where". A tab
//   is named "<tab widget>:<its text>"; a control not shown (or a tab not found) gives "<name>"
//   alone.
// Made while the program makes its application object, it also
// - holds the program there while the file "hold-start" exists ("holding" in "operator.log"
//   first, "released" once the file is gone), as a slow start holds it;
// - while the file "note-windows" exists, writes "shown <object name>" (a window without one: its
//   class name) each time a window is shown, as it is shown (before the window's own handling of
//   the showing).
// The files are in the program's working folder. Nothing else of the program is touched.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/plugins/operator/OperatorBurst.h"
#include "tests/support/MouseClick.h"

namespace {

void Note(const QString& line) {
    QFile log(QStringLiteral("operator.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&log) << line << '\n';
}

// A box's text, then its icon on a line of its own.
void NoteBox(const QMessageBox& box) {
    Note(QStringLiteral("box ") + box.text());
    const char* icon = "none";
    switch (box.icon()) {
    case QMessageBox::Information: icon = "information"; break;
    case QMessageBox::Warning: icon = "warning"; break;
    case QMessageBox::Critical: icon = "critical"; break;
    case QMessageBox::Question: icon = "question"; break;
    default: break;
    }
    Note(QStringLiteral("box-icon ") + QString::fromLatin1(icon));
}

QWidget* ShownControl(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name); w && w->isVisible()) return w;
    }
    return nullptr;
}

QWidget* NamedControl(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

QString TextOf(const QWidget* w) {
    if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(w)) return m->toPlainText();
    // The programs' own buttons and check boxes carry their text as their caption.
    if (const QVariant caption = w->property("Caption"); caption.canConvert<QString>()) return caption.toString();
    return {};
}

// Where a shown control, or the tab "<tab widget>:<text>", lies on the screen (empty when not shown).
QRect ScreenPlace(const QString& name) {
    const auto colon = name.indexOf(':');
    if (colon < 0) {
        const QWidget* w = ShownControl(name);
        return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
    }
    const auto* tabs = qobject_cast<const QTabWidget*>(ShownControl(name.left(colon)));
    if (!tabs) return {};
    const QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) != name.mid(colon + 1)) continue;
        const QRect r = bar->tabRect(i);
        return QRect(bar->mapToGlobal(r.topLeft()), r.size());
    }
    return {};
}

// The answer written whole before the request goes, so that a request gone means its answer is
// there.
void Answer(const QString& text, const QString& file = QStringLiteral("read.out")) {
    QFile out(file + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    out.write(text.toUtf8());
    out.close();
    QFile::remove(file);
    QFile::rename(file + QStringLiteral(".part"), file);
}

class Operator : public QObject {
public:
    explicit Operator(QObject* parent) : QObject(parent) {
        holdWhileAsked();
        qApp->installEventFilter(this);
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { look(); });
        timer->start(50);
        new testoperator::BurstOperator(this);  // quick clicks, the event loop's turns, colours
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && QFile::exists(QStringLiteral("note-windows")))
            Note(QStringLiteral("shown ") + (watched->objectName().isEmpty()
                                                   ? QString::fromLatin1(watched->metaObject()->className())
                                                   : watched->objectName()));
        return QObject::eventFilter(watched, event);
    }

private:
    static void holdWhileAsked() {
        const QString hold = QStringLiteral("hold-start");
        if (!QFile::exists(hold)) return;
        Note(QStringLiteral("holding"));
        // Bounded: a test that failed before it let go does not leave the program behind.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (QFile::exists(hold) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Note(QStringLiteral("released"));
    }
    void look() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QFile::exists(QStringLiteral("leave-boxes"))) {
                if (box != noted_) NoteBox(*box);
                noted_ = box;
                // The controls can be read and the keys typed (into the box) meanwhile.
                read();
                where();
                type();
                return;
            }
            NoteBox(*box);
            QAbstractButton* b = box->defaultButton();
            if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
            if (b) testsupport::mouseClick(b);
            else box->close();
            return;
        }
        read();
        where();
        type();
        QFile press(QStringLiteral("press"));
        if (!press.exists() || !press.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        const QString name = QString::fromUtf8(press.readLine()).trimmed();
        press.close();
        QWidget* w = ShownControl(name);
        if (!w) return;
        press.remove();
        Note(QStringLiteral("pressed ") + name);
        testsupport::mouseClick(w);
    }
    // A request file naming controls, one per line: each name answered on a line of its own, with
    // what `about` says of it, in `answerFile`; the request taken away once answered.
    void answerNames(const QString& requestFile, const QString& answerFile,
                     const std::function<QString(const QString& name)>& about) {
        QFile request(requestFile);
        if (!request.exists() || !request.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        const QStringList names = QString::fromUtf8(request.readAll()).split('\n', Qt::SkipEmptyParts);
        request.close();
        QString answer;
        for (const QString& n : names) {
            const QString name = n.trimmed();
            answer += name + about(name) + '\n';
        }
        Answer(answer, answerFile);
        request.remove();
    }
    void read() {
        answerNames(QStringLiteral("read"), QStringLiteral("read.out"), [](const QString& name) {
            const QWidget* w = NamedControl(name);
            if (!w) return QString();
            return QString(w->isVisible() ? " shown " : " hidden ") + TextOf(w).replace('\r', '|').replace('\n', '|');
        });
    }
    void where() {
        answerNames(QStringLiteral("where"), QStringLiteral("where.out"), [](const QString& name) {
            const QRect r = ScreenPlace(name);
            if (r.isEmpty()) return QString();
            return QStringLiteral(" %1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        });
    }
    void type() {
        QFile request(QStringLiteral("key"));
        if (!request.exists() || !request.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        const QString name = QString::fromUtf8(request.readLine()).trimmed();
        request.close();
        QWidget* target = QApplication::focusWidget();
        if (!target) target = QApplication::activeWindow();
        // No window has the focus (none given by the window manager yet): the largest shown.
        if (!target) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                if (!target || top->width() * top->height() > target->width() * target->height()) target = top;
            }
        }
        const QKeySequence keys = QKeySequence::fromString(name, QKeySequence::PortableText);
        if (!target || keys.isEmpty()) return;
        request.remove();
        Note(QStringLiteral("typed ") + name);
        const QKeyCombination k = keys[0];
        QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
        QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
    // The box left open that was written last.
    QPointer<QMessageBox> noted_;
};

}  // namespace

class OperatorPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "OperatorPlugin.json")
public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QStringLiteral("vortleoperator"), Qt::CaseInsensitive) != 0) return nullptr;
        return new Operator(nullptr);
    }
};

#include "OperatorPlugin.moc"
