/*
 * Simulates one demodulator chip of three families as a register-mapped I2C slave, with one or two
 * paths. A write of a search code to a path's DMDISTATE starts an acquisition. That search picks
 * the configured carrier nearest the derotator start among those the chip's range, symbol-rate,
 * standard and puncture settings admit. The lock then advances through stages by elapsed time.
 * Every read first runs checkLocks, which drops a lock whose carrier was removed, whose tuner LO
 * moved or whose master clock changed. It then rebuilds the status, offset, AGC, noise and error
 * registers from the locked carrier. Public methods hold the box's recursive mutex. Scenario
 * factories at the end build the chip, its tuners and its board.
 */
#include "sim/signal/SignalDemodulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>

#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodTables.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "sim/ChipRegistry.h"
#include "sim/SimBox.h"
#include "sim/chips/AddressFaults.h"
#include "sim/chips/tuners/SimTuners.h"

namespace sim {
namespace {

// Registers: path-1 addresses (path 2 of the STV0910: minus 0x200) and chip-wide ones.
namespace reg = hw::reg;

constexpr double kPi = 3.14159265358979323846;

// The low five bits of a DMDISTATE write that start a search. Any other code stops the path (see
// registerWritten).
bool IsSearchCode(std::uint8_t code) {
    switch (code) {
    case 0x00: case 0x01: case 0x05: case 0x0A: case 0x0B: case 0x11: case 0x14: case 0x15: case 0x18:
        return true;
    default:
        return false;
    }
}

// Acquisition time of a carrier: 30 ms plus 100000 symbols.
std::int64_t LockDelayMicros(std::uint32_t symbolRate) {
    // For example, 27.5 Msym/s gives 1e11 / 27.5e6 ≈ 3636 µs, so 33636 µs in all. The max() keeps
    // a zero symbol rate from dividing by zero.
    return 30000 + static_cast<std::int64_t>(std::llround(1e11 / std::max<std::uint32_t>(symbolRate, 1)));
}

// DVB-S carriers carry their rate as numerator and denominator. DVB-S2 ones parse "n/d" from the
// MODCOD name table, and 0.5 is used when that text does not parse or has a zero denominator.
double CodeRateOf(const Carrier& c) {
    if (c.standard == DvbStandard::DvbS) return static_cast<double>(c.codeRateNum) / c.codeRateDen;
    int n = 0, d = 1;
    if (std::sscanf(hw::ModcodNames(static_cast<unsigned>(c.modcod)).codeRate, "%d/%d", &n, &d) != 2 || d == 0)
        return 0.5;
    return static_cast<double>(n) / d;
}

// Fraction of decoded data in error (0..1) from the margin above a rough threshold of the
// coding: the capacity limit of its spectral efficiency plus 1 dB.
double ErrorFraction(const Carrier& c) {
    // For example, QPSK 1/2 gives eff = 1, so 2^1 - 1 = 1 and the threshold is 0 + 1 = 1 dB. At 1
    // dB C/N half the data is in error, and at 2 dB 1/(1 + e^4) ≈ 1.8%.
    const double eff = c.bitsPerSymbol() * CodeRateOf(c);
    const double threshold = 10.0 * std::log10(std::pow(2.0, eff) - 1.0) + 1.0;
    return 1.0 / (1.0 + std::exp(4.0 * (c.cnDb - threshold)));
}

// Writes big-endian: the high byte goes at r and the low byte at r + 1, as reg16 reads them back.
void Put16(std::vector<std::uint8_t>& regs, std::uint16_t r, std::uint16_t v) {
    regs[r] = static_cast<std::uint8_t>(v >> 8);
    regs[static_cast<std::uint16_t>(r + 1)] = static_cast<std::uint8_t>(v);
}

void Put24(std::vector<std::uint8_t>& regs, std::uint16_t r, std::uint32_t v) {
    regs[r] = static_cast<std::uint8_t>(v >> 16);
    regs[static_cast<std::uint16_t>(r + 1)] = static_cast<std::uint8_t>(v >> 8);
    regs[static_cast<std::uint16_t>(r + 2)] = static_cast<std::uint8_t>(v);
}

void Put32(std::vector<std::uint8_t>& regs, std::uint16_t r, std::uint32_t v) {
    regs[r] = static_cast<std::uint8_t>(v >> 24);
    Put24(regs, static_cast<std::uint16_t>(r + 1), v & 0xFFFFFF);
}

// Rounds to nearest, then clamps to the int8 range, so 130.4 becomes 127 and -200 becomes -128.
std::int8_t ClampByte(double v) {
    return static_cast<std::int8_t>(std::clamp<long>(std::lround(v), -128, 127));
}

}  // namespace

// Amplitude grows with the square root of the reference, so four times the reset reference doubles
// it.
double SymbolAmplitudeForAgc2Ref(std::uint8_t agc2Ref) {
    return kSymbolAmplitudeAtReset * std::sqrt(agc2Ref / static_cast<double>(kAgc2RefReset));
}

// These are the type names the ChipRegistrations at the end register. The empty string covers a
// family value outside the enum.
const char* SignalDemodulatorTypeName(DemodFamily family) {
    switch (family) {
    case DemodFamily::STV0903: return "stv0903-signal";
    case DemodFamily::STV0913: return "stv0913-signal";
    case DemodFamily::STV0910: return "stv0910-signal";
    }
    return "";
}

namespace {
hw::DemodChip ChipOf(DemodFamily family) {
    switch (family) {
    case DemodFamily::STV0903: return hw::DemodChip::STV0903;
    case DemodFamily::STV0913: return hw::DemodChip::STV0913;
    case DemodFamily::STV0910: break;
    }
    return hw::DemodChip::STV0910;
}

}  // namespace

// Every configured carrier starts present. The generator is seeded from the scenario so a run
// repeats symbol for symbol.
SignalDemodulator::SignalDemodulator(SimBox& box, Config config)
    : SimDemodulator(config.address, config.identity, ChipOf(config.family)),
      box_(box),
      config_(std::move(config)),
      present_(config_.carriers.size(), true),
      rng_(config_.signal.seed) {
    // Only path 2 gets an offset. addr() applies it to every path-1 address.
    paths_[1].offset = 0x200;
}

// Recomputed from the synthesiser registers as currently written. Rewriting them changes the
// value, and checkLocks then drops every lock taken at the old clock.
std::uint32_t SignalDemodulator::masterClockHz() const {
    return hw::MasterClockFromSynthesiser(ChipOf(config_.family), config_.crystalHz, regs_[reg::SYNTCTRL],
                                          regs_[reg::NCOARSE], regs_[reg::NCOARSE1]);
}

std::uint16_t SignalDemodulator::reg16(const Path& p, std::uint16_t path1Address) const {
    const std::uint16_t r = addr(p, path1Address);
    return static_cast<std::uint16_t>(regs_[r] << 8 | regs_[static_cast<std::uint16_t>(r + 1)]);
}

// Always sets synthesiser, even when it returns null. A found tuner is cached per path. A null
// result is not cached, so a later call looks the chip up again. An AddressFaults wrapper is
// looked through, so a tuner with address faults still supplies its LO.
SimTunerChip* SignalDemodulator::tunerOf(int path, int& synthesiser) {
    const TunerRef& ref = config_.tuner[path];
    synthesiser = ref.synthesiser;
    if (ref.chipId.empty()) return nullptr;
    if (SimTunerChip* found = tunerFound_[path]) return found;
    I2cSlave* chip = box_.chip(ref.chipId);
    if (auto* faults = dynamic_cast<AddressFaults*>(chip)) chip = &faults->chip();
    return tunerFound_[path] = dynamic_cast<SimTunerChip*>(chip);
}

// Returns 0 for "no usable LO": no tuner, a synthesiser number above the tuner's count, or a
// non-positive LO. The crystal error scales the LO, so 1000000 kHz at 50 ppm reads 1000050 kHz.
double SignalDemodulator::actualLoKHz(int path) {
    int synth = 1;
    SimTunerChip* tuner = tunerOf(path, synth);
    if (!tuner || synth > tuner->synthesiserCount()) return 0;
    const double lo = tuner->loFrequencyKHz(synth);
    if (lo <= 0) return 0;
    return lo * (1.0 + config_.signal.crystalPpm * 1e-6);
}

// Each CFR step is clock/65536 Hz. At a 100 MHz clock, 4096 gives 6.25 MHz, negated on a family
// that sees the spectrum inverted.
double SignalDemodulator::derotatorHz(const Path&, std::int16_t cfr) const {
    const double sign = SeesSpectrumInverted(config_.family) ? -1.0 : 1.0;
    return sign * cfr * static_cast<double>(masterClockHz()) / 65536.0;
}

// A carrier counts for a path only when its index exists, it is present and it arrives on the RF
// input that path is fed from.
bool SignalDemodulator::carrierUsable(std::size_t index, int path) const {
    return index < config_.carriers.size() && present_[index] &&
           config_.carriers[index].input == config_.signal.pathInput[path];
}

// The clock and LO recorded here are what checkLocks compares against later. With no LO or no
// clock the path stays active with carrier -1, so it reads Searching until the next DMDISTATE
// write.
void SignalDemodulator::startSearch(int path, std::uint8_t code) {
    Path& p = paths_[path];
    const std::int64_t now = box_.clock().nowMicros();
    p.active = true;
    p.startMicros = now;
    p.carrier = -1;
    p.delayMicros = 0;
    p.clockAtStart = masterClockHz();
    p.loKHzAtStart = actualLoKHz(path);
    if (p.loKHzAtStart <= 0 || p.clockAtStart == 0) return;

    const double m = p.clockAtStart;
    const auto cfrInit = static_cast<std::int16_t>(reg16(p, reg::CFRINIT1));
    // The 15-bit symbol-rate limits are converted to symbols per second with the same clock/65536
    // scale as the derotator.
    const double sfrUp = (reg16(p, reg::SFRUP1) & 0x7FFF) * m / 65536.0;
    const double sfrLow = (reg16(p, reg::SFRLOW1) & 0x7FFF) * m / 65536.0;
    double lowHz = 0, highHz = 0;
    // With CARCFG bit 7 set, the range is centred on CFRINIT and spans half the upper symbol-rate
    // limit each side, never under 100 kHz. For example, SFRUP at 30 Msym/s gives ±15 MHz.
    if (regs_[addr(p, reg::CARCFG)] & 0x80) {
        // Carrier range worked out by the chip: around the derotator start.
        const double centre = derotatorHz(p, cfrInit);
        const double half = std::max(sfrUp / 2.0, 100000.0);
        lowHz = centre - half;
        highHz = centre + half;
    } else {
        const double a = derotatorHz(p, static_cast<std::int16_t>(reg16(p, reg::CFRLOW1)));
        const double b = derotatorHz(p, static_cast<std::int16_t>(reg16(p, reg::CFRUP1)));
        lowHz = std::min(a, b);
        highHz = std::max(a, b);
    }
    const std::uint8_t mode = regs_[addr(p, reg::DMDCFGMD)];
    // DMDCFGMD bit 7 admits DVB-S2 and bit 6 admits DVB-S. Search code 0x0A additionally excludes
    // DVB-S2, and 0x0B excludes DVB-S.
    const bool s2Allowed = (mode & 0x80) && code != 0x0A;
    const bool sAllowed = (mode & 0x40) && code != 0x0B;
    // Each of the six low PRVIT bits admits one DVB-S code rate in kRates order, and 0 admits all.
    // For example, a 3/4 carrier sits at index 2 and needs bit 0x04.
    const std::uint8_t punctures = regs_[addr(p, reg::PRVIT)] & 0x3F;
    const double start = derotatorHz(p, cfrInit);

    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < config_.carriers.size(); ++i) {
        if (!carrierUsable(i, path)) continue;
        const Carrier& c = config_.carriers[i];
        const double offsetHz = (c.frequencyKHz - p.loKHzAtStart) * 1000.0;
        // A carrier just outside the range still counts when its offset lies within a quarter of
        // its symbol rate of either edge.
        const double pull = c.symbolRate / 4.0;
        if (offsetHz < lowHz - pull || offsetHz > highHz + pull) continue;
        // The symbol rate must lie within the limits, with a 0.2% tolerance on each side.
        if (c.symbolRate < sfrLow * 0.998 || c.symbolRate > sfrUp * 1.002) continue;
        if (c.standard == DvbStandard::DvbS2 ? !s2Allowed : !sAllowed) continue;
        if (c.standard == DvbStandard::DvbS && punctures != 0) {
            static constexpr std::uint8_t kRates[6] = {0x12, 0x23, 0x34, 0x56, 0x67, 0x78};
            const auto* it = std::find(std::begin(kRates), std::end(kRates), c.dvbsCodeRateByte());
            if (it == std::end(kRates) || !(punctures & (1u << (it - std::begin(kRates))))) continue;
        }
        // The carrier nearest the derotator start wins. On a tie the strict '<' keeps the lower
        // index.
        const double distance = std::fabs(offsetHz - start);
        if (distance < best) {
            best = distance;
            p.carrier = static_cast<int>(i);
        }
    }
    // The lock delay is set only when a carrier was chosen. Otherwise it stays 0 and the path
    // reads Searching.
    if (p.carrier >= 0) p.delayMicros = LockDelayMicros(config_.carriers[static_cast<std::size_t>(p.carrier)].symbolRate);
}

