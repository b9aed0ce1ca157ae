// An operator inside a program run by a test: a Qt plugin that the program loads when the test
// names it (QT_PLUGIN_PATH, QT_QPA_GENERIC_PLUGINS=vortleoperator) and that works the program's
// window from its own event loop as a person at the screen would. Every 50 ms it
// - answers a message box with its default button, after writing its text to "operator.log"
//   (while the file "leave-boxes" exists, writes the text of each new box and leaves it open);
// - presses the control named in the file "press" (the object name, on the file's first line)
//   once that control is shown: a left-button press and release in its middle. The file is
//   removed and "pressed <name>" written to "operator.log".
// Both files are in the program's working folder. Nothing else of the program is touched.
#include <QApplication>
#include <QFile>
#include <QGenericPlugin>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include "tests/plugins/operator/OperatorBurst.h"
#include "tests/support/MouseClick.h"

namespace {

void Note(const QString& line) {
    QFile log(QStringLiteral("operator.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream(&log) << line << '\n';
}

QWidget* ShownControl(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (top->objectName() == name) return top;
        if (auto* w = top->findChild<QWidget*>(name); w && w->isVisible()) return w;
    }
    return nullptr;
}

class Operator : public QObject {
public:
    explicit Operator(QObject* parent) : QObject(parent) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { look(); });
        timer->start(50);
        new testoperator::BurstOperator(this);  // quick clicks, the event loop's turns, colours
    }

private:
    void look() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (QFile::exists(QStringLiteral("leave-boxes"))) {
                if (box != noted_) Note(QStringLiteral("box ") + box->text());
                noted_ = box;
                return;
            }
            Note(QStringLiteral("box ") + box->text());
            QAbstractButton* b = box->defaultButton();
            if (!b && !box->buttons().isEmpty()) b = box->buttons().first();
            if (b) testsupport::mouseClick(b);
            else box->close();
            return;
        }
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
