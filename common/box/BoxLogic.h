// Decisions of the box's start-up that need no window: the channel candidates and their pairing,
// the driver rule, the box model, the NIM report and the instance count.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/box/BoxState.h"

namespace vortle::box {

using LogFunction = std::function<void(const std::string&)>;

// ---- channels ----
// Which descriptions a program takes for its channels: the receiver takes the Express box's
// channels at any time and the S box's only while that channel is not yet open; the scanner the
// Express box's only while that channel is not yet open and never the S box's.
enum class ChannelRule { Receiver, Scanner };
bool IsChannelACandidate(const std::string& description, bool channelAOpen, ChannelRule rule = ChannelRule::Receiver);
bool IsChannelBCandidate(const std::string& description, bool channelBOpen, ChannelRule rule = ChannelRule::Receiver);
// A candidate pairs when the other channel has no serial yet, or when both serials agree but for
// their last character.
bool SerialsPair(const std::string& candidate, const std::string& otherChannelSerial);
// The old-driver rule: bytes 2 and 1 of the version both below 2 and 12.
bool DriverTooOld(std::uint32_t version);
// "%x.%x.%x" of bytes 2, 1, 0.
std::string VersionText(std::uint32_t version);

// ---- box model ----
struct BoxModelInput {
    std::string FirstDescription;
    std::uint32_t UserAreaSize = 0;  // 0 when the size could not be read
    std::uint8_t GpioHigh = 0xFF;
    // Reads the low GPIO byte when the decision needs it (a bus transaction on the box).
    std::function<std::uint8_t()> ReadGpioLow;
};
// How a program reads the model. The scanner takes a Pro2 only on a board that calls itself a Pro
// (and says "MiniVortlex Pro detected" otherwise), and writes no summary lines.
enum class BoxModelRule { Receiver, Scanner };
// The flags and the memo lines (for the receiver the summary and the 70 "x" line included).
BoxModelFlags DecideBoxModel(const BoxModelInput& in, const LogFunction& log,
                             BoxModelRule rule = BoxModelRule::Receiver);

// The newer boards' EEPROM user area (a 93C66's upper half); the older boards' is smaller.
constexpr std::uint32_t kNewerBoardUserArea = 150;
// The cause to show beside a refusal when it is the EEPROM's user area: the box, with the same
// description and straps and a user area of kNewerBoardUserArea bytes, would have been accepted.
// Empty when the user area is not what refuses it.
std::string UserAreaRefusalCause(const BoxState& st, BoxModelRule rule,
                                 const std::function<bool(const BoxModelFlags&)>& accepted);

// ---- NIM report ----
struct NimReport {
    std::optional<std::string> LogLine;
    std::optional<std::string> NimName;           // caption of NimNameTxt
    std::optional<std::string> BoxName;           // caption of MiniVortlexNameTxt
    std::optional<bool> RgLNBEnabled;
    std::optional<bool> Rg22kHzEnabled;
    bool SetV1 = false;
    bool HardwareIncompatible = false;
    std::string Notice;                           // text of the loading notice
};
// The names of the NIM found and the loading notice, in the words of the program: the notice's
// first line, then (when it has one) noticeJoin and its last line.
NimReport MakeNimReport(hw::NimType nimState, const BoxModelFlags& flags, hw::Program program = hw::Program::Receiver,
                        std::string_view noticeJoin = "\n\r\n\r");
// Whether a box-model row of the NIM table holds for the box.
bool BoardMatches(hw::BoardMatch board, const BoxModelFlags& flags);

// ---- instance count ----
// Processes whose executable name equals exeName, compared in upper case: either the whole
// reported name or its file-name part.
int CountRunningInstances(const std::vector<std::string>& processNames, const std::string& exeName);

// A line of n characters c.
inline std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
inline std::string Line70x() { return Repeat('x', 70); }

}  // namespace vortle::box