void SignalDemodulator::stopPath(int path) {
    paths_[path].active = false;
    paths_[path].carrier = -1;
}

// Dropping a lock sets carrier to -1 but leaves the path active, so it reads Searching and does
// not search again until software writes DMDISTATE. An LO that drifts by more than 0.5 kHz counts
// as a retune.
void SignalDemodulator::checkLocks() {
    const std::uint32_t clock = masterClockHz();
    for (int i = 0; i < pathCount(); ++i) {
        Path& p = paths_[i];
        if (!p.active || p.carrier < 0) continue;
        const bool carrierGone = !present_[static_cast<std::size_t>(p.carrier)];
        const bool retuned = std::fabs(actualLoKHz(i) - p.loKHzAtStart) > 0.5;
        if (carrierGone || retuned || clock != p.clockAtStart) p.carrier = -1;
    }
}

// The stages follow fractions of the lock delay. With 33636 µs, Carrier starts at 8409 µs, Timing
// at 16818 µs, Definitive at 23545 µs and Stream at 33636 µs.
SignalDemodulator::Stage SignalDemodulator::stageOf(int path, std::int64_t now) const {
    const Path& p = paths_[path];
    if (!p.active) return Stage::Idle;
    if (p.carrier < 0) return Stage::Searching;
    const double t = static_cast<double>(now - p.startMicros);
    const double d = static_cast<double>(p.delayMicros);
    if (t >= d) return Stage::Stream;
    if (t >= 0.85 * d) return Stage::Fec;
    if (t >= 0.70 * d) return Stage::Definitive;
    if (t >= 0.50 * d) return Stage::Timing;
    if (t >= 0.35 * d) return Stage::TimingInProcess;
    if (t >= 0.25 * d) return Stage::Carrier;
    return Stage::Searching;
}

