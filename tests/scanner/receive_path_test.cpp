// The scanner's receive path (path 2) on the simulated box: a typed carrier and a station of the
// sweep lock within a bounded time; the entry rules, the search's loop registers by symbol-rate
// band, the symbol-rate entry's choices, the DVB mode words and code-rate masks, the LNB tone and
// the tuner bandwidth read-back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "common/tuning/FrequencyPlan.h"
#include "controls/zcMemo.h"
#include "hwaccess/I2cTransactions.h"
#include "hwaccess/regmaps/Registers.h"
#include "platform/MessageSink.h"
#include "scanner/ReceivePanel.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ScannerStartup.h"
#include "scanner/TfrmMain.h"
#include "sim/chips/tuners/SimTuners.h"
#include "sim/signal/SignalDemodulator.h"
#include "sim/Scenario.h"
#include "tests/box/BoxTestSupport.h"
#include "tests/scanner/ScannerWindowSupport.h"

namespace {

constexpr std::uint16_t p2(std::uint16_t path1Address) {
    return static_cast<std::uint16_t>(path1Address - hw::reg::kPath2Offset);
}

std::string withCrystalError(int ppm) {
    std::string s = sim::Scenario::builtinText("default");
    const std::string key = "crystal_ppm = 0";
    const auto at = s.find(key);
    if (at != std::string::npos) s.replace(at, key.size(), "crystal_ppm = " + std::to_string(ppm));
    return s;
}

// The receive panel over a box brought up as the scanner does, without the rest of the window.
struct Receive : boxtest::SimulatedBox {
    platform::RecordingMessageSink messages;
    vortle::box::BoxState bs;
    vortle::box::BoxHardware hw{*ftdi, messages, clock, hw::I2cProfile::TwoPhase()};
    double ppm = 0;
    bool appReady = (scannertest::app(), true);
    controls::TzcMemo scanMemo, debugMemo;
    std::unique_ptr<scanner::ReceivePanel> panel;

    explicit Receive(const std::string& scenario = sim::Scenario::builtinText("default"), double calibration = 0)
        : SimulatedBox(scenario), ppm(calibration) {
        const auto out = scanner::ScannerStartup(hw, bs, messages, {}).Run();
        EXPECT_EQ(out.kind, scanner::StartupOutcome::Kind::Ready);
        panel = std::make_unique<scanner::ReceivePanel>(
            hw, clock, scanner::TunerLnb::Board{bs.NimState, {bs.BoxModel.Pro2, bs.BoxModel.S}}, ppm,
            scanner::ReceivePanel::Memos{&scanMemo, &debugMemo, nullptr});
    }
    scanner::ReceiveControls& c() { return panel->controlValues(); }
    scanner::ReceiveState& st() { return panel->receiveState(); }
    std::vector<std::string> lines(const controls::TzcMemo& m) const {
        std::vector<std::string> out;
        for (const QString& l : m.Lines().Strings()) out.push_back(l.toStdString());
        return out;
    }
    // Bus reads of path 2's status (the chip brings its status up to date when it is read).
    std::uint8_t readP2(std::uint16_t path1Address) {
        std::uint8_t v = 0;
        EXPECT_TRUE(hw.demod.ReadSTVRegister(p2(path1Address), v));
        return v;
    }
    // Waits in 10 ms steps of the virtual clock, at most `ms`, for the definitive lock and the
    // stream on path 2; the time it took, or nothing.
    std::optional<int> waitLock(int ms) {
        for (int t = 0; t <= ms; t += 10) {
            if ((readP2(hw::reg::DSTATUS) & 0x08) && (readP2(hw::reg::TSSTATUS) & 0x80)) return t;
            clock.sleepMicros(10000);
        }
        return std::nullopt;
    }
    // Last value written to a register (nothing when none was).
    std::optional<std::uint8_t> lastWrite(std::uint16_t reg) {
        std::optional<std::uint8_t> v;
        for (const auto& w : demod()->writeLog())
            if (w.reg == reg) v = w.value;
        return v;
    }
    std::vector<std::uint8_t> writes(std::uint16_t reg) {
        std::vector<std::uint8_t> v;
        for (const auto& w : demod()->writeLog())
            if (w.reg == reg) v.push_back(w.value);
        return v;
    }
    void type(QLineEdit* e, const QString& text) {
        e->setText(text);
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(e, &out);
    }
};

}  // namespace

// A narrow carrier of the scenario typed into the fields locks path 2, the tuner moved by the
// pre-offset and the calibration that matches the box's crystal error.
TEST(ScannerReceivePath, scanner_typed_carrier_locks_path2) {
    Receive r(withCrystalError(60), 60);
    r.type(r.panel->MskLNBOffset, "00000000");
    r.type(r.panel->mskFrequency, "01249500");
    r.type(r.panel->mskSymbolRate, "00333");  // the symbol-rate entry re-tunes
    EXPECT_EQ(r.c().frequencyColour, scanner::entry_colour::Accepted);
    EXPECT_EQ(r.c().symbolRateColour, scanner::entry_colour::Accepted);
    EXPECT_EQ(r.st().AskedIF, 1249500u);
    // Narrow: -500 Hz per kS/s (rounded half to even), then + round(IF x 60 / 10^6).
    EXPECT_EQ(r.st().ReceiveIF, 1249500 - 166 + 75);
    const auto lock = r.waitLock(2000);
    ASSERT_TRUE(lock.has_value()) << "path 2 did not lock within 2 s";
    EXPECT_TRUE(r.st().LockTimePending);
    EXPECT_EQ(r.panel->label(scanner::ReceiveLabel::LockTimeTxt)->text(), "- - - - ms");
}

