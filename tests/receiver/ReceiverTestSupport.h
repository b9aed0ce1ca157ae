// Helpers of the receiver tests: the application object, simulated boxes from scenario text with a
// fresh state folder, and the window built on them with a virtual clock and recorded messages.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ProgramPalette.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "receiver/ReceiverServices.h"
#include "tests/receiver/CoreTestSupport.h"
#include "receiver/TfrmMain.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/mixer/FakeSoundOutputs.h"
#include "tests/support/ThreadUsbTally.h"
#include "tests/support/ThreadWaitTally.h"

namespace rcvtest {

using boxtest::count;
using boxtest::freshFolder;
using boxtest::InOrder;
using boxtest::SimulatedBox;

// The field takes the text and the focus leaves it (its OnExit runs), as after the operator's entry.
inline void Enter(QLineEdit* field, const char* text) {
    field->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_receiver";
    static char* argv[] = {name, nullptr};
    // One application for the whole test program, whichever support made it first.
    static QApplication* a = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                 : testsupport::withProgramPalette(new QApplication(argc, argv));
    return *a;
}

// The window on a simulated box.
struct Window : SimulatedBox {
    platform::RecordingMessageSink messages;
    FixedProcessList processes;
    // The machine's addresses as the window sees them (a documentation address by default).
    std::vector<std::string> localAddresses{"192.0.2.1"};
    // The USB transfers the window's thread (the one making the window) makes.
    std::unique_ptr<testsupport::ThreadUsbTally> windowUsb;
    // What the window's thread waits on the clock (passed on to the box's clock).
    std::unique_ptr<testsupport::ThreadWaitTally> windowWaits;
    std::unique_ptr<receiver::TfrmMain> frm;
    int resetPulses = 0;

    using Loader = std::function<bool(vortle::VlcLibrary&)>;
    // The machine's sound outputs as the window sees them (one card unless a test chooses).
    struct Sound {
        std::vector<controls::SoundOutputCaps> outputs;
    };
    explicit Window(const std::string& scenario = kProBox, std::vector<std::string> params = {}, bool withFtdi = true,
                    Loader loader = {}, std::string executablePath = {}, bool busThread = false,
                    std::string stateFolder = {})
        : Window(Sound{mixertest::OneTestCard()}, scenario, std::move(params), withFtdi, std::move(loader),
                 std::move(executablePath), busThread, std::move(stateFolder)) {}
    Window(Sound sound, const std::string& scenario, std::vector<std::string> params = {}, bool withFtdi = true,
           Loader loader = {}, std::string executablePath = {}, bool busThread = false, std::string stateFolder = {})
        : SimulatedBox(scenario) {
        app();
        box->addResetObserver([this](bool asserted) {
            if (asserted) ++resetPulses;
        });
        windowUsb = std::make_unique<testsupport::ThreadUsbTally>(*ftdi);
        receiver::ReceiverServices s;
        s.ftdi = withFtdi ? windowUsb.get() : nullptr;
        windowWaits = std::make_unique<testsupport::ThreadWaitTally>(clock);
        s.clock = windowWaits.get();
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [this] { return localAddresses; };
        s.loadPlayerLibrary = loader ? loader : [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        s.soundOutputs = std::make_shared<mixertest::FakeSoundOutputs>(std::move(sound.outputs));
        s.executablePath = std::move(executablePath);
        s.busThread = busThread;
        s.stateFolder = std::move(stateFolder);
        frm = std::make_unique<receiver::TfrmMain>(s, std::move(params));
    }
    ~Window() { frm.reset(); }

    template <class W>
    W* find(const char* name) const {
        return frm->findChild<W*>(name);
    }
    // The memo lines in order, from the first line equal to `from` (or all).
    std::vector<std::string> memo() const { return frm->memoLines(); }
};

}  // namespace rcvtest
