// TestMyMiniVortlex: the hardware tester.
#include <memory>

#include "common/Threads.h"
#include "controls/EventLoopCalls.h"
#include "controls/ProgramStart.h"
#include "platform/Clock.h"
#include "sim/FtdiBackend.h"
#include "tools/tester/TForm1.h"

int main(int argc, char** argv) {
    const QString name = QStringLiteral("TestMyMiniVortlex");
    return controls::RunProgram(
        argc, argv, name, [] { return sim::openFtdiBackend(platform::systemClock()); },
        [&name](controls::Application& app, std::unique_ptr<platform::FtdiLibrary>& ftdi) {
            // A logout, `kill` or Ctrl+C ends the program as its Quit button does.
            controls::QuitOnSignals quitSignals;
            // The FTDI status report with the error icon, the window's own messages plain.
            controls::DialogMessageSink sink(name, controls::BoxIcons::ByKind);
            // The bus thread's hand-backs run from the event loop.
            vortle::MainThreadCalls& calls = controls::ServeCallsFromEventLoop();
            tester::TesterServices services{ftdi.get(), &platform::systemClock(), &sink, {}, &calls};
            tester::TForm1 form(services);
            quitSignals.setQuit([&form] { form.BtnQuitClick(); });
            return controls::ShowUntilEnded(app, form, &quitSignals);
        });
}