TEST(ScannerReceivePath, scanner_station_locks_path2) {
    Receive r;
    const std::string offset = "00000000";
    r.panel->DetectStation(1255000, 1500, &offset);
    EXPECT_EQ(r.panel->mskFrequency->text(), "01255000");
    EXPECT_EQ(r.panel->mskSymbolRate->text(), "01500");
    EXPECT_EQ(r.st().ReceiveSymbolRate, 1500u);
    EXPECT_TRUE(r.st().FirstLockPending);
    EXPECT_TRUE(r.st().TSResyncRequest);
    ASSERT_TRUE(r.waitLock(2000).has_value());

    // Where the band is empty nothing locks.
    Receive empty;
    empty.panel->DetectStation(1300000, 1500, &offset);
    EXPECT_FALSE(empty.waitLock(2000).has_value());
}

// The entry rules of the scanner's tuning request (NIM type 5 unless named).
TEST(ScannerReceivePath, EntryRules) {
    namespace vt = vortle::tuning;
    struct Case {
        const char* what;
        std::uint32_t freq, offset;
        bool minus;
        std::uint32_t sr;
        hw::NimType nim;
        std::int64_t tuner;  // -1: refused
        std::int32_t preOffsetHz;
    };
    const hw::NimType five = hw::NimType::STV0910At0xD2, one = hw::NimType::STV0903At0xD0;
    const Case cases[] = {
        {"minus sign", 10491500, 9750000, true, 6000, five, 741500, 0},
        {"frequency below the offset", 9000000, 9750000, true, 6000, five, 750000, 0},
        {"plus sign", 1000000, 250000, false, 6000, five, 1250000, 0},
        {"899999 at 4000 is narrow", 899999, 0, true, 4000, five, 899999 - 2000, -2000000},
        {"899999 at 4001 is not", 899999, 0, true, 4001, five, 899999, 0},
        {"900000 at 2400 is narrow", 900000, 0, true, 2400, five, 900000 - 1200, -1200000},
        {"900000 at 2401 is not", 900000, 0, true, 2401, five, 900000, 0},
        {"250 kS/s: 800 Hz per kS/s", 1000000, 0, true, 250, five, 1000000 - 200, -200000},
        {"251 kS/s: 500 Hz per kS/s", 1000000, 0, true, 251, five, 1000000 - 126, -125500},
        {"type 1 always 500 Hz per kS/s", 1000000, 0, true, 250, one, 1000000 - 125, -125000},
        {"pre-offset lands on the minimum", 144100, 0, true, 333, five, 144000, -100000},
        {"narrow below the minimum is refused", 143000, 0, true, 333, five, -1, 0},
        {"above the maximum", 2450001, 0, true, 6000, five, -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vt::TuningInput in;
        in.frequencyAsked = k.freq;
        in.lnbOffset = k.offset;
        in.minusSign = k.minus;
        in.symbolRateKs = k.sr;
        in.nimType = k.nim;
        in.limits = vt::TunerLimitsForNim(k.nim);
        const vt::TuningPlan p = vt::PlanTuning(in, vt::kScannerVariant);
        EXPECT_EQ(p.refused, k.tuner < 0);
        if (k.tuner >= 0) {
            EXPECT_EQ(p.tunerFrequency, k.tuner);
            EXPECT_EQ(p.preOffsetHz, k.preOffsetHz);
        }
    }
}

// A tuner that does not answer: both fields grey, the STV6120's line with the IF in Memo2, and no
// search (the stream output and the carrier loop are left alone).
TEST(ScannerReceivePath, TunerWriteFailureGreysTheFieldsAndStartsNoSearch) {
    Receive r;
    r.c().symbolRateText = "06000";
    r.panel->tuning().mskSymbolRateChangeP2();
    r.box->nimBus().detach(r.box->chip("tuner"));
    r.demod()->clearWriteLog();
    r.type(r.panel->mskFrequency, "01255000");
    EXPECT_EQ(r.c().frequencyColour, scanner::entry_colour::TunerFailed);
    for (QLineEdit* e : {r.panel->mskFrequency, r.panel->MskLNBOffset})
        EXPECT_EQ(e->property("Color").toUInt(), scanner::entry_colour::TunerFailed) << e->objectName().toStdString();
    ASSERT_FALSE(r.lines(r.debugMemo).empty());
    EXPECT_EQ(r.lines(r.debugMemo).back(),
              "PROBLEM writing freq STV6120 :   " + std::to_string(r.st().ReceiveIF) + " kHz");
    EXPECT_TRUE(r.writes(p2(hw::reg::TSCFGH)).empty());
    EXPECT_TRUE(r.writes(p2(hw::reg::CARFREQ)).empty());
}

// The re-search's failed demodulator stop goes to ScanMemo1 as "failed2"; the re-search goes on.
TEST(ScannerReceivePath, ReSearchStopFailureIsLoggedInScanMemo1) {
    Receive r;
    r.c().frequencyText = "01255000";
    r.panel->tuning().mskFrequencyChangeP2();
    // Which write the stop is, from a re-search made once.
    r.demod()->clearWriteLog();
    r.panel->tuning().OneSearchClickP2();
    const auto& log = r.demod()->writeLog();
    const auto stop = std::find_if(log.begin(), log.end(), [](const auto& w) {
        return w.reg == p2(hw::reg::DMDISTATE) && (w.value & 0x1F) == 0x1F;
    });
    ASSERT_NE(stop, log.end());
    const int k = static_cast<int>(stop - log.begin()) + 1;
    r.demod()->clearWriteLog();
    r.demod()->failWriteAt(k, hw::I2cTransactions::kWriteAttempts);  // retries included
    r.panel->tuning().OneSearchClickP2();
    r.demod()->clearWriteFailure();
    EXPECT_EQ(r.lines(r.scanMemo).back(), "failed2");
    const auto debug = r.lines(r.debugMemo);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "failed2"), 0);
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)).back(), 0x15);  // the search started all the same
}

