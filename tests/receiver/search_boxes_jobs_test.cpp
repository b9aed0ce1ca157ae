// The search boxes (Doppler, keep offset), the symbol-rate search mode, the search button, the
// offset search and the reconfigure button run as tuning jobs on the receiver's bus thread: the
// operation makes no USB transfer on the window's thread, nor does showing its result, and the
// chip, the panels and the log end up as the same operation made with no bus thread leaves them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/receiver/ExpertCore.h"
#include "common/receiver/MeasurementCore.h"
#include "common/receiver/TuningCore.h"
#include "receiver/StartupShutdown.h"
#include "tests/receiver/BusThreadSupport.h"
#include "tests/receiver/ReceiverTestSupport.h"

using receiver::TfrmMain;
using namespace bustest;

namespace {

// What the operations show, as "name=value" lines (a difference names what differs).
std::vector<std::string> shownBy(vortle::rx::ReceiverCore& core) {
    const vortle::rx::TuningPanel& p = core.tuning().panel();
    const vortle::rx::ReceiverState& st = core.state();
    const vortle::rx::MeasurementSnapshot& m = core.measurement().snapshot();
    std::vector<std::string> s;
    auto add = [&](const std::string& name, const std::string& v) { s.push_back(name + "=" + v); };
    auto num = [&](const std::string& name, long long v) { add(name, std::to_string(v)); };
    num("doppler", p.doppler);
    num("keepOffset", p.keepOffset);
    num("srSearchMode", p.srSearchMode.item);
    num("searchAlgorithm", p.searchAlgorithm);
    add("searchCount", p.searchCount);
    add("reSearchCount", p.reSearchCount);
    num("searching", p.searching);
    add("deviationTarget", p.deviationTarget);
    add("frequencyOffset", p.frequencyOffset);
    add("carrierInit", p.carrierInitOffset + " " + p.carrierInitHigh + " " + p.carrierInitLow);
    add("dmdcfg2", p.dmdcfg2);
    add("vitscale", p.vitscale);
    add("frequencyText", p.frequencyText);
    num("frequencyColour", p.frequencyColour);
    add("frequencyAsked", p.frequencyAsked);
    add("ifAsked", p.ifAsked);
    add("symbolRateText", p.symbolRateText);
    num("symbolRateColour", p.symbolRateColour);
    num("srMax", p.srMax.item);
    num("scanWidth", p.scanWidth);
    num("SearchCounter", st.SearchCounter);
    num("CarrierInit", st.CarrierInit);
    num("CarrierUp", st.CarrierUp);
    num("CarrierLow", st.CarrierLow);
    num("DeviationTarget", st.DeviationTarget);
    num("FrequencyAsked", st.FrequencyAsked);
    num("IFAsked", static_cast<long long>(st.IFAsked));
    num("TunerFrequency", st.TunerFrequency);
    num("WarmStartFlag", st.WarmStartFlag);
    num("ColdLockSeenFlag", st.ColdLockSeenFlag);
    num("SymbolRateKs", st.SymbolRateKs);
    num("ChosenVideoPid", st.ChosenVideoPid);
    num("ChosenAudioPid", st.ChosenAudioPid);
    add("pidTexts", st.Playback.videoPidText() + " " + st.Playback.audioPidText());
    add("demod", m.demod);
    add("errCtrl", m.errCtrl1 + " " + m.errCtrl2);
    add("symbolRateRead", m.symbolRateRead);
    // Every expert control: its position and text.
    core.expert().controls().forEach([&](const std::string& name, const vortle::rx::ExpertControl& c) {
        add(name, std::to_string(c.position()) + " " + c.text());
    });
    return s;
}

using Op = std::function<void(TfrmMain&)>;

struct Row {
    const char* what;
    Op prepare;  // before the operation (its jobs done)
    Op operation;
};

vortle::rx::TuningCore& tuning(TfrmMain& f) { return f.core().tuning(); }
void showDebug(TfrmMain& f) { f.core().panels.debug = true; }

}  // namespace

