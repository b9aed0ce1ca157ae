#include "scanner/TunerLnb.h"

#include <algorithm>
#include <cstdio>

#include "common/tuning/FrequencyPlan.h"
#include "scanner/ScannerRegisterAccess.h"

namespace scanner {

namespace {
constexpr std::uint8_t kTuner = hw::kTunerAddressA;

int clampBar(int v) { return std::clamp(v, 0, 31); }

hw::TunerKind kindOf(hw::NimType t) { return hw::ProfileOf(t).tunerKind(); }

template <std::size_t N>
std::string joined(const std::array<std::uint8_t, N>& regs, const char* fmt) {
    std::string s;
    char b[16];
    for (std::uint8_t r : regs) {
        std::snprintf(b, sizeof b, fmt, r);
        s += b;
    }
    return s;
}
}  // namespace

bool TunerLnb::stv6120() const { return kindOf(board_.nimType) == hw::TunerKind::STV6120; }
bool TunerLnb::stv6111() const { return kindOf(board_.nimType) == hw::TunerKind::STV6111; }

// ---- gain and bandwidth ----

void TunerLnb::setBaseBandGain() {
    int set = 0;
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110:
        if (tuners_.WriteSTV6110BaseBandGain(kTuner, c_.scanGainBar * 2, set)) getBaseBandGain();
        break;
    case hw::TunerKind::STB6100:
        if (tuners_.WriteSTB6100BaseBandGain(kTuner, c_.scanGainBar * 2 - 14, set)) getBaseBandGain();
        break;
    case hw::TunerKind::STV6120: {
        std::int32_t out = 0;
        if (WriteSTV6120BaseBandGain2(demod_, kTuner, c_.scanGainBar * 2, out) &&
            tuners_.WriteSTV6120BaseBandGain(kTuner, c_.gainBar * 2, set))
            getBaseBandGain();
        break;
    }
    default:
        return;  // the STV6111 has no base-band gain; no tuner, nothing
    }
    if (clearGraphic2) clearGraphic2();
}

void TunerLnb::getBaseBandGain() {
    int db = 0;
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110:
        if (!tuners_.ReadSTV6110BaseBandGain(kTuner, db)) return;
        c_.scanGainBar = db / 2;
        break;
    case hw::TunerKind::STB6100: {
        bool pushPull = false;
        if (!tuners_.ReadSTB6100BaseBandGain(kTuner, db, pushPull)) return;
        c_.scanGainBar = db / 2 + 7;
        c_.scanPushPull = pushPull;
        break;
    }
    case hw::TunerKind::STV6120: {
        std::int32_t g2 = 0;
        if (!ReadSTV6120BaseBandGain2(demod_, kTuner, g2)) return;
        c_.scanGainBar = g2 / 2;
        view_.Show(ReceiveLabel::ScanBaseBandGainTxt, std::to_string(g2));
        if (!tuners_.ReadSTV6120BaseBandGain(kTuner, db)) {
            view_.Refresh();
            return;
        }
        c_.gainBar = db / 2;
        view_.Show(ReceiveLabel::BaseBandGainTxt, std::to_string(db));
        view_.Refresh();
        return;
    }
    default:
        return;
    }
    view_.Show(ReceiveLabel::ScanBaseBandGainTxt, std::to_string(db));
    view_.Refresh();
}

void TunerLnb::setBandWidth() {
    std::uint8_t set = 0;
    const auto mhz = [](int bar, bool s6111) { return static_cast<std::uint8_t>(BandwidthOfBar(bar, s6111)); };
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110:
        if (!tuners_.WriteSTV6110BandWidth(kTuner, mhz(c_.scanBandWidthBar, false), set))
            view_.LogScan("Pb writting STV6110 bandwidth");
        break;
    case hw::TunerKind::STB6100:
        if (!tuners_.WriteSTB6100BandWidth(kTuner, mhz(c_.scanBandWidthBar, false), set))
            view_.LogScan("Pb ecriture STB6100 bandwidth");
        break;
    case hw::TunerKind::STV6111:
        if (!tuners_.WriteSTV6111BandWidth(kTuner, mhz(c_.scanBandWidthBar, true), set))
            view_.LogScan("Pb ecriture STV6111 bandwidth");
        break;
    case hw::TunerKind::STV6120:
        if (!WriteSTV6120BandWidth2(demod_, kTuner, mhz(c_.scanBandWidthBar, false), set))
            view_.LogScan("Pb writting STV6120 bandwidth");
        if (!tuners_.WriteSTV6120BandWidth(kTuner, mhz(c_.bandWidthBar, false), st_.BandWidthMiseMhz))
            view_.LogScan("Pb writting STV6120 bandwidth");
        break;
    case hw::TunerKind::None:
        return;
    }
    getBandWidth();
}

