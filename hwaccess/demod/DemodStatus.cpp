#include "hwaccess/demod/DemodStatus.h"

#include <algorithm>
#include <vector>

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

// Two single reads forming a big-endian 16-bit value.
bool ReadPair(StvDemod& d, std::uint16_t reg, std::uint16_t& v) {
    std::uint8_t hi = 0, lo = 0;
    if (!Read(d, reg, hi) || !Read(d, static_cast<std::uint16_t>(reg + 1), lo)) return false;
    v = static_cast<std::uint16_t>(hi << 8 | lo);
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
    if (how == PairRead::TwoSingleReads)
        return Read(d, reg, high) && Read(d, static_cast<std::uint16_t>(reg + 1), low);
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
    std::uint8_t v = 0;
    if (!Read(d, At(reg::IDCCOMP, po), v)) return false;
    i = offset(v >> 1);
    if (!Read(d, At(reg::QDCCOMP, po), v)) return false;
    q = offset(v);
    return true;
}

bool GetEqualizerTaps(StvDemod& d, std::array<std::int32_t, 8>& taps, std::uint16_t po) {
    for (int n = 0; n < 8; ++n) {
        std::uint8_t ei = 0, eq = 0;
        if (!Read(d, At(static_cast<std::uint16_t>(reg::EQUAI1 + 2 * n), po), ei)) return false;
        if (!Read(d, At(static_cast<std::uint16_t>(reg::EQUAQ1 + 2 * n), po), eq)) return false;
        taps[n] = Signed8(ei) + Signed8(eq);
    }
    return true;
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
    if (!Read(d, At(reg::DMDSTATE, po), dmdstate) || !Read(d, At(reg::DSTATUS, po), dstatus) ||
        !Read(d, At(reg::VSTATUSVIT, po), vstatusvit))
        return false;
    for (int n = 0; n < 3; ++n)
        if (!Read(d, At(reg::PDELSTATUS1, po), pdelstatus1)) return false;
    return Read(d, At(reg::TSSTATUS, po), tsstatus);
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
    // The three bytes ERRCNTx2, ERRCNTx1, ERRCNTx0, read in the order given (offsets from x2).
    auto counter = [&](std::uint16_t base, std::uint32_t& out, std::array<int, 3> readOrder) {
        std::array<std::uint8_t, 3> c{};
        for (int i : readOrder)
            if (!Read(d, At(static_cast<std::uint16_t>(base + i), po), c[i])) return false;
        out = (static_cast<std::uint32_t>(c[0] & 0x7F) << 16) | (static_cast<std::uint32_t>(c[1]) << 8) | c[2];
        return true;
    };
    constexpr std::array<int, 3> kHighLowMiddle{0, 2, 1}, kAddressOrder{0, 1, 2};
    const std::array<int, 3> first = order == ErrorCounterOrder::FirstInAddressOrder ? kAddressOrder : kHighLowMiddle;
    return counter(reg::ERRCNT12, counter1, first) && counter(reg::ERRCNT22, counter2, kHighLowMiddle);
}

bool GetSymbolRateOf(StvDemod& d, std::uint16_t po, std::uint32_t masterClock, const SymbolRateReading& reading,
                     std::uint32_t& symbolRate, std::int32_t& deviation, std::array<std::uint8_t, 4>& sfr) {
    std::array<std::uint8_t, 4> s{};
    std::array<std::uint8_t, 3> t{};
    const std::uint16_t sfr3 = At(reg::SFR3, po), tmgreg2 = At(reg::TMGREG2, po);
    if (reading.reads == PairRead::TwoSingleReads) {
        for (int n = 0; n < 4; ++n)
            if (!Read(d, static_cast<std::uint16_t>(sfr3 + n), s[n])) return false;
    } else {
        std::uint32_t v = 0;
        if (!d.bus().ReadDemodRegister32(d.DemodAddress, sfr3, v)) return false;
        s = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
             static_cast<std::uint8_t>(v)};
    }
    sfr = s;
    const std::uint32_t sfrValue = static_cast<std::uint32_t>(s[0]) << 24 | s[1] << 16 | s[2] << 8 | s[3];
    symbolRate = SymbolRateFromSfr(sfrValue, masterClock);
    if (reading.reads == PairRead::TwoSingleReads) {
        for (int n = 0; n < 3; ++n)
            if (!Read(d, static_cast<std::uint16_t>(tmgreg2 + n), t[n])) return false;
    } else if (!d.bus().ReadDemodRegister24(d.DemodAddress, tmgreg2, t[0], t[1], t[2])) {
        return false;
    }
    const std::int32_t tmg = SignExtend(static_cast<std::uint32_t>(t[0]) << 16 | t[1] << 8 | t[2], 24);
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
    std::uint8_t c2 = 0, c1 = 0, c0 = 0;
    const std::uint16_t cfr2 = At(reg::CFR2, po);
    const bool read = how == PairRead::TwoSingleReads
                          ? Read(d, cfr2, c2) && Read(d, static_cast<std::uint16_t>(cfr2 + 1), c1) &&
                                Read(d, static_cast<std::uint16_t>(cfr2 + 2), c0)
                          : d.bus().ReadDemodRegister24(d.DemodAddress, cfr2, c2, c1, c0);
    if (!read) return false;
    const std::int32_t cfr = SignExtend(static_cast<std::uint32_t>(c2) << 16 | c1 << 8 | c0, 24);
    offsetKHz = CarrierOffsetKHz(cfr, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetCarrierLimits(StvDemod& d, std::int16_t& upper, std::int16_t& lower, std::uint16_t po) {
    std::uint16_t v = 0;
    if (!ReadPair(d, At(reg::CFRUP1, po), v)) return false;
    upper = static_cast<std::int16_t>(v);
    if (!ReadPair(d, At(reg::CFRLOW1, po), v)) return false;
    lower = static_cast<std::int16_t>(v);
    return true;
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
    for (int n = 0; n < 16; ++n)
        if (!Read(d, At(static_cast<std::uint16_t>(reg::MODCODLST0 + n), po), list[n])) return false;
    return true;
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
