/*
 * Drives the tuner chip and LNB outputs for the scan and receive control groups: baseband gain,
 * synthesiser bandwidth, STV6120 LNA and RF-input routing, F plug choice, LNB supply and 22 kHz
 * tone, plus frequency and register displays. Each action looks up the NIM profile of
 * board_.nimType to find the chip and whether the scan path has a synthesiser of its own
 * (scanSynth not 0). Control state lives in c_, read-back values in st_, and results go to view_.
 * Bandwidth work posted to a bus worker sends its state and view updates through shown(), which
 * runs them at once or defers them with ShownAfter.
 */
#include "scanner/TunerLnb.h"

#include <algorithm>
#include <cstdio>

#include "common/tuning/FrequencyPlan.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace {
constexpr std::uint8_t kTuner = hw::kTunerAddressA;

// Bars span 0..31, and a chip value mapped outside that range is pinned to the nearer end: 40
// gives 31, and -2 gives 0.
int clampBar(int v) { return std::clamp(v, 0, 31); }

// Formats each register byte with fmt and appends it; each piece is bounded by the 16-byte buffer,
// and snprintf truncates longer output.
std::string joined(const std::vector<std::uint8_t>& regs, const char* fmt) {
    std::string s;
    char b[16];
    for (std::uint8_t r : regs) {
        std::snprintf(b, sizeof b, fmt, r);
        s += b;
    }
    return s;
}
}  // namespace

// Both look up by board_.nimType; tuner() can return null, and every caller checks for that before
// use.
const hw::NimProfile& TunerLnb::nim() const { return hw::ProfileOf(board_.nimType); }
hw::TunerChip* TunerLnb::tuner() const { return tuners_.TunerOf(board_.nimType); }

// ---- gain and bandwidth ----
// The scan controls act on the scan path's synthesiser; the receive controls on the first one when
// that is another (the STV6120's two).

void TunerLnb::setBaseBandGain() {
    hw::TunerChip* t = tuner();
    if (!t || !t->HasBaseBandGain()) return;
    const int scan = nim().scanSynth;
    int set = 0;
    // The scan bar's gain goes to the scan synthesiser first. The receive bar's gain goes to synth
    // 0 only if that first write succeeded and the two synthesisers differ. A successful sequence
    // reads the gains back, so the bars show what the chip took.
    bool ok = t->WriteBaseBandGain(kTuner, scan, t->GainOfBar(c_.scanGainBar), set);
    if (ok && scan != 0) ok = t->WriteBaseBandGain(kTuner, 0, t->GainOfBar(c_.gainBar), set);
    if (ok) getBaseBandGain();
    // clearGraphic2 is an optional callback, run even when a write fails.
    if (clearGraphic2) clearGraphic2();
}

void TunerLnb::getBaseBandGain() {
    hw::TunerChip* t = tuner();
    if (!t || !t->HasBaseBandGain()) return;
    const int scan = nim().scanSynth;
    hw::BaseBandGain g;
    if (!t->ReadBaseBandGain(kTuner, scan, g)) return;
    c_.scanGainBar = t->BarOfGain(g.db);
    // pushPull is optional in the reading; when it is absent, the previous scanPushPull stays.
    if (g.pushPull) c_.scanPushPull = *g.pushPull;
    view_.Show(ReceiveLabel::ScanBaseBandGainTxt, std::to_string(g.db));
    // Synth 0 is read only when it is not the scan synth; a failed second read leaves gainBar and
    // its label unchanged, but the view is still refreshed.
    if (scan != 0 && t->ReadBaseBandGain(kTuner, 0, g)) {
        c_.gainBar = t->BarOfGain(g.db);
        view_.Show(ReceiveLabel::BaseBandGainTxt, std::to_string(g.db));
    }
    view_.Refresh();
}

