// The symbol rate (with its low-rate mode, the wide scan and the automatic PLL corrections) and
// the presets run as tuning jobs on the receiver's bus thread: the operation makes no USB transfer
// on the window's thread, nor does showing its result, and the chip, the panels and the log end up
// as the same operation made with no bus thread leaves them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"
#include "receiver/SettingsPresets.h"
#include "sim/chips/SimDemodulator.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

// Presets 2 that change everything a preset sets: another frequency and LNB offset, Doppler, the
// second RF input, 13 V and the tone; a symbol rate.
const char* kPresets =
    "[SRPresetButtons]\r\nSR2Value=1000\r\n"
    "[FreqPresetButtons]\r\nFreq2Value=1257000\r\nFreq2Offset=-9750000\r\nFreq2Doppler=yes\r\nFreq2Fplug=B\r\n"
    "Freq2LNBvoltage=13\r\nFreq2_22kHz=On\r\n";

// A program folder holding the presets' settings file.
std::filesystem::path presetFolder() {
    const std::filesystem::path folder = boxtest::freshFolder("vortle-srjobs-");
    std::ofstream(folder / "minivortleConfig.ini", std::ios::binary) << kPresets;
    return folder;
}

// What the operations show, as "name=value" lines (a difference names what differs).
std::vector<std::string> shownBy(vortle::rx::ReceiverCore& core) {
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::ReceiverState& st = core.state();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    std::vector<std::string> s;
    auto add = [&](const std::string& name, const std::string& v) { s.push_back(name + "=" + v); };
    auto num = [&](const std::string& name, long long v) { add(name, std::to_string(v)); };
    add("symbolRateText", p.symbolRateText);
    num("symbolRateColour", p.symbolRateColour);
    num("srMax", p.srMax.item);
    for (const std::string& item : p.srMaxItems) add("srMaxItem", item);
    num("lowSymbolRate", p.lowSymbolRate.checked);
    num("lowSymbolRateEnabled", p.lowSymbolRate.enabled);
    num("scanWidth", p.scanWidth);
    num("reconfigShown", p.reconfigShown);
    num("srSearchModeShown", p.srSearchMode.shown);
    add("frequencyText", p.frequencyText);
    add("offsetText", p.offsetText);
    num("frequencyColour", p.frequencyColour);
    add("frequencyAsked", p.frequencyAsked);
    add("ifAsked", p.ifAsked);
    add("deviationTarget", p.deviationTarget);
    add("searchCount", p.searchCount);
    num("searching", p.searching);
    num("doppler", p.doppler);
    num("lnb", p.lnb.item);
    num("tone", p.tone.item);
    num("rfInput", p.rfInput.item);
    num("searchAlgorithm", p.searchAlgorithm);
    num("SymbolRateKs", st.SymbolRateKs);
    num("MinSymbolRate", st.MinSymbolRate);
    num("AnalysisRingTarget", st.AnalysisRingTarget);
    num("SymbolRateChanged", st.SymbolRateChanged);
    num("FrequencyAsked", st.FrequencyAsked);
    num("TunerFrequency", st.TunerFrequency);
    num("SearchCounter", st.SearchCounter);
    num("Aclc", st.Aclc);
    num("Bclc", st.Bclc);
    num("LnbSupplyA", st.LnbSupplyA);
    num("LnbSupplyB", st.LnbSupplyB);
    num("Lnb22kHzA", st.Lnb22kHzA);
    num("Lnb22kHzB", st.Lnb22kHzB);
    num("LastFreqPreset", st.LastFreqPreset);
    add("symbolRateRead", m.symbolRateRead);
    add("carrierWidth", m.carrierWidth);
    add("symbolRateDeviation", m.symbolRateDeviation);
    add("sfrBytes", m.sfrBytes);
    add("demod", m.demod);
    num("tickDurationShown", m.tickDurationShown);
    add("measuredRate", m.measuredRate.text);
    add("errCtrl", m.errCtrl1 + " " + m.errCtrl2);
    const vortle::rx::MeasurementChoices& mc = core.measurement().choices();
    num("rateSource", mc.rateSource);
    num("rateSourceEnabled", mc.rateSourceEnabled);
    num("errorTypes", mc.dvbsErrorType * 100 + mc.dvbs2ErrorType * 10 + mc.eventCount);
    // Every expert control: its position and text.
    core.expert().controls().forEach([&](const std::string& name, const vortle::rx::ExpertControl& c) {
        std::string items;
        for (const std::string& i : c.items()) items += i + "|";
        add(name, std::to_string(c.position()) + " " + c.text() + " " + items);
    });
    return s;
}

using Op = std::function<void(vortle::rx::ReceiverCore&)>;

struct Row {
    const char* what;
    Op prepare;  // before the operation (its jobs done)
    Op operation;
};

}  // namespace