// The dual STV6120's routing controls, each clicked as the operator does: its handler writes the
// tuner register and reads the routing back into the controls (the synthesiser and shut-down
// boxes follow the path enables).
TEST(ScannerReceivePath, TunerRoutingControls) {
    Receive r;
    auto* tuner = dynamic_cast<sim::SimSTV6120*>(r.box->chip("tuner"));
    ASSERT_NE(tuner, nullptr);
    scanner::ReceivePanel& p = *r.panel;
    p.ScanRFinputPath1Rg->Buttons(1)->click();
    EXPECT_EQ(tuner->reg(9) & 0x03, 0x02);
    p.ScanRFinputPath2Rg->Buttons(1)->click();
    EXPECT_EQ(tuner->reg(9) & 0x0C, 0x08);
    EXPECT_EQ(r.c().rfInputPath1, 1);
    EXPECT_EQ(r.c().rfInputPath2, 1);
    // Each box switched from what it shows: its bit of register 10 follows, and so does the box.
    struct Case {
        controls::TzcCheckBox* box;
        std::uint8_t bit;
    };
    const Case cases[] = {{p.ScanLNAAonoff, 0x04}, {p.ScanLNABonoff, 0x08}, {p.ScanLNAConoff, 0x10},
                          {p.ScanLNADonOff, 0x20}, {p.ScanPath2, 0x02},     {p.ScanPath1, 0x01}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.box->objectName().toStdString());
        const bool on = !k.box->Checked();
        scannertest::ClickBox(k.box);
        EXPECT_EQ((tuner->reg(10) & k.bit) != 0, on);
        EXPECT_EQ(k.box->Checked(), on);
    }
    // The path enables set the synthesiser and shut-down bits (registers 1 and 11, bits 5 and 6).
    for (auto [path, syn, sd, reg] : {std::tuple{p.ScanPath1, p.ScanSYN1, p.ScanSD1off, 1},
                                      std::tuple{p.ScanPath2, p.ScanSYN2, p.ScanSD2off, 11}}) {
        SCOPED_TRACE(path->objectName().toStdString());
        EXPECT_EQ(syn->Checked(), path->Checked());
        EXPECT_EQ(sd->Checked(), !path->Checked());
        EXPECT_EQ(tuner->reg(reg) & 0x60, path->Checked() ? 0x20 : 0x40);
        EXPECT_FALSE(syn->isEnabled());
    }
    // "Auto" applies the gain bars again, whatever it shows.
    {
        const QSignalBlocker a(p.TbarBaseBandGain), b(p.ScanTBarBaseBandGain);
        p.TbarBaseBandGain->setValue(3);
        p.ScanTBarBaseBandGain->setValue(2);
    }
    r.c().gainBar = 3;
    r.c().scanGainBar = 2;
    scannertest::ClickBox(p.CboxBBgain);
    EXPECT_EQ(tuner->basebandGainDb(1), 6);
    EXPECT_EQ(tuner->basebandGainDb(2), 4);
}

// The receive path's other new controls: the pre-offset bar and the trace width follow the entry,
// the range groups take the master clock's items with the debug view, the search start writes the
// range chosen, CARCFG bits 2..0 go in with the next carrier-loop write, the warm marker follows
// the search choice, and the derotator read-outs show their doubled and hex forms.
TEST(ScannerReceivePath, EntryAndDemodulatorControls) {
    Receive r;
    scanner::ReceivePanel& p = *r.panel;
    r.c().debugVisible = true;
    r.type(p.MskLNBOffset, "00000000");
    r.type(p.mskFrequency, "01249500");
    r.type(p.mskSymbolRate, "00333");
    EXPECT_EQ(p.OffsetFreqBar->value(), -500);
    EXPECT_EQ(p.FreqScanWidthRg->ItemIndex(), 4);
    EXPECT_EQ(p.RgTuningRange->Items(), (QStringList{"67MS/s", "33MS/s", "16MS/s"}));
    EXPECT_EQ(p.SRminiTuningRg->Items(), (QStringList{"4218kS/s", "1054kS/s", "263kS/s", "65kS/s"}));
    EXPECT_EQ(p.SRminiTuningRg->ItemIndex(), r.readP2(hw::reg::TMGCFG) & 3);
    r.type(p.mskSymbolRate, "06000");
    EXPECT_EQ(p.OffsetFreqBar->value(), 0);
    EXPECT_EQ(p.FreqScanWidthRg->ItemIndex(), 0);

    p.RgTuningRange->Buttons(0)->click();
    r.panel->tuning().StartSearchClickP2();
    EXPECT_EQ(r.readP2(hw::reg::DMDCFGMD) & 0x03, 1);

    // CARCFG bits 2..0 have no handler: they go in with the next write of the loop panel.
    r.demod()->clearWriteLog();
    scannertest::ClickBox(p.bit2);
    scannertest::ClickBox(p.bit0);
    EXPECT_TRUE(r.writes(p2(hw::reg::CARCFG)).empty());
    const bool bit2Before = !p.bit2->Checked();
    scannertest::ClickBox(p.bit7);
    const std::uint8_t carcfg = r.lastWrite(p2(hw::reg::CARCFG)).value_or(0xFF);
    EXPECT_EQ((carcfg & 0x04) != 0, !bit2Before);
    EXPECT_EQ(carcfg & 0x01, 1);
    EXPECT_EQ(p.label(scanner::ReceiveLabel::CARHDRdoublonTxt)->text(), p.label(scanner::ReceiveLabel::CARHDRtxt)->text());
    EXPECT_FALSE(p.label(scanner::ReceiveLabel::CARHDRtxt)->text().isEmpty());
    const unsigned inc = r.readP2(hw::reg::CFRINC1) * 256u + r.readP2(hw::reg::CFRINC0);
    EXPECT_EQ(p.label(scanner::ReceiveLabel::CFRinc_Txt)->text(), QString::asprintf("$%.4x=", inc));

    // The warm marker: shown by "Warm start", hidden by "Cold start SRinit CFR=0".
    p.AlgoDeRechercheP2->Buttons(4)->click();
    EXPECT_TRUE(p.ColdWarmTxt->isVisibleTo(&p));
    p.AlgoDeRechercheP2->Buttons(2)->click();
    EXPECT_FALSE(p.ColdWarmTxt->isVisibleTo(&p));
}

