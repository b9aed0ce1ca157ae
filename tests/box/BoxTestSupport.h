// Helpers of the tests that reach a simulated box without a window: a fresh state folder per
// test, the box from scenario text, and checks on the memo lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/box/BoxHardware.h"
#include "hwaccess/demod/DemodConfig.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "sim/Scenario.h"
#include "sim/SimBox.h"
#include "sim/SimFtdiLibrary.h"
#include "sim/chips/SimDemodulator.h"

namespace boxtest {

// An empty folder named after the running test and this process, under the system's temporary
// folder: the same test may run at the same time in another build or checkout on this machine.
// The folders go when the test program ends.
inline std::string freshFolder(const std::string& prefix = "vortle-receiver-") {
    static struct Sweep {
        std::vector<std::filesystem::path> folders;
        ~Sweep() {
            for (const auto& f : folders) {
                std::error_code ec;
                std::filesystem::remove_all(f, ec);
            }
        }
    } sweep;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto p = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    sweep.folders.push_back(p);
    return p.string();
}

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

// A simulated box whose scenario's [box] section is given the state folder `stateFolder`, with the
// clock and recorded messages a window over it uses.
struct BoxInFolder {
    platform::VirtualClock clock;
    std::shared_ptr<sim::SimBox> box;
    std::unique_ptr<sim::SimFtdiLibrary> ftdi;
    platform::RecordingMessageSink messages;
    std::string folder;

    BoxInFolder(const std::string& scenario, std::string stateFolder) : folder(std::move(stateFolder)) {
        std::string text = scenario;
        const auto pos = text.find("[box]");
        const std::string state = "\nstate_folder = " + folder + "\n";
        if (pos == std::string::npos) text = "[box]" + state + text;
        else text.insert(pos + 5, state);
        box = std::make_shared<sim::SimBox>(sim::Scenario::parse(text, "<test>"), clock);
        ftdi = std::make_unique<sim::SimFtdiLibrary>(box);
    }
};

// The wanted lines appear in this order (others may lie between them).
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

// Tuning and cold-start search of receive path 2 for a carrier at ifKHz (tuner 1 is put below a
// narrow carrier, the carrier window spans 0 to twice the derotator start), with the DVB modes
// DMDCFGMD allows; the tuner's actual frequency is left in tunerKHz.
inline void tuneAndSearchPath2(vortle::box::BoxHardware& hw, std::uint32_t ifKHz, std::uint32_t srKs,
                               std::uint8_t dmdcfgmd, std::uint32_t& tunerKHz) {
    constexpr std::uint16_t kP2 = 0x200;
    hw::StvDemod& d = hw.demod;
    const std::int32_t pre = -static_cast<std::int32_t>(srKs * 500 / 1000);
    std::uint32_t actual = 0;
    ASSERT_TRUE(hw.tuners.WriteSTV6120Frequency(0xC0, ifKHz + pre, actual));
    const auto w = [&](std::uint16_t r, std::int32_t v) {
        ASSERT_TRUE(d.WriteSTVRegister(static_cast<std::uint16_t>(r - kP2), static_cast<std::uint8_t>(v)));
    };
    w(0xF414, dmdcfgmd);  // DMDCFGMD
    std::uint32_t sfr = 0;
    ASSERT_TRUE(hw::SetSymbolRateP2(d, srKs, 5, sfr));
    const std::int64_t delta = static_cast<std::int64_t>(actual) - ifKHz;
    const auto init = static_cast<std::int32_t>(
        -std::nearbyint(static_cast<double>(delta * 65536 * 1000) / d.MasterClockDual));
    const std::int32_t up = init >= 0 ? 2 * init : 0, low = init < 0 ? 2 * init : 0;
    w(0xF448, init >> 8);
    w(0xF449, init);
    w(0xF438, 0x46);  // CARCFG: the CFRLOW..CFRUP window
    w(0xF442, up >> 8);
    w(0xF443, up);
    w(0xF446, low >> 8);
    w(0xF447, low);
    ASSERT_TRUE(hw::SetDemodSearchAlgo(d, 0x15, kP2));
    tunerKHz = actual;
}

}  // namespace boxtest
