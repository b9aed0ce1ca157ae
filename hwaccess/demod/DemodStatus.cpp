/*
 * Reads the demodulator's status and measurement registers over the bus and turns them into
 * levels, rates, offsets, counters and decoded fields. Most groups come as a Queue/Take pair:
 * Queue appends reads to a DemodBatch and returns the BatchSlice where they landed, the batch
 * runs, and Take decodes bytes from that slice only. A Get function wraps the pair through
 * RunGroup on a batch of its own, so several groups can instead share one run. Single registers go
 * through Read, Read16 or ReadPair directly, and every address is the path-1 address minus the
 * path offset.
 */
#include "hwaccess/demod/DemodStatus.h"

#include <algorithm>
#include <vector>

#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodTables.h"
#include "hwaccess/regmaps/Registers.h"

namespace hw {

namespace {

// Path-1 address minus the offset, wrapping modulo 2^16; the header's LOCKTIME3 at 0xF522 with
// offset 0x200 gives 0xF322.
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
    // One 16-bit transfer to DemodAddress through the bus, unlike Read, which goes through the
    // demod's single-register read.
    if (!d.bus().ReadDemodRegister16(d.DemodAddress, reg, t)) return false;
    v = t;
    return true;
}

std::uint16_t Next(std::uint16_t reg, int n = 1) { return static_cast<std::uint16_t>(reg + n); }

// `bytes` consecutive registers from reg queued on a batch: in one transfer, or one single read
// each. RunTransfers says how many transfers that is.
void QueueRun(DemodBatch& b, std::uint16_t reg, int bytes, PairRead how) {
    // Single reads queue one byte per address; otherwise one read of `bytes` length at reg.
    // RunTransfers must mirror this split, because TakeSymbolRate uses it to find where SFR ends
    // and TMGREG begins.
    if (how == PairRead::TwoSingleReads) {
        for (int n = 0; n < bytes; ++n) b.read(Next(reg, n));
    } else {
        b.read(reg, static_cast<std::uint8_t>(bytes));
    }
}
std::size_t RunTransfers(int bytes, PairRead how) {
    // A 4-byte run is 4 transfers as single reads and 1 as one transfer.
    return how == PairRead::TwoSingleReads ? static_cast<std::size_t>(bytes) : 1;
}

// The transfers queued by `queue` on b, as a slice.
template <class Queue>
BatchSlice Sliced(DemodBatch& b, Queue queue) {
    // The slice starts at the batch size before queueing, so a batch already holding 3 transfers
    // that gains 2 yields {3, 2}. This holds only if `queue` appends and never removes.
    const std::size_t first = b.size();
    queue();
    return {first, b.size() - first};
}
// A slice's transfers all succeeded.
bool AllGood(const DemodBatch& b, BatchSlice s) { return b.goodIn(s.first, s.count) == s.count; }
// Runs a batch holding one group and takes it apart.
template <class Queue, class Take>
bool RunGroup(StvDemod& d, Queue queue, Take take) {
    // A fresh batch per group, so the group's slice begins at 0 and the result depends on this
    // group alone.
    DemodBatch b(d);
    const BatchSlice s = queue(b);
    b.run();
    return take(b, s);
}

// Two single reads forming a big-endian 16-bit value.
bool ReadPair(StvDemod& d, std::uint16_t reg, std::uint16_t& v) {
    DemodBatch b(d);
    QueueRun(b, reg, 2, PairRead::TwoSingleReads);
    // run() reports the count of good transfers; anything under 2 leaves v untouched.
    if (b.run() < 2) return false;
    v = static_cast<std::uint16_t>(b.joined(0, 2));
    return true;
}

// Reinterprets the byte as two's complement: 0x7F gives 127, 0x80 gives -128, 0xFF gives -1.
std::int32_t Signed8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

enum class NoiseRead { Singles, Pair };


// The common run of the C/N estimates: settle, sixteen samples, mean, AGC2 reference, table.
bool EstimateCn(StvDemod& d, CnEstimate estimate, std::uint16_t noiseReg, NoiseRead how, bool refFirst,
                std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    // A failed reference read counts as reference 0 (the value a failed read leaves).
    std::uint8_t ref = 0;
    // refFirst picks whether AGC2REF is sampled before the noise samples (NNOSDATAT) or after them
    // (the others).
    if (refFirst && !Read(d, At(reg::AGC2REF, po), ref)) ref = 0;
    // A failed settle wait returns before mean or cn is written.
    if (!d.WaitMicrosecondsSTV(5000)) return false;
    std::uint32_t sum = 0;
    for (int n = 0; n < 16; ++n) {
        std::uint16_t sample = 0;
        const std::uint16_t reg = At(noiseReg, po);
        // NoiseRead::Pair reads each sample as one 16-bit transfer; Singles uses two single reads
        // per sample.
        if (!(how == NoiseRead::Pair ? Read16(d, reg, sample) : ReadPair(d, reg, sample))) return false;
        sum += sample;
        if (!d.WaitMicrosecondsSTV(1000)) return false;
    }
    // Dividing by 16 with a shift. Sixteen 16-bit samples sum to at most 1048560, which fits in 32
    // bits. Sixteen samples of 1000 give a sum of 16000 and a mean of 1000.
    mean = static_cast<std::uint16_t>(sum >> 4);
    if (!refFirst && !Read(d, At(reg::AGC2REF, po), ref)) ref = 0;
    // The mean is already written; cn changes only when the table gives a value for this
    // reference, yet the call still returns true.
    if (const auto c = CnFromNoise(estimate, ref, mean)) cn = *c;
    return true;
}

}  // namespace

