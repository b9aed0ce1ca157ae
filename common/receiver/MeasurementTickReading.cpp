/*
 * Reads what one measurement tick needs from the demodulator and tuners, and carries out the
 * writes the lock logic decides on. Most reads are queued into batched round trips. ReadTickOnBus
 * is the entry point: it reads the LNA, then the demodulator lock status, running its carrier-loop
 * and LDPC writes as steps, then the stream status and bitrate. It hands that outcome to
 * restAfterLock together with the tick parameters, and ReadTick then reads the carrier group, C/N,
 * quality group and debug registers. The delineator, expert registers, MODCOD and FEC values
 * follow as the lock reading allows, and most results are set only when their own read succeeded.
 */
#include "common/receiver/MeasurementTickReading.h"

#include <cstdio>

#include "common/display/NumberText.h"
#include "common/display/SignalQuality.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodFormulas.h"
#include "hwaccess/demod/DemodBatch.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::rx {

namespace {

// The per-path address is the register's address minus the path value.
std::uint16_t onPath(std::uint16_t reg, std::uint16_t path) { return static_cast<std::uint16_t>(reg - path); }

// Without the scanner's forms, pair reads default to one transfer and error counters to
// high-low-middle order.
hw::PairRead pairsOf(const TickReadParams& p) { return p.forms ? p.forms->pairs : hw::PairRead::OneTransfer; }
hw::ErrorCounterOrder counterOrderOf(const TickReadParams& p) {
    return p.forms ? p.forms->errorCounters : hw::ErrorCounterOrder::HighLowMiddle;
}

// Whether deciding on this reading turns the FEC lamp on for agreed DVB-S2 MODCODs (with the lamp
// off before): a definitive lock, DVB-S2 applying, the three MODCOD registers agreeing.
bool modcodsAgreedUpon(const session::LockReading& r) {
    using End = session::LockReading::End;
    // An unread status, or a read that ended at the carrier loop, the first-lock wait or the
    // MODCOD stage, never decides.
    if (!r.statusRead() || r.end == End::CarrierLoop || r.end == End::FirstLockWait || r.end == End::Modcod)
        return false;
    if (!r.definitive() || !r.dvbs2Applies()) return false;
    if (r.dvbsApplies() && (r.vit & 0x10)) return false;  // the DVB-S side lit the lamp first
    const auto& m = r.modcods;
    // Only the masked bits are compared, and all three registers must match on them.
    return (m[0] & 0x7F) == (m[1] & 0x7F) && (m[1] & 0x7F) == (m[2] & 0x7F);
}

// The RF level's AGCs, the carrier lock indicator, carrier offset, symbol rate and timing lock:
// one round trip.
void readCarrierGroup(hw::StvDemod& d, const TickReadParams& p, TickReading& r) {
    // Nothing asked, so no batch runs at all.
    if (!p.level && !p.carrierLock && !p.carrierOffset && !p.symbolRate && !p.timingLock) return;
    hw::DemodBatch b(d, hw::AfterFailure::RunTheRest);
    // The scanner's forms count in the clock of the path read: the STV0910's, or the one a
    // single-path chip runs at.
    const hw::SymbolRateSource src =
        p.forms ? hw::SymbolRateSource{p.path, hw::ClockForNim(p.nim, d.MasterClock, d.MasterClockDual), p.forms->symbolRate}
                : hw::SymbolRateSourceOf(d, p.dual);
    const hw::PairRead pairs = pairsOf(p);
    // Slices stay default for read-outs that were not asked, and their Take calls below are
    // skipped.
    hw::BatchSlice agc1, agc2, ldi, offset, rate, timing;
    if (p.level) {
        agc1 = hw::QueueAGCIQIn(b, p.path, pairs);
        agc2 = hw::QueueAGC2Level(b, p.path, pairs);
    }
    if (p.carrierLock) ldi = hw::QueueRegister(b, onPath(hw::reg::LDI, p.path));
    if (p.carrierOffset) offset = hw::QueueCarrierOffset(b, p.path, pairs);
    if (p.symbolRate) rate = hw::QueueSymbolRate(b, src);
    if (p.timingLock) timing = hw::QueueTimingLock(b, p.path, pairs);
    // A single run carries every queued read; each value below is set only if its own Take
    // succeeds.
    b.run();
    if (p.level) {
        std::uint16_t v = 0;
        std::int32_t l = 0;
        if (hw::TakeAGCIQIn(b, agc1, p.nim, v, l)) r.agc1 = display::Agc1Reading{v, l};
        std::uint16_t a = 0;
        std::uint32_t hmax = 0;
        std::int32_t hmin = 0, g = 0;
        // The AGC2 level also needs the symbol rate in kS and the reference to derive its gain.
        if (hw::TakeAGC2Level(b, agc2, d, p.nim, p.symbolRateKs, p.agc2Reference, a, hmax, hmin, g))
            r.agc2 = display::Agc2Reading{a, static_cast<int>(hmax), hmin, g};
    }
    std::uint8_t lock = 0;
    if (p.carrierLock && hw::TakeRegister(b, ldi, lock)) r.carrierLockIndicator = lock;
    std::int32_t kHz = 0;
    if (p.carrierOffset && hw::TakeCarrierOffset(b, offset, d, p.nim, kHz)) r.carrierOffsetKHz = kHz;
    if (p.symbolRate) {
        TickReading::SymbolRate& s = r.symbolRate;
        // The symbol rate's ok flag is stored even on failure, whereas the other read-outs simply
        // stay empty.
        s.ok = hw::TakeSymbolRate(b, rate, src, s.rate, s.deviation, s.sfr);
    }
    std::int16_t t = 0;
    if (p.timingLock && hw::TakeTimingLock(b, timing, t)) r.timingLock = t;
}

// c.tenths starts from p.cnTenths and is passed to the MER function with the mean. The S2
// estimator is chosen by cnS2 when set, otherwise by s2, and the dual-path chip uses its own
// variants.
void readCn(hw::StvDemod& d, const TickReadParams& p, TickReading& r) {
    if (!p.cn) return;
    TickReading::Cn& c = r.cn;
    c.tenths = p.cnTenths;
    if (p.cnS2.value_or(p.s2))
        c.read = p.dual ? hw::GetMERFromNNOSPLHT2(d, c.mean, c.tenths, p.path, pairsOf(p))
                        : hw::GetMERFromNNOSPLHT(d, c.mean, c.tenths, p.path);
    else
        c.read = p.dual ? hw::GetMERFromNNOSDATAT(d, c.mean, c.tenths, p.path)
                        : hw::GetMERFromNOSDATAT(d, c.mean, c.tenths, p.path);
}

// The reads after the C/N: noise, error rate and counters, I/Q power and the extra panel's. The
// single-path chip's LDPC counters are cleared once read; the reads after that go in a second
// round trip.
void readQualityGroup(hw::StvDemod& d, const TickReadParams& p, TickReading& r) {
    // LDPC counters are read only when errors are asked and DVB-S2 applies. Only the single-path
    // chip clears them, and that is what forces a second batch.
    const bool ldpc = p.errors && p.s2;
    const bool clears = ldpc && !p.dual;
    hw::DemodBatch first(d, hw::AfterFailure::RunTheRest);
    hw::BatchSlice noise, vber, ldpcErrors;
    if (p.noise) noise = hw::QueueNoiseData(first, p.path, pairsOf(p));
    if (p.vber && p.viterbiOrLdpc) vber = hw::QueueVError(first, p.path);
    // The LDPC slice is recorded by hand: two bytes starting at the batch's current end, queued by
    // the next line.
    if (ldpc) ldpcErrors = {first.size(), 2};
    if (ldpc) first.read(hw::modcodreg::LDPCERR1).read(hw::modcodreg::LDPCERR0);
    // With no clearing the rest goes in the same round trip.
    hw::DemodBatch second(d, hw::AfterFailure::RunTheRest);
    // When nothing is cleared, rest is the first batch itself.
    hw::DemodBatch& rest = clears ? second : first;
    auto queueRest = [&](hw::DemodBatch& b, bool errorsGoOn) {
        struct Slices {
            hw::BatchSlice bch, counters, iq, taps, dc, amm, quad;
        } s;
        // When errorsGoOn is false because the LDPC clear failed, the BCH and error-counter reads
        // are left out.
        if (ldpc && p.debug && errorsGoOn) s.bch = hw::QueueRegister(b, hw::modcodreg::BCHERR);
        if (p.errors && p.errorCounters && errorsGoOn) s.counters = hw::QueueErrorCounters(b, p.path, counterOrderOf(p));
        if (p.iqPower) s.iq = hw::QueuePowerIQ(b, p.path, pairsOf(p));
        if (p.extra) {
            s.taps = hw::QueueEqualizerTaps(b, p.path);
            s.dc = hw::QueueDCOffsetIQ(b, p.path);
            s.amm = hw::QueueRegister(b, onPath(hw::reg::AGC1AMM, p.path));
            s.quad = hw::QueueRegister(b, onPath(hw::reg::AGC1QUAD, p.path));
        }
        return s;
    };
    // Each reading is set only when its slice was queued and the take succeeded.
    auto take = [&](const hw::DemodBatch& b, const auto& s) {
        std::uint8_t v = 0;
        if (s.bch.count && hw::TakeRegister(b, s.bch, v)) r.ldpc.bch = v;
        std::uint32_t c1 = 0, c2 = 0;
        if (s.counters.count && hw::TakeErrorCounters(b, s.counters, c1, c2, counterOrderOf(p))) r.errorCounters = std::array{c1, c2};
        std::uint8_t i = 0, q = 0;
        if (s.iq.count && hw::TakeBytePair(b, s.iq, i, q)) r.iqPower = std::array{i, q};
        std::array<std::int32_t, 8> taps{};
        if (s.taps.count && hw::TakeEqualizerTaps(b, s.taps, taps)) r.equaliserTaps = taps;
        std::int32_t di = 0, dq = 0;
        if (s.dc.count && hw::TakeDCOffsetIQ(b, s.dc, di, dq)) r.dcOffset = std::array{di, dq};
        if (s.amm.count && hw::TakeRegister(b, s.amm, v)) r.iqAmplitude = v;
        if (s.quad.count && hw::TakeRegister(b, s.quad, v)) r.iqQuadrature = v;
    };

    // With clearing, the first batch holds only the noise, VBER and LDPC counter reads.
    if (clears) {
        first.run();
    } else {
        const auto s = queueRest(first, true);
        // An empty batch is not run.
        if (first.size() > 0) first.run();
        take(first, s);
    }
    std::uint8_t high = 0, low = 0;
    // The sample is low plus four times high; for example, high 2 and low 3 give 11.
    if (noise.count && hw::TakeBytePair(first, noise, high, low)) r.noiseSample = low + 4 * high;
    std::uint8_t percent = 0;
    if (vber.count && hw::TakeVError(first, vber, percent)) r.vberPercent = percent;
    // The LDPC counts are kept only if both of their bytes read well.
    if (ldpc && first.goodIn(ldpcErrors.first, 2) == 2) {
        r.ldpc.read = true;
        r.ldpc.err1 = first.byte(ldpcErrors.first);
        r.ldpc.err0 = first.byte(ldpcErrors.first + 1);
    }
    // Without clearing, everything was already taken from the first batch.
    if (!clears) return;
    // The single-path chip's LDPC counters start again from zero once read.
    if (r.ldpc.read) {
        // Both LDPC registers are written to zero. A failure is recorded and removes the later
        // error reads.
        hw::DemodBatch clear(d);
        clear.write(hw::modcodreg::LDPCERR1, 0).write(hw::modcodreg::LDPCERR0, 0);
        clear.run();
        r.ldpc.clearFailed = !clear.allGood();
    }
    const auto s = queueRest(rest, !r.ldpc.clearFailed);
    if (rest.size() > 0) rest.run();
    take(rest, s);
}

// Debug-only reads, each done on its own. The Viterbi status is written to 0, then read after a 5
// ms wait, and is kept only if all three steps succeed. TS speed, FIFO bitrate and DSTATUS3
// follow.
void readDebug(hw::StvDemod& d, const TickReadParams& p, TickReading& r) {
    if (!p.debugReads) return;
    const auto vit = onPath(hw::reg::VSTATUSVIT, p.path);
    std::uint8_t v = 0;
    if (d.WriteSTVRegister(vit, 0) && d.WaitMicrosecondsSTV(5000) && d.ReadSTVRegister(vit, v)) r.viterbiStatus = v;
    TickReading::TsSpeed& ts = r.tsSpeed;
    ts.ok = hw::GetTSSpeed(d, p.nim, ts.speed, ts.clockHz, p.path);
    double rate = 0;
    if (hw::GetTSBitrate(d, p.nim, rate, p.path)) r.fifoBitrate = rate;
    if (d.ReadSTVRegister(onPath(hw::reg::DSTATUS3, p.path), v)) r.dstatus3 = v;
}

}  // namespace

