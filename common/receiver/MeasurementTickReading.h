// What a measurement tick reads from the demodulator once its lock decisions are made: plain
// values, one member per read group, read from a copy of what the reads depend on. The reading
// touches the bus and nothing else, so it may run on the bus thread; the tick then shows it on
// the window's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/display/ReceptionDisplay.h"
#include "common/session/LockMonitor.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/demod/RegisterForms.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regfields/StatusReadout.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/tuners/TunerOps.h"

namespace vortle::rx {

// What the reads depend on, copied when the tick asks for them. The flags choose the groups.
struct TickReadParams {
    bool hardware = false;      // a box is there (else nothing is read)
    hw::NimType nim = hw::NimType::None;
    std::uint16_t path = 0;
    bool dual = false;          // the dual-path chip
    bool s2 = false;            // DVB-S2 applies (reported or chosen)
    bool viterbiOrLdpc = false;  // the Viterbi/LDPC lamp is on (the error rate is read)
    bool debug = false;          // the debug panel's reads
    std::int32_t cnTenths = 0;   // the C/N shown (kept when an estimate gives none)
    std::uint32_t symbolRateKs = 0;  // the symbol rate asked (the AGC2 level's correction)
    int agc2Reference = 0;           // the AGC2 reference read back

    // The program's register forms where they are not the receiver's (the scanner's: register
    // pairs read one at a time, its error counter order, the symbol rate of the path asked with
    // the dual-path clock in its own reading).
    std::optional<hw::RegisterForms> forms;
    // The standard the C/N estimate is read for, when it is not `s2`.
    std::optional<bool> cnS2;

    bool level = false, carrierLock = false;
    bool carrierOffset = false, symbolRate = false, timingLock = false, cn = false, noise = false, vber = false,
         errors = false, errorCounters = false, iqPower = false, extra = false, debugReads = false;
};

// The expert side's read-outs the tick shows (the derotator's set-up and limits with the debug
// panel, the I/Q swap state with the extra panel): the registers they read, listed beforehand on
// the window's thread, read together in one round trip.
struct ExpertReadParams {
    bool derotator = false;  // the derotator's set-up and limits
    bool iqSwap = false;     // the I/Q swap state
    std::vector<std::uint16_t> registers;
    std::uint16_t path = 0;  // the carrier limits' path
};
struct ExpertReading {
    ExpertReadParams asked;
    hw::regfields::RegisterBytes registers;  // those read
    std::optional<std::array<std::int16_t, 2>> limits;  // the carrier limits, upper and lower
};
ExpertReading ReadExpertRegisters(hw::StvDemod& demod, const ExpertReadParams& p);

struct TickReading {
    TickReadParams asked;

