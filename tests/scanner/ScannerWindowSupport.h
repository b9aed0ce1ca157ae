// Helpers of the scanner's window tests: the one application object of the test program and the
// window over a simulated box, its settings file in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProgramPalette.h"
#include "common/Threads.h"
#include "controls/zcCheckBox.h"
#include "controls/zcOnOff.h"
#include "platform/MessageSink.h"
#include "scanner/TfrmMain.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/support/MouseClick.h"
#include "tests/support/PumpUntil.h"

namespace scannertest {

// One application for the whole test program, whichever test makes it first.
inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_scanner";
    static char* argv[] = {name, nullptr};
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : testsupport::withProgramPalette(new QApplication(argc, argv));
    return *a;
}

// The machine's local addresses a window's UDP output takes (none unless a test gives them).
using LocalAddresses = std::function<std::vector<std::string>()>;

// The window made as the program makes it, its settings file in `folder`; not yet started.
// `more` sets the services a test gives otherwise (the player library, the sound outputs).
inline std::unique_ptr<scanner::TfrmMain> makeWindow(platform::FtdiLibrary& ftdi, platform::Clock& clock,
                                                     platform::MessageSink& messages, const std::string& folder,
                                                     bool busThread = false, LocalAddresses localAddresses = {},
                                                     const std::function<void(scanner::ScannerServices&)>& more = {}) {
    app();
    scanner::ScannerServices s;
    s.ftdi = &ftdi;
    s.clock = &clock;
    s.messages = &messages;
    s.executablePath = folder + "/ScanAndVortle";
    s.busThread = busThread;
    s.localAddresses = std::move(localAddresses);
    if (more) more(s);
    return std::make_unique<scanner::TfrmMain>(s);
}

// The window over a simulated box; `ini`, when given, is the settings file it starts with.
struct WindowOnBox : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    std::string folder = boxtest::freshFolder();
    std::unique_ptr<scanner::TfrmMain> frm;

    explicit WindowOnBox(const std::string& scenario, const std::string& ini = {}, bool busThread = false,
                         LocalAddresses localAddresses = {},
                         const std::function<void(scanner::ScannerServices&)>& more = {})
        : SimulatedBox(scenario) {
        if (!ini.empty()) std::ofstream(folder + "/Scan&Vortle.ini") << ini;
        frm = makeWindow(*ftdi, clock, messages, folder, busThread, std::move(localAddresses), more);
    }
    // Runs the start-up, which is expected to leave the program running.
    void start() { EXPECT_EQ(frm->FormCreate(), scanner::TfrmMain::StartResult::Run); }
    // Shows the window and runs its events until the first showing has ended (its last step starts
    // the measurement loop): some of its steps wait on timers, and its end places the window once
    // more, so a test that moves the window must not start before it. False after `ms`.
    bool showAndSettle(int ms = 20000) {
        frm->show();
        return testsupport::pumpUntil([this] { return frm->AfficheMesuresTmr->isActive(); }, ms);
    }
};

// A click on a check box: its state turned over, as the click does, unless it is disabled.
inline void ClickBox(controls::TzcFlatCustomCheckBox* box) {
    if (box->isEnabled()) box->setChecked(!box->Checked());
}
// A click on the half of a lamp switch that a click turns over (the on half while it is off).
inline void ClickSwitch(controls::TzcCustomOnOff* s) {
    // Where the two regions overlap, a press counts for either.
    const QRegion half = s->SwitchOn() ? s->OffRegion().subtracted(s->OnRegion()) : s->OnRegion().subtracted(s->OffRegion());
    testsupport::mouseClickAt(s, QPointF(half.boundingRect().center()));
}

// Serves the stream thread's synchronised calls until done() holds or `ms` of real time passed.
inline bool ServeUntil(const std::function<bool()>& done, int ms) {
    vortle::MainThreadCalls& calls = vortle::MainThreadCalls::instance();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        calls.serve();
        if (done()) return true;
        calls.waitForWork(20000);
    }
    calls.serve();
    return done();
}

// The entries where two displays differ ("name: got | expected"), empty when none.
inline std::string differing(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& expected) {
    std::string d;
    std::map<std::string, std::pair<std::string, std::string>> all;
    for (const auto& [k, v] : got) all[k].first = v;
    for (const auto& [k, v] : expected) all[k].second = v;
    for (const auto& [k, v] : all)
        if (v.first != v.second || got.count(k) != expected.count(k)) d += k + ": " + v.first + " | " + v.second + "\n";
    return d;
}

}  // namespace scannertest
