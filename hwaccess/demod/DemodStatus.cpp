#include "hwaccess/demod/DemodStatus.h"

#include <algorithm>
#include <vector>

#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodTables.h"
#include "hwaccess/regmaps/Registers.h"

namespace hw {

namespace {

std::uint16_t At(std::uint16_t reg, std::uint16_t pathOffset) {
    return static_cast<std::uint16_t>(reg - pathOffset);
}

// The reads write their output only when the transfer succeeded, so a failed operation leaves
// the outputs it had not reached as they were.
bool Read(StvDemod& d, std::uint16_t reg, std::uint8_t& v) {
    std::uint8_t t = 0;
    if (!d.ReadSTVRegister(reg, t)) return false;
    v = t;
    return true;
}
bool Read16(StvDemod& d, std::uint16_t reg, std::uint16_t& v) {
    std::uint16_t t = 0;
    if (!d.bus().ReadDemodRegister16(d.DemodAddress, reg, t)) return false;
    v = t;
    return true;
}

std::uint16_t Next(std::uint16_t reg, int n = 1) { return static_cast<std::uint16_t>(reg + n); }

// `bytes` consecutive registers from reg queued on a batch: in one transfer, or one single read
// each. RunTransfers says how many transfers that is.
void QueueRun(DemodBatch& b, std::uint16_t reg, int bytes, PairRead how) {
    if (how == PairRead::TwoSingleReads) {
        for (int n = 0; n < bytes; ++n) b.read(Next(reg, n));
    } else {
        b.read(reg, static_cast<std::uint8_t>(bytes));
    }
}
std::size_t RunTransfers(int bytes, PairRead how) {
    return how == PairRead::TwoSingleReads ? static_cast<std::size_t>(bytes) : 1;
}

// Two single reads forming a big-endian 16-bit value.
bool ReadPair(StvDemod& d, std::uint16_t reg, std::uint16_t& v) {
    DemodBatch b(d);
    QueueRun(b, reg, 2, PairRead::TwoSingleReads);
    if (b.run() < 2) return false;
    v = static_cast<std::uint16_t>(b.joined(0, 2));
    return true;
}

std::int32_t Signed8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

enum class NoiseRead { Singles, Pair };

bool ReadPairAs(StvDemod& d, std::uint16_t reg, std::uint16_t& v, PairRead how) {
    return how == PairRead::TwoSingleReads ? ReadPair(d, reg, v) : Read16(d, reg, v);
}

// The common run of the C/N estimates: settle, sixteen samples, mean, AGC2 reference, table.
bool EstimateCn(StvDemod& d, CnEstimate estimate, std::uint16_t noiseReg, NoiseRead how, bool refFirst,
                std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    // A failed reference read counts as reference 0 (the value a failed read leaves).
    std::uint8_t ref = 0;
    if (refFirst && !Read(d, At(reg::AGC2REF, po), ref)) ref = 0;
    if (!d.WaitMicrosecondsSTV(5000)) return false;
    std::uint32_t sum = 0;
    for (int n = 0; n < 16; ++n) {
        std::uint16_t sample = 0;
        const std::uint16_t reg = At(noiseReg, po);
        if (!(how == NoiseRead::Pair ? Read16(d, reg, sample) : ReadPair(d, reg, sample))) return false;
        sum += sample;
        if (!d.WaitMicrosecondsSTV(1000)) return false;
    }
    mean = static_cast<std::uint16_t>(sum >> 4);
    if (!refFirst && !Read(d, At(reg::AGC2REF, po), ref)) ref = 0;
    if (const auto c = CnFromNoise(estimate, ref, mean)) cn = *c;
    return true;
}

}  // namespace

namespace {
// A pair into two bytes: from one transfer, or as each single read arrives.
bool ReadBytePair(StvDemod& d, std::uint16_t reg, std::uint8_t& high, std::uint8_t& low, PairRead how) {
    if (how == PairRead::TwoSingleReads) {
        DemodBatch b(d);
        QueueRun(b, reg, 2, how);
        const std::size_t good = b.run();
        if (good > 0) high = b.byte(0);
        if (good > 1) low = b.byte(1);
        return good == 2;
    }
    std::uint16_t v = 0;
    if (!Read16(d, reg, v)) return false;
    high = static_cast<std::uint8_t>(v >> 8);
    low = static_cast<std::uint8_t>(v & 0xFF);
    return true;
}
}  // namespace

bool GetPowerIQ(StvDemod& d, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t po, PairRead how) {
    return ReadBytePair(d, At(reg::POWERI, po), powerI, powerQ, how);
}

bool GetSymbolIQ(StvDemod& d, std::int32_t& i, std::int32_t& q, std::uint16_t po) {
    std::uint16_t v = 0;
    if (!Read16(d, At(reg::ISYMB, po), v)) return false;
    i = Signed8(static_cast<std::uint8_t>(v >> 8));
    q = Signed8(static_cast<std::uint8_t>(v & 0xFF));
    return true;
}

bool GetSymbolIQs(StvDemod& d, std::span<SymbolIQ> points, std::uint16_t po) {
    std::vector<DemodTransfer> reads(points.size(), DemodTransfer::Read(d.DemodAddress, At(reg::ISYMB, po), 2));
    const bool all = d.bus().RunDemodTransfers(reads);
    for (std::size_t n = 0; n < points.size(); ++n) {
        points[n].ok = reads[n].ok;
        if (!reads[n].ok) continue;
        const std::uint32_t v = reads[n].value();
        points[n].i = Signed8(static_cast<std::uint8_t>(v >> 8));
        points[n].q = Signed8(static_cast<std::uint8_t>(v & 0xFF));
    }
    return all;
}

bool GetAGC1AMM(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::AGC1AMM, po), value); }
bool GetAGC1QUAD(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::AGC1QUAD, po), value); }