BatchSlice QueueNoiseData(DemodBatch& b, std::uint16_t po, PairRead how) {
    // NOSDATA1 and the register after it: two transfers or one, depending on `how`.
    return Sliced(b, [&] { QueueRun(b, At(reg::NOSDATA1, po), 2, how); });
}
BatchSlice QueuePowerIQ(DemodBatch& b, std::uint16_t po, PairRead how) {
    return Sliced(b, [&] { QueueRun(b, At(reg::POWERI, po), 2, how); });
}

// A pair into two bytes: from one transfer, or as each single read arrives.
bool TakeBytePair(const DemodBatch& b, BatchSlice s, std::uint8_t& high, std::uint8_t& low) {
    // good counts the slice's successful transfers, and bytes are taken from the slice's front.
    const std::size_t good = b.goodIn(s.first, s.count);
    if (s.count == 1) {
        if (good < 1) return false;
        // One 2-byte transfer: 0x1234 splits into high 0x12 and low 0x34.
        const std::uint32_t v = b.value(s.first);
        high = static_cast<std::uint8_t>(v >> 8);
        low = static_cast<std::uint8_t>(v & 0xFF);
        return true;
    }
    // Single reads: each byte is written once its read counts as good, so good == 1 updates high
    // only.
    if (good > 0) high = b.byte(s.first);
    if (good > 1) low = b.byte(s.first + 1);
    return good == 2;
}

bool GetPowerIQ(StvDemod& d, std::uint8_t& powerI, std::uint8_t& powerQ, std::uint16_t po, PairRead how) {
    // POWERI goes to powerI and the register after it to powerQ.
    return RunGroup(d, [&](DemodBatch& b) { return QueuePowerIQ(b, po, how); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeBytePair(b, s, powerI, powerQ); });
}

bool GetSymbolIQ(StvDemod& d, std::int32_t& i, std::int32_t& q, std::uint16_t po) {
    std::uint16_t v = 0;
    if (!Read16(d, At(reg::ISYMB, po), v)) return false;
    i = Signed8(static_cast<std::uint8_t>(v >> 8));
    q = Signed8(static_cast<std::uint8_t>(v & 0xFF));
    return true;
}