// The params are recorded even without hardware, which returns an otherwise empty reading. The
// groups run in order: carrier, C/N, quality, then debug.
TickReading ReadTick(hw::StvDemod& demod, const TickReadParams& p) {
    TickReading r;
    r.asked = p;
    if (!p.hardware) return r;
    readCarrierGroup(demod, p, r);
    readCn(demod, p, r);
    readQualityGroup(demod, p, r);
    readDebug(demod, p, r);
    return r;
}

// MODCOD names come first. TMGOBS is read only for the FEC lamp and ACLC only when optimising, and
// both are skipped if the names failed.
ModcodReading ReadModcod(hw::StvDemod& demod, const ModcodReadParams& p) {
    ModcodReading r;
    r.asked = p;
    r.read = hw::GetModcodNames(demod, r.frame, r.modcod, r.modulation, r.codeRate, p.path);
    if (!r.read) return r;
    std::uint8_t v = 0;
    if (p.fecLamp && demod.ReadSTVRegister(onPath(hw::reg::TMGOBS, p.path), v)) r.tmgobs = v;
    if (p.optimize && demod.ReadSTVRegister(onPath(hw::modcodreg::ACLC, p.path), v)) r.aclc = v;
    return r;
}

// Punctures come first; the list is read only when asked and only after the punctures succeed.
FecValuesReading ReadFecValues(hw::StvDemod& demod, std::uint16_t path, bool withList) {
    FecValuesReading r;
    r.path = path;
    r.listAsked = withList;
    std::uint8_t prvit = 0;
    if (!hw::GetViterbiPunctures(demod, prvit, path)) return r;
    r.prvit = prvit;
    std::array<std::uint8_t, 16> list{};
    if (withList && hw::GetModcodList(demod, list, path)) r.list = list;
    return r;
}