// Paths are numbered from 1 here, and an out-of-range number reads Idle. checkLocks runs first so
// the answer reflects removals and retunes up to now.
SignalDemodulator::Stage SignalDemodulator::stage(int path) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    if (path < 1 || path > pathCount()) return Stage::Idle;
    checkLocks();
    return stageOf(path - 1, box_.clock().nowMicros());
}

int SignalDemodulator::carrierIndex(int path) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    if (path < 1 || path > pathCount()) return -1;
    checkLocks();
    return paths_[path - 1].carrier;
}

// Returns the first carrier with that name, or -1 when none matches.
int SignalDemodulator::carrierByName(const std::string& name) const {
    for (std::size_t i = 0; i < config_.carriers.size(); ++i)
        if (config_.carriers[i].name == name) return static_cast<int>(i);
    return -1;
}

// Streams are pumped under the old presence before it changes. checkLocks then drops any lock on a
// removed carrier at once. Presence only goes back to true through this call, and a restored
// carrier needs a new search.
bool SignalDemodulator::setCarrierPresent(std::size_t index, bool present) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    if (index >= present_.size()) return false;
    settleStreams();
    present_[index] = present;
    checkLocks();
    return true;
}

// Only the stored C/N changes. The next read recomputes symbols, noise registers and errors from
// it, and no lock is dropped.
bool SignalDemodulator::setCarrierCn(std::size_t index, double cnDb) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    if (index >= config_.carriers.size()) return false;
    config_.carriers[index].cnDb = cnDb;
    return true;
}

// The level only feeds AGCIQIN on the next refresh. It neither drops nor gains a lock.
bool SignalDemodulator::setCarrierLevel(std::size_t index, double levelDbm) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    if (index >= config_.carriers.size()) return false;
    config_.carriers[index].levelDbm = levelDbm;
    return true;
}

// On the STV0910, TSGENERAL bit 1 crosses the outputs, so output 1 carries path 2. The other
// families drive only output 1. sinceMicros is the moment the stream stage began.
SignalDemodulator::StreamState SignalDemodulator::streamOfOutput(int output) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    StreamState out;
    int path = -1;
    if (config_.family == DemodFamily::STV0910) {
        const bool crossed = (regs_[reg::TSGENERAL] & 0x02) != 0;
        if (output == 1) path = crossed ? 1 : 0;
        if (output == 2) path = crossed ? 0 : 1;
    } else if (output == 1) {
        path = 0;
    }
    if (path < 0) return out;
    checkLocks();
    if (stageOf(path, box_.clock().nowMicros()) != Stage::Stream) return out;
    const Path& p = paths_[path];
    out.locked = true;
    out.sinceMicros = p.startMicros + p.delayMicros;
    out.carrier = p.carrier;
    return out;
}

