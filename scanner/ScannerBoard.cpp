/*
 * Implements the scanner's decisions about the box without any window: reading the box model under
 * the scanner rule, the hardware gate with its refusal message, the naming of each NIM type, and
 * the spectrum position of the "S" AGC mode. Each function delegates to a shared box or NIM-table
 * routine and adds only the scanner's rule or wording. NameTheBox is the one that reshapes its
 * result, copying the shared NIM report field by field into ScannerNaming.
 */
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
    // Both conditions must hold: one of the five board flags and at least kMinUserArea bytes. For
    // example, a V2 with a 128-byte user area is refused, while a Pro2 with exactly 150 bytes
    // passes.
    return (f.Pro || f.Pro2 || f.V2 || f.V2Plus || f.S) && userAreaSize >= kMinUserArea;
}

std::string GateMessage(const std::string& boxName) {
    return "This version of Scan&Vortle  doesn't work today with this hardware: " + boxName + ", we QUIT";
}

ScannerNaming NameTheBox(hw::NimType nimState, const BoxModelFlags& f) {
    // The schematic line sits between the notice's lines, with one "\n\r" before it and two after.
    const std::string join = std::string("\n\r") + kSchematicLine + "\n\r\n\r";
    const vortle::box::NimReport r = vortle::box::MakeNimReport(nimState, f, hw::Program::Scanner, join);
    ScannerNaming n;
    // An absent log line becomes the empty string, which Run takes as nothing to log.
    n.MemoLine = r.LogLine.value_or("");
    n.NimName = r.NimName;
    n.BoxName = r.BoxName;
    n.ScanRgLNBEnabled = r.RgLNBEnabled;
    n.ScanRg22kHzEnabled = r.Rg22kHzEnabled;
    n.SetV1 = r.SetV1;
    n.HardwareIncompatible = r.HardwareIncompatible;
    n.Notice = r.Notice;
    return n;
}

std::optional<int> SpectrumPositionForAgcS(hw::NimType nimState, std::int64_t lnbOffsetKHz, std::uint32_t centreIFkHz) {
    const std::optional<hw::AgcSpectrumPositions>& p = hw::ProfileOf(nimState).agcSpectrum;
    // NIM types whose profile has no agcSpectrum entry give nothing, so the caller keeps the bar
    // where it is.
    if (!p) return std::nullopt;
    // Any LNB offset of 100 kHz or more wins whatever the IF is. Otherwise the centre IF decides:
    // 1500000 kHz picks from1500MHz, while 1499999 kHz picks below1500MHz.
    if (lnbOffsetKHz >= 100) return p->withLnbOffset;
    return centreIFkHz >= 1500000 ? p->from1500MHz : p->below1500MHz;
}

}  // namespace scanner
