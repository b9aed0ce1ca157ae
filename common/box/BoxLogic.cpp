#include "common/box/BoxLogic.h"

#include <cstdio>

namespace vortle::box {

namespace {

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

bool IsChannelACandidate(const std::string& d, bool channelAOpen) {
    if (d == "USB <-> NIM tuner A" || d == "MiniVortlex_Pro_TS2 A" || d == "MiniVortlex A" ||
        d == "MiniVortlex-Express A")
        return true;
    return !channelAOpen && d == "MiniVortlex-S A";
}

bool IsChannelBCandidate(const std::string& d, bool channelBOpen) {
    if (d == "USB <-> NIM tuner B" || d == "MiniVortlex_Pro_TS2 B" || d == "MiniVortlex B" ||
        d == "MiniVortlex-Express B")
        return true;
    return !channelBOpen && d == "MiniVortlex-S B";
}

bool SerialsPair(const std::string& candidate, const std::string& other) {
    if (other.empty()) return true;
    auto dropLast = [](const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); };
    return dropLast(candidate) == dropLast(other);
}

bool DriverTooOld(std::uint32_t v) {
    const unsigned b2 = (v >> 16) & 0xFF;
    const unsigned b1 = (v >> 8) & 0xFF;
    return b2 < 2 && b1 < 12;
}

std::string VersionText(std::uint32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%x.%x.%x", (v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu);
    return buf;
}

BoxModelFlags DecideBoxModel(const BoxModelInput& in, const LogFunction& log, BoxModelRule rule) {
    auto say = [&](const std::string& s) {
        if (log) log(s);
    };
    auto readLow = [&]() -> std::uint8_t { return in.ReadGpioLow ? in.ReadGpioLow() : 0xFF; };
    BoxModelFlags f;
    const std::string& d = in.FirstDescription;
    const bool newBoard = in.UserAreaSize >= 150;
    if (startsWith(d, "USB <-> NIM tuner")) f.V1 = true;
    if (startsWith(d, "MiniVortlex-Express") && !newBoard) f.Express = true;

    const bool bit2 = (in.GpioHigh & 0x04) != 0;
    const bool bit3 = (in.GpioHigh & 0x08) != 0;
    if (!bit2 && newBoard) {
        const bool pro = startsWith(d, "MiniVortlex_Pro");
        if (pro) f.Pro = true;
        // The scanner looks at the low byte only on a board that calls itself a Pro.
        if (pro || rule == BoxModelRule::Receiver) {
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

NimReport MakeNimReport(hw::NimType nimState, const BoxModelFlags& f) {
    static const std::string kWaitOld = "   Please Wait 5 sec, Minivortle V0.9 is loading... ";
    static const std::string kWaitNew = "   Please Wait 5 sec, Minivortle V1.0.1 is loading... ";
    auto notice = [](const std::string& first, const std::string& wait) { return first + "\n\r\n\r" + wait; };
    NimReport r;
    // The NIMs of the first box: their names, and the box named V1.
    auto firstBoxNim = [&](const char* logLine, const char* nimName, const char* first) {
        r.LogLine = logLine;
        r.NimName = nimName;
        r.Notice = notice(first, kWaitOld);
        r.BoxName = "MiniVortlex V1";
        r.SetV1 = true;
    };
    switch (nimState) {
    case hw::NimType::None:
        r.LogLine = "No NIM detected";
        r.NimName = "NO NIM";
        r.Notice = "No NIM detected";
        break;
    case hw::NimType::STV0903At0xD0:
        firstBoxNim("Sharp or Samsung NIM detected", "SHARP/Samsung",
                    "  MiniVortlex with NIM Sharp or Samsung detected  ");
        break;
    case hw::NimType::STV0913At0xD0:
        firstBoxNim("Serit NIM detected", "SERIT SP2246", "  MiniVortlex with NIM Serit SP2246 detected  ");
        break;
    case hw::NimType::STV0903At0xD4:
        firstBoxNim("Eardatek NIM detected", "EARDATEK", "     MiniVortlex with NIM  Eardatek detected  ");
        break;
    case hw::NimType::Family4:
        r.LogLine = "unknown NIM detected";
        r.NimName = "";
        r.Notice = "   Please Wait 10 sec, Minivortle V0.9 is loading...   ";
        r.BoxName = "????????";
        break;
    case hw::NimType::STV0910At0xD2:
        r.LogLine = "Serit FTS-433x NIM detected";
        r.NimName = "Serit FTS-433x";
        if (!f.any()) {
            r.HardwareIncompatible = true;
            break;
        }
        if (f.Pro) {
            r.Notice = notice("  MiniVortlex-Pro with NIM Serit FTS-433x detected  ", kWaitNew);
            r.RgLNBEnabled = r.Rg22kHzEnabled = true;
            r.BoxName = "MiniVortlexPro V1";
        } else if (f.Pro2) {
            r.Notice = notice("  MiniVortlex-Pro V2 with NIM Serit FTS-433x detected  ", kWaitNew);
            r.BoxName = "MiniVortlexPro V2";
            r.RgLNBEnabled = r.Rg22kHzEnabled = true;
        } else if (f.Express) {
            r.Notice = notice("  MiniVortlex-Express with NIM Serit FTS-4334 detected  ", kWaitNew);
            r.RgLNBEnabled = r.Rg22kHzEnabled = false;
            r.BoxName = "MiniVortlex-Express";
        } else if (f.V2Plus) {
            r.Notice = notice("  MiniVortlexV2+ with NIM Serit FTS-433x detected  ", kWaitNew);
            r.NimName = "Serit FTS-4334";
            r.BoxName = "MiniVortlex-V2+";
        } else if (f.S) {
            r.Notice = notice("  MiniVortlex-S with NIM Serit FTS-433x detected  ", kWaitNew);
            r.RgLNBEnabled = r.Rg22kHzEnabled = true;
            r.BoxName = "MiniVortlex-S";
        } else if (f.V2) {
            r.Notice = notice("  MiniVortlex V2 with NIM Serit FTS-433x detected  ", kWaitNew);
            r.RgLNBEnabled = false;
            r.Rg22kHzEnabled = true;
            r.BoxName = "MiniVortlex V2";
        }
        break;
    case hw::NimType::STV0910At0xD6:
        r.LogLine = "Serit FTS4339 NIM detected";
        r.NimName = "FTS-4339";
        if (f.Pro2) {
            r.Notice = notice("  MiniVortlex-Pro V2 with NIM Serit FTS-4339 detected  ", kWaitNew);
            r.BoxName = "MiniVortlexPro V2";
            r.RgLNBEnabled = true;
        } else if (f.Pro) {
            r.Notice = notice("  MiniVortlex-Pro V1 with NIM Serit FTS-4339 detected  ", kWaitNew);
            r.BoxName = "MiniVortlexPro V1";
            r.RgLNBEnabled = true;
        } else {
            r.Notice = notice("  MiniVortlex with NIM Serit FTS-4339 detected  ", kWaitNew);
            r.BoxName = "MiniVortlex V2";
        }
        break;
    default:  // type 6 is set only later, by the amplifier detection
        break;
    }
    return r;
}

int CountRunningInstances(const std::vector<std::string>& names, const std::string& exeName) {
    const std::string want = upper(exeName);
    int n = 0;
    for (const std::string& name : names) {
        const std::size_t slash = name.find_last_of('/');
        const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
        if (upper(name) == want || upper(file) == want) ++n;
    }
    return n;
}

}  // namespace vortle::box
