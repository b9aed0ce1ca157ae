// The receiver's window in a benchmark: its services over a given FTDI library and clock (no
// player, no other receiver running, one local address), and the tuning of the receive path to
// the default scenario's carrier straight through the window's hardware objects.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "hwaccess/demod/DemodConfig.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/ProcessList.h"
#include "platform/ftdi/FtdiLibrary.h"
#include "receiver/TfrmMain.h"

namespace bench {

class NoOtherReceivers final : public platform::ProcessList {
public:
    std::vector<std::string> processNames() const override { return {"MiniVortle"}; }
};

inline receiver::ReceiverServices receiverServices(platform::FtdiLibrary& ftdi, platform::Clock& clock,
                                                   platform::MessageSink& messages, platform::ProcessList& processes) {
    receiver::ReceiverServices s;
    s.ftdi = &ftdi;
    s.clock = &clock;
    s.messages = &messages;
    s.processes = &processes;
    s.localAddresses = [] { return std::vector<std::string>{"192.0.2.1"}; };
    s.loadPlayerLibrary = [](vortle::VlcLibrary&) { return false; };
    return s;
}

// Tuning and cold-start search of the receive path (STV0910 path 2, STV6120) for the scenario's
// default carrier.
inline bool tuneToDefaultCarrier(receiver::ReceiverHardware& hw) {
    constexpr std::uint32_t ifKHz = 1255000, srKs = 1500;
    constexpr std::uint16_t p2 = 0x200;
    hw::StvDemod& d = hw.demod;
    std::uint32_t actual = 0, sfr = 0;
    if (!hw.tuners.WriteSTV6120Frequency(0xC0, ifKHz - srKs / 2, actual)) return false;
    if (!d.WriteSTVRegister(0xF414 - p2, 0x59) || !hw::SetSymbolRateP2(d, srKs, 5, sfr)) return false;
    const std::int64_t delta = static_cast<std::int64_t>(actual) - ifKHz;
    const auto init =
        static_cast<std::int32_t>(-std::nearbyint(static_cast<double>(delta * 65536 * 1000) / d.MasterClockDual));
    const std::int32_t up = init >= 0 ? 2 * init : 0, low = init < 0 ? 2 * init : 0;
    const std::pair<std::uint16_t, std::int32_t> writes[] = {{0xF448, init >> 8}, {0xF449, init}, {0xF438, 0x46},
                                                             {0xF442, up >> 8},   {0xF443, up},   {0xF446, low >> 8},
                                                             {0xF447, low}};
    for (const auto& [reg, v] : writes)
        if (!d.WriteSTVRegister(static_cast<std::uint16_t>(reg - p2), static_cast<std::uint8_t>(v))) return false;
    return hw::SetDemodSearchAlgo(d, 0x15, p2);
}

}  // namespace bench