// A refused frequency turns the fields red, logs it and neither tunes nor searches.
TEST(ScannerReceivePath, RefusedFrequencyWritesNothing) {
    Receive r;
    r.c().symbolRateText = "00333";
    r.panel->tuning().mskSymbolRateChangeP2();
    r.demod()->clearWriteLog();
    r.type(r.panel->mskFrequency, "00143000");
    EXPECT_EQ(r.c().frequencyColour, scanner::entry_colour::Refused);
    EXPECT_TRUE(boxtest::InOrder(r.lines(r.scanMemo), {"Bad frequency: 143000"}));
    EXPECT_TRUE(r.writes(p2(hw::reg::CARFREQ)).empty());
    EXPECT_TRUE(r.writes(p2(hw::reg::TSCFGH)).empty());

    r.type(r.panel->mskFrequency, "12x");
    EXPECT_TRUE(boxtest::InOrder(r.lines(r.scanMemo), {"Could not convert frequency 12x ."}));
}

// CARFREQ and CARHDR of the search by symbol-rate band; DVB-S2 chosen changes the two lowest.
TEST(ScannerReceivePath, SearchLoopRegistersBySymbolRate) {
    struct Case {
        std::uint32_t srKs;
        int dvbMode;
        std::uint8_t carfreq;
        std::optional<std::uint8_t> carhdr;
    };
    const Case cases[] = {
        {159, 0, 0x4A, 0x40}, {159, 1, 0x5A, 0x40}, {159, 2, 0x4A, 0x40}, {160, 0, 0x7B, 0x40},
        {259, 1, 0x9F, 0x40}, {260, 1, 0x3D, 0x40}, {1999, 0, 0x3D, 0x40}, {2000, 0, 0x2C, 0x20},
        {9999, 2, 0x2C, 0x20}, {10000, 0, 0x19, std::nullopt},
    };
    Receive r;
    r.c().frequencyText = "01255000";
    r.c().algoItem = 2;  // as a frequency entry leaves it
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.srKs) + " kS/s, DVB mode " + std::to_string(k.dvbMode));
        r.st().ReceiveSymbolRate = k.srKs;
        r.st().ReceiveSymbolRateHz = k.srKs * 1000;
        r.c().dvbModeItem = k.dvbMode;
        r.demod()->clearWriteLog();
        const std::uint8_t streamOutput = r.demod()->reg(p2(hw::reg::TSCFGH));
        r.panel->tuning().StartSearchClickP2();
        EXPECT_EQ(r.lastWrite(p2(hw::reg::CARFREQ)), k.carfreq);
        EXPECT_EQ(r.lastWrite(p2(hw::reg::CARHDR)), k.carhdr);
        // The search ends on the cold start and leaves the stream-output bit as it found it.
        const auto ts = r.writes(p2(hw::reg::TSCFGH));
        ASSERT_EQ(ts.size(), 4u);
        EXPECT_EQ(ts.front(), streamOutput ^ 1);
        EXPECT_EQ(ts.back(), streamOutput);
        EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)).back(), 0x15);
    }
    // With a cold lock seen the next search starts warm, whatever the choice showed.
    r.st().ColdLockSeen = true;
    r.demod()->clearWriteLog();
    r.panel->tuning().StartSearchClickP2();
    EXPECT_EQ(r.c().algoItem, 4);
    EXPECT_TRUE(r.st().WarmStartFlag);
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)).back(), 0x18);
}

// The symbol-rate entry's choices: the low-symbol-rate box, the analysis ring, the bandwidth bar,
// the search width and the refusal below the minimum.
TEST(ScannerReceivePath, SymbolRateEntry) {
    struct Case {
        const char* sr;
        bool lowBefore;
        bool low, lowEnabled;
        std::uint16_t ring;
        int bandwidthBar;
    };
    const Case cases[] = {
        {"00064", false, true, false, 16, 0},     {"00065", true, true, true, 16, 0},
        {"02001", true, false, true, 333, 0},     {"00500", false, false, true, 125, 0},
        {"00501", false, false, true, 83, 0},     {"05000", false, false, true, 833, 1},
        {"30000", false, false, true, 9360, 29},  {"02000", false, false, true, 333, 0},
        {"27500", false, false, true, 9166, 26},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sr);
        Receive r;
        r.st().MinSymbolRateHz = 33000;
        r.c().lowSR = k.lowBefore;
        r.c().frequencyText = "01255000";
        r.c().symbolRateText = k.sr;
        r.panel->tuning().mskSymbolRateChangeP2();
        EXPECT_EQ(r.c().lowSR, k.low);
        EXPECT_EQ(r.c().lowSREnabled, k.lowEnabled);
        EXPECT_EQ(r.st().AnalysisRingBlocks, k.ring);
        EXPECT_EQ(r.c().bandWidthBar, k.bandwidthBar);
        EXPECT_EQ(r.c().symbolRateColour, scanner::entry_colour::Accepted);
    }

    Receive r;
    r.c().symbolRateText = "00060";  // below the 65 kS/s of the start-up
    r.demod()->clearWriteLog();
    r.panel->tuning().mskSymbolRateChangeP2();
    EXPECT_EQ(r.c().symbolRateColour, scanner::entry_colour::Refused);
    EXPECT_TRUE(r.demod()->writeLog().empty());
}