void SignalDemodulator::settleStreams() {
    // The stream sources ask this chip whether they flow; bring them up to now before that
    // answer changes.
    box_.pumpStreams();
}

// Streams are settled before the reset so they run up to now on the old state. Both paths stop
// whatever the family's path count.
void SignalDemodulator::onNimReset(bool asserted) {
    std::lock_guard<std::recursive_mutex> lock(box_.mutex());
    settleStreams();
    nimReset(asserted);
    stopPath(0);
    stopPath(1);
}

// Only the low five bits of a DMDISTATE write matter. Streams are pumped before the path changes
// state.
void SignalDemodulator::registerWritten(std::uint16_t reg, std::uint8_t value) {
    for (int i = 0; i < pathCount(); ++i) {
        if (reg != addr(paths_[i], reg::DMDISTATE)) continue;
        const auto code = static_cast<std::uint8_t>(value & 0x1F);
        settleStreams();
        if (IsSearchCode(code))
            startSearch(i, code);
        else
            stopPath(i);
    }
    // TSGENERAL chooses which path each output carries (see streamOfOutput), so the streams are
    // pumped before that routing can change.
    if (reg == reg::TSGENERAL) settleStreams();
}

std::uint8_t SignalDemodulator::registerRead(std::uint16_t reg) {
    // A symbol needs the lock state alone (its Q half was drawn with its I half); every other
    // register reads the demodulator's whole state of now. (The constellation reads fifty symbol
    // pairs a second.)
    for (int i = 0; i < pathCount(); ++i) {
        Path& p = paths_[i];
        if (reg == addr(p, reg::ISYMB)) {
            // The guard keeps checkLocks from running again when this read comes in during a
            // refresh.
            if (!inRefresh_) {
                inRefresh_ = true;
                checkLocks();
                inRefresh_ = false;
            }
            drawSymbol(i);
            return regs_[reg];
        }
        if (reg == addr(p, reg::QSYMB)) return static_cast<std::uint8_t>(p.pendingQ);
    }
    refresh();
    return regs_[reg];
}

// inRefresh_ stops re-entry while one refresh is running.
void SignalDemodulator::refresh() {
    if (inRefresh_) return;
    inRefresh_ = true;
    checkLocks();
    const std::int64_t now = box_.clock().nowMicros();
    for (int i = 0; i < pathCount(); ++i) refreshPath(i, now);
    inRefresh_ = false;
}

// The empty-band value is 12 × AGC2REF (at least 1), divided by 1 plus the in-band C/N of each
// overlapping carrier. For example, with a reference of 56 the empty value is 672. One carrier as
// wide as the band at 10 dB C/N gives a ratio of 11, so the result is about 61 ±1%.
std::uint16_t SignalDemodulator::agc2Value(int path, double centreOffsetHz, double bandHz) {
    // The AGC2 integrator settles where the power in its band meets the reference: more power,
    // a smaller integrator.
    const Path& p = paths_[path];
    const double empty = std::max(1.0, 12.0 * regs_[addr(p, reg::AGC2REF)]);
    const double lo = actualLoKHz(path);
    double ratio = 1.0;
    if (lo > 0) {
        for (std::size_t i = 0; i < config_.carriers.size(); ++i) {
            if (!carrierUsable(i, path)) continue;
            const Carrier& c = config_.carriers[i];
            const double f = (c.frequencyKHz - lo) * 1000.0;
            const double overlap = std::min(centreOffsetHz + bandHz / 2, f + c.symbolRate / 2.0) -
                                   std::max(centreOffsetHz - bandHz / 2, f - c.symbolRate / 2.0);
            if (overlap <= 0) continue;
            const double cn = std::pow(10.0, c.cnDb / 10.0);
            // Each carrier adds its linear C/N times the share of its spectrum inside the band.
            // Because that share is overlap/symbolRate and is then scaled by symbolRate/bandHz,
            // the sum reduces to cn × overlap / band.
            ratio += (overlap / c.symbolRate) * cn * c.symbolRate / bandHz;
        }
    }
    std::uniform_real_distribution<double> jitter(-0.01, 0.01);
    const double a = empty / ratio * (1.0 + jitter(rng_));
    return static_cast<std::uint16_t>(std::clamp<long>(std::lround(a), 1, 0xFFFF));
}

