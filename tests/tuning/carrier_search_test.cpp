// The carrier search, re-search and loop choices run against a scripted register file: which
// registers are written, in which order, and what a failed transfer does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tuning/CarrierSearch.h"
#include "tests/support/ScriptedRegisterFile.h"
#include "tests/support/NimNumbers.h"

using namespace vortle::tuning;
using demodtest::Transfer;

namespace {

// A register file that can also fail one chosen read of a register (the n-th, counting from 1).
class ScriptedBus : public demodtest::FakeChipBus {
public:
    std::uint16_t failReadReg = 0;
    // With failReadAt left at 0 nothing fails, because the count is incremented before it is
    // compared and so is at least 1.
    int failReadAt = 0;
    // Because of the &&, reads_ counts only reads of failReadReg, so failReadAt 2 means that
    // register's second read. The failed read is logged as an 'r' transfer with value 0 and
    // returns false; every other read goes on to FakeChipBus.
    bool ReadDemodRegister(std::uint8_t demod, std::uint16_t r, std::uint8_t& value) override {
        if (r == failReadReg && ++reads_ == failReadAt) {
            log.push_back({'r', demod, r, 0});
            value = 0;
            return false;
        }
        return FakeChipBus::ReadDemodRegister(demod, r, value);
    }

private:
    int reads_ = 0;
};

// The window: AlgoDeRecherche runs ChangeAlgoRecherche when its item changes; everything else is
// recorded.
class WindowHooks : public SearchHooks {
public:
    // Unlike the other hooks, SelectAlgoDeRecherche reaches the demodulator, so its writes land in
    // the same bus log as the search's own.
    explicit WindowHooks(hw::StvDemod& d) : demod(d) {}
    hw::StvDemod& demod;
    // Starting at AlgoColdStart means that a search which selects cold start causes no extra
    // writes.
    int algoItem = AlgoColdStart;
    std::vector<std::string> events;
    std::vector<std::string> lines;

    void Log(std::string_view l) override { lines.emplace_back(l); }
    void OnSearchStart(std::uint32_t n) override { events.push_back("start " + std::to_string(n)); }
    void OnReSearchStart(std::uint32_t n) override { events.push_back("restart " + std::to_string(n)); }
    // Selecting the item already held returns without writing.
    void SelectAlgoDeRecherche(int item) override {
        if (item == algoItem) return;
        algoItem = item;
        ChangeAlgoRecherche(demod, item);
    }
    void SelectDCOffsetComp(int item) override { events.push_back("dc " + std::to_string(item)); }
    void readDMDCFGMDbtnClick() override { events.push_back("show mode"); }
    void MiniSearchClick() override { events.push_back("minisearch"); }
};

struct Rig {
    ScriptedBus bus;
    hw::StvDemod demod{bus};
    SearchState state;
    WindowHooks hooks{demod};
    std::uint8_t chip;

    // Types 5 and up are treated as dual-path: address 0xD2 and a path offset of 0x200. Lower
    // types use 0xD0 with no offset. PathOffset is set before the set() calls because at()
    // subtracts it. The preset values are what the search reads back; TSCFGH starts at 0x80, the
    // value the tests expect it to end at.
    Rig(int nim, const ProgramVariant& v = kReceiverVariant) : variant(v) {
        const bool dual = nim >= 5;
        chip = dual ? 0xD2 : 0xD0;
        demod.DemodAddress = chip;
        demod.PathOffset = dual ? 0x200 : 0;
        set(reg::TSCFGH, 0x80);
        set(reg::DMDISTATE, 0x15);
        set(reg::CARCFG, 0xC6);
        set(reg::DMDCFGMD, 0xD9);
        set(reg::CAR2CFG, 0x06);
    }
    ProgramVariant variant;
    CarrierSearch search() { return CarrierSearch(demod, state, hooks, variant); }
    // Maps a register constant to the address this rig's bus sees; on a dual rig, reg::X becomes
    // reg::X - 0x200.
    std::uint16_t at(std::uint16_t r) const { return static_cast<std::uint16_t>(r - demod.PathOffset); }
    void set(std::uint16_t r, std::uint8_t v) { bus.set(at(r), v, chip); }
    std::uint8_t get(std::uint16_t r) const { return bus.get(at(r), chip); }
    Transfer w(std::uint16_t r, std::uint8_t v) const { return {'w', chip, at(r), v}; }
    // Returns the writes to one register in the order they happened, so front() is the first and
    // back() the last.
    std::vector<Transfer> writesTo(std::uint16_t r) const {
        std::vector<Transfer> out;
        for (const auto& t : bus.writes())
            if (t.reg == at(r)) out.push_back(t);
        return out;
    }
};

// Inputs for a 333 kS/s signal on type 5. The IF asked, 741500 kHz, lies 166 kHz above the tuner's
// 741334 kHz, and that is the offset the tests below trace.
SearchInputs Narrow333OnType5() {
    SearchInputs in;
    in.nimType = Nim(5);
    in.ifAsked = 741500;
    in.tunerActualKHz = 741334;
    in.tunerFrequencyKHz = 741334;
    in.symbolRateKs = 333;
    in.preOffsetHz = -166500;
    in.srMaxItem = 2;
    in.dvbModeItem = 2;
    return in;
}

}  // namespace