bool GetDCOffsetIQ(StvDemod& d, std::int32_t& i, std::int32_t& q, std::uint16_t po) {
    auto offset = [](std::int32_t v) { return v > 63 ? 128 - v : -v; };
    DemodBatch b(d);
    b.read(At(reg::IDCCOMP, po)).read(At(reg::QDCCOMP, po));
    const std::size_t good = b.run();
    if (good > 0) i = offset(b.byte(0) >> 1);
    if (good > 1) q = offset(b.byte(1));
    return b.allGood();
}

bool GetEqualizerTaps(StvDemod& d, std::array<std::int32_t, 8>& taps, std::uint16_t po) {
    DemodBatch b(d);
    for (int n = 0; n < 8; ++n) b.read(At(Next(reg::EQUAI1, 2 * n), po)).read(At(Next(reg::EQUAQ1, 2 * n), po));
    const std::size_t good = b.run();
    for (std::size_t n = 0; 2 * n + 1 < good; ++n) taps[n] = Signed8(b.byte(2 * n)) + Signed8(b.byte(2 * n + 1));
    return b.allGood();
}

bool GetAGCIQIn(StvDemod& d, NimType nimType, std::uint16_t& value, std::int32_t& level, std::uint16_t po,
                PairRead how) {
    if (!ReadPairAs(d, At(reg::AGCIQIN1, po), value, how)) return false;
    if (const auto l = RfLevelFromAgcIqIn(nimType, value)) level = *l;
    return true;
}

bool GetAGC1CN(StvDemod& d, std::uint8_t& beta, std::uint8_t& pwm, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC1CN, po), v)) return false;
    beta = v & 7;
    pwm = (v >> 3) & 1;
    return true;
}

bool GetIQConst(StvDemod& d, std::uint8_t& mode, std::uint8_t& point, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::IQCONST, po), v)) return false;
    mode = (v >> 5) & 3;
    point = v & 0x1F;
    return true;
}

bool GetNOSCFG(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::NOSCFG, po), value); }
bool GetLDI(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::LDI, po), value); }

bool GetDemodSearchState(StvDemod& d, std::uint8_t& state, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::DMDISTATE, po), v)) return false;
    state = v & 0x1F;
    return true;
}

bool GetDemodStatus(StvDemod& d, std::uint8_t& dmdstate, std::uint8_t& dstatus, std::uint8_t& vstatusvit,
                    std::uint8_t& pdelstatus1, std::uint8_t& tsstatus, std::uint16_t po) {
    // PDELSTATUS1 is read three times; the third reading is the one kept.
    std::uint8_t* const outs[] = {&dmdstate, &dstatus, &vstatusvit, &pdelstatus1, &pdelstatus1, &pdelstatus1, &tsstatus};
    DemodBatch b(d);
    for (std::uint16_t r : {reg::DMDSTATE, reg::DSTATUS, reg::VSTATUSVIT, reg::PDELSTATUS1, reg::PDELSTATUS1,
                            reg::PDELSTATUS1, reg::TSSTATUS})
        b.read(At(r, po));
    const std::size_t good = b.run();
    for (std::size_t n = 0; n < good; ++n) *outs[n] = b.byte(n);
    return b.allGood();
}

bool GetViterbiPuncture(StvDemod& d, std::uint8_t& codeRate, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::VITCURPUN, po), v)) return false;
    codeRate = ViterbiCodeRate(v);
    return true;
}

bool GetModcodNames(StvDemod& d, std::uint8_t& frameType, std::uint8_t& modcod, std::string& modulation,
                    std::string& codeRate, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::PDELSTATUS2, po), v)) return false;
    frameType = v & 3;
    modcod = (v >> 2) & 0x1F;
    const ModcodName n = ModcodNames(modcod);
    modulation = n.modulation;
    codeRate = n.codeRate;
    return true;
}