// Until the timing locks, both halves are zero-mean noise with sigma 40. After that, a random
// constellation point is drawn for the carrier's bits per symbol and noise is added for its C/N.
void SignalDemodulator::drawSymbol(int path) {
    Path& p = paths_[path];
    const Stage st = stageOf(path, box_.clock().nowMicros());
    double i = 0, q = 0, sigma = 40;
    if (p.carrier >= 0 && st >= Stage::Timing) {
        const Carrier& c = config_.carriers[static_cast<std::size_t>(p.carrier)];
        std::uniform_int_distribution<int> pick(0, (1 << c.bitsPerSymbol()) - 1);
        const int k = pick(rng_);
        // The AGC2 loop holds the power after it at its reference, so the symbols' amplitude
        // follows the square root of AGC2REF: 52 at the reset value 0x38 (a reference never
        // written reads as that value here). The shapes below are drawn at amplitude 80.
        const std::uint8_t written = regs_[addr(p, reg::AGC2REF)];
        const double amplitude = SymbolAmplitudeForAgc2Ref(written ? written : kAgc2RefReset);
        double radius = 80, angle = 0, rms = 80;
        // 2 bits give four points at 45° + k·90°, and 3 bits give eight at 22.5° + k·45°. 4 bits
        // give an inner ring at 1/2.85 of the outer radius. Wider modulations give three rings in
        // the ratio 1 : 2.64 : 4.64.
        switch (c.bitsPerSymbol()) {
        case 2:
            angle = kPi / 4 + k * kPi / 2;
            break;
        case 3:
            angle = kPi / 8 + k * kPi / 4;
            break;
        case 4:  // 4 + 12 points on two rings
            if (k < 4) {
                radius = 90 / 2.85;
                angle = kPi / 4 + k * kPi / 2;
            } else {
                radius = 90;
                angle = kPi / 12 + (k - 4) * kPi / 6;
            }
            rms = 78;
            break;
        default:  // 4 + 12 + 16 points on three rings
            if (k < 4) {
                radius = 95 / 4.64;
                angle = kPi / 4 + k * kPi / 2;
            } else if (k < 16) {
                radius = 95 * 2.64 / 4.64;
                angle = kPi / 12 + (k - 4) * kPi / 6;
            } else {
                radius = 95;
                angle = (k - 16) * kPi / 8;
            }
            rms = 75;
            break;
        }
        const double gain = amplitude / 80.0;
        i = gain * radius * std::cos(angle);
        q = gain * radius * std::sin(angle);
        // Per-axis noise is the scaled RMS radius over √(2·C/N). For example, at 10 dB with gain 1
        // and rms 80 that is 80/√20 ≈ 17.9.
        sigma = gain * rms / std::sqrt(2.0 * std::pow(10.0, c.cnDb / 10.0));
    }
    std::normal_distribution<double> noise(0.0, sigma);
    const double ni = noise(rng_);
    const double nq = noise(rng_);
    regs_[addr(p, reg::ISYMB)] = static_cast<std::uint8_t>(ClampByte(i + ni));
    // Q is kept in pendingQ as well as its register, so a QSYMB read returns this draw without
    // redrawing.
    p.pendingQ = ClampByte(q + nq);
    regs_[addr(p, reg::QSYMB)] = static_cast<std::uint8_t>(p.pendingQ);
}

// Readings are recomputed only when the inputs differ from the cached ones. Truncating time to the
// millisecond keeps them fixed within each millisecond. The seed combines the scenario seed, the
// chip address and the path, so paths and chips draw different but repeatable noise.
void SignalDemodulator::refreshFrontEnd(int path, std::int64_t now, Stage st, const Carrier* c) {
    Path& p = paths_[path];
    auto& r = regs_;
    FrontEndInputs in;
    in.micros = now / 1000 * 1000;  // the loops' estimates move on each millisecond
    in.agc1cfg = r[addr(p, reg::AGC1CFG)];
    in.agc1ref = r[addr(p, reg::AGC1REF)];
    in.equalcfg = r[addr(p, reg::EQUALCFG)];
    in.demod = r[addr(p, reg::DEMOD)];
    if (c && st >= Stage::Timing) {
        in.timingLocked = true;
        in.definitive = st >= Stage::Definitive;
        in.dvbs2 = c->standard == DvbStandard::DvbS2;
        in.iqSwapped = c->iqSwapped;
        in.cnDb = c->cnDb;
        in.symbolRate = c->symbolRate;
        in.rollOff = c->rollOff;
        in.offsetKHz = c->frequencyKHz - p.loKHzAtStart;
        int synth = 1;
        if (SimTunerChip* tuner = tunerOf(path, synth)) in.tunerBandKHz = tuner->basebandBandwidthKHz(synth);
    }
    if (!p.frontEnd || !(p.frontEnd->first == in)) {
        // Each chip and path its own noise of the scenario's seed.
        const std::uint64_t seed = static_cast<std::uint64_t>(config_.signal.seed) << 16 |
                                   static_cast<std::uint64_t>(config_.address) << 8 | static_cast<unsigned>(path);
        const TimeNoise noise(seed);
        p.frontEnd.emplace(in, FrontEndReadingsNow(noise, in));
    }
    // The chip writes what it owns; what it leaves keeps the software's value.
    const FrontEndRegisters& v = p.frontEnd->second;
    // The optional readings overwrite their register only when present. POWERI and POWERQ are
    // always written.
    auto put = [&](std::uint16_t reg, const std::optional<std::uint8_t>& value) {
        if (value) r[addr(p, reg)] = *value;
    };
    put(reg::IDCCOMP, v.idccomp);
    put(reg::QDCCOMP, v.qdccomp);
    put(reg::AGC1AMM, v.agc1amm);
    put(reg::AGC1QUAD, v.agc1quad);
    r[addr(p, reg::POWERI)] = v.poweri;
    r[addr(p, reg::POWERQ)] = v.powerq;
    if (v.taps)
        for (std::size_t k = 0; k < v.taps->size(); ++k)
            r[static_cast<std::uint16_t>(addr(p, reg::EQUAI1) + k)] = (*v.taps)[k];
    if (v.iqSwap) {
        std::uint8_t& fecm = r[addr(p, reg::FECM)];
        // Only FECM bit 0 follows the IQ-swap reading. The other seven bits keep what software
        // wrote.
        fecm = static_cast<std::uint8_t>((fecm & 0xFE) | (*v.iqSwap ? 1 : 0));
    }
}