// The symbol-rate window: 50 % with WideSRScan even when rounded, 5 % rounded, else 25 % or 33 %.
TEST(ScannerReceivePath, SymbolRateSearchWidth) {
    struct Case {
        bool wide, round;
        const char* sr;
        int percent;
    };
    for (const Case k : {Case{true, true, "01000", 50}, Case{false, true, "01000", 5}, Case{false, false, "00220", 25},
                         Case{false, false, "00219", 33}}) {
        SCOPED_TRACE(k.percent);
        Receive r;
        r.c().wideSRScan = k.wide;
        r.c().roundSR = k.round;
        r.c().symbolRateText = k.sr;
        r.panel->tuning().mskSymbolRateChangeP2();
        const std::uint32_t sr = static_cast<std::uint32_t>(std::stoi(k.sr)) * 1000u;
        const std::uint32_t mclk = r.hw.demod.MasterClockDual;
        const std::uint32_t up = (r.demod()->reg(0xF260) & 0x7F) * 256u + r.demod()->reg(0xF261);
        EXPECT_EQ(up, scanner::SymbolRateCode((sr / 100) * (100 + k.percent), mclk, 6000001u));
        // Bit 4 of DMDCFGMD: a symbol-rate scan unless rounded.
        EXPECT_EQ((r.demod()->reg(p2(hw::reg::DMDCFGMD)) >> 4) & 1, k.round ? 0 : 1);
    }
}

TEST(ScannerReceivePath, SymbolRateInitSaturates) {
    Receive r;
    r.hw.demod.MasterClockDual = 67500000;  // the low-symbol-rate clock
    std::uint32_t init = 0;
    ASSERT_TRUE(scanner::SetSymbolRateP2Scanner(r.hw.demod, 44000, 5, init));
    EXPECT_EQ(init, 0x7FFFu);
    EXPECT_EQ(r.demod()->reg(0xF25E), 0x7F);
    EXPECT_EQ(r.demod()->reg(0xF25F), 0xFF);
}

// The mode words of each DVB-mode choice, and the retune that follows a written word.
TEST(ScannerReceivePath, DvbModeWords) {
    struct Case {
        int select, dvb;
        bool round;
        std::optional<std::uint8_t> word;  // DMDCFGMD written by the choice
        int dvbAfter;
    };
    const Case cases[] = {
        {2, 1, false, 0x99, 1}, {2, 2, false, 0xD9, 2}, {2, 0, false, 0x59, 0},
        {1, 1, false, 0x99, 1}, {1, 2, false, 0x59, 0},  // "solo fec" with "Auto" ends as DVB-S
        {0, 1, false, 0x99, 1}, {0, 1, true, 0x89, 1},  {0, 2, true, 0xC9, 2}, {0, 0, false, 0x59, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.select) + "/" + std::to_string(k.dvb) + (k.round ? " rounded" : ""));
        Receive r;
        r.c().frequencyText = "01255000";
        r.c().selectModeItem = k.select;
        r.c().roundSR = k.round;
        r.c().dvbModeItem = k.dvb;
        r.c().dmdcfgmd = {true, false, false, true, true, false, true, true};
        r.demod()->clearWriteLog();
        r.panel->dvbMode().DVBmodeRgClickP2();
        EXPECT_EQ(r.c().dvbModeItem, k.dvbAfter);
        const auto words = r.writes(p2(hw::reg::DMDCFGMD));
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(std::find(words.begin(), words.end(), *k.word) != words.end());
        // The retune's search follows.
        EXPECT_FALSE(r.writes(p2(hw::reg::CARFREQ)).empty());
    }
    Receive blindAuto;
    blindAuto.c().selectModeItem = 0;
    blindAuto.c().dvbModeItem = 2;
    blindAuto.c().fecItem = 3;
    blindAuto.c().fecEnabled = true;
    blindAuto.panel->dvbMode().DVBmodeRgClickP2();
    EXPECT_EQ(blindAuto.c().fecItem, 0);
    EXPECT_FALSE(blindAuto.c().fecEnabled);

    // A failed mode write ends the choice without a retune.
    Receive failing;
    failing.c().selectModeItem = 2;
    failing.c().dvbModeItem = 1;
    failing.c().algoItem = 2;
    failing.demod()->clearWriteLog();
    // The third write (after the search-algorithm choice's two) refused, retries included.
    failing.demod()->failWriteAt(3, hw::I2cTransactions::kWriteAttempts);
    failing.panel->dvbMode().DVBmodeRgClickP2();
    EXPECT_EQ(failing.writes(p2(hw::reg::DMDISTATE)).size(), 2u);
    EXPECT_TRUE(failing.writes(p2(hw::reg::DMDCFGMD)).empty());
    EXPECT_TRUE(failing.writes(p2(hw::reg::CARFREQ)).empty());
}