// The listed registers and, optionally, the carrier limits go into one batch. Each register is
// recorded by address only if its own read succeeded, so a repeated address keeps its last good
// value.
ExpertReading ReadExpertRegisters(hw::StvDemod& demod, const ExpertReadParams& p) {
    ExpertReading r;
    r.asked = p;
    hw::DemodBatch b(demod, hw::AfterFailure::RunTheRest);
    for (const std::uint16_t address : p.registers) b.read(address);
    hw::BatchSlice limits;
    if (p.derotator) limits = hw::QueueCarrierLimits(b, p.path);
    // Nothing queued, so no round trip is made.
    if (b.size() == 0) return r;
    b.run();
    for (std::size_t i = 0; i < p.registers.size(); ++i)
        if (b.ok(i)) r.registers[p.registers[i]] = b.byte(i);
    std::int16_t upper = 0, lower = 0;
    if (p.derotator && hw::TakeCarrierLimits(b, limits, upper, lower)) r.limits = std::array{upper, lower};
    return r;
}

// ------------------------------------------------ the writes of the lock logic's decisions

ErrorTypeWritten WriteErrorType(hw::StvDemod& d, const ErrorTypeParams& p, int type) {
    // A negative type writes nothing. In debug mode the control registers are read back after a
    // good write, and ERRCTRL2 only once ERRCTRL1 was read.
    ErrorTypeWritten w;
    if (type < 0) return w;
    const std::uint8_t ctrl1 = display::ErrorControlValue(type, p.eventCount);
    w.written = hw::SetErrorCounterType(d, ctrl1, 0xC0, p.path);
    if (!w.written || !p.debug) return w;
    std::uint8_t v = 0;
    if (!d.ReadSTVRegister(onPath(hw::reg::ERRCTRL1, p.path), v)) return w;
    w.errCtrl1 = v;
    if (d.ReadSTVRegister(onPath(hw::reg::ERRCTRL2, p.path), v)) w.errCtrl2 = v;
    return w;
}

