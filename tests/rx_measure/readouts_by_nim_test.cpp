// The read-outs of the measurement tick after a lock, on each NIM type the simulated box can hold:
// the same DVB-S and DVB-S2 carriers, tuned through the receiver core with no window, must read the
// same standard, code rate, needed C/N, received frequency, symbol rate, carrier width, C/N and
// level whatever demodulator and tuner sit behind them, and the constellation's samples form
// clusters.
#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../receiver/ReceiverTestSupport.h"
#include "MeasureSupport.h"
#include "receiver/ExpertPanel.h"
#include "common/receiver/ConstellationCore.h"
#include "receiver/Measurement.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StreamIntake.h"
#include "receiver/Tuning.h"
#include "sim/signal/SignalDemodulator.h"

namespace {

struct NimCase {
    const char* what;
    int type;
    const char* model;
    const char* demod;
    const char* demodAddress;
    // Chips behind the demodulator's repeater: type and address, the tuner first.
    std::vector<std::pair<const char*, const char*>> behind;
};

const NimCase kNims[] = {
    {"type 1: V2 with an STV0903 and an STV6110", 1, "v2", "stv0903", "0xD0", {{"stv6110", "0xC0"}}},
    {"type 2: STV0913 and STV6111", 2, "v2", "stv0913", "0xD0", {{"stv6111", "0xC0"}}},
    {"type 3: STV0903 at 0xD4 and STB6100", 3, "v2", "stv0903", "0xD4", {{"stb6100", "0xC0"}}},
    {"type 5: Pro with an STV0910 and its STV6120", 5, "pro", "stv0910", "0xD2", {{"stv6120", "0xC0"}}},
    {"type 6: STV0910, STV6120 and the amplifiers", 6, "pro", "stv0910", "0xD2",
     {{"stv6120", "0xC0"}, {"stvvglna", "0xC8"}, {"stvvglna", "0xCE"}}},
    {"type 7: STV0910 at 0xD6 and two STV6111", 7, "pro", "stv0910", "0xD6",
     {{"stv6111", "0xC0"}, {"stv6111", "0xC6"}}},
};

struct CarrierCase {
    const char* what;
    const char* section;
    const char* standard;  // DemodStateTxt
    const char* codeRate;  // the start of FecTxt
    double rollOff;
};

// 1500 kS/s at 1255000 kHz on input A, C/N 12 dB, -45 dBm.
const CarrierCase kCarriers[] = {
    {"DVB-S 7/8", "standard = dvbs\ncode_rate = 7/8\n", "DVB-S", "7/8", 0.35},
    {"DVB-S2 8PSK 3/4", "standard = dvbs2\nmodulation = 8psk\ncode_rate = 3/4\nrolloff = 0.25\n", "DVB-S2",
     "8PSK 3/4_L25", 0.25},
};

std::string scenario(const NimCase& n, const CarrierCase& c) {
    std::string text = std::string("[box]\nmodel = ") + n.model + "\n[chip demod]\ntype = " + n.demod +
                       "-signal\naddress = " + n.demodAddress + "\n";
    int k = 0;
    for (const auto& [type, address] : n.behind)
        text += "[chip c" + std::to_string(++k) + "]\ntype = " + type + "\naddress = " + address + "\nbehind = demod\n";
    return text + "[signal]\nseed = 3\n[carrier one]\ninput = A\nfrequency_khz = 1255000\nsymbol_rate_ks = 1500\n" +
           "cn_db = 12\nlevel_dbm = -45\n" + c.section;
}

// The number a read-out starts with ("1255003 kHz", "12 dB", "-45dBm").
std::optional<double> leadingNumber(const std::string& text) {
    const std::string t = QString::fromStdString(text).trimmed().toStdString();
    std::size_t used = 0;
    try {
        const double v = std::stod(t, &used);
        return used ? std::optional<double>(v) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// On a box receiving one carrier, tuned to it and ticked until the code rate has shown for a few
// ticks with the stream flowing (at most 60 ticks). The operator leaves the standard to the
// demodulator (DVB mode "Auto"); refreshModcod is the state of "R_Modcod".
template <class Receiver>
void tuneAndTick(Receiver& r, const char* codeRate, bool refreshModcod) {
    r.setRefreshModcod(refreshModcod);
    r.chooseAutoStandard();
    r.enter("01500", "00000000", "01255000");
    // A few ticks more once the code rate shows, for the C/N estimate to settle on the lock.
    int shown = 0;
    for (int ticks = 0; ticks < 60 && shown < 6; ++ticks) {
        // The stream's bytes as the stream thread counts them once the lock is there (the packet
        // statistics start on the third tick with bytes).
        if (r.state().LockedDvbMode.load() != 0) r.intake().TotalBytesReceived += 50 * 188;
        r.clock.advance(200000);
        r.tick();
        r.mainThreadCalls().serve();
        if (r.codeRate().starts_with(codeRate)) ++shown;
    }
}

struct LockedCore : rxmtest::StreamCountersCore {
    LockedCore(const std::string& scenarioText, const char* codeRate, bool refreshModcod = false)
        : StreamCountersCore(scenarioText) {
        if (startup.running()) tuneAndTick(*this, codeRate, refreshModcod);
    }
    void setRefreshModcod(bool on) { measurement().setRefreshModcod(on); }
    void chooseAutoStandard() { tuning().chooseDvbMode(2); }
    void enter(const std::string& symbolRate, const std::string& offset, const std::string& frequency) {
        tuning().enterSymbolRate(symbolRate);
        tuning().enterFrequency(tuning().panel().frequencyText, offset);
        tuning().enterFrequency(frequency, offset);
    }
    vortle::rx::ReceiverState& state() { return st(); }
    vortle::stream::IntakeState& intake() { return StreamCountersCore::intake; }
    void tick() { measurement().tick(); }
    vortle::MainThreadCalls& mainThreadCalls() { return core->mainThreadCalls(); }
    std::string codeRate() const { return snap().codeRate; }
};

}  // namespace

TEST(ReadoutsAfterLock, EveryNimTypeReadsTheCarrierAsItIs) {
    for (const NimCase& n : kNims) {
        for (const CarrierCase& c : kCarriers) {
          for (const bool refreshModcod : {false, true}) {
            SCOPED_TRACE(std::string(n.what) + ", " + c.what + (refreshModcod ? ", R_Modcod" : ""));
            LockedCore w(scenario(n, c), c.codeRate, refreshModcod);
            ASSERT_TRUE(w.startup.running());
            ASSERT_EQ(static_cast<int>(w.st().NimState), n.type);
            const vortle::rx::MeasurementSnapshot& s = w.snap();
            EXPECT_EQ(s.demodState, c.standard);
            EXPECT_TRUE(s.codeRate.starts_with(c.codeRate)) << s.codeRate;

            // The C/N the code rate needs: the setting of the DVB-S rate, the MODCOD's for DVB-S2.
            if (std::string(c.standard) == "DVB-S")
                EXPECT_EQ(s.cnNeeded, w.core->setting("CNRmini_S_78"));
            else
                EXPECT_TRUE(s.cnNeeded.ends_with(" dB") && leadingNumber(s.cnNeeded).value_or(0) > 5 &&
                            leadingNumber(s.cnNeeded).value_or(99) < 12)
                    << s.cnNeeded;
            EXPECT_TRUE(s.cnNeededShown);

            EXPECT_NEAR(leadingNumber(s.receivedFrequency).value_or(0), 1255000, 150) << s.receivedFrequency;
            EXPECT_NEAR(leadingNumber(s.symbolRateFound).value_or(0), 1500, 15) << s.symbolRateFound;
            EXPECT_NEAR(leadingNumber(s.carrierWidth).value_or(0), (1 + c.rollOff) * 1500, 20) << s.carrierWidth;
            EXPECT_NEAR(leadingNumber(s.cn).value_or(0), 12, 1.5) << s.cn;
            EXPECT_NEAR(leadingNumber(s.level).value_or(0), -45, 3) << s.level;
          }
        }
    }
}

// The FTS-4339 box of sim/scenarios (an STV0910 at 0xD6 with an STV6111 behind its repeater for
// each F plug, the carriers of the default box on plug A): the receiver names it, and tuned in turn
// to carriers of 1500, 2000 and 333 kS/s it locks each one and reads its standard, code rate,
// frequency, symbol rate and C/N as the scenario has them, and the level of the strongest carrier
// in the tuner's band (its narrowest filter passes 12 MHz either side).
TEST(ReadoutsAfterLock, type_7_box_locks_the_carrier) {
    std::ifstream file(std::string(VORTLE_SOURCE_DIR) + "/sim/scenarios/fts4339.scenario");
    ASSERT_TRUE(file.good());
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    rxmtest::StreamCountersCore w(text);
    ASSERT_TRUE(w.startup.running());
    ASSERT_EQ(static_cast<int>(w.st().NimState), 7);
    EXPECT_EQ(w.core->box().panel().nimName, "FTS-4339");
    EXPECT_EQ(w.core->box().panel().boxName, "MiniVortlexPro V1");
    auto* chip = dynamic_cast<sim::SignalDemodulator*>(w.demod());
    ASSERT_NE(chip, nullptr);

    struct Wanted {
        const char* carrier;
        const char* symbolRate;  // as typed
        const char* standard;
        const char* codeRate;
        double levelDbm;
    };
    const Wanted kWanted[] = {
        {"default", "01500", "DVB-S", "3/4", -45},
        {"beacon", "01500", "DVB-S2", "QPSK 4/5", -50},
        {"preset3", "02000", "DVB-S2", "QPSK 3/4", -50},
        {"preset2", "00333", "DVB-S", "3/4", -48},  // beside the 2000 kS/s carrier at -48 dBm
    };
    w.measurement().setRefreshModcod(false);
    w.tuning().chooseDvbMode(2);  // "Auto"
    for (const Wanted& k : kWanted) {
        SCOPED_TRACE(k.carrier);
        const int index = chip->carrierByName(k.carrier);
        ASSERT_GE(index, 0);
        const sim::Carrier& c = chip->carriers()[static_cast<std::size_t>(index)];
        char frequency[16];
        std::snprintf(frequency, sizeof frequency, "%08d", static_cast<int>(c.frequencyKHz));
        w.tuning().enterSymbolRate(k.symbolRate);
        w.tuning().enterFrequency(frequency, "00000000");
        int shown = 0;
        for (int ticks = 0; ticks < 80 && shown < 6; ++ticks) {
            if (w.st().LockedDvbMode.load() != 0) w.intake.TotalBytesReceived += 50 * 188;
            w.clock.advance(200000);
            w.measurement().tick();
            w.core->mainThreadCalls().serve();
            if (w.snap().codeRate.starts_with(k.codeRate)) ++shown;
        }
        EXPECT_EQ(chip->carrierIndex(2), index) << "path 2 holds no lock on the carrier";
        const vortle::rx::MeasurementSnapshot& s = w.snap();
        EXPECT_EQ(s.demodState, k.standard);
        EXPECT_TRUE(s.codeRate.starts_with(k.codeRate)) << s.codeRate;
        EXPECT_NEAR(leadingNumber(s.receivedFrequency).value_or(0), c.frequencyKHz, 10) << s.receivedFrequency;
        EXPECT_NEAR(leadingNumber(s.symbolRateFound).value_or(0), c.symbolRate / 1000.0, c.symbolRate / 100000.0 + 1)
            << s.symbolRateFound;
        EXPECT_NEAR(leadingNumber(s.cn).value_or(0), c.cnDb, 1.5) << s.cn;
        EXPECT_NEAR(leadingNumber(s.level).value_or(0), k.levelDbm, 2) << s.level;
    }
}

// With the extra panel shown, the expert read-outs of every demodulator (STV0903, STV0913, STV0910)
// move from tick to tick on a DVB-S and a DVB-S2 carrier and keep within a real chip's bounds: DC
// offsets of a few steps, I/Q imbalance and quadrature of a few hundredths, one main equaliser
// tap with small neighbours, I and Q powers around the NIM's AGC1 reference, no I/Q swap.
TEST(ReadoutsAfterLock, ExpertReadoutsMoveOnEveryNimType) {
    for (const NimCase& n : kNims) {
        for (const CarrierCase& c : kCarriers) {
            SCOPED_TRACE(std::string(n.what) + ", " + c.what);
            LockedCore w(scenario(n, c), c.codeRate);
            ASSERT_TRUE(w.startup.running());
            ASSERT_TRUE(w.codeRate().starts_with(c.codeRate)) << "not locked";
            w.core->panels.extra = true;
            const int reference = n.type >= 5 ? 88 : 44;  // AGC1RefBar after the tuner initialisation
            std::set<std::string> dc, balance;
            std::set<std::array<std::array<int, 2>, 8>> bars;
            std::set<std::array<int, 2>> powers;
            for (int t = 0; t < 6; ++t) {
                w.clock.advance(200000);
                w.tick();
                w.mainThreadCalls().serve();
                const vortle::rx::MeasurementSnapshot& s = w.snap();
                dc.insert(s.dcOffsetI + "/" + s.dcOffsetQ);
                balance.insert(s.iqAmplitude + "/" + s.iqQuadrature);
                for (const std::string& v : {s.dcOffsetI, s.dcOffsetQ})
                    EXPECT_LE(std::abs(leadingNumber(v).value_or(99)), 16) << v;
                for (const std::string& v : {s.iqAmplitude, s.iqQuadrature}) {
                    EXPECT_GE(leadingNumber(v).value_or(-1), 0) << v;
                    EXPECT_LE(leadingNumber(v).value_or(9), 0.15) << v;
                }
                ASSERT_TRUE(s.equaliser.has_value());
                for (std::size_t k = 0; k < 8; ++k) {
                    const int tap = (*s.equaliser)[k][0] + (*s.equaliser)[k][1];
                    EXPECT_TRUE(k == 3 ? tap >= 60 && tap <= 140 : std::abs(tap) <= 30)
                        << "tap " << k + 1 << ": " << tap;
                }
                bars.insert(*s.equaliser);
                ASSERT_TRUE(s.iqPower.has_value());
                for (int p : *s.iqPower) {
                    EXPECT_GE(p, reference * 0.6);
                    EXPECT_LE(p, reference * 1.4);
                }
                powers.insert(*s.iqPower);
                EXPECT_EQ(w.core->expert().controls()["EtatIQswapTxt"].text(), "OFF");
            }
            EXPECT_GE(dc.size(), 2u);
            EXPECT_GE(balance.size(), 2u);
            EXPECT_GE(bars.size(), 3u);
            EXPECT_GE(powers.size(), 3u);
        }
    }
}

// At C/N 9 dB the constellation shows clusters inside its circle, whatever the AGC2 reference the
// standard chose (and the scale that goes with it): not points piled against the border.
TEST(ReadoutsAfterLock, ConstellationAtNineDecibelsFormsClustersInsideTheCircle) {
    const CarrierCase kNineDb[] = {
        {"DVB-S QPSK 3/4", "standard = dvbs\ncode_rate = 3/4\n", "DVB-S", "3/4", 0.35},
        {"DVB-S2 8PSK 2/3", "standard = dvbs2\nmodulation = 8psk\ncode_rate = 2/3\n", "DVB-S2", "8PSK 2/3", 0.35},
    };
    for (const CarrierCase& c : kNineDb) {
        SCOPED_TRACE(c.what);
        std::string text = scenario(kNims[3], c);
        text.replace(text.find("cn_db = 12"), 10, "cn_db = 9");
        LockedCore w(text, c.codeRate);
        ASSERT_TRUE(w.startup.running());
        ASSERT_TRUE(w.codeRate().starts_with(c.codeRate));
        vortle::rx::ConstellationCore& constellation = w.core->constellation();
        // The circle is drawn at 0.8 of the half-width: a point at 102 of 128 lies on it.
        int onBorder = 0, points = 0;
        double radiusSum = 0;
        for (int sample = 0; sample < 40; ++sample) {
            constellation.sample();
            w.clock.advance(20000);
            for (const vortle::rx::IQPoint& p : constellation.ring().LastIQBatch()) {
                ++points;
                onBorder += std::abs(p.i) >= 128 || std::abs(p.q) >= 128;
                radiusSum += std::hypot(p.i, p.q);
            }
        }
        // Noise takes a few points of the clusters nearest an axis past the border (about one in
        // sixteen, varying with the noise drawn); points piled against it are a third or more.
        EXPECT_LT(onBorder, points / 10) << "of " << points << " at scale " << w.core->expert().ConstellScale();
        EXPECT_GT(radiusSum / points, 60);
        EXPECT_LT(radiusSum / points, 110);
    }
}