bool GetSymbolIQs(StvDemod& d, std::span<SymbolIQ> points, std::uint16_t po) {
    // One identical 2-byte read per point, all handed to the bus as one list. Points whose read
    // failed keep their old i and q, with ok false.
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

BatchSlice QueueDCOffsetIQ(DemodBatch& b, std::uint16_t po) {
    return Sliced(b, [&] { b.read(At(reg::IDCCOMP, po)).read(At(reg::QDCCOMP, po)); });
}
bool TakeDCOffsetIQ(const DemodBatch& b, BatchSlice s, std::int32_t& i, std::int32_t& q) {
    auto offset = [](std::int32_t v) { return v > 63 ? 128 - v : -v; };
    const std::size_t good = b.goodIn(s.first, s.count);
    if (good > 0) i = offset(b.byte(s.first) >> 1);
    if (good > 1) q = offset(b.byte(s.first + 1));
    // The result is true only when both registers were read; a single good read still updates i.
    return good == s.count;
}
bool GetDCOffsetIQ(StvDemod& d, std::int32_t& i, std::int32_t& q, std::uint16_t po) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueDCOffsetIQ(b, po); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeDCOffsetIQ(b, s, i, q); });
}

BatchSlice QueueEqualizerTaps(DemodBatch& b, std::uint16_t po) {
    return Sliced(b, [&] {
        for (int n = 0; n < 8; ++n) b.read(At(Next(reg::EQUAI1, 2 * n), po)).read(At(Next(reg::EQUAQ1, 2 * n), po));
    });
}
bool TakeEqualizerTaps(const DemodBatch& b, BatchSlice s, std::array<std::int32_t, 8>& taps) {
    const std::size_t good = b.goodIn(s.first, s.count);
    // Tap n needs both bytes 2n and 2n+1, so good == 5 writes taps 0 and 1 only. I 0xF0 (-16) plus
    // Q 0x05 (5) gives -11.
    for (std::size_t n = 0; 2 * n + 1 < good; ++n)
        taps[n] = Signed8(b.byte(s.first + 2 * n)) + Signed8(b.byte(s.first + 2 * n + 1));
    return good == s.count;
}
bool GetEqualizerTaps(StvDemod& d, std::array<std::int32_t, 8>& taps, std::uint16_t po) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueEqualizerTaps(b, po); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeEqualizerTaps(b, s, taps); });
}

BatchSlice QueueRegister(DemodBatch& b, std::uint16_t reg) {
    // No path offset is applied here; the caller passes the final address.
    return Sliced(b, [&] { b.read(reg); });
}
bool TakeRegister(const DemodBatch& b, BatchSlice s, std::uint8_t& value) {
    // value keeps its old content unless the read succeeded.
    if (!AllGood(b, s)) return false;
    value = b.byte(s.first);
    return true;
}

BatchSlice QueueAGCIQIn(DemodBatch& b, std::uint16_t po, PairRead how) {
    return Sliced(b, [&] { QueueRun(b, At(reg::AGCIQIN1, po), 2, how); });
}
bool TakeAGCIQIn(const DemodBatch& b, BatchSlice s, NimType nimType, std::uint16_t& value, std::int32_t& level) {
    if (!AllGood(b, s)) return false;
    // count is 1 for one transfer and 2 for single reads, and both join into the same 16-bit
    // value.
    value = static_cast<std::uint16_t>(b.joined(s.first, s.count));
    // level changes only when the NIM type's table yields a value; value is written regardless.
    if (const auto l = RfLevelFromAgcIqIn(nimType, value)) level = *l;
    return true;
}
bool GetAGCIQIn(StvDemod& d, NimType nimType, std::uint16_t& value, std::int32_t& level, std::uint16_t po,
                PairRead how) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueAGCIQIn(b, po, how); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeAGCIQIn(b, s, nimType, value, level); });
}

bool GetAGC1CN(StvDemod& d, std::uint8_t& beta, std::uint8_t& pwm, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC1CN, po), v)) return false;
    // Bits 2..0 are beta and bit 3 is pwm: 0x0D gives beta 5, pwm 1.
    beta = v & 7;
    pwm = (v >> 3) & 1;
    return true;
}