// done hands the result to the optional callback on every return path. Blind mode writes the full
// list and waits 100 ms. Manual mode stops the MODCOD and computes the frame and pilots code; on
// the dual chip it also writes the single MODCOD entry.
ModcodListWritten WriteModcodList(hw::StvDemod& d, const LdpcParams& p,
                                  const std::function<void(const ModcodListWritten&)>& written) {
    ModcodListWritten w;
    auto done = [&] {
        if (written) written(w);
        return w;
    };
    const std::string rule(67, '-');
    if (!p.manual) {
        if (p.debug) {
            w.log.push_back(rule);
            w.log.push_back("Blind Mode for  Frame and Pilots set using Code4bits  $0");
            w.log.push_back(p.dual ? "Set registres des fec DVBS2 du STV0910 tous \xC3\xA0 ON => MODCOSLST=$00"
                                   : "Set registres des fec DVBS2 du STV0903 mode Full");
        }
        w.fecValuesWritten = hw::WriteFullModcodList(d, p.dual, p.path) && d.WaitMicrosecondsSTV(100000);
        return done();
    }
    hw::Stop_modcod(d, p.path);
    // The all-off list is used only as the value shown when a debug read-back fails.
    const hw::ModcodList expected = hw::AllOffModcodList();
    const std::uint8_t n = hw::FramePilotCode(p.shortFrame, p.pilotsItem);
    if (p.debug) {
        w.log.push_back(rule);
        w.log.push_back("Mode Solo Frame and Pilots set using Code4bits  $" + display::HexUpper(n));
    }
    // A failed single write returns without the 100 ms wait; fecValuesWritten is set only in blind
    // mode.
    if (p.dual)
        if (const auto one = hw::SingleModcodWrite(p.modulationItem, p.s2RateItem, n))
            if (!d.WriteSTVRegister(static_cast<std::uint16_t>(hw::reg::MODCODLST0 + one->index - p.path), one->value))
                return done();
    if (p.debug) {
        w.log.push_back(rule);
        for (int i = 1; i <= 15; ++i) {
            std::uint8_t v = expected[static_cast<std::size_t>(i)];
            // The read's result is ignored, so on failure the line shows the all-off value.
            d.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::MODCODLST0 + i - p.path), v);
            char line[64];
            std::snprintf(line, sizeof line, " modcodlst %x \xC3\xA9" "crit est:  $%.2x", i, v);
            w.log.push_back(line);
        }
    }
    d.WaitMicrosecondsSTV(100000);
    return done();
}