// The DVB-S code rate's puncture mask: "All" 0x40, then one rate bit each; the C/N it needs.
TEST(ScannerReceivePath, CodeRateWords) {
    const std::uint8_t masks[7] = {0x40, 0x41, 0x42, 0x44, 0x48, 0x50, 0x60};
    Receive r;
    r.c().dvbModeItem = 0;
    r.c().debugVisible = true;
    for (int item = 0; item <= 6; ++item) {
        SCOPED_TRACE(item);
        r.c().fecItem = item;
        r.demod()->clearWriteLog();
        r.panel->dvbMode().FEC_DVBSRgClickP2();
        EXPECT_EQ(r.writes(p2(hw::reg::PRVIT)), std::vector<std::uint8_t>{masks[item]});
        EXPECT_FALSE(r.writes(p2(hw::reg::DMDISTATE)).empty());  // the search restarts
    }
    EXPECT_EQ(r.panel->label(scanner::ReceiveLabel::PRVITtxt)->text(), "$20");
    EXPECT_EQ(r.panel->label(scanner::ReceiveLabel::FecTxt)->text(), "7/8");
    // The C/N needed comes from the quality display's table: every code rate has one.
    EXPECT_DOUBLE_EQ(r.st().CNNeeded, 5.8);
    r.c().fecItem = 1;
    r.panel->dvbMode().FEC_DVBSRgClickP2();
    EXPECT_DOUBLE_EQ(r.st().CNNeeded, 1.7);
    EXPECT_FALSE(boxtest::InOrder(r.lines(r.scanMemo), {"error CNneeded"}));

    // In DVB-S2 the choice only restarts the search.
    r.c().dvbModeItem = 1;
    r.demod()->clearWriteLog();
    r.panel->dvbMode().FEC_DVBSRgClickP2();
    EXPECT_TRUE(r.writes(p2(hw::reg::PRVIT)).empty());
    EXPECT_FALSE(r.writes(p2(hw::reg::CARFREQ)).empty());
}

// Choosing "Warm start" twice shows the warm-start text once; the cold start hides it.
TEST(ScannerReceivePath, SearchAlgorithmChoice) {
    Receive r;
    auto& d = r.panel->demodSettings();
    r.c().algoItem = 2;
    r.demod()->clearWriteLog();
    d.SelectAlgoDeRecherche(4);
    d.SelectAlgoDeRecherche(4);
    EXPECT_TRUE(r.c().coldWarmVisible);
    EXPECT_TRUE(r.st().WarmStartFlag);
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)), (std::vector<std::uint8_t>{0x1F, 0x18}));
    d.SelectAlgoDeRecherche(2);
    EXPECT_FALSE(r.c().coldWarmVisible);
    EXPECT_FALSE(r.st().WarmStartFlag);
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)).back(), 0x15);
}

// Tone and tuner bandwidth of the dual STV6120 board.
TEST(ScannerReceivePath, ToneAndBandwidth) {
    Receive r;
    auto& t = r.panel->tunerLnb();
    for (const auto& [item, mode] : {std::pair{1, 0}, std::pair{0, 2}}) {
        r.demod()->clearWriteLog();
        r.c().toneItem = item;
        t.Switch22kHzOnOffClick();
        EXPECT_EQ(r.lastWrite(hw::reg::P2_DISTXF22), 192);  // 135 MHz / 704 kHz
        EXPECT_EQ(r.lastWrite(hw::reg::P2_DISTXCFG), mode);
        EXPECT_EQ(r.c().scanToneItem, item);  // both groups on the same output follow
    }
    r.c().scanBandWidthBar = 13;
    r.c().bandWidthBar = 0;
    t.setBandWidth();
    EXPECT_EQ(r.st().ScanBandWidthMHz, 36);
    EXPECT_EQ(r.c().scanBandWidthBar, 13);
    EXPECT_EQ(r.st().BandWidthMiseMhz, 10);
    EXPECT_EQ(r.c().bandWidthBar, 0);
}

// The carrier-loop panel: CARCFG from the boxes, the DVB-S2 loop words (BCLC2 = m x 16 + 0x80 + e),
// CARFREQ and RTC from the bars, in one pass that goes on past a failed write.
TEST(ScannerReceivePath, CarrierLoopPanel) {
    Receive r;
    r.c().bit7 = true;
    r.c().bit6 = false;
    r.c().bit1 = true;
    r.c().bclc2M = {0, 3, 0, 0};
    r.c().bclc2E = {0, 14, 0, 0};
    r.c().aclc2M = {1, 0, 0, 0};
    r.c().pllS2 = {11, 10, 8, 8};
    r.c().carFreqExp = 2;
    r.c().carFreqBeta = 12;
    r.c().rtcAlpha = 6;
    r.c().rtcBeta = 8;
    r.demod()->clearWriteLog();
    r.demod()->failWriteAt(1, hw::I2cTransactions::kWriteAttempts);  // CARCFG refused, retries included
    r.panel->demodSettings().ChangeDerotatorConfigP2();
    EXPECT_TRUE(r.writes(p2(hw::reg::CARCFG)).empty());
    EXPECT_TRUE(boxtest::InOrder(r.lines(r.debugMemo), {" problème écriture CARCFG"}));
    EXPECT_EQ(r.lastWrite(0xF29C), 0x80);
    EXPECT_EQ(r.lastWrite(0xF29D), 0xBE);
    EXPECT_EQ(r.lastWrite(0xF297), 0x1B);  // the QPSK exponent taken from its PLL bar
    EXPECT_EQ(r.lastWrite(p2(hw::reg::CARFREQ)), 0x2C);
    EXPECT_EQ(r.lastWrite(p2(hw::reg::RTC)), 0x68);

    // The read-back put the refused register's content into the boxes.
    EXPECT_EQ(r.c().bit7, (r.demod()->reg(p2(hw::reg::CARCFG)) & 0x80) != 0);
    r.c().bit7 = true;
    r.c().bit6 = false;
    r.demod()->clearWriteLog();
    r.panel->demodSettings().ChangeDerotatorConfigP2();
    EXPECT_EQ(r.lastWrite(p2(hw::reg::CARCFG)), 0x86);  // bit 2 on by default
    // The read-back fills the boxes and the bars.
    EXPECT_TRUE(r.c().bit7);
    EXPECT_FALSE(r.c().bit6);
    EXPECT_EQ(r.panel->label(scanner::ReceiveLabel::CARFREQtxt)->text(), "$2c");
}

