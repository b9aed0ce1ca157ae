// The DVB mode with its FEC choice: the standard, the modulation, frame, pilots and code rates of
// the manual choice, the boxes of the automatic one, the MODCOD filter and Viterbi punctures they
// write, and the parameter step that follows the symbol rate.
#include <cstdio>

#include "common/receiver/ExpertCore.h"
#include "common/box/BoxHardware.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/ReceiverState.h"
#include "common/receiver/TuningCore.h"
#include "common/receiver/TuningChoice.h"
#include "common/receiver/TuningJobs.h"
#include "common/session/LockMonitor.h"
#include "common/tuning/CarrierSearch.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace vt = vortle::tuning;
namespace vs = vortle::session;

namespace {
// The boxes of the DVB-S rates, by code-rate item: CBox12, Cbox23, Cbox34, Cbox56, Cbox67, Cbox78.
constexpr int kBoxOfDvbsItem[7] = {-1, 3, 5, 6, 8, 9, 10};
}  // namespace

// Each of the seven DVB-S2 groups (frame, pilots, modulation and the four S2 code-rate groups) is
// shown or hidden together; their items and enabled states stay as they are, and nothing is
// published here.
void TuningCore::showS2Groups(bool on) {
    for (GroupChoice* g : {&p_.frame, &p_.pilots, &p_.modulation, &p_.s2Rates[0], &p_.s2Rates[1], &p_.s2Rates[2],
                           &p_.s2Rates[3]})
        g->shown = on;
}

// Chooses the event count from the source of the rate measurement and the standard: item 7 when
// the demodulator measures the rate, otherwise 1 for DVB-S2 and 0 for DVB-S.
void TuningCore::applyErrorCounterGroups(bool s2) {
    MeasurementCore& m = measurement_;
    const bool demodSource = m.DemodRateMeasured();
    m.ShowErrorCounters(s2, demodSource);
    m.chooseEventCount(demodSource ? 7 : s2 ? 1 : 0);
}

// Shows the rate's text and the C/N that the settings give for it, adding "dB" unless the text
// already ends with it (for example "4.1" becomes "4.1dB" and "4.1dB" stays). For items 0..6 it
// then parses the C/N text the display now holds into state_.CnNeeded; text that cannot be parsed
// is logged and the old value is kept.
void TuningCore::showCodeRate(int item) {
    MeasurementCore& m = measurement_;
    if (const auto rate = vt::DvbsCodeRateText(item)) {
        m.ShowCodeRate(std::string(*rate));
        std::string cn = setting(*vt::DvbsCnSettingKey(item));
        if (cn.size() < 2 || cn.compare(cn.size() - 2, 2, "dB") != 0) cn += "dB";
        m.ShowCnNeeded(cn);
    }
    if (item < 0 || item > 6) return;
    const auto value = vt::CnNeededFromText(m.CnNeededText());
    if (value) {
        state_.CnNeeded = *value;
        m.ShowCnNeededVisible(true);
    } else {
        log("error CNneeded");
    }
}

// Puts the code-rate display in a display half, so in a gathered job it comes after the steps
// before it, and only when the job is the latest.
void TuningCore::showCodeRateStep(int item) {
    displayStep([this, item] { showCodeRate(item); });
}

// ---- the choices ----

void TuningCore::chooseDvbMode(int item, Change how) {
    // Each choose* method follows the same pattern: changeItem stores the item, then AfterChoice
    // publishes the panel and runs the named handler only when the item actually changed.
    AfterChoice(*this, changeItem(p_.dvbMode, item, how), &TuningCore::DVBmodeRgClick);
}

void TuningCore::chooseFecMode(int item, Change how) {
    AfterChoice(*this, changeItem(p_.fecMode, item, how), &TuningCore::SelectModRgClick);
}

void TuningCore::chooseSelectMode(int item, Change how) {
    AfterChoice(*this, changeItem(p_.selectMode, item, how), &TuningCore::Select2ModRgOldClick);
}

void TuningCore::chooseModulation(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.modulation, item, how), &TuningCore::ModulationRgClick);
}

void TuningCore::chooseFrame(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.frame, item, how), &TuningCore::FEC_DVBS2_RgClick);
}

void TuningCore::choosePilots(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.pilots, item, how), &TuningCore::FEC_DVBS2_RgClick);
}