// The list writer runs inside SetLdpcMode's sequence. It returns false only when listFailureEnds
// is set and the FEC values were not written.
LdpcSwitched SwitchLdpcOn(hw::StvDemod& d, const LdpcParams& p,
                          const std::function<void(const ModcodListWritten&)>& written) {
    LdpcSwitched s;
    // The list writers report no failure of their own; the switch goes on as the chip answers.
    s.result = hw::SetLdpcMode(
        d, p.dual,
        [&] {
            s.list = WriteModcodList(d, p, written);
            return !p.listFailureEnds || s.list->fecValuesWritten;
        },
        p.path, p.dualStopBits);
    return s;
}

// Debug reads both LNAs' four registers. The gain is read only for RF input 0 or 1, from the
// crossed address: input 0 reads address 2 and input 1 reads address 1. gainRead marks that the
// gain was asked even if its read fails.
LnaReading ReadLna(hw::TunerOps& tuners, const LnaParams& p) {
    LnaReading r;
    r.asked = p;
    if (p.debug) {
        std::array<std::uint8_t, 4> regs{};
        if (tuners.ReadLNARegisters1(hw::kLNAAddress1, regs.data())) r.lna1 = regs;
        regs = {};
        if (tuners.ReadLNARegisters1(hw::kLNAAddress2, regs.data())) r.lna2 = regs;
    }
    if (p.rfInput != 0 && p.rfInput != 1) return r;
    r.gainRead = true;
    double gain = 0;
    if (tuners.ReadLNARegisters2(p.rfInput == 0 ? hw::kLNAAddress2 : hw::kLNAAddress1, gain)) r.gainDb = gain;
    return r;
}