bool GetIQConst(StvDemod& d, std::uint8_t& mode, std::uint8_t& point, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::IQCONST, po), v)) return false;
    // Bits 6..5 are the mode and bits 4..0 the point: 0xA3 gives mode 1, point 3.
    mode = (v >> 5) & 3;
    point = v & 0x1F;
    return true;
}

bool GetNOSCFG(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::NOSCFG, po), value); }
bool GetLDI(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::LDI, po), value); }

bool GetDemodSearchState(StvDemod& d, std::uint8_t& state, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::DMDISTATE, po), v)) return false;
    // Only bits 4..0 of DMDISTATE are kept.
    state = v & 0x1F;
    return true;
}

bool GetDemodStatus(StvDemod& d, std::uint8_t& dmdstate, std::uint8_t& dstatus, std::uint8_t& vstatusvit,
                    std::uint8_t& pdelstatus1, std::uint8_t& tsstatus, std::uint16_t po) {
    // PDELSTATUS1 is read three times; the third reading is the one kept.
    std::uint8_t* const outs[] = {&dmdstate, &dstatus, &vstatusvit, &pdelstatus1, &pdelstatus1, &pdelstatus1, &tsstatus};
    // One batch of seven single reads in the order of `outs`.
    DemodBatch b(d);
    for (std::uint16_t r : {reg::DMDSTATE, reg::DSTATUS, reg::VSTATUSVIT, reg::PDELSTATUS1, reg::PDELSTATUS1,
                            reg::PDELSTATUS1, reg::TSSTATUS})
        b.read(At(r, po));
    const std::size_t good = b.run();
    // Outputs fill in queue order for each good read. With good == 4, pdelstatus1 holds the first
    // reading and tsstatus is untouched; with 6, it holds the third.
    for (std::size_t n = 0; n < good; ++n) *outs[n] = b.byte(n);
    return b.allGood();
}

bool GetViterbiPuncture(StvDemod& d, std::uint8_t& codeRate, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::VITCURPUN, po), v)) return false;
    // Decoded by ViterbiCodeRate, not returned as the raw VITCURPUN byte.
    codeRate = ViterbiCodeRate(v);
    return true;
}

bool GetModcodNames(StvDemod& d, std::uint8_t& frameType, std::uint8_t& modcod, std::string& modulation,
                    std::string& codeRate, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::PDELSTATUS2, po), v)) return false;
    // Bits 1..0 are the frame type and bits 6..2 the modcod: 0x2D gives frame type 1, modcod 11.
    frameType = v & 3;
    modcod = (v >> 2) & 0x1F;
    // Both strings come from ModcodNames for the decoded modcod.
    const ModcodName n = ModcodNames(modcod);
    modulation = n.modulation;
    codeRate = n.codeRate;
    return true;
}

BatchSlice QueueAGC2Level(DemodBatch& b, std::uint16_t po, PairRead how) {
    return Sliced(b, [&] { QueueRun(b, At(reg::AGC2I1, po), 2, how); });
}
bool GetAGC2Level(StvDemod& d, NimType nimType, std::uint32_t srKs, int agc2Ref, std::uint16_t& a,
                  std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g, std::uint16_t po, PairRead how) {
    // TakeAGC2Level also receives the demod itself for its master clocks.
    return RunGroup(d, [&](DemodBatch& b) { return QueueAGC2Level(b, po, how); }, [&](const DemodBatch& b, BatchSlice s) {
        return TakeAGC2Level(b, s, d, nimType, srKs, agc2Ref, a, hmax, hmin, g);
    });
}
bool TakeAGC2Level(const DemodBatch& b, BatchSlice s, const StvDemod& d, NimType nimType, std::uint32_t srKs,
                   int agc2Ref, std::uint16_t& a, std::uint32_t& hmax, std::int32_t& hmin, std::int32_t& g) {
    if (!AllGood(b, s)) return false;
    a = static_cast<std::uint16_t>(b.joined(s.first, s.count));
    // The correction depends on NIM type, requested rate, chosen reference, both master clocks and
    // the integrator value a.
    if (const auto c = Agc2LevelCorrection(nimType, srKs, agc2Ref, d.MasterClock, d.MasterClockDual, a)) {
        hmax = c->hmax;
        hmin = c->hmin;
        g = c->g;
    } else {
        // With no correction, hmax and hmin stay unchanged and the incoming g is only limited:
        // -500 becomes -460 and 20 becomes 0.
        g = std::clamp<std::int32_t>(g, -460, 0);
    }
    return true;
}

