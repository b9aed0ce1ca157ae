#include "scanner/ScannerBoard.h"

namespace scanner {

using vortle::box::BoxModelFlags;

namespace {

const char* kSchematicLine = "   Schematic of the box: see the MiniVortlex project pages   ";
}  // namespace

BoxModelFlags DecideScannerBoxModel(const vortle::box::BoxModelInput& in, const vortle::box::LogFunction& log) {
    return vortle::box::DecideBoxModel(in, log, vortle::box::BoxModelRule::Scanner);
}

bool BoardAccepted(const BoxModelFlags& f, std::uint32_t userAreaSize) {
    return (f.Pro || f.Pro2 || f.V2 || f.V2Plus || f.S) && userAreaSize >= kMinUserArea;
}

std::string GateMessage(const std::string& boxName) {
    return "This version of Scan&Vortle  doesn't work today with this hardware: " + boxName + ", we QUIT";
}

ScannerNaming NameTheBox(hw::NimType nimState, const BoxModelFlags& f) {
    ScannerNaming n;
    const std::string sep = "\n\r";
    auto notice = [&](const std::string& first, const std::string& closing) {
        n.Notice = first + sep + kSchematicLine + sep + "" + sep + closing;
    };
    const char* wait5 = "   Please Wait 5 sec, Scan & Vortle for MiniVortlex is loading... ";
    const char* loading = "   Scan & Vortle for MiniVortlex is loading... ";
    switch (static_cast<int>(nimState)) {
    case 0:
        n.MemoLine = "No NIM detected";
        n.NimName = "NO NIM";
        n.Notice = "No NIM detected";
        break;
    case 1:
    case 2:
    case 3: {
        static const char* memo[] = {"", "Sharp or Samsung NIM detected", "Serit NIM detected", "Eardatek NIM detected"};
        static const char* name[] = {"", "SHARP/Samsung", "SERIT SP2246", "EARDATEK"};
        static const char* first[] = {"", "  MiniVortlex with NIM Sharp or Samsung detected  ",
                                      "  MiniVortlex with NIM Serit SP2246 detected  ",
                                      "     MiniVortlex with NIM  Eardatek detected  "};
        const int t = static_cast<int>(nimState);
        n.MemoLine = memo[t];
        n.NimName = name[t];
        n.BoxName = "MiniVortlex V1";
        n.SetV1 = true;
        notice(first[t], loading);
        break;
    }
    case 4:
        n.MemoLine = "unknown NIM detected";
        n.NimName = "";
        n.BoxName = "????????";
        n.Notice = "   Please Wait 10 sec, Minivortle V0.9 is loading...   ";
        break;
    case 5:
        n.MemoLine = "Serit FTS-43xx NIM detected";
        n.NimName = "Serit FTS-43xx";
        if (f.Pro) {
            notice("  MiniVortlex-Pro with NIM Serit FTS-433x detected  ", loading);
            n.BoxName = "MiniVortlexPro V1";
            n.ScanRgLNBEnabled = true;
        } else if (f.Pro2) {
            notice("  MiniVortlex-Pro V2 with NIM Serit FTS-433x detected  ", wait5);
            n.BoxName = "MiniVortlexPro V2";
            n.ScanRgLNBEnabled = true;
            n.ScanRg22kHzEnabled = true;
        } else if (f.V2Plus) {
            notice("  MiniVortlexV2+ with NIM Serit FTS-433x detected  ", wait5);
            n.BoxName = "MiniVortlex-V2+";
            n.ScanRgLNBEnabled = false;
            n.ScanRg22kHzEnabled = true;
        } else if (f.S) {
            notice("  MiniVortlex-S with NIM Serit FTS-433x detected  ", wait5);
            n.BoxName = "MiniVortlex-S";
            n.ScanRgLNBEnabled = true;
            n.ScanRg22kHzEnabled = true;
        } else if (f.V2) {
            notice("  MiniVortlex V2 with NIM Serit FTS-433x detected  ", wait5);
            n.BoxName = "MiniVortlex V2";
            n.ScanRgLNBEnabled = false;
            n.ScanRg22kHzEnabled = true;
        } else {
            n.HardwareIncompatible = true;
        }
        break;
    case 7:
        n.MemoLine = "Serit FTS4339 NIM detected";
        n.NimName = "FTS-4339";
        if (f.Pro2) {
            notice("  MiniVortlex-Pro V2 with NIM Serit FTS-4339 detected  ", loading);
            n.BoxName = "MiniVortlexPro V2";
            n.ScanRgLNBEnabled = true;
        } else if (f.Pro) {
            notice("  MiniVortlex-Pro V1 with NIM Serit FTS-4339 detected  ", loading);
            n.BoxName = "MiniVortlexPro V1";
            n.ScanRgLNBEnabled = true;
        } else {
            notice("  MiniVortlex with NIM Serit FTS-4339 detected  ", std::string("    ") + loading);
            n.BoxName = "MiniVortlex V2";
        }
        break;
    default:
        break;
    }
    return n;
}

std::optional<int> SpectrumPositionForAgcS(hw::NimType nimState, std::int64_t lnbOffsetKHz, std::uint32_t centreIFkHz) {
    switch (nimState) {
    case hw::NimType::STV0910WithAmplifier:
    case hw::NimType::STV0910At0xD6:
        if (lnbOffsetKHz >= 100) return 163;
        return centreIFkHz >= 1500000 ? 23 : 28;
    case hw::NimType::STV0910At0xD2:
        return lnbOffsetKHz >= 100 ? 85 : 28;
    default:
        return std::nullopt;
    }
}

}  // namespace scanner