TEST(StartSearch, NarrowSignalOnTheReceivePathWritesTheSequenceInOrder) {
    Rig rig(5);
    CarrierSearch s = rig.search();
    ASSERT_TRUE(s.StartSearchClick(Narrow333OnType5()));

    // d = -(741500 - 741334) = -166 kHz -> CarrierInit = -round(-166 x 65536000 / 135 MHz) = 81.
    EXPECT_EQ(rig.state.CarrierInit, 81);
    // The window runs from 0 to twice the start value: CarrierUp 162 = 2 × 81, written as 0xA2 to
    // CFRUP0, and CarrierLow 0. DeviationTarget holds the opposite of d.
    EXPECT_EQ(rig.state.CarrierUp, 162);
    EXPECT_EQ(rig.state.CarrierLow, 0);
    EXPECT_EQ(rig.state.DeviationTarget, 166);

    // P2 writes go to 0xF244 and 0xF245 on 0xD2 as given, not mapped through at(). Each P2 pair
    // follows a pair of CFRINIT writes with the same bytes.
    const auto P2 = [&](std::uint16_t r, std::uint8_t v) { return Transfer{'w', 0xD2, r, v}; };
    const std::vector<Transfer> expected = {
        // derotator start value and window
        rig.w(reg::CFRINIT1, 0x00), rig.w(reg::CFRINIT0, 0x51), P2(0xF244, 0x00), P2(0xF245, 0x51),
        rig.w(reg::CARCFG, 0x46), rig.w(reg::CFRUP1, 0x00), rig.w(reg::CFRUP0, 0xA2), rig.w(reg::CFRLOW1, 0x00),
        rig.w(reg::CFRLOW0, 0x00), rig.w(reg::CFRINIT1, 0x00), rig.w(reg::CFRINIT0, 0x51), P2(0xF244, 0x00),
        P2(0xF245, 0x51),
        // stream output held, demodulator stopped
        rig.w(reg::TSCFGH, 0x81), rig.w(reg::TSCFGH, 0x81), rig.w(reg::DMDISTATE, 0x1F),
        // search range, mode, loop
        rig.w(reg::CARCFG, 0x46), rig.w(reg::CFRUP1, 0x00), rig.w(reg::CFRUP0, 0xA2), rig.w(reg::CFRLOW1, 0x00),
        rig.w(reg::CFRLOW0, 0x00), rig.w(reg::DMDCFGMD, 0xCB), rig.w(reg::DMDCFG2, 0x3B), rig.w(reg::RTC, 0x68),
        rig.w(reg::CARFREQ, 0x3D), rig.w(reg::RTC, 0x68), rig.w(reg::CARHDR, 0x40),
        // cold start, stream output released
        rig.w(reg::DMDISTATE, 0x1F), rig.w(reg::DMDISTATE, 0x15), rig.w(reg::TSCFGH, 0x80),
        rig.w(reg::TSCFGH, 0x81), rig.w(reg::TSCFGH, 0x80)};
    // The whole write list is compared, so an added, dropped or reordered write fails. DMDCFGMD
    // goes from its preset 0xD9 to 0xCB. The stream register is held at 0x81 before the stop and
    // released after the start.
    EXPECT_EQ(rig.bus.writes(), expected);
    EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);  // bit 0 as it was found
    // The receiver variant waits 30 ms in all during the search; the scanner test below expects no
    // wait.
    EXPECT_EQ(rig.bus.waitedUs, 30000);
    // The search counter moves from 0 to 1, and the DC-offset choice is set to 0 before the mode
    // is shown and to 1 after it.
    const std::vector<std::string> events = {"start 1", "dc 0", "show mode", "dc 1"};
    EXPECT_EQ(rig.hooks.events, events);
    EXPECT_TRUE(rig.hooks.lines.empty());
}

