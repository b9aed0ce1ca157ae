// A demodulator of the simulated box that receives the scenario's carriers: the register chip of
// SimDemodulator with a signal model behind its two hooks, one per demodulator path.
//
// Master clock: from the chip's clock registers (STV0903: (NCOARSE + 1) x crystal / 4 with
// SYNTCTRL bit 5 set, / 6 with it clear; STV0913 and STV0910: 2 x crystal x NCOARSE1 / 8), as
// they power on with the chip's reset values and as the programs write them.
//
// Search: writing a search code to DMDISTATE (0x00, 0x01, 0x05, 0x0A, 0x0B, 0x11, 0x14, 0x15,
// 0x18) starts an acquisition with the registers as they are then; 0x1C and 0x1F stop the path.
// A carrier is acquired when
//   - it is on the RF input that feeds the path and has not been removed;
//   - its offset from the path's tuner (the tuner's local oscillator, with the crystal error)
//     lies in the carrier window: CFRLOW..CFRUP when CARCFG bit 7 is clear, else the derotator
//     start CFRINIT +- half the upper symbol-rate limit; a quarter of the carrier's symbol rate
//     of pull-in on either side;
//   - its symbol rate lies in SFRLOW..SFRUP;
//   - its standard is enabled in DMDCFGMD (bit 7 DVB-S2, bit 6 DVB-S) and by the search code
//     (0x0A DVB-S only, 0x0B DVB-S2 only);
//   - for DVB-S, its code rate is allowed by PRVIT (bits 0..5 = 1/2, 2/3, 3/4, 5/6, 6/7, 7/8;
//     no bit set allows every rate, as after the default sequence).
// Of several, the one nearest the derotator start is taken. The lock then builds up over
// D = 30 ms + 100000 symbols: carrier lock at D/4, timing lock at D/2, definitive lock at 0.7 D,
// FEC (Viterbi or LDPC) at 0.85 D, the stream (TSSTATUS bits 7 and 0) at D. A stop, a retune of
// the path's tuner, a change of the master clock, the NIM reset or the carrier's removal drops it.
//
// Readings: the carrier offset (CFR), symbol rate (SFR), lock time, stream bit rate, C/N (the
// noise registers of all four estimates), RF level (AGCIQIN, from the strongest carrier in the
// tuner's band, along the AGC curve of the board's front end, NimFrontEnd.h), AGC2 integrator (the power in the band of the search symbol rate around the
// derotator: a carrier lowers it), constellation points (ISYMB/QSYMB: ideal points of the
// modulation plus seeded noise of the C/N), code rate, MODCOD, roll-off, lock indicators and
// error counters read as the demodulator operations expect; the DC offsets, I/Q imbalance and
// powers, equaliser taps and I/Q swap of the expert panel as FrontEndReadings.h says. The inverse
// functions of the demodulator unit (DemodTables, DemodFormulas) turn the other values into
// register contents. The board's own properties (crystal, spectrum sense, AGC curve) are the
// simulator's, in NimFrontEnd.h.
//
// Scenario (besides the keys of the plain demodulator chips):
//   [chip demod]
//   type = stv0910-signal     stv0903-signal, stv0913-signal or stv0910-signal
//   crystal_hz = 30000000     optional: the demodulator's crystal (default: the board's, by
//                             the front end below)
//   path1_tuner = tuner:2     optional: chip id and synthesiser of the tuner in front of path 1
//   path2_tuner = tuner:1     ... and of path 2 (default: the dual STV6120 behind this chip
//                             serves path 2 with tuner 1 and path 1 with tuner 2; with two single
//                             tuners behind it, the first (F plug A) serves the paths fed from RF
//                             input A and the second (F plug B) those fed from input B, as the
//                             [signal] section's path1_input and path2_input say; otherwise the
//                             one tuner behind this chip serves both paths)
// The board's front end (NimFrontEnd.h) follows from the chips: the demodulator, the tuner behind
// it (an STB6100 or the address 0xD4 makes an STV0903 the Eardatek board) and, on the STV6120
// board, the amplifiers.
// and the [signal] and [carrier] sections of SignalScenario.h.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/chips/SimDemodulator.h"
#include "sim/signal/FrontEndReadings.h"
#include "sim/signal/NimFrontEnd.h"
#include "sim/signal/SignalScenario.h"

namespace sim {

class SimBox;
class SimTunerChip;

class SignalDemodulator final : public SimDemodulator {
public:
    struct TunerRef {
        std::string chipId;
        int synthesiser = 1;
    };
    struct Config {
        DemodFamily family = DemodFamily::STV0910;
        std::uint8_t address = 0xD2;
        std::uint8_t identity = 0x51;
        NimFrontEnd frontEnd = NimFrontEnd::STV0910WithSTV6120;
        std::uint32_t crystalHz = 30000000;
        TunerRef tuner[2];
        SignalSettings signal;
        std::vector<Carrier> carriers;
    };