// TSSTATEL and TSDEBUGL are read at their fixed P2 addresses whatever the path; TSSTATUS2 follows
// the path.
TsMirrors ReadTsMirrors(hw::StvDemod& d, std::uint16_t path) {
    TsMirrors m;
    std::uint8_t v = 0;
    if (d.ReadSTVRegister(hw::reg::P2_TSSTATEL, v)) m.tsStateL = v;
    if (d.ReadSTVRegister(onPath(hw::reg::TSSTATUS2, path), v)) m.tsStatus2 = v;
    if (d.ReadSTVRegister(hw::reg::P2_TSDEBUGL, v)) m.tsDebugL = v;
    return m;
}

namespace {

// The registers a readout reads, recorded by address.
hw::regfields::RegisterBytes ReadStatusBytes(hw::StvDemod& demod, const hw::regfields::StatusReadout& readout,
                                             hw::DemodChip chip, std::uint16_t path) {
    // RecordingIo wraps the demod read, so every register that Show reads is kept in bytes by its
    // address.
    hw::regfields::RegisterBytes bytes;
    readout.Show(
        hw::regfields::RecordingIo([&demod](std::uint16_t a, std::uint8_t& v) { return demod.ReadSTVRegister(a, v); },
                                   bytes)
            .read,
        chip, path);
    return bytes;
}

// resetFirst zeroes the counter at TSBITRATE1 and the address after it. If either write fails, no
// bitrate is read.
StreamBitrateReading ReadStreamBitrate(hw::StvDemod& demod, const session::LockReadParams& p, bool resetFirst) {
    StreamBitrateReading r;
    r.resetAsked = resetFirst;
    if (resetFirst) {
        const std::uint16_t counter = onPath(hw::reg::TSBITRATE1, p.path);
        r.reset = demod.WriteSTVRegister(counter, 0) && demod.WriteSTVRegister(static_cast<std::uint16_t>(counter + 1), 0);
        if (!r.reset) return r;
    }
    double bits = 0;
    if (hw::GetTSBitrate(demod, p.nim, bits, p.path)) r.bitsPerSecond = bits;
    return r;
}

}  // namespace