bool GetAGC2O(StvDemod& d, std::uint8_t& value, std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC2O, po), v)) return false;
    // Only bits 2..0 of AGC2O are kept.
    value = v & 7;
    return true;
}

bool GetAGC2Ref(StvDemod& d, std::uint8_t& value, std::uint16_t po) { return Read(d, At(reg::AGC2REF, po), value); }

bool GetNoiseData(StvDemod& d, std::uint8_t& high, std::uint8_t& low, std::uint16_t po, PairRead how) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueNoiseData(b, po, how); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeBytePair(b, s, high, low); });
}

bool GetMERFromNOSDATAT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    // NOSDATAT: single reads, reference sampled after the noise samples.
    return EstimateCn(d, CnEstimate::NOSDATAT, reg::NOSDATAT1, NoiseRead::Singles, false, mean, cn, po);
}
bool GetMERFromNNOSDATAT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    // NNOSDATAT is the only estimate that samples the reference before settling.
    return EstimateCn(d, CnEstimate::NNOSDATAT, reg::NNOSDATAT1, NoiseRead::Singles, true, mean, cn, po);
}
bool GetMERFromNNOSPLHT(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po) {
    // NNOSPLHT: single reads, reference sampled afterwards.
    return EstimateCn(d, CnEstimate::NNOSPLHT, reg::NNOSPLHT1, NoiseRead::Singles, false, mean, cn, po);
}
bool GetMERFromNNOSPLHT2(StvDemod& d, std::uint16_t& mean, std::int32_t& cn, std::uint16_t po, PairRead how) {
    // Reads the same NNOSPLHT1 register as NNOSPLHT but uses the NNOSPLHT2 table. OneTransfer maps
    // to 16-bit reads, and single reads to byte pairs.
    return EstimateCn(d, CnEstimate::NNOSPLHT2, reg::NNOSPLHT1,
                      how == PairRead::TwoSingleReads ? NoiseRead::Singles : NoiseRead::Pair, false, mean, cn, po);
}

BatchSlice QueueVError(DemodBatch& b, std::uint16_t po) {
    return Sliced(b, [&] { b.read(At(reg::VERROR, po)); });
}
bool TakeVError(const DemodBatch& b, BatchSlice s, std::uint8_t& percent) {
    if (!AllGood(b, s)) return false;
    // Scales 0..255 to 0..100 with truncation: 128 gives 50, 255 gives 100.
    percent = static_cast<std::uint8_t>(b.byte(s.first) * 100 / 255);
    return true;
}
bool GetVError(StvDemod& d, std::uint8_t& percent, std::uint16_t po) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueVError(b, po); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeVError(b, s, percent); });
}

namespace {
// The three bytes ERRCNTx2, ERRCNTx1, ERRCNTx0 of each counter, read in the order given (offsets
// from x2).
std::array<std::array<int, 3>, 2> ErrorCounterOrders(ErrorCounterOrder order) {
    // Offsets from x2: 0 is x2, 1 is x1, 2 is x0. High-low-middle reads x2, then x0, then x1.
    constexpr std::array<int, 3> kHighLowMiddle{0, 2, 1}, kAddressOrder{0, 1, 2};
    // The order only changes the first counter; the second is read high-low-middle in both cases.
    return {order == ErrorCounterOrder::FirstInAddressOrder ? kAddressOrder : kHighLowMiddle, kHighLowMiddle};
}
}  // namespace