    // The RF level's two AGC read-outs and the carrier lock indicator.
    std::optional<display::Agc1Reading> agc1;
    std::optional<display::Agc2Reading> agc2;
    std::optional<std::uint8_t> carrierLockIndicator;
    std::optional<std::int32_t> carrierOffsetKHz;
    struct SymbolRate {
        bool ok = false;
        std::uint32_t rate = 0;
        std::int32_t deviation = 0;
        std::array<std::uint8_t, 4> sfr{};
    } symbolRate;
    std::optional<std::int16_t> timingLock;
    struct Cn {
        bool read = false;
        std::uint16_t mean = 0;
        std::int32_t tenths = 0;
    } cn;
    std::optional<int> noiseSample;
    std::optional<std::uint8_t> vberPercent;
    struct Ldpc {
        bool read = false;
        std::uint8_t err1 = 0, err0 = 0;
        bool clearFailed = false;  // the single-path chip's counters were not cleared: the step ends
        std::optional<std::uint8_t> bch;
    } ldpc;
    std::optional<std::array<std::uint32_t, 2>> errorCounters;
    std::optional<std::array<std::uint8_t, 2>> iqPower;
    // The extra panel's read-outs.
    std::optional<std::array<std::int32_t, 8>> equaliserTaps;
    std::optional<std::array<std::int32_t, 2>> dcOffset;
    std::optional<std::uint8_t> iqAmplitude, iqQuadrature;
    // The debug panel's read-outs.
    std::optional<std::uint8_t> viterbiStatus;
    struct TsSpeed {
        bool ok = false;
        std::uint8_t speed = 0;
        std::optional<std::uint32_t> clockHz;
    } tsSpeed;
    std::optional<double> fifoBitrate;
    std::optional<std::uint8_t> dstatus3;
    // The delineator's status registers the debug panel shows, by address (those read).
    std::optional<hw::regfields::RegisterBytes> delineator;
    std::optional<ExpertReading> expert;
};

// Reads the groups asked for, in the tick's order; groups with no wait or decision between them
// share one round trip.
TickReading ReadTick(hw::StvDemod& demod, const TickReadParams& p);

// The DVB-S2 MODCOD shown: its names, the roll-off (TMGOBS, while the FEC lamp is on) and the
// carrier loop's ACLC (when the carrier loop is optimised).
struct ModcodReadParams {
    std::uint16_t path = 0;
    bool fecLamp = false;
    bool optimize = false;
};
struct ModcodReading {
    ModcodReadParams asked;
    bool read = false;
    std::uint8_t frame = 0, modcod = 0;
    std::string modulation, codeRate;
    std::optional<std::uint8_t> tmgobs, aclc;
};
ModcodReading ReadModcod(hw::StvDemod& demod, const ModcodReadParams& p);

// The stream's bit rate counter, its reset first when asked (nothing is read when the reset fails).
struct StreamBitrateReading {
    bool resetAsked = false;
    bool reset = false;
    std::optional<double> bitsPerSecond;
};

// The FEC values read back once the full MODCOD list went in: the Viterbi punctures, and the
// MODCOD list when DVB-S2 applies.
struct FecValuesReading {
    std::uint16_t path = 0;
    bool listAsked = false;
    std::optional<std::uint8_t> prvit;
    std::optional<std::array<std::uint8_t, 16>> list;
};
FecValuesReading ReadFecValues(hw::StvDemod& demod, std::uint16_t path, bool withList);

// ---- the chip writes the lock logic's decisions make, with what they need copied ----

// The error counter's type for the standard that applies (-1: neither applies, the type stays).
struct ErrorTypeParams {
    std::uint16_t path = 0;
    bool debug = false;      // ERRCTRL1/2 read back for the debug panel
    int dvbsType = -1;       // the error-type items of the two standards
    int dvbs2Type = -1;
    int eventCount = 0;
    int type(bool sApplies, bool s2Applies) const { return s2Applies ? dvbs2Type : sApplies ? dvbsType : -1; }
};
struct ErrorTypeWritten {
    bool written = false;
    std::optional<std::uint8_t> errCtrl1, errCtrl2;  // read back (debug)
};
// Writes the counter type `type` (and clears the packet error counter).
ErrorTypeWritten WriteErrorType(hw::StvDemod& demod, const ErrorTypeParams& p, int type);

// The DVB-S2 MODCOD list and the LDPC decoder switched on.
struct LdpcParams {
    std::uint16_t path = 0;
    bool dual = false;
    bool debug = false;
    bool manual = false;  // the FEC mode on "Manual": one MODCOD, else the full list
    bool shortFrame = false;
    int pilotsItem = 0, modulationItem = 0, s2RateItem = -1;
    std::uint8_t dualStopBits = 0x0D;  // STOPCLK2 bits set on the dual-path chip
    bool listFailureEnds = false;      // the switch ends when the full list did not go in (with its wait)
};
struct ModcodListWritten {
    std::vector<std::string> log;  // the debug panel's lines
    bool fecValuesWritten = false;  // the full list went in: the FEC values may be read back
};
// The list (full, or the single MODCOD chosen), then the chip's 100 ms; `written` sees the result
// where it stands in the sequence (may be empty).
ModcodListWritten WriteModcodList(hw::StvDemod& demod, const LdpcParams& p,
                                  const std::function<void(const ModcodListWritten&)>& written = {});
struct LdpcSwitched {
    hw::LdpcSwitchResult result;
    std::optional<ModcodListWritten> list;
};
LdpcSwitched SwitchLdpcOn(hw::StvDemod& demod, const LdpcParams& p,
                          const std::function<void(const ModcodListWritten&)>& written = {});

// The amplifiers' registers (debug) and the gain of the one in front of the RF input chosen.
struct LnaParams {
    bool debug = false;
    int rfInput = -1;
};
struct LnaReading {
    LnaParams asked;
    std::optional<std::array<std::uint8_t, 4>> lna1, lna2;
    bool gainRead = false;  // the RF input has an amplifier and its gain was asked
    std::optional<double> gainDb;
};
LnaReading ReadLna(hw::TunerOps& tuners, const LnaParams& p);

// The debug panel's stream mirrors read after the demodulator status.
struct TsMirrors {
    std::optional<std::uint8_t> tsStateL, tsStatus2, tsDebugL;
};
TsMirrors ReadTsMirrors(hw::StvDemod& demod, std::uint16_t path);

// All a tick reads and writes on the bus: the amplifiers, the lock logic's reads with the writes
// that follow from them, the debug mirrors, then the rest of the tick's reads.
struct TickBusParams {
    std::optional<LnaParams> lna;
    bool lock = false;  // the lock logic's reads
    session::LockReadParams lockRead;
    ErrorTypeParams errorType;
    LdpcParams ldpc;
    TickReadParams tick;
    // The debug panel's delineator readout (bound to nothing: it only says what to read).
    std::shared_ptr<const hw::regfields::StatusReadout> delineator;
    std::optional<hw::DemodChip> chip;
    ExpertReadParams expert;
    // The MODCOD, read after the rest when the tick will show it: when this reading finds the
    // MODCODs agreed upon with the FEC lamp off (`ifFecLocks`: the lamp is off now), or always
    // (`always`: the packet window starts, or "R_Modcod" refreshes it, on this tick).
    struct Modcod {
        bool ifFecLocks = false;
        bool always = false;
        ModcodReadParams read;
        // The delineator readout (`delineator`, on `chip`, at `delineatorPath`) read after the
        // MODCOD when it was read.
        bool delineatorAfter = false;
        std::uint16_t delineatorPath = 0;
    } modcod;
    // What the rest reads once the lock reading is known, when the program decides otherwise than
    // by the standard the reading applies (a copy of its choices, run where the reading runs).
    std::function<void(const session::LockReading&, TickReadParams&)> restAfterLock;
    // The FEC values read back after the full MODCOD list went in: not at all, or with the list
    // only when `list` says so (unset: when DVB-S2 applies).
    struct FecValues {
        bool read = true;
        std::optional<bool> list;
    } fecValues;
    // The stream's bit rate, read when the stream status shows the stream locked with data.
    struct StreamBitrate {
        bool read = false;
        bool resetFirst = false;
    } streamBitrate;
};
struct TickBusReading {
    std::optional<LnaReading> lna;
    session::LockReading lock;
    std::optional<ErrorTypeWritten> errorType;
    std::optional<LdpcSwitched> ldpcOn;
    std::optional<hw::LdpcSwitchResult> ldpcOff;
    std::optional<TsMirrors> mirrors;
    TickReading tick;
    std::optional<ModcodReading> modcod;
    // The delineator's registers read after the MODCOD (`Modcod::delineatorAfter`).
    std::optional<hw::regfields::RegisterBytes> modcodDelineator;
    std::optional<StreamBitrateReading> streamBitrate;
    // Read back when the LDPC switch wrote the full MODCOD list.
    std::optional<FecValuesReading> fecValues;
};
TickBusReading ReadTickOnBus(hw::StvDemod& demod, hw::TunerOps& tuners, const TickBusParams& p);

}  // namespace vortle::rx