// A 27500 kS/s signal on single-path type 1, so the rig uses 0xD0 with no offset.
TEST(StartSearch, WideSignalOnASinglePathNim) {
    Rig rig(1);
    SearchInputs in;
    in.nimType = Nim(1);
    in.ifAsked = 1200000;
    in.tunerActualKHz = 1199000;
    in.tunerFrequencyKHz = 1200000;
    in.symbolRateKs = 27500;
    CarrierSearch s = rig.search();
    ASSERT_TRUE(s.StartSearchClick(in));

    // d = +1000 kHz on type 1 -> CarrierInit = -round(1000 x 65536000 / 60 MHz) = -1092.
    EXPECT_EQ(rig.state.CarrierInit, -1092);
    EXPECT_EQ(rig.state.CarrierLow, 0xF778);
    EXPECT_EQ(rig.state.DeviationTarget, -1000);
    // -1092 as 16 bits is 0xFBBC, split into 0xFB for CFRINIT1 and 0xBC for CFRINIT0. CarrierLow
    // 0xF778 is -2184, twice the start value.
    EXPECT_EQ(rig.writesTo(reg::CFRINIT1).front().value, 0xFB);
    EXPECT_EQ(rig.writesTo(reg::CFRINIT0).front().value, 0xBC);
    EXPECT_TRUE(rig.writesTo(reg::CFRUP1).empty());  // no window for wide signals
    // Derotator: old | 0xC0; search: old | 0x80.
    EXPECT_EQ(rig.writesTo(reg::CARCFG).back().value, 0xC6);
    // One CARFREQ write of 0x2B, no CARHDR and a single RTC write; the narrow case wrote RTC twice
    // and CARHDR once.
    EXPECT_EQ(rig.writesTo(reg::CARFREQ), std::vector<Transfer>{rig.w(reg::CARFREQ, 0x2B)});
    EXPECT_TRUE(rig.writesTo(reg::CARHDR).empty());
    EXPECT_EQ(rig.writesTo(reg::RTC).size(), 1u);
    for (const auto& t : rig.bus.writes()) EXPECT_NE(t.reg, 0xF244);  // no CFRIBASE on the STV0903
    EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
}

// Rates are in symbols per second. CARHDR is 0x40 below 2,000,000 and 0x20 from 2,000,000 to
// 9,999,999; from 10,000,000 up, neither RTC nor CARHDR is asked for. CARFREQ also depends on the
// type, the S2 display, the DVB mode and the variant. At 150000 on type 5, mode 2 gives 0x5A for
// the receiver but 0x4A for the scanner.
TEST(StartSearch, CarrierLoopCodesByBand) {
    struct Row {
        std::uint32_t s;
        int nim;
        bool s2Shown;
        int dvbMode;
        bool scanner;
        std::uint8_t carfreq;
        bool more;
        std::uint8_t carhdr;
    } rows[] = {
        {150000, 5, false, 0, false, 0x4A, true, 0x40}, {150000, 5, false, 2, false, 0x5A, true, 0x40},
        {99000, 5, false, 1, false, 0xAC, true, 0x40},  {99000, 5, false, 0, false, 0x4A, true, 0x40},
        {150000, 5, false, 2, true, 0x4A, true, 0x40},  {99000, 5, true, 0, true, 0x5A, true, 0x40},
        {200000, 5, false, 0, false, 0x7B, true, 0x40}, {200000, 5, false, 1, false, 0x9F, true, 0x40},
        {200000, 5, false, 2, false, 0x7B, true, 0x40}, {200000, 6, true, 0, false, 0x9F, true, 0x40},
        {150000, 1, true, 1, false, 0x67, true, 0x40},  {259999, 3, false, 0, false, 0x67, true, 0x40},
        {260000, 1, false, 0, false, 0x1D, true, 0x40}, {333000, 7, false, 0, false, 0x3D, true, 0x40},
        {2000000, 2, false, 0, false, 0x1A, true, 0x20}, {9999999, 5, false, 0, false, 0x2C, true, 0x20},
        {10000000, 1, false, 0, false, 0x2B, false, 0}, {27500000, 5, false, 0, false, 0x19, false, 0},
    };
    for (const auto& r : rows) {
        const CarrierLoopCodes c =
            CarrierLoopFor(r.s, Nim(r.nim), r.s2Shown, r.dvbMode, r.scanner ? kScannerVariant : kReceiverVariant);
        EXPECT_EQ(c.carfreq, r.carfreq) << r.s << " type " << r.nim << " mode " << r.dvbMode;
        EXPECT_EQ(c.rtcAndCarhdr, r.more) << r.s;
        // carhdr is compared only when rtcAndCarhdr is set.
        if (r.more) {
            EXPECT_EQ(c.carhdr, r.carhdr) << r.s;
        }
    }
}