// Each operation made with the bus thread held: its handler, then using its result, make no USB
// transfer on the window's thread; once done, the demodulator holds the same writes in the same
// order as the operation made with no bus thread, and the panels, state and log lines agree.
TEST(SymbolRateJobs, EachOperationRunsOnTheBusThreadAndLeavesWhatItLeavesInline) {
    using vortle::rx::ReceiverCore;
    const Row rows[] = {
        {"a symbol rate, the debug panel shown", [](ReceiverCore& c) { c.panels.debug = true; },
         [](ReceiverCore& c) { c.tuning().setSymbolRate(1000); }},
        {"a low symbol rate: the low-rate mode switched on (the tone on), the request twice",
         [](ReceiverCore& c) {
             c.panels.debug = true;
             c.tuning().chooseTone(1);
         },
         [](ReceiverCore& c) { c.tuning().setSymbolRate(60); }},
        {"back from a low symbol rate: the low-rate mode switched off",
         [](ReceiverCore& c) { c.tuning().setSymbolRate(60); },
         [](ReceiverCore& c) { c.tuning().setSymbolRate(1500); }},
        {"the low-rate box checked by the operator", {},
         [](ReceiverCore& c) { c.tuning().setLowSymbolRate(true); }},
        {"a symbol rate above 4000 kS/s: the stream-rate source forced", {},
         [](ReceiverCore& c) { c.tuning().setSymbolRate(5000); }},
        {"back below 4000 kS/s: the stream-rate source chosen before", [](ReceiverCore& c) { c.tuning().setSymbolRate(5000); },
         [](ReceiverCore& c) { c.tuning().setSymbolRate(1500); }},
        {"the wide scan", {}, [](ReceiverCore& c) { c.tuning().setWideScan(true); }},
        {"an automatic PLL correction", {}, [](ReceiverCore& c) { c.tuning().setAutoPll(3, true); }},
        {"the symbol-rate field entered", {}, [](ReceiverCore& c) { c.tuning().enterSymbolRate("2000"); }},
        {"a symbol-rate preset", {}, [](ReceiverCore& c) { c.tuning().applySymbolRatePreset(2); }},
        {"a frequency preset: offset, request, Doppler, RF input, LNB supply, tone, bandwidth", {},
         [](ReceiverCore& c) { c.tuning().applyFrequencyPreset(2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::filesystem::path folder = presetFolder();
        BothWaysScene scene;
        scene.created = [&folder](TfrmMain& f) { f.settings().setProgramFolder(folder); };
        if (row.prepare) scene.before = [&row](TfrmMain& f) { row.prepare(f.core()); };
        scene.useHeld = true;
        const BothWays<Left> m =
            MakeBothWays<Left>(scene, [&row](TfrmMain& f) { row.operation(f.core()); }, LeftSince(shownBy));
        ExpectLeftAsInline(m);
    }
}

// What the operator changes while a symbol-rate job waits its turn stands once the job's result
// is shown: the field typed in again keeps its text and its edited colour.
TEST(SymbolRateJobs, WhatTheOperatorTypesMeanwhileIsKept) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(r.settle());
    vortle::rx::TuningCore& tuning = r.tuning();
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        tuning.setSymbolRate(1000);
        EXPECT_TRUE(r.bus().Pending(receiver::TConstellThread::TuningJob)) << "the symbol rate is not waiting its turn";
        tuning.symbolRateEdited("27");
    }
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(r.core().state().SymbolRateKs, 1000u);
    EXPECT_EQ(tuning.panel().symbolRateText, "27");
    EXPECT_EQ(tuning.panel().symbolRateColour, vortle::rx::entry_colour::EditedSymbolRate);
    EXPECT_FALSE(tuning.panel().searching);
}

// Two symbol rates asked while the bus thread is held, the first switching the low-rate mode on,
// the second off again: the chip, the panels and the state end as after the two made with no bus
// thread, and nothing of the first is shown after the second.
TEST(SymbolRateJobs, ALaterSymbolRateLeavesTheChipAsBothMadeInline) {
    auto both = [](vortle::rx::TuningCore& t) {
        t.setSymbolRate(60);
        t.setSymbolRate(1500);
    };
    rcvtest::Window inline_(rcvtest::kProBox);
    ASSERT_EQ(inline_.frm->FormCreate(), TfrmMain::StartResult::Running);
    inline_.demod()->clearWriteLog();
    both(inline_.frm->core().tuning());
    const std::vector<std::string> expected = shownBy(inline_.frm->core());

    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(r.settle());
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        const auto t0 = r.transfers();
        both(r.tuning());
        EXPECT_EQ(r.transfers(), t0);
    }
    ASSERT_TRUE(r.settle());
    // Every register the two wrote inline holds the same value.
    for (const sim::SimDemodulator::Write& w : inline_.demod()->writeLog())
        EXPECT_EQ(int(r.w.demod()->reg(w.reg)), int(inline_.demod()->reg(w.reg))) << "register " << std::hex << w.reg;
    const std::vector<std::string> got = shownBy(r.core());
    // The search counts differ when the first request was dropped: compare the rest.
    auto withoutCounts = [](std::vector<std::string> s) {
        std::erase_if(s, [](const std::string& l) {
            return l.rfind("searchCount=", 0) == 0 || l.rfind("SearchCounter=", 0) == 0;
        });
        return s;
    };
    EXPECT_EQ(withoutCounts(got), withoutCounts(expected));
}