// A modulation outside 0..3 has no S2 code-rate group, so the call is ignored and nothing is
// published.
void TuningCore::chooseS2Rate(int modulation, int item, Change how) {
    if (modulation < 0 || modulation > 3) return;
    AfterChoice(*this, changeGroup(p_.s2Rates[static_cast<std::size_t>(modulation)], item, how),
                &TuningCore::FEC_DVBS2_RgClick);
}

void TuningCore::chooseDvbsRate(int item, Change how) {
    AfterChoice(*this, changeGroup(p_.dvbsRate, item, how), &TuningCore::FEC_DVBSRgClick);
}

// Only the box is stored and published; no chip write follows.
void TuningCore::setIss(bool on) {
    p_.iss.checked = on;
    publish();
}

// Frame and pilots share framePilotBoxes, with indices 0-1 for the frame and 2-3 for the pilots.
// An unknown group gives a count of 0, so the callers' range checks turn it away.
std::pair<bool*, std::size_t> TuningCore::fecGroup(FecBoxGroup group) {
    switch (group) {
    case FecBoxGroup::Frame: return {p_.framePilotBoxes.data(), 2};
    case FecBoxGroup::Pilots: return {p_.framePilotBoxes.data() + 2, 2};
    case FecBoxGroup::Modulation: return {p_.modulationBoxes.data(), 4};
    case FecBoxGroup::CodeRate: return {p_.codeRateBoxes.data(), 13};
    }
    return {nullptr, 0};
}

// An index outside the group does nothing. For example, if only QPSK is checked and the operator
// unchecks it, the group is empty, so the box is checked again and published a second time.
// setSTV0903FECvalues then runs after every in-range click.
void TuningCore::fecBoxClicked(FecBoxGroup group, int index, bool checked) {
    const auto [boxes, count] = fecGroup(group);
    if (index < 0 || static_cast<std::size_t>(index) >= count) return;
    boxes[index] = checked;
    publish();
    // The code-rate boxes apply the values at every click; a click that empties the frame,
    // pilot or modulation group checks its box again, which applies them.
    bool any = group == FecBoxGroup::CodeRate;
    for (std::size_t i = 0; i < count && !any; ++i) any = boxes[i];
    if (!any) {
        boxes[index] = true;
        publish();
    }
    setSTV0903FECvalues();
}

// Unlike a click, this does not refill an emptied group and writes nothing to the chip. Setting a
// box to the state it already has publishes nothing.
void TuningCore::setFecBox(FecBoxGroup group, int index, bool checked) {
    const auto [boxes, count] = fecGroup(group);
    if (index < 0 || static_cast<std::size_t>(index) >= count || boxes[index] == checked) return;
    boxes[index] = checked;
    publish();
}

// ---- the handlers' work ----

bool TuningCore::writeDemodMode(std::uint8_t value) {
    // The mode register's address is DMDCFGMD minus the path offset. Without a box the step
    // reports failure, which ends the handler that asked for it.
    return busStep([value](box::BoxHardware* hw) {
        return BusStepDone{
            hw && hw->demod.WriteSTVRegister(static_cast<std::uint16_t>(hw::reg::DMDCFGMD - hw->demod.PathOffset), value),
            {}};
    });
}

void TuningCore::readDmdcfgmdStep() {
    // The register list is taken when the handler runs; the read is made on the bus thread, and
    // its result is shown only if the job is still the latest.
    busStep([this, registers = expert_.ReadOutRegisters(SearchReadOut::Dmdcfgmd)](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        return {true, [this, read = ReadRegisters(hw->demod, registers)](bool latest) {
                    if (latest) expert_.ShowReadOut(SearchReadOut::Dmdcfgmd, read);
                }};
    });
}

// Tries QPSK, then 8PSK and so on, and chooses the first modulation whose box is checked. If no
// box is checked, the modulation choice is left as it is.
void TuningCore::chooseFirstCheckedModulation() {
    for (int i = 0; i < 4; ++i)
        if (p_.modulationBoxes[static_cast<std::size_t>(i)]) {
            chooseModulation(i);
            return;
        }
}