// Writes every path register the chip drives, using the stage at now. The order matters in one
// place: NOSDATA is derived from the NNOSDATAT value written just before it.
void SignalDemodulator::refreshPath(int path, std::int64_t now) {
    Path& p = paths_[path];
    auto& r = regs_;
    const Stage st = stageOf(path, now);
    const std::uint32_t m = masterClockHz();
    const Carrier* c = p.carrier >= 0 ? &config_.carriers[static_cast<std::size_t>(p.carrier)] : nullptr;
    const bool s2 = c && c->standard == DvbStandard::DvbS2;
    const bool carrierLock = c && st >= Stage::Carrier;

    // Lock state.
    std::uint8_t standardBits = 0;
    // The upper bits of DMDSTATE are 3 for a definitive DVB-S lock and 2 for DVB-S2, or 1 while a
    // DVB-S2 header is found before the definitive stage. The low five bits echo the last
    // DMDISTATE code.
    if (c && st >= Stage::Definitive)
        standardBits = s2 ? 2 : 3;
    else if (s2 && st >= Stage::Timing)
        standardBits = 1;  // S2 header found
    r[addr(p, reg::DMDSTATE)] = static_cast<std::uint8_t>(standardBits << 5 | (r[addr(p, reg::DMDISTATE)] & 0x1F));
    std::uint8_t dstatus = 0;
    if (carrierLock) dstatus |= 0x80;
    if (c && st == Stage::TimingInProcess) dstatus |= 0x20;
    if (c && st >= Stage::Timing) dstatus |= 0x40;
    if (c && st >= Stage::Definitive) dstatus |= 0x08;
    r[addr(p, reg::DSTATUS)] = dstatus;
    r[addr(p, reg::VSTATUSVIT)] = (c && !s2 && st >= Stage::Fec) ? 0x18 : 0x00;
    r[addr(p, reg::PDELSTATUS1)] = (s2 && st >= Stage::Fec) ? 0x83 : 0x00;
    // The MODCOD's low five bits sit above the two frame-type bits, so MODCOD 12 with frame type
    // code 0 gives 48.
    const std::uint8_t modcodByte = s2 ? static_cast<std::uint8_t>((c->modcod & 0x1F) << 2 | c->frameTypeCode()) : 0;
    r[addr(p, reg::PLHMODCOD)] = (s2 && st >= Stage::Definitive) ? modcodByte : 0;
    r[addr(p, reg::DMDMODCOD)] = (s2 && st >= Stage::Definitive) ? modcodByte : 0;
    r[addr(p, reg::PDELSTATUS2)] = (s2 && st >= Stage::Fec) ? modcodByte : 0;
    r[addr(p, reg::TSSTATUS)] = (c && st >= Stage::Stream) ? 0x81 : 0x00;
    r[addr(p, reg::VITCURPUN)] = (c && !s2 && st >= Stage::Definitive)
                                 ? hw::VitcurpunForCodeRate(c->dvbsCodeRateByte()).value_or(0)
                                 : 0;
    r[addr(p, reg::TMGOBS)] = static_cast<std::uint8_t>((c ? c->rollOffCode() : 0) << 6 | 0x12);
    r[addr(p, reg::LDI)] = carrierLock ? 0x6E : 0xD0;
    Put16(r, addr(p, reg::TMGLOCK1), (c && st >= Stage::Timing) ? 0x7800 : 0x8000);

    // Carrier offset: the carrier as found, or the derotator start while searching.
    if (carrierLock) {
        const double offsetKHz = c->frequencyKHz - p.loKHzAtStart;
        // The register reads as -C x clock / 2^24: the carrier offset on the inverted STV0903,
        // the offset with the sign turned on the others.
        const double reading = SeesSpectrumInverted(config_.family) ? offsetKHz : -offsetKHz;
        Put24(r, addr(p, reg::CFR2), hw::CfrForCarrierOffset(static_cast<std::int32_t>(std::nearbyint(reading)), m));
    } else {
        const auto init = static_cast<std::int16_t>(reg16(p, reg::CFRINIT1));
        // While searching, CFR reads CFRINIT shifted up one byte, masked to 24 bits. For example,
        // an init of -1 reads 0xFFFF00.
        Put24(r, addr(p, reg::CFR2), static_cast<std::uint32_t>(static_cast<std::int32_t>(init) * 256) & 0xFFFFFF);
    }
    // Symbol rate: the carrier's once the timing is locked, else the search start.
    if (c && st >= Stage::Timing)
        Put32(r, addr(p, reg::SFR3), hw::SfrForSymbolRate(c->symbolRate, m));
    else
        Put32(r, addr(p, reg::SFR3), static_cast<std::uint32_t>(reg16(p, reg::SFRINIT1) & 0x7FFF) << 16);
    Put24(r, addr(p, reg::TMGREG2), 0);
    const bool streaming = c && st >= Stage::Stream;
    // The lock time and TS bit rate read 0 until the stream stage.
    Put32(r, addr(p, reg::LOCKTIME3), streaming ? hw::LocktimeForMs(p.delayMicros / 1000.0, m) : 0);
    Put16(r, addr(p, reg::TSBITRATE1), streaming ? hw::TSBitrateRegisterFor(c->tsBitRate(), m) : 0);

    // Level at the tuner input: the strongest carrier in the tuner's band.
    double level = -90;
    const double lo = actualLoKHz(path);
    if (lo > 0) {
        int synth = 1;
        SimTunerChip* tuner = tunerOf(path, synth);
        const double band = tuner ? std::max(tuner->basebandBandwidthKHz(synth), 5000.0) : 5000.0;
        for (std::size_t i = 0; i < config_.carriers.size(); ++i) {
            if (!carrierUsable(i, path)) continue;
            const Carrier& k = config_.carriers[i];
            if (std::fabs(k.frequencyKHz - lo) <= band + k.symbolRate / 2000.0) level = std::max(level, k.levelDbm);
        }
    }
    Put16(r, addr(p, reg::AGCIQIN1), AgcIqInForInputLevel(config_.frontEnd, level));
    refreshFrontEnd(path, now, st, c);

    // AGC2: the power in the band of the search symbol rate around the derotator.
    double band = (reg16(p, reg::SFRINIT1) & 0x7FFF) * static_cast<double>(m) / 65536.0;
    // An SFRINIT worth under 1 kHz, such as 0, falls back to a 1 MHz band.
    if (band < 1000) band = 1000000;
    const double centre = carrierLock ? (c->frequencyKHz - p.loKHzAtStart) * 1000.0
                                      : derotatorHz(p, static_cast<std::int16_t>(reg16(p, reg::CFRINIT1)));
    Put16(r, addr(p, reg::AGC2I1), agc2Value(path, centre, band));

    // C/N: every estimate's noise registers read back the carrier's C/N once the lock is
    // definitive; a very poor one before.
    const auto ref = r[addr(p, reg::AGC2REF)];
    // -30 stands for -3.0 dB before the definitive stage.
    const std::int32_t cn = (c && st >= Stage::Definitive) ? static_cast<std::int32_t>(std::lround(c->cnDb * 10)) : -30;
    // Each estimate's noise word is cached per path and recomputed only when AGC2REF or the C/N in
    // tenths changes. When NoiseForCn gives no value, the register keeps its previous contents.
    auto noise = [&](hw::CnEstimate e, std::uint16_t reg) {
        auto& n = p.noise[static_cast<int>(e)];
        if (!n.valid || n.ref != ref || n.cnTenths != cn) n = {true, ref, cn, hw::NoiseForCn(e, ref, cn)};
        if (n.value) Put16(r, addr(p, reg), *n.value);
    };
    noise(hw::CnEstimate::NOSDATAT, reg::NOSDATAT1);
    noise(hw::CnEstimate::NNOSDATAT, reg::NNOSDATAT1);
    noise(config_.family == DemodFamily::STV0910 ? hw::CnEstimate::NNOSPLHT2 : hw::CnEstimate::NNOSPLHT, reg::NNOSPLHT1);
    Put16(r, addr(p, reg::NOSDATA1), static_cast<std::uint16_t>(reg16(p, reg::NNOSDATAT1) >> 2));

    // Errors after the decoder.
    const double errors = (c && st >= Stage::Fec) ? ErrorFraction(*c) : 1.0;
    r[addr(p, reg::VERROR)] = static_cast<std::uint8_t>(std::lround(errors * 255));
    const auto count1 = static_cast<std::uint32_t>(std::lround(errors * 4000));
    const auto count2 = static_cast<std::uint32_t>(errors > 0.01 ? std::lround(errors * 400) : 0);
    const std::uint16_t e1 = addr(p, reg::ERRCNT12);
    r[e1] = static_cast<std::uint8_t>((count1 >> 16) & 0x7F);
    r[static_cast<std::uint16_t>(e1 + 1)] = static_cast<std::uint8_t>(count1 >> 8);  // ERRCNT11
    r[static_cast<std::uint16_t>(e1 + 2)] = static_cast<std::uint8_t>(count1);       // ERRCNT10
    const std::uint16_t e2 = addr(p, reg::ERRCNT22);
    r[e2] = static_cast<std::uint8_t>((count2 >> 16) & 0x7F);
    r[static_cast<std::uint16_t>(e2 + 1)] = static_cast<std::uint8_t>(count2 >> 8);  // ERRCNT21
    r[static_cast<std::uint16_t>(e2 + 2)] = static_cast<std::uint8_t>(count2);       // ERRCNT20

    // LDPC and BCH error counters (one set per chip, at fixed addresses): the frames in error
    // of a tick's 6480, as LDPCERR0 x 20 on the single-path chips and LDPCERR1:LDPCERR0 on the
    // STV0910. Path 1 answers unless path 2 decodes a DVB-S2 carrier.
    if (path == 0 || (s2 && st >= Stage::Fec)) {
        const auto frames = static_cast<std::uint32_t>(std::lround(errors * 6480));
        if (config_.family == DemodFamily::STV0910) {
            r[hw::modcodreg::LDPCERR1] = static_cast<std::uint8_t>(frames >> 8);
            r[hw::modcodreg::LDPCERR0] = static_cast<std::uint8_t>(frames);
        } else {
            r[hw::modcodreg::LDPCERR1] = 0;
            r[hw::modcodreg::LDPCERR0] = static_cast<std::uint8_t>(std::min<std::uint32_t>(frames / 20, 0xFF));
        }
        r[hw::modcodreg::BCHERR] = static_cast<std::uint8_t>(errors > 0.01 ? 0x01 : 0x00);
    }
}

