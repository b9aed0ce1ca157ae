/*
 * Start-up decisions taken from plain inputs with no window: which USB device descriptions are
 * channel candidates, whether serials pair, the driver version rule, the box model, the NIM report
 * and the count of running instances. DecideBoxModel works from the first description, the EEPROM
 * user-area size and the GPIO high byte. It reads the low byte through a callback only in the
 * branches that need it. UserAreaRefusalCause reruns that same decision with a larger user area to
 * learn whether the size alone caused a refusal. MakeNimReport picks the table row that
 * BoardMatches accepts for the decided flags.
 */
#include "common/box/BoxLogic.h"

#include <cstdio>

namespace vortle::box {

namespace {

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

namespace {
// A description of the channel ending in `letter` that the rule takes: the three names every
// program takes, then the one taken only while that channel is not yet open.
bool IsCandidate(const std::string& d, char letter, bool channelOpen, ChannelRule rule) {
    // For letter 'B' the tail is " B", so "MiniVortlex B" matches the third name.
    const std::string tail = std::string(" ") + letter;
    for (const char* name : {"USB <-> NIM tuner", "MiniVortlex_Pro_TS2", "MiniVortlex"})
        if (d == name + tail) return true;
    // The receiver takes "MiniVortlex-Express A" even when channel A is open, while the scanner
    // takes it only while the channel is closed. "MiniVortlex-S A" is taken only by the receiver
    // and only while channel A is closed.
    if (rule == ChannelRule::Receiver && d == "MiniVortlex-Express" + tail) return true;
    const char* whileClosed = rule == ChannelRule::Receiver ? "MiniVortlex-S" : "MiniVortlex-Express";
    return !channelOpen && d == whileClosed + tail;
}
}  // namespace

bool IsChannelACandidate(const std::string& d, bool channelAOpen, ChannelRule rule) {
    return IsCandidate(d, 'A', channelAOpen, rule);
}

bool IsChannelBCandidate(const std::string& d, bool channelBOpen, ChannelRule rule) {
    return IsCandidate(d, 'B', channelBOpen, rule);
}

bool SerialsPair(const std::string& candidate, const std::string& other) {
    if (other.empty()) return true;
    // Serials "AB12A" and "AB12B" both become "AB12" and pair; an empty serial stays empty.
    auto dropLast = [](const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); };
    return dropLast(candidate) == dropLast(other);
}

bool DriverTooOld(std::uint32_t v) {
    // For 0x00010B00, b2 is 1 and b1 is 11, so it is too old. For 0x00010C00, b1 is 12, so it is
    // not too old even though b2 is 1. For 0x00020500, b2 is 2, so it is not too old.
    const unsigned b2 = (v >> 16) & 0xFF;
    const unsigned b1 = (v >> 8) & 0xFF;
    return b2 < 2 && b1 < 12;
}

std::string VersionText(std::uint32_t v) {
    char buf[32];
    // Each byte is printed in hex without padding, so 0x00020C00 gives "2.c.0".
    std::snprintf(buf, sizeof buf, "%x.%x.%x", (v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu);
    return buf;
}

BoxModelFlags DecideBoxModel(const BoxModelInput& in, const LogFunction& log, BoxModelRule rule) {
    auto say = [&](const std::string& s) {
        if (log) log(s);
    };
    // Without a reader the value is 0xFF, whose top two bits are set, so neither Pro2 nor S is
    // chosen.
    auto readLow = [&]() -> std::uint8_t { return in.ReadGpioLow ? in.ReadGpioLow() : 0xFF; };
    BoxModelFlags f;
    const std::string& d = in.FirstDescription;
    const bool newBoard = in.UserAreaSize >= kNewerBoardUserArea;
    if (startsWith(d, "USB <-> NIM tuner")) f.V1 = true;
    if (startsWith(d, "MiniVortlex-Express") && !newBoard) f.Express = true;

    // A clear bit 2 on a newer board takes the Pro branch, and otherwise a clear bit 3 takes the
    // V2 branch. The default 0xFF has both bits set and takes neither branch.
    const bool bit2 = (in.GpioHigh & 0x04) != 0;
    const bool bit3 = (in.GpioHigh & 0x08) != 0;
    if (!bit2 && newBoard) {
        const bool pro = startsWith(d, "MiniVortlex_Pro");
        if (pro) f.Pro = true;
        // The scanner looks at the low byte only on a board that calls itself a Pro.
        if (pro || rule == BoxModelRule::Receiver) {
            // The low byte is read only here and in the plain-description case, so a bus
            // transaction happens only when the decision needs it; two clear top bits mean Pro2.
            if ((readLow() & 0xC0) == 0) {
                f.Pro2 = true;
                f.Pro = false;
                say("MiniVortlex Pro2 detected");
            } else if (rule == BoxModelRule::Scanner) {
                say("MiniVortlex Pro detected");
            }
        }
    } else if (!bit3 && newBoard) {
        f.V2Class = true;
        if (f.V1) {
            say("MiniVortlex V2 detected");
            f.V2 = true;
            f.V1 = false;
        }
        if (startsWith(d, "MiniVortlex_Pro")) {
            say("MiniVortlex V2+ detected");
            f.V2Plus = true;
            f.V2 = false;
        }
        // Thirteen characters is "MiniVortlex" plus a space and the channel letter, the bare
        // description with no suffix.
        if (startsWith(d, "MiniVortlex") && d.size() == 13) {
            f.Plain = true;
            f.V2 = true;
            f.V1 = false;
            if ((readLow() & 0xC0) == 0) {
                f.S = true;
                f.Plain = false;
                f.V2 = false;
                say("MiniVortlex-S detected");
            } else {
                say("MiniVortlex detected");
            }
        }
    }

    if (rule == BoxModelRule::Scanner) return f;
    // Only one summary line is written, for the first set flag in this order, even when several
    // flags are set.
    if (f.Pro2) say("                     MiniVortlexPro2 detected");
    else if (f.Pro) say("                     MiniVortlexPro detected");
    else if (f.S) say("                     MiniVortlex-S detected");
    else if (f.V2Plus) say("                     MiniVortlex-V2+ detected");
    else if (f.V2) say("                        MiniVortlex V2 detected");
    else if (f.V1) say("                        MiniVortlex V1 detected");
    else if (f.Express) say("                        MiniVortlex-Express detected");
    else if (f.Plain) say("                     MiniVortlex detected");
    say(Line70x());
    return f;
}

std::string UserAreaRefusalCause(const BoxState& st, BoxModelRule rule,
                                 const std::function<bool(const BoxModelFlags&)>& accepted) {
    // A board that already has the newer user area cannot be refused for its size, so no cause is
    // given.
    if (st.UserAreaSize >= kNewerBoardUserArea) return {};
    BoxModelInput larger;
    larger.FirstDescription = st.FirstDescription;
    larger.UserAreaSize = kNewerBoardUserArea;
    larger.GpioHigh = st.GpioHigh;
    // A low byte never read leaves the choice between variants (Pro or Pro2, V2 or S) that both
    // programs take alike.
    larger.ReadGpioLow = [&st] { return st.GpioLow.value_or(std::uint8_t{0xFF}); };
    // The trial gets an empty log, so it writes no lines; when even the larger board is refused,
    // the size is not the cause.
    if (!accepted(DecideBoxModel(larger, {}, rule))) return {};
    return "The EEPROM user area of this box holds " + std::to_string(st.UserAreaSize) +
           " bytes; this program needs the user area of the newer boards (" +
           std::to_string(kNewerBoardUserArea) + " bytes or more, on a 93C66 EEPROM)";
}

bool BoardMatches(hw::BoardMatch board, const BoxModelFlags& f) {
    switch (board) {
    case hw::BoardMatch::Any: return true;
    case hw::BoardMatch::NoKnownModel: return !f.any();
    case hw::BoardMatch::Pro: return f.Pro;
    case hw::BoardMatch::Pro2: return f.Pro2;
    case hw::BoardMatch::Express: return f.Express;
    case hw::BoardMatch::V2Plus: return f.V2Plus;
    case hw::BoardMatch::S: return f.S;
    case hw::BoardMatch::V2: return f.V2;
    }
    // A value outside the listed ones matches nothing.
    return false;
}

NimReport MakeNimReport(hw::NimType nimState, const BoxModelFlags& f, hw::Program program, std::string_view noticeJoin) {
    const hw::NimWording& w = hw::ProfileOf(nimState).Wording(program);
    NimReport r;
    if (!w.detectedLine.empty()) r.LogLine = std::string(w.detectedLine);
    if (w.nimName) r.NimName = std::string(*w.nimName);
    const hw::BoardNotice* board = w.BoardFor([&f](hw::BoardMatch m) { return BoardMatches(m, f); });
    if (!board) return r;
    // An incompatible board returns before the notice and the switches are filled in, so only the
    // log line and NIM name remain set.
    if (board->incompatible) {
        r.HardwareIncompatible = true;
        return r;
    }
    r.Notice = std::string(board->notice);
    // With the default join, a notice "X" and a closing "Y" give "X\n\r\n\rY".
    if (!board->closing.empty()) r.Notice += std::string(noticeJoin) + std::string(board->closing);
    if (!board->boxName.empty()) r.BoxName = std::string(board->boxName);
    // A NIM name from the board row replaces the one from the wording.
    if (board->nimName) r.NimName = std::string(*board->nimName);
    r.RgLNBEnabled = board->lnbEnabled;
    r.Rg22kHzEnabled = board->toneEnabled;
    r.SetV1 = board->firstBox;
    return r;
}

int CountRunningInstances(const std::vector<std::string>& names, const std::string& exeName) {
    const std::string want = upper(exeName);
    int n = 0;
    for (const std::string& name : names) {
        const std::size_t slash = name.find_last_of('/');
        // Only '/' separates the file name; a name without one is compared whole.
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        // A name counts at most once, whether its whole text or only its file part matches;
        // "/opt/tool" with exeName "TOOL" counts once.
        if (upper(name) == want || upper(file) == want) ++n;
    }
    return n;
}

}  // namespace vortle::box
