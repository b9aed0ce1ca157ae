// Helpers of the receiver tests: the application object, simulated boxes from scenario text with a
// fresh state folder, and the window built on them with a virtual clock and recorded messages.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "receiver/ReceiverServices.h"
#include "receiver/TfrmMain.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/SimDemodulator.h"

namespace rcvtest {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "test_receiver";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

inline std::string freshFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto p = std::filesystem::temp_directory_path() / ("vortle-receiver-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

class FixedProcessList final : public platform::ProcessList {
public:
    std::vector<std::string> names{"MiniVortle"};
    std::vector<std::string> processNames() const override { return names; }
};

// The default box: a Pro with an STV0910 at 0xD2 and its STV6120.
inline const char* kProBox = R"(
[box]
model = pro
[chip demod]
type = stv0910
[chip tuner]
type = stv6120
behind = demod
)";

// A simulated box from scenario text (the state folder is added).
struct SimulatedBox {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;

    explicit SimulatedBox(const std::string& scenario) {
        const std::string text = "[box]\nstate_folder = " + freshFolder() + "\n" + stripBoxHeader(scenario);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
    }
    sim::SimDemodulator* demod(const std::string& id = "demod") {
        return dynamic_cast<sim::SimDemodulator*>(box->chip(id));
    }

private:
    // The scenario's own [box] keys follow ours in one section.
    static std::string stripBoxHeader(const std::string& s) {
        const auto pos = s.find("[box]");
        if (pos == std::string::npos) return s;
        return s.substr(0, pos) + s.substr(pos + 5);
    }
};

// The window on a simulated box.
struct Window : SimulatedBox {
    platform::RecordingMessageSink messages;
    FixedProcessList processes;
    // The machine's addresses as the window sees them (a documentation address by default).
    std::vector<std::string> localAddresses{"192.0.2.1"};
    std::unique_ptr<receiver::TfrmMain> frm;
    int resetPulses = 0;

    using Loader = std::function<bool(vortle::VlcLibrary&)>;
    explicit Window(const std::string& scenario = kProBox, std::vector<std::string> params = {}, bool withFtdi = true,
                    Loader loader = {}, std::string executablePath = {})
        : SimulatedBox(scenario) {
        app();
        box->addResetObserver([this](bool asserted) {
            if (asserted) ++resetPulses;
        });
        receiver::ReceiverServices s;
        s.ftdi = withFtdi ? ftdi.get() : nullptr;
        s.clock = &clock;
        s.messages = &messages;
        s.processes = &processes;
        s.localAddresses = [this] { return localAddresses; };
        s.loadPlayerLibrary = loader ? loader : [](vortle::VlcLibrary& lib) { return lib.load("libvlc.so.5"); };
        s.executablePath = std::move(executablePath);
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

// True when `wanted` appears in `lines` in this order (other lines may come between).
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < lines.size() && lines[at] != w) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing (in order): \"" << w << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

}  // namespace rcvtest