void TunerLnb::setBandWidth(vortle::BusWorker* bus) {
    hw::TunerChip* t = tuner();
    if (!t) return;
    // The bars as they stand now; the chip's work in its turn on the bus.
    const int scanBar = c_.scanBandWidthBar, bar = c_.bandWidthBar;
    const std::uint8_t miseBefore = st_.BandWidthMiseMhz;
    PostShown(bus, vortle::BusWorker::kAlways, [this, t, scan = nim().scanSynth, scanBar, bar, miseBefore] {
        const std::string failed(t->Lines().bandWidthWriteFailed);
        // Write failures are logged through shown() with logLine set.
        auto logFailed = [this, failed] { shown([this, failed] { view_.LogScan(failed); }, true); };
        std::uint8_t set = 0;
        if (!t->WriteSynthBandWidth(kTuner, scan, static_cast<std::uint8_t>(t->BandWidthOfBar(scanBar)), set))
            logFailed();
        if (scan != 0) {
            // mise starts from the value before posting, and the write may update it. Only a
            // change is copied back to st_, and that copy goes through shown() like every other
            // st_ update in the job.
            std::uint8_t mise = miseBefore;
            const bool ok = t->WriteSynthBandWidth(kTuner, 0, static_cast<std::uint8_t>(t->BandWidthOfBar(bar)), mise);
            if (mise != miseBefore) shown([this, mise] { st_.BandWidthMiseMhz = mise; });
            if (!ok) logFailed();
        }
        // Reading both synthesisers back after the writes makes the displayed bars reflect the
        // chip rather than the requested bars.
        readBandWidth(*t, scan);
    });
}

void TunerLnb::getBandWidth() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    readBandWidth(*t, nim().scanSynth);
}

// Runs show at once when onJobCopy is set; otherwise it is handed to ShownAfter::Later together
// with the logLine flag.
void TunerLnb::shown(std::function<void()> show, bool logLine) {
    if (onJobCopy) show();
    else ShownAfter::Later(std::move(show), logLine);
}

void TunerLnb::readBandWidth(hw::TunerChip& t, int scan) {
    const std::string failed(t.Lines().bandWidthReadFailed);
    std::uint8_t bw = 0;
    if (t.ReadSynthBandWidth(kTuner, scan, bw)) {
        // The bar is computed before deferring, from the chip's mapping of the value read, and
        // clamped to 0..31.
        shown([this, bw, bar = clampBar(t.BarOfBandWidth(bw))] {
            st_.ScanBandWidthMHz = bw;
            c_.scanBandWidthBar = bar;
            view_.Show(ReceiveLabel::ScanBandWidthTxt, std::to_string(bw));
        });
    } else {
        shown([this, failed] { view_.LogScan(failed); }, true);
    }
    if (scan != 0) {
        if (t.ReadSynthBandWidth(kTuner, 0, bw)) {
            shown([this, bw, bar = clampBar(t.BarOfBandWidth(bw))] {
                st_.BandWidthMiseMhz = bw;
                c_.bandWidthBar = bar;
                view_.Show(ReceiveLabel::BandWidthTxt, std::to_string(bw));
            });
        } else {
            shown([this, failed] { view_.LogScan(failed); }, true);
        }
    }
    // A final refresh is queued after the label updates, whether the reads succeeded or failed.
    shown([this] { view_.Refresh(); });
}

// Runs directly rather than on the bus, writing st_ and the view immediately.
void TunerLnb::setReceiveBandWidth() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    const hw::NimProfile& p = nim();
    const auto mhz = static_cast<std::uint8_t>(t->BandWidthOfBar(c_.bandWidthBar));
    if (p.scanSynth != 0) {
        // The receive path has a synthesiser of its own on the scan path's tuner.
        if (!t->WriteSynthBandWidth(kTuner, 0, mhz, st_.BandWidthMiseMhz))
            view_.LogScan(std::string(t->Lines().bandWidthWriteFailed));
        std::uint8_t bw = 0;
        if (t->ReadSynthBandWidth(kTuner, 0, bw)) {
            st_.BandWidthMiseMhz = bw;
            view_.Show(ReceiveLabel::BandWidthTxt, std::to_string(bw));
        } else {
            view_.LogScan(std::string(t->Lines().bandWidthReadFailed));
        }
    } else if (p.tunerCount > 1) {
        // One tuner per F plug.
        const std::uint8_t address = p.tuners[p.tunerOfPlug(c_.fplugItem)].address;
        std::uint8_t set = 0;
        if (!t->WriteSynthBandWidth(address, 0, mhz, set)) view_.LogScan(std::string(t->Lines().bandWidthWriteFailed));
    }
}

