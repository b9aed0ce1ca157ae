/*
 * Applies the receive path's DVB-mode and DVB-S code-rate choices to the chip. Code-side setters
 * run a handler only when the item actually changes. Operator choices go through
 * tuning_.ChoiceChanged, optionally with a job that rebuilds a ReceiveDvbMode on the bus thread's
 * copy of the path. DVBmodeRgClickP2 forces a cold-start search, then writes DMDCFGMD for the
 * select mode and standard and resets the FEC, C/N, AGC2 and error-display state to match.
 * FEC_DVBSRgClickP2 writes the Viterbi puncture mask and starts a search. A failed register write
 * returns at once, skipping everything after it.
 */
#include "scanner/ReceiveDvbMode.h"

#include "scanner/ReceiveQuality.h"

#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/regmaps/Registers.h"

namespace scanner {

namespace vt = vortle::tuning;

namespace {
// Items of c_.selectModeItem as DVBmodeRgClickP2 tests them.
enum SelectMode { Blind = 0, SoloFec = 1, Complet = 2 };
}  // namespace

// The member pointer lets one setter serve both choices; choosing the item already set returns
// false without a refresh, so its handler is not run again.
bool ReceiveDvbMode::setItem(int ReceiveControls::*field, int item) {
    if (c_.*field == item) return false;
    c_.*field = item;
    view_.Refresh();
    return true;
}

void ReceiveDvbMode::SelectDvbMode(int item) {
    if (setItem(&ReceiveControls::dvbModeItem, item)) DvbModeChosen();
}

void ReceiveDvbMode::SelectFec(int item) {
    if (setItem(&ReceiveControls::fecItem, item)) FecChosen();
}

// Calls the handler directly rather than through ChoiceChanged, so it runs nested inside the
// handler that called it.
void ReceiveDvbMode::pickDvbMode(int item) {
    if (setItem(&ReceiveControls::dvbModeItem, item)) DVBmodeRgClickP2();
}

void ReceiveDvbMode::pickFec(int item) {
    if (setItem(&ReceiveControls::fecItem, item)) FEC_DVBSRgClickP2();
}

void ReceiveDvbMode::DvbModeChosen() { chosen(&ReceiveDvbMode::DVBmodeRgClickP2, &ReceiveControls::dvbModeItem); }

void ReceiveDvbMode::FecChosen() { chosen(&ReceiveDvbMode::FEC_DVBSRgClickP2, &ReceiveControls::fecItem); }

// onCopy stays empty when some display call is set but BusCalls is not, so only the local handler
// is given to tuning_.
void ReceiveDvbMode::chosen(void (ReceiveDvbMode::*handler)(), int ReceiveControls::*item) {
    const bool callsSet = SetLDPCmodeP2 || StopLDPCmodeP2 || SetErrorTypeControlP2 || DvbS2ErrorDisplays ||
                          DvbSErrorDisplays || ShowLdpcErrorCount;
    std::function<std::function<void(ReceiveTuning&)>()> onCopy;
    if (BusCalls || !callsSet)
        onCopy = [this, handler, item, chosenItem = c_.*item]() -> std::function<void(ReceiveTuning&)> {
            // BusCalls is evaluated when tuning_ invokes onCopy on this thread, not inside the
            // bus-thread job.
            auto bind = BusCalls ? BusCalls() : nullptr;
            const bool optimise = static_cast<bool>(OptimiseParametresP2);
            return [bind, optimise, handler, item, chosenItem](ReceiveTuning& t) {
                // The handler on the copy of the path, with the item as it was chosen (a later
                // choice, already in this thread's controls, follows in its own job); the
                // quality's exponents chosen as the retune chooses them there.
                const ReceiveTuning::Path p = t.path();
                p.c.*item = chosenItem;
                // A fresh ReceiveDvbMode whose calls stay unset unless bind sets them;
                // OptimiseParametresP2 is forwarded only if this instance had one.
                ReceiveDvbMode d(p.demod, p.c, p.st, p.view, p.settings, t);
                if (bind) bind(d, p.c);
                if (optimise) d.OptimiseParametresP2 = t.OptimiseParametresP2;
                (d.*handler)();
            };
        };
    tuning_.ChoiceChanged([this, handler] { (this->*handler)(); }, std::move(onCopy));
}

void ReceiveDvbMode::codeRateText(bool toScanMemo) {
    // Item 0 ("All") and negative items have no single code rate, so the C/N-needed display is
    // hidden instead.
    if (c_.fecItem <= 0) {
        c_.cnNeededShown = false;
        view_.Refresh();
        return;
    }
    const auto rate = vt::DvbsCodeRateText(c_.fecItem);
    if (!rate) return;
    view_.Show(ReceiveLabel::FecTxt, std::string(*rate));
    // The C/N each code rate needs is the quality display's table; a text that does not read
    // back as a number is reported and leaves CNNeeded as it was.
    const std::string text = CNNeededDVBS(c_.fecItem);
    view_.Show(ReceiveLabel::CNneededTxt, text);
    const auto cn = vt::CnNeededFromText(text);
    if (!cn) {
        if (toScanMemo) view_.LogScan("error CNneeded");
        else view_.LogDebug("error CNneeded");
        return;
    }
    st_.CNNeeded = *cn;
    c_.cnNeededShown = true;
    view_.Refresh();
}

// DVB-S2 takes no DVB-S code rate or ISS choice; it shows C/N needed, hides the bad-C/N display
// and sets the AGC2 reference to 56.
void ReceiveDvbMode::dvbs2Setup(const std::string& line) {
    log(line);
    c_.fecEnabled = false;
    c_.issChecked = false;
    c_.issEnabled = false;
    c_.cnNeededShown = true;
    c_.cnBadShown = false;
    c_.agc2Ref = 56;
    view_.Refresh();
}

// Order: LDPC mode on, then the S2 error-display form, then the error-type control; events is 1 in
// complet and blind and 7 in solo.
void ReceiveDvbMode::dvbs2Displays(int events) {
    call(SetLDPCmodeP2);
    if (DvbS2ErrorDisplays) DvbS2ErrorDisplays(events);
    call(SetErrorTypeControlP2);
}

void ReceiveDvbMode::dvbsDisplays() {
    call(StopLDPCmodeP2);
    call(DvbSErrorDisplays);
    call(SetErrorTypeControlP2);
}

void ReceiveDvbMode::agc2RefForDvbs() {
    c_.agc2Ref = vt::Agc2RefForDvbMode(vt::DvbModeS, c_.lowSR);
    view_.Refresh();
}

bool ReceiveDvbMode::writeMode(std::uint8_t v) {
    return demod_.WriteSTVRegister(hw::reg::OnPath(hw::reg::DMDCFGMD, demod_.PathOffset), v);
}

// Each SetDmdcfgmdBit applies its own change, then box n is packed into bit n. Example: roundSR
// true, blind AutoDVB, other boxes clear gives 0x08|0x40|0x80 = 0xC8.
bool ReceiveDvbMode::writeBlindBits(bool s2, bool s) {
    settings_.SetDmdcfgmdBit(3, true);
    settings_.SetDmdcfgmdBit(4, !c_.roundSR);
    settings_.SetDmdcfgmdBit(7, s2);
    settings_.SetDmdcfgmdBit(6, s);
    std::uint8_t v = 0;
    for (int n = 0; n < 8; ++n)
        if (c_.dmdcfgmd[static_cast<std::size_t>(n)]) v = static_cast<std::uint8_t>(v | (1u << n));
    return writeMode(v);
}

void ReceiveDvbMode::DVBmodeRgClickP2() {
    // Every mode change first falls back to the cold-start search algorithm.
    settings_.SelectAlgoDeRecherche(vt::AlgoColdStart);
    settings_.ChangeAlgoRechercheP2();
    log("DVBmodeRgClic appelé");

    const int mode = c_.selectModeItem;
    int dvb = c_.dvbModeItem;
    // In SoloFec an item that is neither S nor S2 writes nothing but still reaches the refresh and
    // mskFrequencyChangeP2.
    if (mode == Complet || mode == Blind) {
        if (dvb < vt::DvbModeS || dvb > vt::DvbModeAuto) return;
    }
    if (mode == SoloFec && dvb == vt::DvbModeAuto) {
        // The nested handler runs fully with DVB-S, then this call continues on the DVB-S branch.
        pickDvbMode(vt::DvbModeS);
        dvb = vt::DvbModeS;
    }
    const bool s = dvb == vt::DvbModeS, s2 = dvb == vt::DvbModeS2;
    if (mode == Complet) {
        if (s2) {
            dvbs2Setup("réglage DVBmode mode multiple DVBS2");
            // A failed write returns here, skipping the displays, OptimiseParametresP2 and the
            // frequency change.
            if (!writeMode(0x99)) return;
            dvbs2Displays(1);
        } else if (s) {
            c_.fecEnabled = true;
            codeRateText(false);
            c_.cnBadShown = false;
            log("réglage DVBmode mode multiple DVBS");
            agc2RefForDvbs();
            if (!writeMode(0x59)) return;
            dvbsDisplays();
        } else {
            call(ShowLdpcErrorCount);
            c_.fecEnabled = true;
            log("réglage DVBmode mode multiple AutoDVB");
            c_.agc2Ref = 56;
            view_.Refresh();
            if (!writeMode(0xD9)) return;
        }
        call(OptimiseParametresP2);
        call(SetErrorTypeControlP2);
    } else if (mode == SoloFec) {
        if (s2) {
            dvbs2Setup("réglage DVBmode mode solo DVB S2");
            if (!writeMode(0x99)) return;
            dvbs2Displays(7);
        } else if (s) {
            codeRateText(false);
            c_.cnBadShown = false;
            log("réglage DVBmode mode solo DVB S avec choix des FECs");
            agc2RefForDvbs();
            if (!writeMode(0x59)) return;
            // Unlike the other branches, solo DVB-S enables the FEC choice only after the write
            // succeeds.
            c_.fecEnabled = true;
            dvbsDisplays();
        }
    } else if (mode == Blind) {
        if (s2) {
            dvbs2Setup("réglage DVBmode mode blind DVBS2");
            if (!writeBlindBits(true, false)) return;
            dvbs2Displays(1);
        } else if (s) {
            c_.fecEnabled = true;
            codeRateText(false);
            c_.cnBadShown = false;
            log("réglage DVBmode mode blind DVBS");
            agc2RefForDvbs();
            if (!writeBlindBits(false, true)) return;
            dvbsDisplays();
        } else {
            codeRateText(false);
            c_.cnBadShown = false;
            c_.fecEnabled = false;
            view_.Refresh();
            // Resetting FEC to item 0 runs FEC_DVBSRgClickP2 nested when it changes, which ends in
            // its own search.
            pickFec(0);
            log("réglage DVBmode mode blind AutoDVB");
            c_.agc2Ref = 56;
            view_.Refresh();
            if (!writeBlindBits(true, true)) return;
        }
        call(OptimiseParametresP2);
        call(SetErrorTypeControlP2);
    }
    view_.Refresh();
    tuning_.mskFrequencyChangeP2();
    log("Fin de DVBmodeRgClic ");
}

void ReceiveDvbMode::FEC_DVBSRgClickP2() {
    // A new code rate invalidates any cold lock or warm start recorded for the previous one.
    st_.ColdLockSeen = false;
    c_.coldWarmVisible = false;
    st_.WarmStartFlag = false;
    view_.Refresh();
    settings_.SelectAlgoDeRecherche(vt::AlgoColdStart);
    settings_.ChangeAlgoRechercheP2();
    // Puncture rates only apply to DVB-S, so a DVB-S2 choice skips straight to the search.
    if (!(c_.s2Shown() || c_.dvbModeItem == vt::DvbModeS2)) {
        if (c_.dvbModeItem == vt::DvbModeS) call(StopLDPCmodeP2);
        std::uint8_t mask = 0x7F;
        if (c_.fecItem < 0) {
            c_.cnNeededShown = false;
            view_.Refresh();
        } else {
            // Item 0 ("All") writes the bare 0x40, as the rate list starts at item 1.
            mask = vt::PunctureMask(c_.fecItem, true);
            codeRateText(true);
        }
        // A failed puncture write returns before optimisation and without starting the search.
        if (!hw::SetViterbiPunctures(demod_, mask, demod_.PathOffset)) return;
        call(OptimiseParametresP2);
        if (c_.debugVisible) {
            view_.LogScan("PRVIT Maj par choix fec DVBS");
            view_.Show(ReceiveLabel::PRVITtxt, vt::PunctureReadbackText(mask));
        }
    }
    tuning_.StartSearchClickP2();
}

}  // namespace scanner