// After a cold lock, the start code written last depends on the variant and DX mode. The receiver
// uses warm-start 0x18 only in DX mode and 0x15 otherwise, while the scanner uses 0x18 without DX
// mode.
TEST(StartSearch, WarmStartAfterAColdLock) {
    struct Row {
        const char* name;
        bool scanner, dx;
        std::uint8_t code;
    } rows[] = {{"receiver in DX mode", false, true, 0x18},
                {"receiver without DX mode", false, false, 0x15},
                {"scanner needs no DX mode", true, false, 0x18}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Rig rig(5, r.scanner ? kScannerVariant : kReceiverVariant);
        SearchInputs in = Narrow333OnType5();
        in.coldLockSeen = true;
        in.dxMode = r.dx;
        CarrierSearch s = rig.search();
        ASSERT_TRUE(s.StartSearchClick(in));
        EXPECT_EQ(rig.get(reg::DMDISTATE), r.code);
        const auto states = rig.writesTo(reg::DMDISTATE);
        ASSERT_GE(states.size(), 2u);
        // The write before the start code is the 0x1F stop.
        EXPECT_EQ(states[states.size() - 2].value, 0x1F);
    }
}

// The scanner writes the stream register four times, where the receiver writes it five, and it
// never waits.
TEST(StartSearch, ScannerHoldsTheStreamOutputOnceWithoutWaits) {
    Rig rig(5, kScannerVariant);
    CarrierSearch s = rig.search();
    ASSERT_TRUE(s.StartSearchClick(Narrow333OnType5()));
    EXPECT_EQ(rig.writesTo(reg::TSCFGH).size(), 4u);
    EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
    EXPECT_EQ(rig.bus.waitedUs, 0);
}