// Slot 0 ("All") stays unchecked, so only items 1..6 can be found; each item is looked up through
// kBoxOfDvbsItem (item 3 reads code-rate box 6, which is 3/4). If no box is checked, -1 is passed.
void TuningCore::chooseHighestCheckedDvbsRate() {
    std::array<bool, 7> checked{};
    for (int i = 1; i < 7; ++i) checked[i] = p_.codeRateBoxes[static_cast<std::size_t>(kBoxOfDvbsItem[i])];
    chooseDvbsRate(vt::HighestCheckedDvbsItem(checked).value_or(-1));
}

// Manual DVB-S allows QPSK alone, so QPSK is forced and the modulation group is disabled. The S2
// groups are hidden and the DVB-S rate group is shown and enabled.
void TuningCore::offerDvbsRates() {
    dlogStep("R\xC3\xA9glage choix modulation DVB S_QPSK");
    chooseModulation(vt::QPSK);
    p_.modulation.enabled = false;
    showS2Groups(false);
    p_.dvbsRate.shown = true;
    p_.dvbsRate.enabled = true;
    publish();
}

// The AGC2 step's result is ignored; only the mode-register write decides whether the caller goes
// on.
bool TuningCore::startDvbs2Mode() {
    MeasurementCore& m = measurement_;
    p_.iss.checked = false;
    p_.iss.enabled = false;
    publish();
    m.ShowCnNeededVisible(true);
    m.HideSignalReport();
    busStep(expert_.ChangeStep("AGC2RefBar", 56));
    return writeDemodMode(0x99);
}

// If the register write fails, the method stops before the LDPC stop and the DVB-S error counters,
// and the caller ends its handler.
bool TuningCore::finishDvbsMode() {
    MeasurementCore& m = measurement_;
    busStep(expert_.ChangeStep("AGC2RefBar", vt::Agc2RefForDvbMode(vt::DvbModeS, p_.lowSymbolRate.checked)));
    if (!writeDemodMode(0x59)) return false;
    busStep(m.StopLdpcModeStep());
    applyErrorCounterGroups(false);
    m.ShowThirdErrorCount(false);
    m.SetErrorTypeControl();
    return true;
}