    // Acquisition stages as the status registers show them.
    enum class Stage { Idle, Searching, Carrier, TimingInProcess, Timing, Definitive, Fec, Stream };

    SignalDemodulator(SimBox& box, Config config);

    const Config& config() const { return config_; }
    int pathCount() const { return config_.family == DemodFamily::STV0910 ? 2 : 1; }
    // Master clock the clock registers give (Hz).
    std::uint32_t masterClockHz() const;

    // Stage of path 1 or 2 now, and the carrier it is acquiring (-1: none).
    Stage stage(int path);
    int carrierIndex(int path);
    const std::vector<Carrier>& carriers() const { return config_.carriers; }

    // Test hooks: take a carrier off the air (the lock on it drops) or put it back; change its
    // C/N or level. Indexes follow the scenario's [carrier] order; false for a bad index.
    bool setCarrierPresent(std::size_t index, bool present);
    bool setCarrierCn(std::size_t index, double cnDb);
    bool setCarrierLevel(std::size_t index, double levelDbm);
    // Index of the carrier of that name, or -1.
    int carrierByName(const std::string& name) const;

    // The stream of output 1 or 2 (TS1/TS2; TSGENERAL bit 1 crosses the paths): whether it
    // flows now, since when, and the carrier it carries.
    struct StreamState {
        bool locked = false;
        std::int64_t sinceMicros = 0;
        int carrier = -1;
    };
    StreamState streamOfOutput(int output);

    // NIM reset line (the box's reset observer calls it).
    void onNimReset(bool asserted);

protected:
    void registerWritten(std::uint16_t reg, std::uint8_t value) override;
    std::uint8_t registerRead(std::uint16_t reg) override;

private:
    struct Path {
        std::uint16_t offset = 0;  // subtracted from path-1 addresses
        bool active = false;        // a search runs
        std::int64_t startMicros = 0;
        std::int64_t delayMicros = 0;
        int carrier = -1;
        double loKHzAtStart = 0;
        std::uint32_t clockAtStart = 0;
        std::int8_t pendingQ = 0;
        // The noise registers' last value per C/N estimate and what it was computed from: every
        // register read refreshes the paths, and the table search is a refresh's costliest step.
        struct Noise {
            bool valid = false;
            std::uint8_t ref = 0;
            std::int32_t cnTenths = 0;
            std::optional<std::uint16_t> value;
        };
        Noise noise[4];
        // The front end's and equaliser's read-outs and what they were computed from.
        std::optional<std::pair<FrontEndInputs, FrontEndRegisters>> frontEnd;
    };

    std::uint16_t addr(const Path& p, std::uint16_t path1Address) const {
        return static_cast<std::uint16_t>(path1Address - p.offset);
    }
    std::uint16_t reg16(const Path& p, std::uint16_t path1Address) const;
    SimTunerChip* tunerOf(int path, int& synthesiser);
    // Local oscillator of the path's tuner as it really is (crystal error applied), kHz; 0 when
    // there is none.
    double actualLoKHz(int path);
    void startSearch(int path, std::uint8_t code);
    void stopPath(int path);
    // Drops locks that a retune, a clock change or a removed carrier has broken.
    void checkLocks();
    Stage stageOf(int path, std::int64_t now) const;
    void refresh();
    void refreshPath(int path, std::int64_t now);
    double derotatorHz(const Path& p, std::int16_t cfr) const;
    std::uint16_t agc2Value(int path, double centreOffsetHz, double bandHz);
    void drawSymbol(int path);
    // DC offsets, I/Q imbalance and powers, equaliser taps and the I/Q swap (FrontEndReadings.h).
    void refreshFrontEnd(int path, std::int64_t now, Stage st, const Carrier* c);
    bool carrierUsable(std::size_t index, int path) const;
    // Lets the stream sources catch up before the lock state changes.
    void settleStreams();

    SimBox& box_;
    Config config_;
    std::vector<bool> present_;
    // Each path's tuner once found (a box's chips stay until it goes): asked at every register read.
    SimTunerChip* tunerFound_[2] = {nullptr, nullptr};
    Path paths_[2];
    std::mt19937 rng_;
    bool inRefresh_ = false;
};

// Scenario chip types of the signal demodulators.
const char* SignalDemodulatorTypeName(DemodFamily family);

// Amplitude of the symbols at the constellation read-out (QPSK radius, outer ring of the APSK
// shapes) for an AGC2 reference: the AGC2 loop holds the power after it at the reference.
constexpr std::uint8_t kAgc2RefReset = 0x38;
constexpr double kSymbolAmplitudeAtReset = 52.0;
double SymbolAmplitudeForAgc2Ref(std::uint8_t agc2Ref);

}  // namespace sim