bool GetAGC2Level(StvDemod& d, NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                  std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t po, PairRead how) {
    if (!ReadPairAs(d, At(reg::AGC2I1, po), a, how)) return false;
    if (const auto c = Agc2LevelCorrection(nimType, srKs, agc2Ref, d.MasterClock, d.MasterClockDual, a)) {
        hmax = c->hmax;
        hmin = c->hmin;
        g = c->g;
    } else {
        g = std::clamp<std::int32_t>(g, -460, 0);
    }
    return true;
}

bool GetAGC2O(StvDemod& d, std::uint8_t& value, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC2O, po), v)) return false;
    value = v & 7;
    return true;
}

bool GetAGC2Ref(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::AGC2REF, po), value); }

bool GetNoiseData(StvDemod& d, std::uint8_t& high, std::uint8_t& low, std::uint16_t po, PairRead how) {
    return ReadBytePair(d, At(reg::NOSDATA1, po), high, low, how);
}

bool GetMERFromNOSDATAT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    return EstimateCn(d, CnEstimate::NOSDATAT, reg::NOSDATAT1, NoiseRead::Singles, false, mean, cn, po);
}
bool GetMERFromNNOSDATAT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    return EstimateCn(d, CnEstimate::NNOSDATAT, reg::NNOSDATAT1, NoiseRead::Singles, true, mean, cn, po);
}
bool GetMERFromNNOSPLHT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    return EstimateCn(d, CnEstimate::NNOSPLHT, reg::NNOSPLHT1, NoiseRead::Singles, false, mean, cn, po);
}
bool GetMERFromNNOSPLHT2(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po, PairRead how) {
    return EstimateCn(d, CnEstimate::NNOSPLHT2, reg::NNOSPLHT1,
                      how == PairRead::TwoSingleReads ? NoiseRead::Singles : NoiseRead::Pair, false, mean, cn, po);
}

bool GetVError(StvDemod& d, std::uint8_t& percent, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::VERROR, po), v)) return false;
    percent = static_cast<std::uint8_t>(v * 100 / 255);
    return true;
}

bool GetErrorCounters(StvDemod& d, std::uint32_t& counter1, std::uint32_t& counter2, std::uint16_t po,
                      ErrorCounterOrder order) {
    // The three bytes ERRCNTx2, ERRCNTx1, ERRCNTx0 of each counter, read in the order given
    // (offsets from x2); a counter is written once its three bytes are read.
    constexpr std::array<int, 3> kHighLowMiddle{0, 2, 1}, kAddressOrder{0, 1, 2};
    const std::array<int, 3> first = order == ErrorCounterOrder::FirstInAddressOrder ? kAddressOrder : kHighLowMiddle;
    const std::array<std::uint16_t, 2> bases{reg::ERRCNT12, reg::ERRCNT22};
    const std::array<std::array<int, 3>, 2> orders{first, kHighLowMiddle};
    DemodBatch b(d);
    for (std::size_t k = 0; k < 2; ++k)
        for (int i : orders[k]) b.read(At(Next(bases[k], i), po));
    const std::size_t good = b.run();
    std::uint32_t* const outs[] = {&counter1, &counter2};
    for (std::size_t k = 0; k < 2 && good >= 3 * (k + 1); ++k) {
        std::array<std::uint8_t, 3> c{};
        for (std::size_t n = 0; n < 3; ++n) c[static_cast<std::size_t>(orders[k][n])] = b.byte(3 * k + n);
        *outs[k] = (static_cast<std::uint32_t>(c[0] & 0x7F) << 16) | (static_cast<std::uint32_t>(c[1]) << 8) | c[2];
    }
    return b.allGood();
}

bool GetSymbolRateOf(StvDemod& d, std::uint16_t po, std::uint32_t masterClock, const SymbolRateReading& reading,
                     std::uint32_t& symbolRate, std::int32_t& deviation, std::array<std::uint8_t, 4>& sfr) {
    // SFR3..SFR0, then TMGREG2..TMGREG0.
    DemodBatch b(d);
    QueueRun(b, At(reg::SFR3, po), 4, reading.reads);
    QueueRun(b, At(reg::TMGREG2, po), 3, reading.reads);
    const std::size_t sfrTransfers = RunTransfers(4, reading.reads);
    const std::size_t good = b.run();
    if (good < sfrTransfers) return false;
    const auto sfrValue = static_cast<std::uint32_t>(b.joined(0, sfrTransfers));
    sfr = {static_cast<std::uint8_t>(sfrValue >> 24), static_cast<std::uint8_t>(sfrValue >> 16),
           static_cast<std::uint8_t>(sfrValue >> 8), static_cast<std::uint8_t>(sfrValue)};
    symbolRate = SymbolRateFromSfr(sfrValue, masterClock);
    if (!b.allGood()) return false;
    const std::int32_t tmg =
        SignExtend(static_cast<std::uint32_t>(b.joined(sfrTransfers, b.size() - sfrTransfers)), 24);
    deviation = TimingDeviationOf(reading.deviation, symbolRate, tmg);
    return true;
}