// Every bus write below is gathered into this handler's job, or made at once when nothing gathers.
// A failed register write returns early, which also skips the final request.
void TuningCore::DVBmodeRgClick() {
    const HandlerSteps steps(*this);
    ReceiverState& st = state_;
    MeasurementCore& m = measurement_;
    ExpertCore& x = expert_;
    auto s2Counters = [&] {
        applyErrorCounterGroups(true);
        m.ShowThirdErrorCount(true);
        m.SetErrorTypeControl();
    };

    // A cold start for the new standard.
    chooseSearchAlgorithm(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    dlogStep("DVBmodeRgClic appel\xC3\xA9");
    // Manual FEC cannot be combined with the automatic standard, so it is switched back to "Auto".
    // If that changes the item, SelectModRgClick runs, and it calls this handler again. The inner
    // call finds fecMode at 0 and does not come back here.
    if (p_.dvbMode == vt::DvbModeAuto && p_.fecMode == 1) chooseFecMode(0);
    const int mode = p_.dvbMode;

    // When fecMode is still -1, neither branch runs and only the request at the end is made.
    if (p_.fecMode == 1) {
        // The manual FEC choice.
        p_.manualFecShown = true;
        p_.allFecShown = false;
        if (mode == vt::DvbModeS2) {
            st.InfoProgramTxt = "DVB-S2";
            dlogStep("r\xC3\xA9glage DVBmode mode solo DVB S2");
            showS2Groups(true);
            p_.dvbsRate.shown = false;
            p_.dvbsRate.enabled = false;
            publish();
            chooseFirstCheckedModulation();
            // The modulation chosen by chooseFirstCheckedModulation is cleared to -1 and then set
            // again, so that ModulationRgClick runs even when the item did not change.
            if (!startDvbs2Mode()) return;
            const int modulation = p_.modulation.item;
            chooseModulation(-1);
            chooseModulation(modulation);
            chooseFrame(0);
            choosePilots(0);
            busStep(ldpcModeStep());
            s2Counters();
        } else {
            st.InfoProgramTxt = "DVB-S";
            offerDvbsRates();
            // Item 0 means "All": there is no single rate to show a C/N for, so the highest
            // checked rate is chosen instead.
            if (p_.dvbsRate.item == 0) {
                m.ShowCnNeededVisible(false);
                chooseHighestCheckedDvbsRate();
            } else {
                showCodeRateStep(p_.dvbsRate.item);
            }
            m.HideSignalReport();
            dlogStep("r\xC3\xA9glage DVBmode mode solo DVB S avec choix des FECs");
            if (!finishDvbsMode()) return;
        }
        readDmdcfgmdStep();
    } else if (p_.fecMode == 0) {
        // The automatic FEC choice.
        p_.allFecShown = true;
        p_.manualFecShown = false;
        publish();
        // With no DVB mode chosen, only the panels change; no mode is written and no request is
        // made.
        if (mode < 0) return;
        if (mode == vt::DvbModeS) {
            st.InfoProgramTxt = "DVB-S";
            p_.dvbsRate.enabled = true;
            publish();
            if (p_.dvbsRate.item == 0) m.ShowCnNeededVisible(false);
            else showCodeRateStep(p_.dvbsRate.item);
            m.HideSignalReport();
            // DVB-S is given a roll-off of 0.35 directly; DVB-S2 and Auto leave the roll-off as it
            // is.
            st.RollOffFactor = 0.35;
            dlogStep("r\xC3\xA9glage DVBmode mode blind DVBS");
            if (!finishDvbsMode()) return;
        } else if (mode == vt::DvbModeS2) {
            st.InfoProgramTxt = "DVB-S2";
            p_.dvbsRate.enabled = false;
            dlogStep("r\xC3\xA9glage DVBmode mode blind DVBS2");
            if (!startDvbs2Mode()) return;
            busStep(ldpcModeStep());
            s2Counters();
        } else {
            st.InfoProgramTxt = "";
            if (p_.dvbsRate.item > 0) showCodeRateStep(p_.dvbsRate.item);
            m.HideSignalReport();
            p_.dvbsRate.enabled = false;
            publish();
            // The automatic standard decodes every DVB-S rate, so the rate group is set to item 0
            // and disabled.
            chooseDvbsRate(0);
            dlogStep("r\xC3\xA9glage DVBmode mode blind AutoDVB");
            busStep(x.ChangeStep("AGC2RefBar", 56));
            if (!writeDemodMode(0xD9)) return;
        }
        readDmdcfgmdStep();
        OptimiseParametres();
        m.SetErrorTypeControl();
        // The automatic PID choice is restarted in a display half, so it comes after the steps
        // above it.
        displayStep([this] { rearmAutoPid(); });
    }
    // The request again, for the new standard.
    mskFrequencyChange();
    dlogStep("Fin de DVBmodeRgClic ");
}

// The handler clears the station messages even when the item turns out to need no work.
void TuningCore::SelectModRgClick() {
    const HandlerSteps steps(*this);
    dlogStep("Selectmode clicked");
    stationFieldsCleared.send();
    // "Manual" is no choice with the automatic standard: back to "Auto", quietly.
    if (p_.dvbMode == vt::DvbModeAuto && p_.fecMode == 1) p_.fecMode = 0;
    if (p_.fecMode == 1) {
        p_.manualFecShown = true;
        p_.allFecShown = false;
        publish();
        if (p_.dvbMode == vt::DvbModeS) {
            offerDvbsRates();
            chooseHighestCheckedDvbsRate();
        } else if (p_.dvbMode == vt::DvbModeS2) {
            dlogStep("Appel aux r\xC3\xA9glages correspondant au choix de modulation DVBS2");
            for (GroupChoice* g : {&p_.frame, &p_.pilots, &p_.modulation, &p_.s2Rates[0], &p_.s2Rates[1],
                                   &p_.s2Rates[2], &p_.s2Rates[3]}) {
                g->shown = true;
                g->enabled = true;
            }
            p_.dvbsRate.shown = false;
            publish();
            // The modulation is cleared first so that choosing the first checked one counts as a
            // change and runs ModulationRgClick.
            chooseModulation(-1);
            chooseFirstCheckedModulation();
        }
    } else if (p_.fecMode == 0) {
        p_.allFecShown = true;
        p_.manualFecShown = false;
        publish();
        // The values are written, then the whole DVB mode is set up again, then the values are
        // read back, all in this handler's steps.
        setSTV0903FECvalues();
        DVBmodeRgClick();
        getSTV0903FECvalues();
    }
    publish();
}

// This handler gathers no steps, and its log lines go out at once.
void TuningCore::Select2ModRgOldClick() {
    dlog("Selectmode clicked ***");
    stationFieldsCleared.send();
    // "blind", "solo fec" and "complet" are offered only for a fixed standard, so Auto becomes
    // DVB-S, which runs DVBmodeRgClick when the item changes.
    if (p_.dvbMode == vt::DvbModeAuto) chooseDvbMode(vt::DvbModeS);
    if (p_.fecMode == 1) {
        // With the manual choice, the RF input, LNB supply and tone groups are hidden; the
        // automatic choice shows them again.
        for (GroupChoice* g : {&p_.rfInput, &p_.lnb, &p_.tone}) g->shown = false;
        if (p_.dvbMode == vt::DvbModeS) p_.dvbsRate.enabled = true;
    } else if (p_.fecMode == 0) {
        for (GroupChoice* g : {&p_.rfInput, &p_.lnb, &p_.tone}) g->shown = true;
    }
    publish();
    dlog("Fin de SelectmodeRgclic");
}

void TuningCore::ModulationRgClick() {
    // It returns before HandlerSteps is made, so a DVB-S modulation change gathers and posts
    // nothing.
    if (p_.dvbMode == vt::DvbModeS) return;
    const HandlerSteps steps(*this);
    // A modulation the NIM cannot receive leaves the group without an item.
    int modulation = p_.modulation.item;
    // If AllowedModulationItem maps the item to a different one, the modulation group is cleared.
    if (vt::AllowedModulationItem(modulation, nim()) != modulation) {
        p_.modulation.item = -1;
        modulation = -1;
    }
    // Only the chosen modulation's S2 rate group is shown; -1 hides all four.
    for (int i = 0; i < 4; ++i) p_.s2Rates[static_cast<std::size_t>(i)].shown = i == modulation;
    publish();
    if (modulation == vt::QPSK) dlogStep("R\xC3\xA9glage choix FECs pour modulation solo S2_QPSK");
    // The code rate: the one last measured, else the highest checked box.
    if (modulation >= 0) {
        const ReceiverState& st = state_;
        // The rate counts as measured if the measurement knows the code rate or the FEC lamp is
        // on.
        const bool measured = measurement_.CodeRateKnown() || lampOn(vs::Lamp::Fec);
        const auto fromModcod = st.MeasuredModcod >= 0 ? vt::ModcodToItem(static_cast<unsigned>(st.MeasuredModcod))
                                                       : std::nullopt;
        // A measured MODCOD picks its own modulation's rate group, which may differ from the
        // chosen modulation. If the rate was measured but the MODCOD is unknown, no rate is
        // chosen. If nothing was measured, the highest checked box of the modulation is used, or
        // -1 when none is checked.
        if (measured && fromModcod) {
            chooseS2Rate(fromModcod->modulation, fromModcod->item);
        } else if (!measured) {
            chooseS2Rate(modulation, vt::HighestCheckedS2Item(modulation, p_.codeRateBoxes).value_or(-1));
        }
        // The frame and pilot items are taken from the measured frame type only when the rate
        // counts as measured.
        if (measured && st.MeasuredFrameType >= 0) {
            const vt::FrameItems f = vt::FrameItemsFor(static_cast<unsigned>(st.MeasuredFrameType));
            chooseFrame(f.frame);
            choosePilots(f.pilots);
        }
    }
    // Any other algorithm the operator picked is kept.
    if (p_.searchAlgorithm == vt::AlgoWarmStart) chooseSearchAlgorithm(vt::AlgoColdStart);
}

// Each frame, pilot or S2 rate change clears the seen cold lock and restarts from a cold search.
// The LDPC mode and the loop parameters are applied only for DVB-S2, and the full search always
// follows.
void TuningCore::FEC_DVBS2_RgClick() {
    const HandlerSteps steps(*this);
    ReceiverState& st = state_;
    st.ColdLockSeenFlag = false;
    ShowColdWarm(false);
    chooseSearchAlgorithm(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (s2Shown() || p_.dvbMode == vt::DvbModeS2) {
        busStep(ldpcModeStep());
        OptimiseParametres();
        displayStep([this] { rearmAutoPid(); });
    }
    StartSearchClick();
}

// Compared with the DVB-S2 handler, this one also clears WarmStartFlag. The punctures are written
// only when DVB-S2 is neither shown nor chosen; the search follows either way, unless the puncture
// write fails.
void TuningCore::FEC_DVBSRgClick() {
    const HandlerSteps steps(*this);
    ReceiverState& st = state_;
    st.ColdLockSeenFlag = false;
    st.WarmStartFlag = false;
    ShowColdWarm(false);
    chooseSearchAlgorithm(vt::AlgoColdStart);
    ChangeAlgoRecherche();
    if (!(s2Shown() || p_.dvbMode == vt::DvbModeS2)) {
        // The LDPC decoder is stopped only for an explicit DVB-S choice; Auto leaves it as it is.
        if (p_.dvbMode == vt::DvbModeS) busStep(measurement_.StopLdpcModeStep());
        const int item = p_.dvbsRate.item;
        const std::uint8_t value = vt::PunctureMask(item);
        displayStep([this, item] {
            if (item < 0) measurement_.ShowCnNeededVisible(false);
            else showCodeRate(item);
        });
        const box::BoxHardware* hw = hw_;
        if (!busStep(puncturesStep(value, hw ? hw->demod.PathOffset : 0))) return;
        OptimiseParametres();
        displayStep([this, value] {
            rearmAutoPid();
            if (!debug()) return;
            log("PRVIT Maj par choix fec DVBS");
            // Only the low six bits of the written value are shown.
            p_.prvit = RegisterByteText(static_cast<std::uint8_t>(value & 0x3F));
            publish();
        });
    }
    StartSearchClick();
}

// Without a box the step reports failure, so the handler that follows it ends there.
BusStep TuningCore::puncturesStep(std::uint8_t value, std::uint16_t path) {
    return [value, path](box::BoxHardware* hw) {
        return BusStepDone{hw && hw::SetViterbiPunctures(hw->demod, value, path), {}};
    };
}

// When the FEC choice is manual, nothing is read back. Otherwise the MODCOD list is read only for
// DVB-S2, and the read-back carries the path offset in force when the step is built.
std::optional<MeasurementCore::FecReadBack> TuningCore::fecReadBack() {
    // getSTV0903FECvalues: nothing with the manual choice.
    if (p_.fecMode == 1) return std::nullopt;
    const bool withList = s2Shown() || p_.dvbMode == vt::DvbModeS2;
    return MeasurementCore::FecReadBack{state_.PathOffset, withList,
                                        [this, withList](const FecValuesReading& r) { showFecValues(r, withList); }};
}

BusStep TuningCore::ldpcModeStep() { return measurement_.SetLdpcModeStep(fecReadBack()); }

// The row is computed now from the current symbol rate. Its values reach state_ in a display half,
// so they are stored in their turn and only when the job is the latest.
void TuningCore::OptimiseParametres() {
    ReceiverState& st = state_;
    const vt::OptimiseRow row =
        vt::OptimiseParametres(st.SymbolRate, nim(), p_.lowSymbolRate.checked, p_.autoPllQpsk);
    displayStep([this, row] {
        ReceiverState& st = state_;
        st.Aclc = row.aclc;
        st.Bclc = row.bclc;
        st.Agc1Ceiling = row.agc1Ceiling;
        st.Agc1Floor = row.agc1Floor;
        st.Agc2Ceiling = row.agc2Ceiling;
    });
    busStep(expert_.SetCarrierLoopBarsStep(row.trackBarACLCe, row.trackBarBCLCe, row.tbarPllcorrQPSK));
}

// ---- the FEC values on the chip ----

void TuningCore::setSTV0903FECvalues() {
    // Each call counts one more application of the FEC values on the panel.
    const HandlerSteps steps(*this);
    ReceiverState& st = state_;
    MeasurementCore& m = measurement_;
    ++p_.fecApplications;
    // Choosing cold start when it is already chosen is no change and would run no work, so
    // ChangeAlgoRecherche is called directly instead.
    if (p_.searchAlgorithm != vt::AlgoColdStart) chooseSearchAlgorithm(vt::AlgoColdStart);
    else ChangeAlgoRecherche();
    if (debug()) {
        logStep(std::string(44, ':'));
        logStep("setSTV0903FECvalues a \xC3\xA9t\xC3\xA9 appel\xC3\xA9");
        logStep("Set registres des fec DVBS=PRVIT puis DVBS2=activate_modcod ");
    }
    publish();
    const bool manual = p_.fecMode == 1;
    const int k = p_.dvbsRate.item;
    std::uint8_t mask = 0x3F;
    // A single manual DVB-S rate k sets bit k-1. For example, k = 3 gives 0x04, written as 0x44;
    // any other case keeps 0x3F, written as 0x7F.
    if (manual && k >= 1 && k <= 6) {
        displayStep([this, k] {
            MeasurementCore& m = measurement_;
            m.ShowCnMustBe(true);
            const auto rate = vt::DvbsCodeRateText(k);
            m.ShowCodeRate(std::string(*rate));
            std::string cn = setting(*vt::DvbsCnSettingKey(k));
            if (cn.size() < 2 || cn.compare(cn.size() - 2, 2, "dB") != 0) cn += "dB";
            m.ShowCnNeeded(cn);
            if (const auto value = vt::CnNeededFromText(cn)) {
                state_.CnNeeded = *value;
                m.ShowCnNeededVisible(true);
            } else {
                log("error CNneeded");
            }
        });
        mask = static_cast<std::uint8_t>(1u << (k - 1));
    } else {
        displayStep([this] { measurement_.ShowCnNeededVisible(false); });
    }
    // If the puncture write fails, the handler ends before the MODCOD or LDPC step and before the
    // request.
    if (!busStep(puncturesStep(static_cast<std::uint8_t>(mask + 0x40), st.PathOffset))) return;
    if (p_.dvbMode == vt::DvbModeS2 || s2Shown())
        busStep(ldpcModeStep());
    else
        busStep(m.ActivateModcodStep(manual, fecReadBack()));
    mskFrequencyChange();
    if (debug()) {
        logStep("FIN de setSTV0903FECvalues");
        logStep(std::string(44, ':'));
    }
}

void TuningCore::getSTV0903FECvalues() {
    const HandlerSteps steps(*this);
    box::BoxHardware* hw = hw_;
    // Nothing is read when the FEC choice is manual or when there is no box.
    if (!hw || p_.fecMode == 1) return;
    const std::uint16_t path = state_.PathOffset;
    const bool withList = s2Shown() || p_.dvbMode == vt::DvbModeS2;
    // Read back with the tick's reading that wrote the list, when it read what this shows; else now.
    const FecValuesReading* r = measurement_.fecValuesRead();
    // The reading from the last tick is reused when it was made on the same path and it read the
    // list whenever the list is needed; otherwise a new read is made on the bus thread and shown
    // only when the job is the latest.
    if (r && r->path == path && (r->listAsked || !withList)) return showFecValues(*r, withList);
    busStep([this, path, withList](box::BoxHardware* hw) -> BusStepDone {
        if (!hw) return {};
        return {true, [this, read = ReadFecValues(hw->demod, path, withList), withList](bool latest) {
                    if (latest) showFecValues(read, withList);
                }};
    });
}

void TuningCore::showFecValues(const FecValuesReading& r, bool withList) {
    // A reading without PRVIT shows nothing, not even the list.
    if (!r.prvit) return;
    char line[80];
    if (debug()) {
        log(std::string(57, '.'));
        log("lecture du registre PRVIT fait par GetSTV0903 fec values");
        // For example, a PRVIT of 0x7F is shown as "$3F".
        std::snprintf(line, sizeof line, "$%.2X", static_cast<unsigned>(*r.prvit & 0x3F));
        p_.prvit = line;
        publish();
    }
    if (!withList) return;
    // A missing list is logged even outside debug mode; the list itself is logged only in debug
    // mode.
    if (!r.list) {
        log("problem reading fec DVBS2");
        return;
    }
    if (!debug()) return;
    log(std::string(67, '-'));
    log("        Lecture des ModCod fait par GetSTV0903 fec values ");
    for (const vt::ModcodReadbackLabel& l : vt::kModcodReadbackLabels) {
        std::snprintf(line, sizeof line, "$%.2X", static_cast<unsigned>((*r.list)[static_cast<std::size_t>(l.index)]));
        log(std::string(l.text) + line);
    }
}

}  // namespace vortle::rx