// A change of the derotator algorithm halts the demodulator and gives it back its state after the
// 50 ms wait; the mode bits are written as the sum of the boxes between the same halt and restore.
TEST(ScannerReceivePath, HaltedChanges) {
    Receive r;
    auto& d = r.panel->demodSettings();
    r.demod()->setReg(p2(hw::reg::DMDISTATE), 0x15);
    r.c().derotAlgo = 2;
    r.demod()->clearWriteLog();
    d.RgDerotAlgoClickP2();
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)), (std::vector<std::uint8_t>{0x1C, 0x15}));
    EXPECT_EQ(r.lastWrite(p2(hw::reg::CARCFG)).value_or(0) & 0x07, 0x04 | 2);

    r.demod()->setReg(p2(hw::reg::DMDISTATE), 0x18);
    r.c().dmdcfgmd = {true, false, false, true, false, false, true, false};  // 0x49
    r.demod()->clearWriteLog();
    d.DMDCFGMDbitClickP2();
    EXPECT_EQ(r.writes(p2(hw::reg::DMDCFGMD)), std::vector<std::uint8_t>{0x49});
    EXPECT_EQ(r.writes(p2(hw::reg::DMDISTATE)), (std::vector<std::uint8_t>{0x1C, 0x18}));
    EXPECT_EQ(r.panel->label(scanner::ReceiveLabel::DMDCFGMDtxt)->text(), "$49");

    // The stream error bit "OFF" writes the whole byte.
    r.c().tsErrorBitItem = 1;
    r.demod()->clearWriteLog();
    d.RgTSerrorBitClickP2();
    EXPECT_EQ(r.writes(p2(hw::reg::TSCFGH)), std::vector<std::uint8_t>{0x82});
}

// The scanner's window carries the receive panel once the box is up: a carrier typed there is
// acquired by path 2 of the simulated demodulator.
TEST(ScannerReceivePath, WindowPanelTunesPath2) {
    boxtest::SimulatedBox b(sim::Scenario::builtinText("default"));
    platform::RecordingMessageSink messages;
    scannertest::app();
    scanner::ScannerServices s;
    s.ftdi = b.ftdi.get();
    s.clock = &b.clock;
    s.messages = &messages;
    s.executablePath = boxtest::freshFolder() + "/ScanAndVortle";
    scanner::TfrmMain frm(s);
    ASSERT_EQ(frm.FormCreate(), scanner::TfrmMain::StartResult::Run);
    frm.show();
    scanner::ReceivePanel* panel = frm.receivePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &frm);
    panel->controlValues().offsetText = "00000000";
    panel->MskLNBOffset->setText("00000000");  // the first showing put the test station's offset there
    panel->mskSymbolRate->setText("01500");
    panel->mskFrequency->setText("01255000");
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(panel->mskSymbolRate, &out);
    EXPECT_EQ(panel->controlValues().frequencyColour, scanner::entry_colour::Accepted);

    auto* chip = dynamic_cast<sim::SignalDemodulator*>(b.demod());
    ASSERT_NE(chip, nullptr);
    bool streaming = false;
    for (int t = 0; t < 200 && !streaming; ++t) {
        b.clock.sleepMicros(10000);
        streaming = chip->stage(2) == sim::SignalDemodulator::Stage::Stream;
    }
    EXPECT_TRUE(streaming) << "path 2 not streaming within 2 s";
    frm.btnExitClick();
}

// LNB supply on a single-LNB board: bit 4 of the high GPIO byte switches it on, bit 7 selects 18 V.
TEST(ScannerReceivePath, LnbSupplyLines) {
    Receive r;
    std::uint8_t high = 0;
    r.box->addGpioObserver([&](int, sim::GpioPort port, std::uint8_t, std::uint8_t levels) {
        if (port == sim::GpioPort::High) high = levels;
    });
    struct Case {
        int item;
        bool bit4, bit7;
    };
    for (const Case k : {Case{1, true, false}, Case{2, true, true}, Case{0, false, false}}) {
        SCOPED_TRACE(k.item);
        r.c().lnbItem = k.item;
        r.panel->tunerLnb().setVoltageLNBClick();
        EXPECT_EQ((high & 0x10) != 0, k.bit4);
        EXPECT_EQ((high & 0x80) != 0, k.bit7);
        EXPECT_EQ(r.c().scanLnbItem, k.item);  // both paths on the one output
    }
}