TEST(StartSearch, FailedTransfers) {
    {
        SCOPED_TRACE("mode register unreadable: logged, left alone, the search goes on");
        Rig rig(5);
        // When the first DMDCFGMD read fails, its write is skipped and one line is logged. The
        // demodulator still ends running at 0x15 and the stream register at 0x80.
        rig.bus.failReadReg = rig.at(reg::DMDCFGMD);
        rig.bus.failReadAt = 1;
        CarrierSearch s = rig.search();
        EXPECT_TRUE(s.StartSearchClick(Narrow333OnType5()));
        EXPECT_TRUE(rig.writesTo(reg::DMDCFGMD).empty());
        EXPECT_EQ(rig.hooks.lines, std::vector<std::string>{"raté"});
        EXPECT_EQ(rig.get(reg::DMDISTATE), 0x15);
        EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
    }
    {
        SCOPED_TRACE("a release read fails: bit 0 still ends as it was");
        Rig rig(5);
        rig.bus.failReadReg = rig.at(reg::TSCFGH);
        rig.bus.failReadAt = 2;  // the first read of the release
        CarrierSearch s = rig.search();
        EXPECT_TRUE(s.StartSearchClick(Narrow333OnType5()));
        EXPECT_EQ(rig.hooks.lines, std::vector<std::string>{"raté"});
        EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
    }
    {
        SCOPED_TRACE("CARFREQ write fails: the search ends before starting the acquisition");
        Rig rig(5);
        rig.bus.failing = {rig.at(reg::CARFREQ)};
        CarrierSearch s = rig.search();
        EXPECT_FALSE(s.StartSearchClick(Narrow333OnType5()));
        EXPECT_EQ(rig.get(reg::DMDISTATE), 0x1F);  // left stopped
        EXPECT_TRUE(rig.writesTo(reg::CARHDR).empty());
    }
    {
        SCOPED_TRACE("receiver: stream register unreadable ends the search silently");
        Rig rig(5, kReceiverVariant);
        // For the receiver, the first TSCFGH read is the hold. Its failure ends the search before
        // any stream or demodulator write, and nothing is logged.
        rig.bus.failReadReg = rig.at(reg::TSCFGH);
        rig.bus.failReadAt = 1;
        CarrierSearch s = rig.search();
        EXPECT_FALSE(s.StartSearchClick(Narrow333OnType5()));
        EXPECT_TRUE(rig.writesTo(reg::TSCFGH).empty());
        EXPECT_TRUE(rig.writesTo(reg::DMDISTATE).empty());
        EXPECT_TRUE(rig.hooks.lines.empty());
    }
    {
        SCOPED_TRACE("scanner: stream register unreadable skips the hold and its release, not the search");
        Rig rig(5, kScannerVariant);
        rig.bus.failReadReg = rig.at(reg::TSCFGH);
        rig.bus.failReadAt = 1;
        CarrierSearch s = rig.search();
        EXPECT_TRUE(s.StartSearchClick(Narrow333OnType5()));
        EXPECT_TRUE(rig.writesTo(reg::TSCFGH).empty());
        EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
        // The demodulator halted, then started with the chosen algorithm's code.
        const auto states = rig.writesTo(reg::DMDISTATE);
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front().value, 0x1F);
        EXPECT_EQ(states.back().value, 0x15);
        // CARFREQ is still written, so the search went on through its loop set-up.
        EXPECT_FALSE(rig.writesTo(reg::CARFREQ).empty());
        EXPECT_EQ(rig.hooks.lines, std::vector<std::string>{"ReadS1 raté_proc_Startsearch"});
        EXPECT_EQ(rig.hooks.events.back(), "dc 1");
    }
}

// A counter of 65000 becomes 0 rather than 65001, and the start event reports 0.
TEST(StartSearch, SearchCounterWrapsAfter65000) {
    Rig rig(5);
    rig.state.SearchCounter = 65000;
    CarrierSearch s = rig.search();
    s.StartSearchClick(Narrow333OnType5());
    EXPECT_EQ(rig.state.SearchCounter, 0u);
    EXPECT_EQ(rig.hooks.events.front(), "start 0");
}

// Up and Low are preset to 5 and 7 so a row can show them kept. On type 5 the start value is
// -round(offset × 65536000 / 135000) with the offset in kHz. So -166 gives 81 and a window of 0 to
// 162. +166 gives -81 and Low 0xFF5E (-162). 40000 gives -19418 but leaves 5 and 7 as they were.
TEST(DerotatorStart, StartValueAndWindow) {
    struct Row {
        const char* name;
        int nim;
        bool scanner;
        std::int32_t offset;
        std::int32_t init;
        std::uint16_t up, low;  // from Up = 5, Low = 7
    } rows[] = {
        {"zero offset", 5, false, 0, 0, 0, 0},
        {"carrier below", 5, false, -166, 81, 162, 0},
        {"carrier above", 5, false, 166, -81, 0, 0xFF5E},
        {"start value too large: window kept", 5, false, 40000, -19418, 5, 7},
        {"scanner starts as the receiver on single-path types", 1, true, 1000, -1092, 0, 0xF778},
        {"scanner keeps the sign on the STV0910", 5, true, 166, -81, 0, 0xFF5E},
    };
    // The scanner rows match the receiver's numbers: type 1 at +1000 gives -1092 with Low 0xF778,
    // and type 5 at +166 gives -81.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Rig rig(r.nim, r.scanner ? kScannerVariant : kReceiverVariant);
        rig.state.CarrierUp = 5;
        rig.state.CarrierLow = 7;
        SearchInputs in = Narrow333OnType5();
        in.nimType = Nim(r.nim);
        CarrierSearch s = rig.search();
        EXPECT_TRUE(s.OffsetFrequencyChange(r.offset, in));
        EXPECT_EQ(rig.state.CarrierInit, r.init);
        EXPECT_EQ(rig.state.CarrierUp, r.up);
        EXPECT_EQ(rig.state.CarrierLow, r.low);
        // The register pair holds the 16-bit start value, high byte first; -81 reads back as 0xFF
        // and 0xAF.
        EXPECT_EQ(rig.get(reg::CFRINIT1), static_cast<std::uint8_t>(r.init >> 8));
        EXPECT_EQ(rig.get(reg::CFRINIT0), static_cast<std::uint8_t>(r.init));
    }
}