bool GetSymbolRate(StvDemod& d, std::uint32_t& symbolRate, std::int32_t& deviation,
                   std::array<std::uint8_t, 4>& sfr) {
    return GetSymbolRateOf(d, 0, d.MasterClock, {PairRead::TwoSingleReads, TimingDeviationForm::IntegerStep},
                           symbolRate, deviation, sfr);
}

bool GetSymbolRateP2(StvDemod& d, std::uint32_t& symbolRate, std::int32_t& deviation) {
    std::array<std::uint8_t, 4> sfr{};
    return GetSymbolRateOf(d, reg::kPath2Offset, d.MasterClockDual,
                           {PairRead::OneTransfer, TimingDeviationForm::Product}, symbolRate, deviation, sfr);
}

bool GetLockTime(StvDemod& d, NimType nimType, double& ms) {
    std::uint32_t l = 0;
    if (!d.bus().ReadDemodRegister32(d.DemodAddress, At(reg::LOCKTIME3, d.PathOffset), l)) return false;
    ms = LockTimeMs(l, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetTSBitrate(StvDemod& d, NimType nimType, double& bitsPerSecond, std::uint16_t po) {
    std::uint16_t v = 0;
    if (!ReadPair(d, At(reg::TSBITRATE1, po), v)) return false;
    bitsPerSecond = TSBitrateFromRegister(v, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetTSSpeed(StvDemod& d, NimType nimType, std::uint8_t& tsspeed, std::optional<std::uint32_t>& clockHz,
                std::uint16_t po, const StreamClockForm& form) {
    if (!Read(d, At(reg::TSSPEED, po), tsspeed)) return false;
    std::uint8_t tsdivn = 0;
    if (tsspeed != 0 || form.dividerAlwaysRead)
        if (!Read(d, At(reg::TSDIVN, po), tsdivn)) return false;
    const std::uint32_t clock =
        form.fixedMasterClock.value_or(ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    clockHz = TSClockHz(tsspeed, tsdivn, clock);
    return true;
}

bool GetCarrierOffset(StvDemod& d, NimType nimType, std::int32_t& offsetKHz, std::uint16_t po, PairRead how) {
    DemodBatch b(d);
    QueueRun(b, At(reg::CFR2, po), 3, how);
    b.run();
    if (!b.allGood()) return false;
    const std::int32_t cfr = SignExtend(static_cast<std::uint32_t>(b.joined(0, b.size())), 24);
    offsetKHz = CarrierOffsetKHz(cfr, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetCarrierLimits(StvDemod& d, std::int16_t& upper, std::int16_t& lower, std::uint16_t po) {
    DemodBatch b(d);
    QueueRun(b, At(reg::CFRUP1, po), 2, PairRead::TwoSingleReads);
    QueueRun(b, At(reg::CFRLOW1, po), 2, PairRead::TwoSingleReads);
    const std::size_t good = b.run();
    if (good >= 2) upper = static_cast<std::int16_t>(b.joined(0, 2));
    if (good >= 4) lower = static_cast<std::int16_t>(b.joined(2, 2));
    return b.allGood();
}

bool GetTimingLock(StvDemod& d, std::int16_t& value, std::uint16_t po, PairRead how) {
    std::uint16_t v = 0;
    if (!ReadPairAs(d, At(reg::TMGLOCK1, po), v, how)) return false;
    value = static_cast<std::int16_t>(v);
    return true;
}

bool GetViterbiPunctures(StvDemod& d, std::uint8_t& value, std::uint16_t po) {
    return Read(d, At(reg::PRVIT, po), value);
}

bool GetModcodList(StvDemod& d, std::array<std::uint8_t, 16>& list, std::uint16_t po) {
    DemodBatch b(d);
    QueueRun(b, At(reg::MODCODLST0, po), 16, PairRead::TwoSingleReads);
    const std::size_t good = b.run();
    for (std::size_t n = 0; n < good; ++n) list[n] = b.byte(n);
    return b.allGood();
}

bool GetIQCompensation(StvDemod& d, std::uint8_t& dcOffset, std::uint8_t& amplitude, std::uint8_t& quadrature,
                       std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC1CFG, po), v)) return false;
    dcOffset = (v >> 6) & 3;
    amplitude = (v >> 4) & 3;
    quadrature = (v >> 2) & 3;
    return true;
}

}  // namespace hw