// The low-symbol-rate switch: the STV0910 at 67.5 MHz, 33 kS/s accepted, path 1's mode word, and
// path 2's range bits cleared before the symbol-rate entry re-tunes.
TEST(ScannerReceivePath, LowSymbolRateSwitch) {
    Receive r;
    std::uint32_t scanRate = 0;
    r.panel->tuning().SetScanSymbolRate = [&](std::uint32_t sps, const std::string&) { scanRate = sps; };
    r.c().frequencyText = "01249500";
    r.c().symbolRateText = "00033";
    r.c().lowSR = true;
    r.demod()->clearWriteLog();
    r.panel->tuning().LowSRonoff();
    EXPECT_EQ(r.hw.demod.MasterClockDual, 67500000u);
    EXPECT_EQ(r.st().MinSymbolRateHz, 33000u);
    EXPECT_EQ(scanRate, 33000u);
    EXPECT_EQ(r.lastWrite(hw::reg::DMDCFGMD), 0xC0);
    EXPECT_EQ(r.st().ReceiveSymbolRate, 33u);
    EXPECT_EQ(r.c().symbolRateColour, scanner::entry_colour::Accepted);
    EXPECT_EQ(r.demod()->reg(p2(hw::reg::DMDCFGMD)) & 0x0B, 0);

    r.c().lowSR = false;
    r.c().symbolRateText = "01500";
    r.panel->tuning().LowSRonoff();
    EXPECT_EQ(r.hw.demod.MasterClockDual, 135000000u);
    EXPECT_EQ(r.st().MinSymbolRateHz, 66000u);
    EXPECT_EQ(r.lastWrite(hw::reg::DMDCFGMD), 0xC1);
    EXPECT_EQ(r.demod()->reg(p2(hw::reg::DMDCFGMD)) & 0x03, 1);
}

// With the debug view the switch ends on path 2's own read-outs: the clock generator, its DEMOD
// and the master clock now in force; without it they are left alone.
TEST(ScannerReceivePath, LowSymbolRateSwitchShowsPathTwoReadOuts) {
    Receive r;
    using L = scanner::ReceiveLabel;
    auto text = [&](L l) { return r.panel->label(l)->text().toStdString(); };
    auto hex = [](std::uint8_t v) { return QString::asprintf("$%x", v).toStdString(); };
    r.c().frequencyText = "01249500";
    r.c().symbolRateText = "00033";
    r.c().lowSR = true;
    r.c().debugVisible = false;
    r.panel->tuning().LowSRonoff();
    EXPECT_EQ(text(L::DemodTxt), "");

    r.c().debugVisible = true;
    for (const bool low : {true, false}) {
        SCOPED_TRACE(low);
        r.c().lowSR = low;
        r.c().symbolRateText = low ? "00033" : "01500";
        r.demod()->setReg(hw::reg::DEMOD, 0xA5);  // path 1's, which must not show here
        r.panel->tuning().LowSRonoff();
        ASSERT_NE(r.readP2(hw::reg::DEMOD), 0xA5);
        EXPECT_EQ(text(L::MasterClockTxt), low ? "67500000" : "135000000");
        EXPECT_EQ(text(L::DemodTxt), hex(r.readP2(hw::reg::DEMOD)));
        std::uint8_t syntctrl = 0;
        ASSERT_TRUE(r.hw.demod.ReadSTVRegister(hw::reg::SYNTCTRL, syntctrl));
        EXPECT_EQ(text(L::SYNTCTRLtxt), hex(syntctrl));
    }
}

// The dual-path NIMs' receive path writes, register for register, what it wrote before the
// single-path NIMs' receive path got its own symbol-rate window and the chip's derotator sense: a
// narrow and a wide station typed on NIM types 5 and 7, then a search again, against the writes
// recorded then (tests/data/scanner/dual_path_receive_writes.txt).
TEST(ScannerReceivePath, DualPathReceiveTuningKeepsItsRegisterWrites) {
    auto text = [](const std::string& file) {
        std::ifstream in(std::string(VORTLE_SOURCE_DIR) + "/" + file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string recorded = text("tests/data/scanner/dual_path_receive_writes.txt");
    ASSERT_FALSE(recorded.empty());
    struct Box {
        const char* name;
        std::string scenario;
    };
    std::string got;
    for (const Box& b : {Box{"type 5", sim::Scenario::builtinText("default")},
                         Box{"type 7", text("sim/scenarios/tester-nim-stv0910-fts4339.scenario")}}) {
        SCOPED_TRACE(b.name);
        scannertest::WindowOnBox w(b.scenario, "[TestStation]\nTestFrequency=none\n");
        w.start();
        w.frm->show();
        w.frm->AfficheMesuresTmr->stop();
        scanner::ReceivePanel& r = *w.frm->receivePanel();
        got += std::string("[") + b.name + "]\n";
        auto written = [&](const char* what, const std::function<void()>& action) {
            w.demod()->clearWriteLog();
            action();
            got += std::string(what) + "\n";
            for (const auto& wr : w.demod()->writeLog()) {
                char line[16];
                std::snprintf(line, sizeof line, "%04X=%02X\n", wr.reg, wr.value);
                got += line;
            }
        };
        auto typed = [&](const QString& offset, const QString& frequency, const QString& sr) {
            r.MskLNBOffset->setText(offset);
            r.mskFrequency->setText(frequency);
            r.mskSymbolRate->setText(sr);
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(r.mskSymbolRate, &out);
        };
        written("narrow", [&] { typed("09750000", "10497250", "00333"); });
        written("wide", [&] { typed("00000000", "01255000", "01500"); });
        written("search again", [&] { r.tuning().OneSearchClickP2(); });
    }
    EXPECT_TRUE(got == recorded) << "the writes now:\n" << got;
}
