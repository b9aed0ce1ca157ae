// TestMyMiniVortlex: the hardware tester.
#include <QMessageBox>

#include <exception>
#include <memory>

#include "controls/Application.h"
#include "platform/Clock.h"
#include "sim/FtdiBackend.h"
#include "tools/tester/TForm1.h"

namespace {

class DialogSink final : public platform::MessageSink {
public:
    void show(const std::string& text, platform::MessageKind) override {
        QMessageBox::information(nullptr, "TestMyMiniVortlex", QString::fromStdString(text));
    }
};

}  // namespace

int main(int argc, char** argv) {
    controls::Application app(argc, argv);
    std::unique_ptr<platform::FtdiLibrary> ftdi;
    try {
        ftdi = sim::openFtdiBackend(platform::systemClock());
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, "TestMyMiniVortlex", QString::fromStdString(e.what()));
        return 1;
    }
    DialogSink sink;
    tester::TesterServices services{ftdi.get(), &platform::systemClock(), &sink, {}};
    tester::TForm1 form(services);
    QObject::connect(&form, &tester::TForm1::applicationEnded, &app, &QApplication::quit, Qt::QueuedConnection);
    form.show();
    return app.exec();
}