TEST(DerotatorStart, FailedWritesAreLoggedAndAnUnreadableCarcfgEnds) {
    Rig rig(5);
    rig.bus.failing = {rig.at(reg::CFRINIT1), rig.at(reg::CARCFG)};
    CarrierSearch s = rig.search();
    // With CFRINIT1 and CARCFG in the failing set, a single 'raté' line is logged and the call
    // returns false. CFRINIT0 still receives 0x51, the low byte of 81.
    EXPECT_FALSE(s.OffsetFrequencyChange(-166, Narrow333OnType5()));
    EXPECT_EQ(rig.hooks.lines, std::vector<std::string>{"raté"});
    EXPECT_EQ(rig.get(reg::CFRINIT0), 0x51);  // the other writes went on
}

// A re-search starts from the stored DeviationTarget, not from the inputs' frequencies. It
// rewrites neither the mode register nor the loop registers.
TEST(ReSearch, RestartsFromTheDeviationTarget) {
    Rig rig(5);
    rig.state.DeviationTarget = 166;  // the derotator gets -166 on the STV0910
    SearchInputs in = Narrow333OnType5();
    in.coldLockSeen = true;
    in.dxMode = true;
    CarrierSearch s = rig.search();
    ASSERT_TRUE(s.OnesearchClick(in));
    EXPECT_EQ(rig.state.CarrierInit, 81);
    EXPECT_EQ(rig.get(reg::DMDISTATE), 0x18);  // warm start
    EXPECT_EQ(rig.get(reg::TSCFGH), 0x80);
    EXPECT_EQ(rig.writesTo(reg::TSCFGH).size(), 4u);
    EXPECT_TRUE(rig.writesTo(reg::CARFREQ).empty());
    EXPECT_TRUE(rig.writesTo(reg::DMDCFGMD).empty());
    EXPECT_TRUE(rig.writesTo(reg::RTC).empty());
    // The restart count moves from 0 to 1, and no 'show mode' event is raised, unlike on a full
    // start.
    const std::vector<std::string> events = {"restart 1", "dc 0", "dc 1"};
    EXPECT_EQ(rig.hooks.events, events);
}

TEST(ReSearch, FailedReads) {
    {
        Rig rig(5);
        // A failed first TSCFGH read ends the re-search before any write.
        rig.bus.failReadReg = rig.at(reg::TSCFGH);
        rig.bus.failReadAt = 1;
        CarrierSearch s = rig.search();
        EXPECT_FALSE(s.OnesearchClick(Narrow333OnType5()));
        EXPECT_EQ(rig.hooks.lines, std::vector<std::string>{"readS1 raté_proc_minisearch"});
        EXPECT_TRUE(rig.bus.writes().empty());
    }
    for (bool scanner : {false, true}) {
        Rig rig(5, scanner ? kScannerVariant : kReceiverVariant);
        rig.bus.failing = {rig.at(reg::DMDISTATE)};
        CarrierSearch s = rig.search();
        EXPECT_FALSE(s.OnesearchClick(Narrow333OnType5()));  // the start codes cannot be written
        EXPECT_EQ(rig.hooks.lines.front(), "raté1");
        EXPECT_EQ(rig.writesTo(reg::DMDISTATE).size(), 1u);  // only the start attempt, no stop write
    }
}