BatchSlice QueueErrorCounters(DemodBatch& b, std::uint16_t po, ErrorCounterOrder order) {
    // Each counter's three registers sit at x2, x2+1 and x2+2 from these bases.
    const std::array<std::uint16_t, 2> bases{reg::ERRCNT12, reg::ERRCNT22};
    const auto orders = ErrorCounterOrders(order);
    return Sliced(b, [&] {
        for (std::size_t k = 0; k < 2; ++k)
            for (int i : orders[k]) b.read(At(Next(bases[k], i), po));
    });
}

bool TakeErrorCounters(const DemodBatch& b, BatchSlice s, std::uint32_t& counter1, std::uint32_t& counter2,
                       ErrorCounterOrder order) {
    // A counter is written once its three bytes are read.
    const auto orders = ErrorCounterOrders(order);
    const std::size_t good = b.goodIn(s.first, s.count);
    std::uint32_t* const outs[] = {&counter1, &counter2};
    // Counter k needs all 3(k+1) leading transfers good, so good == 4 writes counter1 only.
    for (std::size_t k = 0; k < 2 && good >= 3 * (k + 1); ++k) {
        // Bytes land by offset, so c[0] is x2 whatever the read order. x2 loses bit 7, making a
        // 23-bit count: x2 0x81, x1 0x02, x0 0x03 give 0x010203.
        std::array<std::uint8_t, 3> c{};
        for (std::size_t n = 0; n < 3; ++n)
            c[static_cast<std::size_t>(orders[k][n])] = b.byte(s.first + 3 * k + n);
        *outs[k] = (static_cast<std::uint32_t>(c[0] & 0x7F) << 16) | (static_cast<std::uint32_t>(c[1]) << 8) | c[2];
    }
    // false whenever any transfer failed, even if counter1 was already written.
    return good == s.count;
}

bool GetErrorCounters(StvDemod& d, std::uint32_t& counter1, std::uint32_t& counter2, std::uint16_t po,
                      ErrorCounterOrder order) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueErrorCounters(b, po, order); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeErrorCounters(b, s, counter1, counter2, order); });
}

BatchSlice QueueSymbolRate(DemodBatch& b, const SymbolRateSource& src) {
    // SFR3..SFR0, then TMGREG2..TMGREG0.
    return Sliced(b, [&] {
        // Seven transfers as single reads, two as one-transfer runs (4 bytes, then 3).
        QueueRun(b, At(reg::SFR3, src.pathOffset), 4, src.reading.reads);
        QueueRun(b, At(reg::TMGREG2, src.pathOffset), 3, src.reading.reads);
    });
}

bool TakeSymbolRate(const DemodBatch& b, BatchSlice s, const SymbolRateSource& src, std::uint32_t& symbolRate,
                    std::int32_t& deviation, std::array<std::uint8_t, 4>& sfr) {
    // This must equal what QueueRun queued for SFR, or the TMGREG part would be taken from the
    // wrong transfers.
    const std::size_t sfrTransfers = RunTransfers(4, src.reading.reads);
    const std::size_t good = b.goodIn(s.first, s.count);
    if (good < sfrTransfers) return false;
    // sfrValue 0x12345678 gives sfr {0x12, 0x34, 0x56, 0x78}, so sfr[0] is SFR3.
    const auto sfrValue = static_cast<std::uint32_t>(b.joined(s.first, sfrTransfers));
    sfr = {static_cast<std::uint8_t>(sfrValue >> 24), static_cast<std::uint8_t>(sfrValue >> 16),
           static_cast<std::uint8_t>(sfrValue >> 8), static_cast<std::uint8_t>(sfrValue)};
    symbolRate = SymbolRateFromSfr(sfrValue, src.masterClock);
    // The rate and SFR bytes are already written here, so a failed TMGREG read returns false with
    // them updated and deviation untouched.
    if (good < s.count) return false;
    // The 24 TMGREG bits are sign-extended: 0xFFFFFE gives -2.
    const std::int32_t tmg = SignExtend(static_cast<std::uint32_t>(b.joined(s.first + sfrTransfers, s.count - sfrTransfers)), 24);
    deviation = TimingDeviationOf(src.reading.deviation, symbolRate, tmg);
    return true;
}