TickBusReading ReadTickOnBus(hw::StvDemod& demod, hw::TunerOps& tuners, const TickBusParams& p) {
    TickBusReading r;
    if (p.lna) r.lna = ReadLna(tuners, *p.lna);
    TickReadParams tick = p.tick;
    if (p.lock) {
        // The writes that follow from the status just read and the choices, in the tick's order.
        session::LockReadSteps steps;
        // The counter type follows the detected standard or the forced DVB mode item, and both
        // flags can be true at once, for example a DVB-S2 reading with mode item 0.
        steps.carrierLoopSet = [&](session::Standard s) {
            const bool s2 = s == session::Standard::DvbS2 || p.lockRead.choices.dvbModeItem == 1;
            const bool dvbs = s == session::Standard::DvbS || p.lockRead.choices.dvbModeItem == 0;
            r.errorType = WriteErrorType(demod, p.errorType, p.errorType.type(dvbs, s2));
        };
        steps.ldpcModeOn = [&](session::Standard) { r.ldpcOn = SwitchLdpcOn(demod, p.ldpc); };
        steps.ldpcModeOff = [&] { r.ldpcOff = hw::StopLdpcMode(demod, p.ldpc.dual, p.ldpc.path); };
        // The demodulator status, its debug mirrors, then the stream status.
        session::LockReadParams demodOnly = p.lockRead;
        demodOnly.stream = false;
        r.lock = session::LockMonitor::Read(demod, demodOnly, steps);
        // The mirrors are read only in debug mode and only when the demodulator read completed.
        if (p.tick.debug && r.lock.end == session::LockReading::End::Complete)
            r.mirrors = ReadTsMirrors(demod, p.lockRead.path);
        if (p.lockRead.stream) {
            session::LockReadParams streamOnly = p.lockRead;
            streamOnly.demod = false;
            // The stream-data lamp goes dark when the status was not read.
            streamOnly.streamData = p.lockRead.streamData && r.lock.statusRead();
            const session::LockReading s = session::LockMonitor::Read(demod, streamOnly, {});
            // Only the stream fields of the second reading are copied into the first.
            r.lock.asked.stream = true;
            r.lock.streamRead = s.streamRead;
            r.lock.tsstatus = s.tsstatus;
            r.lock.lockTimeMs = s.lockTimeMs;
            // The bitrate is read only when the stream status was read with both masked bits set.
            if (p.streamBitrate.read && s.streamRead && (s.tsstatus & 0x81) == 0x81)
                r.streamBitrate = ReadStreamBitrate(demod, p.lockRead, p.streamBitrate.resetFirst);
        }
        // What the rest reads follows the decisions this reading leads to.
        tick.s2 = r.lock.dvbs2Applies();
        tick.viterbiOrLdpc = r.lock.viterbiOrLdpcAfter(p.tick.viterbiOrLdpc);
        if (p.restAfterLock) p.restAfterLock(r.lock, tick);
    }
    r.tick = ReadTick(demod, tick);
    // Delineator bytes need hardware, debug reads, a readout and a chip.
    if (tick.hardware && tick.debugReads && p.delineator && p.chip)
        r.tick.delineator = ReadStatusBytes(demod, *p.delineator, *p.chip, tick.path);
    if (tick.hardware && (p.expert.derotator || p.expert.iqSwap)) r.tick.expert = ReadExpertRegisters(demod, p.expert);
    // What the window's thread shows after its decisions on this reading, read now: the MODCOD,
    // then the FEC values the full list lets it read back.
    const bool fecLocks = p.lock && p.modcod.ifFecLocks && modcodsAgreedUpon(r.lock);
    if (tick.hardware && (p.modcod.always || fecLocks)) {
        ModcodReadParams m = p.modcod.read;
        m.fecLamp = m.fecLamp || fecLocks;
        // A reading whose standard is DVB-S skips the MODCOD read; without a lock reading it is
        // read whenever asked.
        if (!p.lock || r.lock.standard() != session::Standard::DvbS) r.modcod = ReadModcod(demod, m);
        if (r.modcod && p.modcod.delineatorAfter && p.delineator && p.chip)
            r.modcodDelineator = ReadStatusBytes(demod, *p.delineator, *p.chip, p.modcod.delineatorPath);
    }
    // FEC values are read only after the LDPC switch-on wrote the full list. The list read follows
    // the explicit choice, or else whether DVB-S2 applies.
    if (p.fecValues.read && r.ldpcOn && r.ldpcOn->list && r.ldpcOn->list->fecValuesWritten)
        r.fecValues = ReadFecValues(demod, p.ldpc.path, p.fecValues.list.value_or(r.lock.dvbs2Applies()));
    return r;
}

}  // namespace vortle::rx