void TunerLnb::getBandWidth() {
    std::uint8_t bw = 0;
    bool ok = false;
    const char* failure = "";
    int reserve = 5;
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110:
        ok = tuners_.ReadSTV6110BandWidth(kTuner, bw);
        failure = "Pb get STV6110 bandwidth";
        break;
    case hw::TunerKind::STB6100:
        ok = tuners_.ReadSTB6100BandWidth(kTuner, bw);
        failure = "Pb get STB6100 bandwidth";
        break;
    case hw::TunerKind::STV6111:
        ok = tuners_.ReadSTV6111BandWidth(kTuner, bw);
        failure = "Pb get STV6111 bandwidth";
        reserve = 6;
        break;
    case hw::TunerKind::STV6120:
        ok = ReadSTV6120BandWidth2(demod_, kTuner, bw);
        failure = "Pb get STV6120 bandwidth";
        break;
    case hw::TunerKind::None:
        return;
    }
    if (ok) {
        st_.ScanBandWidthMHz = bw;
        c_.scanBandWidthBar = clampBar(bw / 2 - reserve);
        view_.Show(ReceiveLabel::ScanBandWidthTxt, std::to_string(bw));
    } else {
        view_.LogScan(failure);
    }
    if (stv6120()) {
        if (tuners_.ReadSTV6120BandWidth(kTuner, bw)) {
            st_.BandWidthMiseMhz = bw;
            c_.bandWidthBar = clampBar((bw >> 1) - 5);
            view_.Show(ReceiveLabel::BandWidthTxt, std::to_string(bw));
        } else {
            view_.LogScan(failure);
        }
    }
    view_.Refresh();
}

void TunerLnb::setReceiveBandWidth() {
    std::uint8_t set = 0;
    if (stv6120()) {
        if (!tuners_.WriteSTV6120BandWidth(kTuner, static_cast<std::uint8_t>(BandwidthOfBar(c_.bandWidthBar, false)),
                                           st_.BandWidthMiseMhz))
            view_.LogScan("Pb writting STV6120 bandwidth");
        std::uint8_t bw = 0;
        if (tuners_.ReadSTV6120BandWidth(kTuner, bw)) {
            st_.BandWidthMiseMhz = bw;
            view_.Show(ReceiveLabel::BandWidthTxt, std::to_string(bw));
        } else {
            view_.LogScan("Pb get STV6120 bandwidth");
        }
    } else if (stv6111() && board_.nimType == hw::NimType::STV0910At0xD6) {
        const std::uint8_t tuner = c_.fplugItem == 1 ? hw::kTunerAddressB : kTuner;
        if (!tuners_.WriteSTV6111BandWidth(tuner, static_cast<std::uint8_t>(BandwidthOfBar(c_.bandWidthBar, true)), set))
            view_.LogScan("Pb ecriture STV6111 bandwidth");
    }
}

// ---- STV6120 paths ----

void TunerLnb::setSTV6120LNAandBandPath() {
    if (!stv6120()) return;
    hw::ChipBus& bus = demod_.bus();
    std::uint8_t v = 0;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 10, v)) return;
    const auto w = static_cast<std::uint8_t>((v & 0xC0) | c_.path1 | c_.path2 << 1 | c_.lnaA << 2 | c_.lnaB << 3 |
                                             c_.lnaC << 4 | c_.lnaD << 5);
    if (!bus.WriteTunerRegister(demod_.DemodAddress, kTuner, 10, w)) return;
    c_.syn1 = c_.path1;
    c_.sd1off = !c_.path1;
    c_.syn2 = c_.path2;
    c_.sd2off = !c_.path2;
    view_.Refresh();
    if (!tuners_.WriteSTV6120LNAandBandPath(kTuner, c_.syn1, c_.sd1off, c_.sd2off, c_.syn2))
        view_.MessageBox("pb with SYN_SDoff");
    getSTV6120LNAbandPath();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

void TunerLnb::setSTV6120RFinputPath() {
    if (!stv6120()) return;
    hw::ChipBus& bus = demod_.bus();
    std::uint8_t v = 0;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 9, v)) return;
    const auto w = static_cast<std::uint8_t>((v & 0xF0) | (c_.rfInputPath1 + 1) | (c_.rfInputPath2 + 1) << 2);
    if (!bus.WriteTunerRegister(demod_.DemodAddress, kTuner, 9, w)) return;
    getSTV6120LNAbandPath();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