// ---- STV6120 paths ----

void TunerLnb::setSTV6120LNAandBandPath() {
    if (!nim().routesInputs) return;
    hw::Stv6120Tuner& chip = tuners_.stv6120();
    std::uint8_t v = 0;
    if (!chip.ReadRegister(10, v)) return;
    // Keeps the register's top two bits and packs path1 at bit 0, path2 at bit 1 and lnaA..lnaD at
    // bits 2..5. For example, v=0xC0 with path1=1 and lnaB=1 gives 0xC0|0x01|0x08=0xC9.
    const auto w = static_cast<std::uint8_t>((v & 0xC0) | c_.path1 | c_.path2 << 1 | c_.lnaA << 2 | c_.lnaB << 3 |
                                             c_.lnaC << 4 | c_.lnaD << 5);
    if (!chip.WriteRegister(10, w)) return;
    // A synthesiser is on exactly when its path is enabled, and its SD-off flag is the inverse;
    // these are sent to the chip before the read-back.
    c_.syn1 = c_.path1;
    c_.sd1off = !c_.path1;
    c_.syn2 = c_.path2;
    c_.sd2off = !c_.path2;
    view_.Refresh();
    if (!chip.WriteLNAandBandPath(kTuner, c_.syn1, c_.sd1off, c_.sd2off, c_.syn2)) view_.MessageBox("pb with SYN_SDoff");
    getSTV6120LNAbandPath();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

void TunerLnb::setSTV6120RFinputPath() {
    if (!nim().routesInputs) return;
    hw::Stv6120Tuner& chip = tuners_.stv6120();
    std::uint8_t v = 0;
    if (!chip.ReadRegister(9, v)) return;
    // Keeps the top nibble. Each RF input index is stored plus one in a two-bit field: path 1 in
    // bits 0..1, path 2 in bits 2..3. For example, inputs 0 and 1 give a low nibble of
    // 0x01|0x08=0x09.
    const auto w = static_cast<std::uint8_t>((v & 0xF0) | (c_.rfInputPath1 + 1) | (c_.rfInputPath2 + 1) << 2);
    if (!chip.WriteRegister(9, w)) return;
    getSTV6120LNAbandPath();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

void TunerLnb::getSTV6120LNAbandPath() {
    if (!nim().routesInputs) return;
    hw::Stv6120Tuner& chip = tuners_.stv6120();
    std::uint8_t v = 0;
    if (!chip.ReadRegister(10, v)) return;
    c_.lnaA = v & 0x04;
    c_.lnaB = v & 0x08;
    c_.lnaC = v & 0x10;
    c_.lnaD = v & 0x20;
    // Each failed read stops here, keeping the controls read so far and refreshing the view; the
    // register dump is skipped.
    if (!chip.ReadRegister(9, v)) return view_.Refresh();
    // Undoes the plus-one packing, so a field value of 2 gives input 1.
    c_.rfInputPath1 = (v & 3) - 1;
    c_.rfInputPath2 = ((v >> 2) & 3) - 1;
    if (!chip.ReadRegister(1, v)) return view_.Refresh();
    c_.sd1off = v & 0x40;
    c_.syn1 = v & 0x20;
    if (!chip.ReadRegister(11, v)) return view_.Refresh();
    c_.sd2off = v & 0x40;
    c_.syn2 = v & 0x20;
    view_.Refresh();
    if (c_.scanDebugVisible) AfficheContenuTuner();
}

// ---- F plug, LNB supply, 22 kHz ----

void TunerLnb::fplug(bool scan) {
    int& item = scan ? c_.scanFplugItem : c_.fplugItem;
    // Single-path NIMs only have the first plug, so the item is forced to 0.
    if (!nim().dualPath) {
        item = 0;
        view_.Refresh();
        return;
    }
    const bool b = item == 1;
    if (scan) {
        // On the scan path, the first plug selects LNA B and the second selects LNA C, and RF
        // input 2 is set. On the receive path, only the chosen LNA is switched on, the other is
        // left as it was, and RF input 1 is set.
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
        // Maps the plug's stored supply to an item: 0 V gives 0, 13 V gives 1 and 18 V gives 2,
        // while any other value keeps the current item. voltage() is called only when the item
        // changes.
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
    // The routing registers are written after captions and supplies: the RF input path first, then
    // the LNA and band path.
    if (nim().routesInputs) {
        setSTV6120RFinputPath();
        setSTV6120LNAandBandPath();
    }
}

// The plug is set first because fplug() may rewrite the supply and tone items from stored state;
// the given lnb and tone values then override them. The supply item is skipped when its group is
// disabled.
void TunerLnb::ChooseInputs(bool scan, int fplug, int lnb, int tone) {
    (scan ? c_.scanFplugItem : c_.fplugItem) = fplug;
    this->fplug(scan);
    if (scan ? c_.scanLnbEnabled : c_.lnbEnabled) {
        (scan ? c_.scanLnbItem : c_.lnbItem) = lnb;
        voltage(scan);
    }
    (scan ? c_.scanToneItem : c_.toneItem) = tone;
    this->tone(scan);
}

void TunerLnb::voltage(bool scan, vortle::BusWorker* bus) {
    int& item = scan ? c_.scanLnbItem : c_.lnbItem;
    int& other = scan ? c_.lnbItem : c_.scanLnbItem;
    const std::string& caption = scan ? c_.scanLnbCaption : c_.lnbCaption;
    // One supply shown in both groups follows either; a disabled group (the scan path's on the
    // single-path NIMs) keeps its item.
    if (c_.lnbCaption == c_.scanLnbCaption && other != item && c_.scanLnbEnabled) {
        other = item;
        view_.Refresh();
        // The recursion stops because other now equals item, so the mirrored call skips this
        // branch.
        voltage(!scan, bus);
    }
    const auto w = vortle::tuning::SupplyDecision(item, board_.lnb, caption);
    // A null decision means there is no supply change to make, and st_ is left untouched.
    if (!w) return;
    vortle::tuning::LnbState s{st_.LNBVoltageA, st_.LNBVoltageB, st_.Tone22kHzA, st_.Tone22kHzB};
    // The GPIO's write in its turn on the bus, at once without one (its result is not reported).
    struct PostedGpio {
        vortle::BusWorker* bus;
        hw::D2xxI2C& gpio;
        bool SetGPIOHighBits(std::uint8_t v, bool a, bool b) {
            PostShown(bus, vortle::BusWorker::kAlways, [g = &gpio, v, a, b] { g->SetGPIOHighBits(v, a, b); });
            return true;
        }
        bool SetGPIOLowNibble(std::uint8_t v) {
            PostShown(bus, vortle::BusWorker::kAlways, [g = &gpio, v] { g->SetGPIOLowNibble(v); });
            return true;
        }
    };
    PostedGpio posted{bus, gpio_};
    // ApplySupply updates s, and only its supply fields are copied back to st_; the tone fields in
    // st_ stay as they were.
    vortle::tuning::ApplySupply(posted, *w, s);
    st_.LNBVoltageA = s.supplyA;
    st_.LNBVoltageB = s.supplyB;
}

void TunerLnb::tone(bool scan) {
    int& item = scan ? c_.scanToneItem : c_.toneItem;
    int& other = scan ? c_.toneItem : c_.scanToneItem;
    const std::string& caption = scan ? c_.scanToneCaption : c_.toneCaption;
    // Mirrors the other group like voltage() does, but without checking whether the scan group is
    // enabled.
    if (c_.toneCaption == c_.scanToneCaption && other != item) {
        other = item;
        view_.Refresh();
        tone(!scan);
    }
    // Only "OFF" and "ON": the tone is never tied to the stream here.
    if (item < 0 || item > 1) return;
    // The decision also takes the NIM type and the demodulator's two master clocks; a null
    // decision means nothing is sent.
    const auto w = vortle::tuning::ToneDecision(board_.nimType, item, false, board_.lnb, caption, demod_.MasterClock,
                                                demod_.MasterClockDual);
    if (!w) return;
    vortle::tuning::LnbState s{st_.LNBVoltageA, st_.LNBVoltageB, st_.Tone22kHzA, st_.Tone22kHzB};
    // The tone is written through demod_, and only the tone fields are copied back to st_.
    vortle::tuning::ApplyTone(demod_, *w, s);
    st_.Tone22kHzA = s.toneA;
    st_.Tone22kHzB = s.toneB;
}

// ---- displays ----

std::int64_t TunerLnb::corrected(std::uint32_t f) const {
    // Subtracts the ppm calibration correction for f in signed 64-bit, so a correction larger than
    // f gives a negative value instead of wrapping.
    return static_cast<std::int64_t>(f) - vortle::tuning::CalibrationCorrection(f, ppm_);
}

void TunerLnb::showFrequency(std::uint32_t f, std::int64_t asked) {
    // Stores the synthesiser's frequency as the scan tuner frequency and shows it next to the
    // asked value.
    st_.ScanTunerFrequency = f;
    view_.Show(ReceiveLabel::ScanStFreqMise, std::to_string(f) + " kHz");
    view_.Show(ReceiveLabel::ScanFrequenceDemandeeTxt, std::to_string(asked) + "kHz");
}

void TunerLnb::AfficheTunerFrequency() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    const int scan = nim().scanSynth;
    if (scan != 0) {
        // Both synthesisers: the receive path's, then the scan path's, which the sweep reads.
        const auto text = [](const std::optional<hw::FrequencyReading>& r) {
            return r ? std::to_string(r->kHz) + " kHz" : std::string("????????");
        };
        const auto f1 = t->ReadSynthFrequency(kTuner, 0, hw::kScannerReadBack);
        // A failed read stores kNoTunerFrequency and shows question marks; the scan synth's value
        // goes through showFrequency whether or not its read succeeded.
        st_.ReceiveTunerFreqRead = f1 ? f1->kHz : hw::kNoTunerFrequency;
        view_.Show(ReceiveLabel::Freq1MiseTxt, text(f1));
        const auto f2 = t->ReadSynthFrequency(kTuner, scan, hw::kScannerReadBack);
        view_.Show(ReceiveLabel::Freq2MiseTxt, text(f2));
        const std::uint32_t f = f2 ? f2->kHz : hw::kNoTunerFrequency;
        showFrequency(f, corrected(f));
        return;
    }
    const auto r = t->ReadSynthFrequency(kTuner, 0, hw::kScannerReadBack);
    if (!r) {
        if (!t->Lines().frequencyReadFailed.empty()) view_.LogScan(std::string(t->Lines().frequencyReadFailed));
        return;
    }
    std::int64_t asked = corrected(r->kHz);
    // Converts the synthesiser frequency back to where the sweep was asked. A missing callback
    // counts as 0. For example, a corrected 1,200,000 kHz with a 10,000 kHz scan width under
    // AtBandStart shows 1,205,000 kHz.
    switch (t->Placement()) {
    case hw::SweepPlacement::AtAskedFrequency:
        break;
    case hw::SweepPlacement::BelowByPreOffset:
        asked -= ScanTunerPreOffsetKHz ? ScanTunerPreOffsetKHz() : 0;
        break;
    case hw::SweepPlacement::AtBandStart:
        asked += (ScanWidthKHz ? ScanWidthKHz() : 0) / 2;
        break;
    }
    showFrequency(r->kHz, asked);
}

void TunerLnb::AfficheContenuTuner() {
    hw::TunerChip* t = tuner();
    if (!t) return;
    const hw::NimProfile& p = nim();
    // Each value is written in hex, with or without a dollar prefix depending on the chip, and
    // followed by " - ".
    const char* format = t->DumpWithDollar() ? " $%x - " : " %x - ";
    std::vector<std::uint8_t> regs;
    // A failure on the first tuner ends the dump; failures on later tuners are skipped without a
    // log line.
    if (!t->DumpRegisters(p.tuners[0].address, regs)) {
        if (!t->Lines().dumpFailed.empty()) view_.LogScan(std::string(t->Lines().dumpFailed));
        return;
    }
    std::string text = joined(regs, format);
    // A second tuner's registers follow the first's.
    for (int i = 1; i < p.tunerCount; ++i)
        if (t->DumpRegisters(p.tuners[static_cast<std::size_t>(i)].address, regs)) text += joined(regs, format);
    view_.Show(ReceiveLabel::ScanRegTunertxt, text);
}

}  // namespace scanner