bool GetSymbolRateOf(StvDemod& d, std::uint16_t po, std::uint32_t masterClock, const SymbolRateReading& reading,
                     std::uint32_t& symbolRate, std::int32_t& deviation, std::array<std::uint8_t, 4>& sfr) {
    const SymbolRateSource src{po, masterClock, reading};
    return RunGroup(d, [&](DemodBatch& b) { return QueueSymbolRate(b, src); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeSymbolRate(b, s, src, symbolRate, deviation, sfr); });
}

SymbolRateSource SymbolRateSourceOf(const StvDemod& d, bool dual) {
    // Path 2 uses MasterClockDual, one transfer per run and the product deviation form. The other
    // branch uses path 1, MasterClock, single reads and the integer step.
    if (dual) return {reg::kPath2Offset, d.MasterClockDual, {PairRead::OneTransfer, TimingDeviationForm::Product}};
    return {0, d.MasterClock, {PairRead::TwoSingleReads, TimingDeviationForm::IntegerStep}};
}

bool GetSymbolRate(StvDemod& d, std::uint32_t& symbolRate, std::int32_t& deviation,
                   std::array<std::uint8_t, 4>& sfr) {
    const SymbolRateSource src = SymbolRateSourceOf(d, false);
    return GetSymbolRateOf(d, src.pathOffset, src.masterClock, src.reading, symbolRate, deviation, sfr);
}

bool GetSymbolRateP2(StvDemod& d, std::uint32_t& symbolRate, std::int32_t& deviation) {
    // The SFR bytes are read but discarded into this local.
    std::array<std::uint8_t, 4> sfr{};
    const SymbolRateSource src = SymbolRateSourceOf(d, true);
    return GetSymbolRateOf(d, src.pathOffset, src.masterClock, src.reading, symbolRate, deviation, sfr);
}