// ---- scenario factories ----

namespace {

// The key falls back to the given default when absent. Any value outside 0..255 throws, naming the
// key's place in the scenario.
std::uint8_t ByteKey(const ScenarioSection& s, const char* key, std::uint8_t fallback) {
    const std::int64_t v = s.integer(key, fallback);
    if (v < 0 || v > 0xFF) throw ScenarioError(s.where(s.find(key)) + "\"" + key + "\" is not a byte value");
    return static_cast<std::uint8_t>(v);
}

// Compares after lowering ASCII letters, so "STV6120" matches too.
bool IsTunerType(const std::string& type) {
    std::string t = type;
    for (char& ch : t) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return t == "stv6110" || t == "stv6111" || t == "stv6120" || t == "stb6100";
}

// "chip" or "chip:n" with n 1 or 2. Without a colon the TunerRef's default synthesiser is kept.
SignalDemodulator::TunerRef ParseTunerRef(const ScenarioSection& s, const char* key) {
    SignalDemodulator::TunerRef ref;
    std::string v = s.text(key);
    const auto colon = v.find(':');
    if (colon != std::string::npos) {
        std::int64_t n = 0;
        if (!parseInteger(v.substr(colon + 1), n) || n < 1 || n > 2)
            throw ScenarioError(s.where(s.find(key)) + "the synthesiser after ':' is 1 or 2");
        ref.synthesiser = static_cast<int>(n);
        v = v.substr(0, colon);
    }
    ref.chipId = v;
    return ref;
}

namespace {

std::string Lower(std::string t) {
    for (char& ch : t) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return t;
}

// The board a demodulator of this family sits on, from its address and the chips of the scenario:
// the tuner behind it (empty: none) and whether amplifiers are fitted.
NimFrontEnd FrontEndOf(DemodFamily family, std::uint8_t address, const std::string& tunerType, bool amplifier) {
    switch (family) {
    case DemodFamily::STV0903:
        return tunerType == "stb6100" || (tunerType.empty() && address == 0xD4) ? NimFrontEnd::STV0903WithSTB6100
                                                                               : NimFrontEnd::STV0903WithSTV6110;
    case DemodFamily::STV0913:
        return NimFrontEnd::STV0913WithSTV6111;
    case DemodFamily::STV0910:
        break;
    }
    if (tunerType == "stv6111" || (tunerType.empty() && address == 0xD6)) return NimFrontEnd::STV0910WithTwoSTV6111;
    return amplifier ? NimFrontEnd::STV0910WithAmplifiers : NimFrontEnd::STV0910WithSTV6120;
}

}  // namespace

std::unique_ptr<I2cSlave> MakeSignalDemodulator(const ScenarioSection& s, SimBox& box, DemodFamily family,
                                                std::uint8_t address, std::uint8_t identity) {
    SignalDemodulator::Config c;
    c.family = family;
    c.address = ByteKey(s, "address", address);
    c.identity = ByteKey(s, "identity", identity);
    const Scenario& scenario = box.scenario();

    // Tuners behind this chip, in scenario order; amplifiers anywhere on the NIM's bus.
    const std::string id = s.label.empty() ? s.text("id") : s.label;
    std::vector<std::pair<std::string, std::string>> tuners;  // id, type
    bool amplifier = false;
    int n = 0;
    for (const ScenarioSection* chip : scenario.sections("chip")) {
        ++n;
        const std::string type = Lower(chip->text("type"));
        if (type == "stvvglna") amplifier = true;
        // n counts every chip section, so an unnamed chip's default id is its type plus its place
        // among all chips.
        const std::string chipId = chip->label.empty() ? chip->text("id", chip->text("type") + std::to_string(n)) : chip->label;
        if (!id.empty() && chip->text("behind") == id && IsTunerType(type)) tuners.emplace_back(chipId, type);
    }
    c.frontEnd = FrontEndOf(family, c.address, tuners.empty() ? std::string() : tuners[0].second, amplifier);
    // The crystal defaults to the board's, and any value outside 1..100 MHz throws.
    const std::int64_t xtal = s.integer("crystal_hz", CrystalOf(c.frontEnd));
    if (xtal < 1000000 || xtal > 100000000)
        throw ScenarioError(s.where(s.find("crystal_hz")) + "crystal_hz must lie within 1..100 MHz");
    c.crystalHz = static_cast<std::uint32_t>(xtal);
    c.signal = ParseSignalSettings(scenario);

    if (!tuners.empty()) {
        // A single STV6120 serves both STV0910 paths from its two synthesisers: path 1 on
        // synthesiser 2 and path 2 on synthesiser 1.
        if (family == DemodFamily::STV0910 && tuners[0].second == "stv6120") {
            c.tuner[0] = {tuners[0].first, 2};
            c.tuner[1] = {tuners[0].first, 1};
        } else {
            // Single tuners: one per RF input where there are two (the first on F plug A, the
            // second on B), in front of the paths that input feeds; else the one for both paths.
            for (int path = 0; path < 2; ++path) {
                const bool plugB = tuners.size() > 1 && c.signal.pathInput[path] == 'B';
                c.tuner[path] = {tuners[plugB ? 1 : 0].first, 1};
            }
        }
    }
    // Explicit path1_tuner and path2_tuner keys override the tuners derived above.
    if (s.has("path1_tuner")) c.tuner[0] = ParseTunerRef(s, "path1_tuner");
    if (s.has("path2_tuner")) c.tuner[1] = ParseTunerRef(s, "path2_tuner");
    c.carriers = ParseCarriers(scenario);

    auto demod = std::make_unique<SignalDemodulator>(box, std::move(c));
    // Each "reg_XXXX" entry names a register in hex after the prefix. Its value becomes that
    // register's power-on byte, and a bad register or value throws.
    for (const ScenarioEntry& e : s.entries) {
        if (e.key.rfind("reg_", 0) != 0) continue;
        std::int64_t r = 0, v = 0;
        if (!parseInteger("0x" + e.key.substr(4), r) || r < 0 || r > 0xFFFF)
            throw ScenarioError(s.where(&e) + "\"" + e.key + "\" names no register");
        if (!parseInteger(e.value, v) || v < 0 || v > 0xFF)
            throw ScenarioError(s.where(&e) + "\"" + e.value + "\" is not a byte value");
        demod->setPowerOnValue(static_cast<std::uint16_t>(r), static_cast<std::uint8_t>(v));
    }
    SignalDemodulator* raw = demod.get();
    // The box owns the chip and its observers together; neither outlives the other.
    box.addResetObserver([raw](bool asserted) { raw->onNimReset(asserted); });
    // With nack_address set, the chip is wrapped in AddressFaults. The raw pointer the reset
    // observer captured still points at the inner chip.
    if (!s.has("nack_address")) return demod;
    auto faults = std::make_unique<AddressFaults>(std::move(demod), raw->address());
    faults->nackAddress(static_cast<int>(s.integer("nack_address", 0)));
    return faults;
}

// Each family registers with its default address and identity, which the scenario's "address" and
// "identity" keys can override.
ChipRegistration signalStv0903("stv0903-signal", [](const ScenarioSection& s, SimBox& box) {
    return MakeSignalDemodulator(s, box, DemodFamily::STV0903, 0xD0, 0x20);
});
ChipRegistration signalStv0913("stv0913-signal", [](const ScenarioSection& s, SimBox& box) {
    return MakeSignalDemodulator(s, box, DemodFamily::STV0913, 0xD0, 0x51);
});
ChipRegistration signalStv0910("stv0910-signal", [](const ScenarioSection& s, SimBox& box) {
    return MakeSignalDemodulator(s, box, DemodFamily::STV0910, 0xD2, 0x51);
});

}  // namespace

}  // namespace sim