// Each operation made with the bus thread held: its handler, then using its result, make no USB
// transfer on the window's thread; once done, the demodulator holds the same writes in the same
// order as the operation made with no bus thread, and the panels, state and log lines agree. Two
// operations in a row (the second before the first's job started) leave what the two leave inline.
TEST(SearchBoxesJobs, EachOperationRunsOnTheBusThreadAndLeavesWhatItLeavesInline) {
    const Row rows[] = {
        {"the Doppler box checked, the debug panel shown", showDebug,
         [](TfrmMain& f) { tuning(f).setDoppler(true); }},
        {"the Doppler box unchecked", [](TfrmMain& f) { tuning(f).setDoppler(true); },
         [](TfrmMain& f) { tuning(f).setDoppler(false); }},
        {"the keep-offset box checked", {}, [](TfrmMain& f) { tuning(f).setKeepOffset(true); }},
        {"the symbol-rate search mode: fixed", {}, [](TfrmMain& f) { tuning(f).chooseSrSearchMode(0); }},
        {"the search button", showDebug, [](TfrmMain& f) { tuning(f).StartSearchClick(); }},
        {"the offset search, the debug panel shown", showDebug,
         [](TfrmMain& f) { tuning(f).OffsetFrequencyChange(-120); }},
        {"the offset search above the carrier", {}, [](TfrmMain& f) { tuning(f).OffsetFrequencyChange(250); }},
        {"the reconfigure button, the debug panel shown", showDebug,
         [](TfrmMain& f) { f.startup().btnReconfigureClick(); }},
        {"the reconfigure button", {}, [](TfrmMain& f) { f.startup().btnReconfigureClick(); }},
        {"the Doppler box twice in a row", {},
         [](TfrmMain& f) {
             tuning(f).setDoppler(true);
             tuning(f).setDoppler(false);
         }},
        {"a request, then the keep-offset box and the offset search", {},
         [](TfrmMain& f) {
             tuning(f).tuneTo(f.core().state().FrequencyAsked + 2000);
             tuning(f).setKeepOffset(true);
             tuning(f).OffsetFrequencyChange(-120);
         }},
        {"the reconfigure button, then the Doppler box", {},
         [](TfrmMain& f) {
             f.startup().btnReconfigureClick();
             tuning(f).setDoppler(true);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BothWaysScene scene;
        scene.before = row.prepare;
        scene.useHeld = true;
        bool searchingShown = false;  // the panel shows the search under way once the handler returned
        const BothWays<Left> m = MakeBothWays<Left>(
            scene,
            [&](TfrmMain& f) {
                row.operation(f);
                if (f.ConstellThread && f.ConstellThread->Threaded()) searchingShown = tuning(f).panel().searching;
            },
            LeftSince(shownBy));
        ExpectLeftAsInline(m);
        EXPECT_TRUE(searchingShown);
    }
}

// What the operator changes while a reconfigure or search job waits its turn stands once the
// job's result is shown: the fields typed in keep their texts (the symbol rate its edited colour),
// and the request made is the one asked before.
TEST(SearchBoxesJobs, WhatTheOperatorChangesMeanwhileIsKept) {
    RunningWindow r(rcvtest::kProBox);
    ASSERT_TRUE(r.started());
    ASSERT_TRUE(r.settle());
    vortle::rx::TuningCore& t = r.tuning();
    const std::uint32_t asked = r.core().state().FrequencyAsked;
    {
        BusyBus held(r.bus(), r.calls());
        ASSERT_TRUE(held.busy());
        r.w.frm->startup().btnReconfigureClick();
        t.OffsetFrequencyChange(-120);
        ASSERT_TRUE(r.bus().Pending(receiver::TConstellThread::TuningJob)) << "the reconfigure is not waiting its turn";
        t.symbolRateEdited("27");
        t.frequencyEdited("10499000", t.panel().offsetText);
    }
    ASSERT_TRUE(r.settle());
    EXPECT_EQ(r.core().state().FrequencyAsked, asked);
    EXPECT_EQ(t.panel().symbolRateText, "27");
    EXPECT_EQ(t.panel().symbolRateColour, vortle::rx::entry_colour::EditedSymbolRate);
    EXPECT_EQ(t.panel().frequencyText, "10499000");
    EXPECT_FALSE(t.panel().searching);
    EXPECT_EQ(t.panel().searchCount, std::to_string(r.core().state().SearchCounter));
}