void TunerLnb::getSTV6120LNAbandPath() {
    if (!stv6120()) return;
    hw::ChipBus& bus = demod_.bus();
    std::uint8_t v = 0;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 10, v)) return;
    c_.lnaA = v & 0x04;
    c_.lnaB = v & 0x08;
    c_.lnaC = v & 0x10;
    c_.lnaD = v & 0x20;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 9, v)) return view_.Refresh();
    c_.rfInputPath1 = (v & 3) - 1;
    c_.rfInputPath2 = ((v >> 2) & 3) - 1;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 1, v)) return view_.Refresh();
    c_.sd1off = v & 0x40;
    c_.syn1 = v & 0x20;
    if (!bus.ReadTunerRegister(hw::tunerbus::Stv6120Read(), kTuner, 11, v)) return view_.Refresh();
    c_.sd2off = v & 0x40;
    c_.syn2 = v & 0x20;
    view_.Refresh();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

// ---- F plug, LNB supply, 22 kHz ----

void TunerLnb::fplug(bool scan) {
    int& item = scan ? c_.scanFplugItem : c_.fplugItem;
    if (!hw::ProfileOf(board_.nimType).dualPath) {
        item = 0;
        view_.Refresh();
        return;
    }
    const bool b = item == 1;
    if (scan) {
        c_.lnaB = !b;
        c_.lnaC = b;
        c_.rfInputPath2 = b ? 1 : 0;
    } else {
        (b ? c_.lnaC : c_.lnaB) = true;
        c_.rfInputPath1 = b ? 1 : 0;
    }
    view_.Refresh();
    if (board_.lnb.dualLnb()) {
        std::string& lnbCaption = scan ? c_.scanLnbCaption : c_.lnbCaption;
        std::string& toneCaption = scan ? c_.scanToneCaption : c_.toneCaption;
        lnbCaption = b ? "B_Volt" : "A_Volt";
        toneCaption = b ? "B_22kHz" : "A_22kHz";
        int& lnbItem = scan ? c_.scanLnbItem : c_.lnbItem;
        int& toneItem = scan ? c_.scanToneItem : c_.toneItem;
        const std::uint8_t volts = b ? st_.LNBVoltageB : st_.LNBVoltageA;
        const int wanted = volts == 0 ? 0 : volts == 13 ? 1 : volts == 18 ? 2 : lnbItem;
        if (wanted != lnbItem) {
            lnbItem = wanted;
            view_.Refresh();
            voltage(scan);
        }
        const int tone = b ? st_.Tone22kHzB : st_.Tone22kHzA;
        if (tone != toneItem) {
            toneItem = tone;
            view_.Refresh();
            this->tone(scan);
        }
    }
    if (stv6120()) {
        setSTV6120RFinputPath();
        setSTV6120LNAandBandPath();
    }
}

void TunerLnb::voltage(bool scan) {
    int& item = scan ? c_.scanLnbItem : c_.lnbItem;
    int& other = scan ? c_.lnbItem : c_.scanLnbItem;
    const std::string& caption = scan ? c_.scanLnbCaption : c_.lnbCaption;
    if (c_.lnbCaption == c_.scanLnbCaption && other != item) {
        other = item;
        view_.Refresh();
        voltage(!scan);
    }
    const auto w = vortle::tuning::SupplyDecision(item, board_.lnb, caption);
    if (!w) return;
    vortle::tuning::LnbState s{st_.LNBVoltageA, st_.LNBVoltageB, st_.Tone22kHzA, st_.Tone22kHzB};
    vortle::tuning::ApplySupply(gpio_, *w, s);
    st_.LNBVoltageA = s.supplyA;
    st_.LNBVoltageB = s.supplyB;
}

void TunerLnb::tone(bool scan) {
    int& item = scan ? c_.scanToneItem : c_.toneItem;
    int& other = scan ? c_.toneItem : c_.scanToneItem;
    const std::string& caption = scan ? c_.scanToneCaption : c_.toneCaption;
    if (c_.toneCaption == c_.scanToneCaption && other != item) {
        other = item;
        view_.Refresh();
        tone(!scan);
    }
    // Only "OFF" and "ON": the tone is never tied to the stream here.
    if (item < 0 || item > 1) return;
    const auto w = vortle::tuning::ToneDecision(board_.nimType, item, false, board_.lnb, caption, demod_.MasterClock,
                                                demod_.MasterClockDual);
    if (!w) return;
    vortle::tuning::LnbState s{st_.LNBVoltageA, st_.LNBVoltageB, st_.Tone22kHzA, st_.Tone22kHzB};
    vortle::tuning::ApplyTone(demod_, *w, s);
    st_.Tone22kHzA = s.toneA;
    st_.Tone22kHzB = s.toneB;
}

// ---- displays ----

std::int64_t TunerLnb::corrected(std::uint32_t f) const {
    return static_cast<std::int64_t>(f) - vortle::tuning::CalibrationCorrection(f, ppm_);
}