// RgDerotAlgoClick stops the demodulator with 0x1C, writes CARCFG and CAR2CFG and restarts it with
// 0x15. It then waits 50 ms and asks for a mini search.
TEST(LoopAlgorithms, DerotatorAndSecondLoopChoices) {
    Rig rig(5);
    CarrierSearch s = rig.search();
    ASSERT_TRUE(s.RgDerotAlgoClick({1, 2, 1, 1}));
    const std::vector<Transfer> expected = {rig.w(reg::DMDISTATE, 0x1C), rig.w(reg::CARCFG, 0xC6),
                                            rig.w(reg::CAR2CFG, 0x05), rig.w(reg::DMDISTATE, 0x15)};
    EXPECT_EQ(rig.bus.writes(), expected);
    EXPECT_EQ(rig.bus.waitedUs, 50000);
    EXPECT_EQ(rig.hooks.events, std::vector<std::string>{"minisearch"});

    Rig rig2(1);
    // On type 1 with CARCFG preset to 0xC5, RgAlgoClick leaves CARCFG unwritten and changes only
    // CAR2CFG.
    rig2.set(reg::CARCFG, 0xC5);
    rig2.set(reg::CAR2CFG, 0x06);
    CarrierSearch s2 = rig2.search();
    ASSERT_TRUE(s2.RgAlgoClick({1, 2, 0, 2}));
    EXPECT_TRUE(rig2.writesTo(reg::CARCFG).empty());
    EXPECT_EQ(rig2.get(reg::CAR2CFG), 0x06);  // bit 2 kept, bits 1..0 = 2

    Rig rig3(5);
    // When the first DMDISTATE read fails, 'raté1' is logged and only the 0x1C stop is written;
    // the call returns true.
    rig3.bus.failReadReg = rig3.at(reg::DMDISTATE);
    rig3.bus.failReadAt = 1;
    CarrierSearch s3 = rig3.search();
    ASSERT_TRUE(s3.RgAlgoClick({0, 0, 0, 0}));
    EXPECT_EQ(rig3.hooks.lines, std::vector<std::string>{"raté1"});
    EXPECT_EQ(rig3.writesTo(reg::DMDISTATE), std::vector<Transfer>{rig3.w(reg::DMDISTATE, 0x1C)});

    Rig rig4(5);
    rig4.bus.highResolution = false;  // the 50 ms wait fell back: ends
    CarrierSearch s4 = rig4.search();
    EXPECT_FALSE(s4.RgAlgoClick({0, 0, 0, 0}));
    EXPECT_TRUE(rig4.hooks.events.empty());
}

// ChangeAlgoRecherche stops the demodulator with 0x1F, then writes the chosen state. Among the
// items tried, warmStart is set only for AlgoWarmStart. Item 10 leaves DMDISTATE at 0x11, item 11
// is refused without any write, and a failing DMDISTATE gives ok false with a log line.
TEST(SearchAlgorithm, ChoiceWritesItsStateAndTheWarmFlag) {
    Rig rig(5);
    const AlgoChange warm = ChangeAlgoRecherche(rig.demod, AlgoWarmStart);
    EXPECT_TRUE(warm.ok);
    EXPECT_EQ(warm.warmStart, true);
    const std::vector<Transfer> expected = {rig.w(reg::DMDISTATE, 0x1F), rig.w(reg::DMDISTATE, 0x18)};
    EXPECT_EQ(rig.bus.writes(), expected);
    EXPECT_EQ(ChangeAlgoRecherche(rig.demod, AlgoColdStart).warmStart, false);
    EXPECT_FALSE(ChangeAlgoRecherche(rig.demod, 10).warmStart);
    EXPECT_EQ(rig.get(reg::DMDISTATE), 0x11);

    // Clearing the log isolates the writes of the refused item.
    rig.bus.log.clear();
    EXPECT_FALSE(ChangeAlgoRecherche(rig.demod, 11).ok);
    EXPECT_TRUE(rig.bus.writes().empty());

    rig.bus.failing = {rig.at(reg::DMDISTATE)};
    const AlgoChange failed = ChangeAlgoRecherche(rig.demod, 7);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.logLine, " set demode mode raté");
}