bool GetLockTime(StvDemod& d, NimType nimType, double& ms) {
    std::uint32_t l = 0;
    // One 32-bit read from LOCKTIME3, using the demod's own PathOffset rather than a parameter;
    // the clock for the conversion follows the NIM type.
    if (!d.bus().ReadDemodRegister32(d.DemodAddress, At(reg::LOCKTIME3, d.PathOffset), l)) return false;
    ms = LockTimeMs(l, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetTSBitrate(StvDemod& d, NimType nimType, double& bitsPerSecond, std::uint16_t po) {
    std::uint16_t v = 0;
    // TSBITRATE1 and the register after it, as two single reads.
    if (!ReadPair(d, At(reg::TSBITRATE1, po), v)) return false;
    bitsPerSecond = TSBitrateFromRegister(v, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}

bool GetTSSpeed(StvDemod& d, NimType nimType, std::uint8_t& tsspeed, std::optional<std::uint32_t>& clockHz,
                std::uint16_t po, const StreamClockForm& form) {
    // tsspeed is written even if the TSDIVN read that follows fails.
    if (!Read(d, At(reg::TSSPEED, po), tsspeed)) return false;
    std::uint8_t tsdivn = 0;
    // With TSSPEED 0 and no forced read, TSDIVN is not read and the divider counts as 0.
    if (tsspeed != 0 || form.dividerAlwaysRead)
        if (!Read(d, At(reg::TSDIVN, po), tsdivn)) return false;
    // A fixed master clock in the form overrides the NIM type's choice.
    const std::uint32_t clock =
        form.fixedMasterClock.value_or(ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    clockHz = TSClockHz(tsspeed, tsdivn, clock);
    return true;
}

BatchSlice QueueCarrierOffset(DemodBatch& b, std::uint16_t po, PairRead how) {
    // Three bytes from CFR2: three transfers or one.
    return Sliced(b, [&] { QueueRun(b, At(reg::CFR2, po), 3, how); });
}
bool TakeCarrierOffset(const DemodBatch& b, BatchSlice s, const StvDemod& d, NimType nimType, std::int32_t& offsetKHz) {
    if (!AllGood(b, s)) return false;
    // 24-bit sign extension before conversion, so a negative offset stays negative.
    const std::int32_t cfr = SignExtend(static_cast<std::uint32_t>(b.joined(s.first, s.count)), 24);
    offsetKHz = CarrierOffsetKHz(cfr, ClockForNim(nimType, d.MasterClock, d.MasterClockDual));
    return true;
}
bool GetCarrierOffset(StvDemod& d, NimType nimType, std::int32_t& offsetKHz, std::uint16_t po, PairRead how) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueCarrierOffset(b, po, how); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeCarrierOffset(b, s, d, nimType, offsetKHz); });
}

BatchSlice QueueCarrierLimits(DemodBatch& b, std::uint16_t po) {
    return Sliced(b, [&] {
        // Always four single reads, whatever the chip: the CFRUP1 pair, then the CFRLOW1 pair.
        QueueRun(b, At(reg::CFRUP1, po), 2, PairRead::TwoSingleReads);
        QueueRun(b, At(reg::CFRLOW1, po), 2, PairRead::TwoSingleReads);
    });
}
bool TakeCarrierLimits(const DemodBatch& b, BatchSlice s, std::int16_t& upper, std::int16_t& lower) {
    if (!AllGood(b, s)) return false;
    // Each pair joins to a signed 16-bit limit: 0xFF38 gives -200.
    upper = static_cast<std::int16_t>(b.joined(s.first, 2));
    lower = static_cast<std::int16_t>(b.joined(s.first + 2, 2));
    return true;
}
bool GetCarrierLimits(StvDemod& d, std::int16_t& upper, std::int16_t& lower, std::uint16_t po) {
    // Runs its own batch instead of TakeCarrierLimits, so upper is written when only the first
    // pair succeeded.
    DemodBatch b(d);
    QueueCarrierLimits(b, po);
    const std::size_t good = b.run();
    if (good >= 2) upper = static_cast<std::int16_t>(b.joined(0, 2));
    if (good >= 4) lower = static_cast<std::int16_t>(b.joined(2, 2));
    return b.allGood();
}

BatchSlice QueueTimingLock(DemodBatch& b, std::uint16_t po, PairRead how) {
    return Sliced(b, [&] { QueueRun(b, At(reg::TMGLOCK1, po), 2, how); });
}
bool TakeTimingLock(const DemodBatch& b, BatchSlice s, std::int16_t& value) {
    if (!AllGood(b, s)) return false;
    // The joined value is taken as signed 16-bit.
    value = static_cast<std::int16_t>(b.joined(s.first, s.count));
    return true;
}
bool GetTimingLock(StvDemod& d, std::int16_t& value, std::uint16_t po, PairRead how) {
    return RunGroup(d, [&](DemodBatch& b) { return QueueTimingLock(b, po, how); },
                    [&](const DemodBatch& b, BatchSlice s) { return TakeTimingLock(b, s, value); });
}

bool GetViterbiPunctures(StvDemod& d, std::uint8_t& value, std::uint16_t po) {
    return Read(d, At(reg::PRVIT, po), value);
}

bool GetModcodList(StvDemod& d, std::array<std::uint8_t, 16>& list, std::uint16_t po) {
    DemodBatch b(d);
    // Sixteen consecutive registers from MODCODLST0, each as a single read.
    QueueRun(b, At(reg::MODCODLST0, po), 16, PairRead::TwoSingleReads);
    const std::size_t good = b.run();
    // list[n] is filled for each good leading read; later entries keep their old values.
    for (std::size_t n = 0; n < good; ++n) list[n] = b.byte(n);
    return b.allGood();
}

bool GetIQCompensation(StvDemod& d, std::uint8_t& dcOffset, std::uint8_t& amplitude, std::uint8_t& quadrature,
                       std::uint16_t po) {
    std::uint8_t v = 0;
    if (!Read(d, At(reg::AGC1CFG, po), v)) return false;
    // 0xB4 gives dcOffset 2, amplitude 3, quadrature 1.
    dcOffset = (v >> 6) & 3;
    amplitude = (v >> 4) & 3;
    quadrature = (v >> 2) & 3;
    return true;
}

}  // namespace hw