void TunerLnb::showFrequency(std::uint32_t f, std::int64_t asked) {
    st_.ScanTunerFrequency = f;
    view_.Show(ReceiveLabel::ScanStFreqMise, std::to_string(f) + " kHz");
    view_.Show(ReceiveLabel::ScanFrequenceDemandeeTxt, std::to_string(asked) + "kHz");
}

void TunerLnb::AfficheTunerFrequency() {
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110: return AfficheSTV6110Frequency();
    case hw::TunerKind::STB6100: return AfficheSTB6100Frequency();
    case hw::TunerKind::STV6111: return AfficheSTV6111Frequency();
    case hw::TunerKind::STV6120: return AfficheSTV6120Frequency1and2();
    case hw::TunerKind::None: return;
    }
}

void TunerLnb::AfficheScanTunerFrequency() {
    switch (hw::NimNumber(board_.nimType)) {
    case 1:
    case 4: return AfficheSTV6110Frequency();
    case 2: return AfficheSTV6111Frequency();
    case 5:
    case 6: return AfficheSTV6120Frequency1and2();
    case 7: return AfficheSTV6111AFrequency();
    default: return;
    }
}

void TunerLnb::AfficheSTV6110Frequency() {
    std::uint32_t f = 0;
    if (!tuners_.ReadSTV6110Frequency(kTuner, f)) return;
    const std::int32_t pre = ScanTunerPreOffsetKHz ? ScanTunerPreOffsetKHz() : 0;
    showFrequency(f, corrected(f) - pre);
}

void TunerLnb::AfficheSTB6100Frequency() {
    std::uint32_t f = 0;
    if (!tuners_.ReadSTB6100Frequency(kTuner, f)) {
        view_.LogScan("lecture freq STV6110 ratée");
        return;
    }
    const std::int32_t width = ScanWidthKHz ? ScanWidthKHz() : 0;
    showFrequency(f, corrected(f) + width / 2);
}

void TunerLnb::AfficheSTV6111Frequency() {
    std::uint32_t f = 0;
    if (ReadSTV6111FrequencyD0(demod_, kTuner, f)) showFrequency(f, corrected(f));
}

void TunerLnb::AfficheSTV6111AFrequency() {
    std::uint32_t f = 0;
    if (ReadSTV6111FrequencyA(demod_, kTuner, f)) showFrequency(f, corrected(f));
}

void TunerLnb::AfficheSTV6120Frequency1and2() {
    std::uint32_t f1 = 0, f2 = 0;
    const bool ok1 = ReadSTV6120Frequency1Scanner(demod_, kTuner, f1);
    st_.ReceiveTunerFreqRead = f1;
    view_.Show(ReceiveLabel::Freq1MiseTxt, ok1 ? std::to_string(f1) + " kHz" : "????????");
    const bool ok2 = ReadSTV6120Frequency2Scanner(demod_, kTuner, f2);
    view_.Show(ReceiveLabel::Freq2MiseTxt, ok2 ? std::to_string(f2) + " kHz" : "????????");
    showFrequency(f2, corrected(f2));
}

void TunerLnb::AfficheContenuTuner() {
    switch (kindOf(board_.nimType)) {
    case hw::TunerKind::STV6110: {
        std::array<std::uint8_t, 8> r{};
        if (tuners_.DumpSTV6110(kTuner, r)) view_.Show(ReceiveLabel::ScanRegTunertxt, joined(r, " %x - "));
        return;
    }
    case hw::TunerKind::STB6100: {
        std::array<std::uint8_t, 12> r{};
        if (tuners_.DumpSTB6100(kTuner, r)) view_.Show(ReceiveLabel::ScanRegTunertxt, joined(r, " $%x - "));
        else view_.LogScan("pb lecture registres du STB6100");
        return;
    }
    case hw::TunerKind::STV6111: {
        std::array<std::uint8_t, 11> r{};
        if (!tuners_.DumpSTV6111(kTuner, r)) return;
        std::string text = joined(r, " %x - ");
        if (hw::ProfileOf(board_.nimType).tunerCount == 2 && tuners_.DumpSTV6111(hw::kTunerAddressB, r))
            text += joined(r, " %x - ");
        view_.Show(ReceiveLabel::ScanRegTunertxt, text);
        return;
    }
    case hw::TunerKind::STV6120: {
        std::array<std::uint8_t, 25> r{};
        if (tuners_.DumpSTV6120(kTuner, r)) view_.Show(ReceiveLabel::ScanRegTunertxt, joined(r, " %x - "));
        return;
    }
    case hw::TunerKind::None:
        return;
    }
}

}  // namespace scanner
