/*
 * Drives the demodulator's carrier search through register reads and writes, keeping its results
 * in state_ and reporting to hooks_. StartSearchClick runs the full sequence. It bumps the
 * counter, stores the deviation target and sets the derotator offset, picks the algorithm, and
 * holds the stream output by inverting TSCFGH bit 0. It then stops the demodulator, sets the
 * carrier range, mode, configuration and loop codes, starts the algorithm and releases the hold.
 * OnesearchClick runs a shorter sequence from the DeviationTarget the last full search stored, and
 * loopAlgorithms rewrites the loop settings and then starts that re-search. A failed write that
 * matters returns false at once; lesser ones are only logged.
 */
#include "common/tuning/CarrierSearch.h"

#include "common/tuning/SymbolRate.h"
#include "common/tuning/TuningMath.h"
#include "hwaccess/demod/DemodConfig.h"

namespace vortle::tuning {

CarrierLoopCodes CarrierLoopFor(std::uint32_t s, hw::NimType nimType, bool s2Shown, int dvbModeItem,
                                const ProgramVariant& variant) {
    // The dual-path flag from the NIM profile selects a second set of codes in every band.
    const bool dual = hw::ProfileOf(nimType).dualPath;
    const bool s2 = s2Shown || dvbModeItem == 1;
    // s is in symbols per second, since StartSearchClick passes kS/s times 1000. Example: 1000
    // kS/s gives 1,000,000, which falls in the band below 2,000,000.
    if (s < 160000) {
        std::uint8_t f = 0x67;
        if (dual) {
            const bool s2Low = s2 || (variant.receiverCarrierCodes && dvbModeItem == 2);
            f = !s2Low ? 0x4A : (variant.receiverCarrierCodes && s < 100000) ? 0xAC : 0x5A;
        }
        return {f, true, 0x40};
    }
    if (s < 260000) return {static_cast<std::uint8_t>(dual ? (s2 ? 0x9F : 0x7B) : 0x67), true, 0x40};
    if (s < 2000000) return {static_cast<std::uint8_t>(dual ? 0x3D : 0x1D), true, 0x40};
    if (s < 10000000) return {static_cast<std::uint8_t>(dual ? 0x2C : 0x1A), true, 0x20};
    // From 10,000,000 up (e.g. 27500 kS/s) only the frequency code is returned, and no RTC or
    // CARHDR write follows.
    return {static_cast<std::uint8_t>(dual ? 0x19 : 0x2B), false, 0};
}

void CarrierSearch::bumpCounter() {
    ++state_.SearchCounter;
    // The counter wraps from 65001 to 0, so after a call it lies between 0 and 65000.
    if (state_.SearchCounter > 65000) state_.SearchCounter = 0;
}

void CarrierSearch::selectAlgo(int item) {
    state_.AlgoDeRecherche = item;
    hooks_.SelectAlgoDeRecherche(item);
}

bool CarrierSearch::OffsetFrequencyChange(std::int32_t offsetKHz, const SearchInputs& in) {
    const std::uint32_t m = dual(in) ? demod_.MasterClockDual : demod_.MasterClock;
    std::int64_t ci = 0;
    // With a zero master clock the offset stays 0. Example: offset 100 with m = 100,000,000 gives
    // -round(65.536) = -66.
    if (m != 0) ci = -RoundToInt64(static_cast<long double>(static_cast<std::int64_t>(offsetKHz) * 65536 * 1000) / m);
    state_.CarrierInit = ClampToInt32(ci);
    const std::int32_t c = state_.CarrierInit;
    // Example: c = -66 gives CarrierUp 0 and CarrierLow (uint16)-132 = 0xFF7C. A value outside
    // ±0x4000 leaves both limits as they were.
    if (c >= 0 && c < 0x4000) {
        state_.CarrierUp = static_cast<std::uint16_t>(2 * c);
        state_.CarrierLow = 0;
    } else if (c >= -0x4000 && c < 0) {
        state_.CarrierUp = 0;
        state_.CarrierLow = static_cast<std::uint16_t>(2 * c);
    }
    // The low 16 bits of the two's complement value: -66 is 0xFFFFFFBE, giving h = 0xFF and l =
    // 0xBE.
    const auto h = static_cast<std::uint8_t>((static_cast<std::uint32_t>(c) >> 8) & 0xFF);
    const auto l = static_cast<std::uint8_t>(static_cast<std::uint32_t>(c) & 0xFF);
    hooks_.ShowCarrierInit(offsetKHz, h, l);

    auto logged = [this](bool ok) {
        if (!ok) hooks_.LogDerotator("raté");
    };
    auto writeInit = [&] {
        logged(write(reg::CFRINIT1, h));
        logged(write(reg::CFRINIT0, l));
        // The dual path also receives the same pair in its P2 base registers, written directly
        // through the demod.
        if (dual(in)) {
            logged(demod_.WriteSTVRegister(reg::P2_CFRIBASE1, h));
            logged(demod_.WriteSTVRegister(reg::P2_CFRIBASE0, l));
        }
    };
    writeInit();

    std::uint8_t carcfg = 0;
    if (!read(reg::CARCFG, carcfg)) return false;
    // A narrow signal gets the explicit up/low window, and the init pair is written again after
    // it. A wide one only sets the top two CARCFG bits.
    if (IsNarrowSignal(in.tunerFrequencyKHz, in.symbolRateKs)) {
        if (dual(in) || variant_.dualCarrierConfigAlways) {
            if (!write(reg::CARCFG, static_cast<std::uint8_t>((carcfg & 0x0F) | 0x40))) return false;
        } else {
            write(reg::CARCFG, static_cast<std::uint8_t>(carcfg & 0x7F));
        }
        logged(write(reg::CFRUP1, static_cast<std::uint8_t>(state_.CarrierUp >> 8)));
        logged(write(reg::CFRUP0, static_cast<std::uint8_t>(state_.CarrierUp & 0xFF)));
        logged(write(reg::CFRLOW1, static_cast<std::uint8_t>(state_.CarrierLow >> 8)));
        logged(write(reg::CFRLOW0, static_cast<std::uint8_t>(state_.CarrierLow & 0xFF)));
        writeInit();
    } else if (!write(reg::CARCFG, static_cast<std::uint8_t>(carcfg | 0xC0))) {
        return false;
    }
    hooks_.AfficheDerotCarrierOffsetInit();
    return true;
}

bool CarrierSearch::startAlgorithm() {
    std::uint8_t code = 0;
    switch (state_.AlgoDeRecherche) {
    case AlgoWarmStart: code = 0x18; break;
    case AlgoWarmStartDvbs: code = 0x0A; break;
    case AlgoColdStart: code = 0x15; break;
    case AlgoColdStartCfrInit: code = 0x05; break;
    // The algorithm codes are written after a 0x1F stop write, so every start passes through the
    // stopped state first.
    default: return true;  // the other choices wrote their code when chosen
    }
    return write(reg::DMDISTATE, 0x1F) && write(reg::DMDISTATE, code);
}

bool CarrierSearch::releaseStreamHold(std::uint8_t current, const char* readFailure) {
    // Three inversions of bit 0 after the one of the hold: the bit ends as it was found. A failed
    // read goes on from the value last written, which the register holds.
    for (int i = 0; i < 3; ++i) {
        std::uint8_t v = 0;
        // After a failed read, current keeps the value last written by the loop, which is then
        // inverted again.
        if (read(reg::TSCFGH, v)) current = v;
        else hooks_.Log(readFailure);
        current ^= 1;
        if (!write(reg::TSCFGH, current)) return false;
    }
    return true;
}

bool CarrierSearch::StartSearchClick(const SearchInputs& in) {
    // Counters and texts
    bumpCounter();
    // The hooks receive the counter after it is bumped, so the first search reports 1.
    hooks_.OnSearchStart(state_.SearchCounter);

    // Expected carrier position and derotator start
    const SearchDeviation dev = DeviationForSearch(in.ifAsked, in.tunerActualKHz, in.ppm, in.nimType);
    state_.DeviationTarget = dev.deviationTarget;
    hooks_.ShowDeviationTarget(dev.deviationTarget, PreOffsetSearchText(in.preOffsetHz));
    // The derotator offset is written before the demodulator is stopped further down; the window
    // it computes is written again in the range step.
    OffsetFrequencyChange(dev.derotatorOffset, in);

    // Search algorithm
    if (in.coldLockSeen && (in.dxMode || !variant_.warmStartNeedsDxMode)) selectAlgo(AlgoWarmStart);
    else if (variant_.coldStartOtherwise) selectAlgo(AlgoColdStart);

    // Stream output held in reset
    std::uint8_t ts = 0;
    // held records whether the hold was actually made. Only then is the inverted bit written here
    // and restored at the end.
    const bool held = read(reg::TSCFGH, ts);
    if (!held) {
        if (*variant_.streamHoldReadFailure) hooks_.Log(variant_.streamHoldReadFailure);
        // Without a reading, the search either ends before writing anything or goes on without
        // holding the stream, depending on the variant.
        if (!variant_.searchWithoutStreamHold) return false;
    }
    ts ^= 1;
    if (held && !write(reg::TSCFGH, ts)) return false;
    if (held && variant_.slowStreamHold) {
        demod_.WaitMicrosecondsSTV(10000);
        // The slow variant writes the same inverted value a second time, so the bit is still
        // inverted only once.
        if (!write(reg::TSCFGH, ts)) return false;
        demod_.WaitMicrosecondsSTV(10000);
    }

    // DC offset compensation off during the search.
    hooks_.SelectDCOffsetComp(0);

    // Demodulator stopped
    std::uint8_t state = 0;
    if (!read(reg::DMDISTATE, state)) return false;
    // Setting the low five bits stops the demodulator while the search registers are written.
    if (!write(reg::DMDISTATE, static_cast<std::uint8_t>(state | 0x1F))) return false;
    if (variant_.slowStreamHold) demod_.WaitMicrosecondsSTV(10000);

    // Carrier search range
    std::uint8_t carcfg = 0;
    if (!read(reg::CARCFG, carcfg)) return false;
    if (IsNarrowSignal(in.tunerFrequencyKHz, in.symbolRateKs)) {
        if (dual(in) || variant_.dualCarrierConfigAlways) {
            if (!write(reg::CARCFG, static_cast<std::uint8_t>((carcfg & 0x0F) | 0x40))) return false;
        } else {
            write(reg::CARCFG, static_cast<std::uint8_t>(carcfg & 0x7F));
        }
        const std::pair<std::uint16_t, std::uint8_t> window[] = {
            {reg::CFRUP1, static_cast<std::uint8_t>(state_.CarrierUp >> 8)},
            {reg::CFRUP0, static_cast<std::uint8_t>(state_.CarrierUp & 0xFF)},
            {reg::CFRLOW1, static_cast<std::uint8_t>(state_.CarrierLow >> 8)},
            {reg::CFRLOW0, static_cast<std::uint8_t>(state_.CarrierLow & 0xFF)},
        };
        // A failed window write is only logged; the search goes on with the other registers.
        for (const auto& [r, v] : window)
            if (!write(r, v)) hooks_.Log("raté");
    } else if (dual(in) || variant_.dualCarrierConfigAlways) {
        if (!write(reg::CARCFG, static_cast<std::uint8_t>(carcfg | 0xC0))) return false;
    } else {
        write(reg::CARCFG, static_cast<std::uint8_t>(carcfg | 0x80));
    }

    // Mode register: Doppler and the symbol-rate range. Without a reading there is nothing
    // sound to modify, so the register keeps its value.
    std::uint8_t mode = 0;
    if (read(reg::DMDCFGMD, mode)) {
        // DmdcfgmdForSearch modifies the value just read, so only the bits for Doppler and the
        // symbol-rate range change.
        if (!write(reg::DMDCFGMD, DmdcfgmdForSearch(mode, in.doppler, in.srMaxItem, in.srScan))) return false;
        hooks_.readDMDCFGMDbtnClick();
    } else {
        hooks_.Log("raté");
    }

    // The demodulator's configuration 2 for the search.
    std::uint8_t cfg2 = 0;
    if (!read(reg::DMDCFG2, cfg2)) hooks_.Log("raté");
    if (!write(reg::DMDCFG2, 0x3B)) hooks_.Log("raté");
    // Read back after the write, so the value shown is what the register holds, not what was
    // written.
    if (read(reg::DMDCFG2, cfg2)) hooks_.ShowDMDCFG2(cfg2);
    else hooks_.Log("raté");
    if (!write(reg::RTC, 0x68)) hooks_.Log("raté");

    // Carrier loop by symbol-rate band
    const CarrierLoopCodes codes =
        CarrierLoopFor(in.symbolRateKs * 1000u, in.nimType, in.s2Shown, in.dvbModeItem, variant_);
    if (!write(reg::CARFREQ, codes.carfreq)) return false;
    if (codes.rtcAndCarhdr) {
        if (!write(reg::RTC, 0x68)) hooks_.Log("raté");
        if (!write(reg::CARHDR, codes.carhdr)) return false;
    }

    // The derotator's set-up and start offset shown.
    hooks_.AfficheDerotatorConfig();
    hooks_.AfficheDerotCarrierOffsetInit();

    // Acquisition
    if (!startAlgorithm()) return false;

    // Stream output released (a hold never made is not released: bit 0 keeps what it was).
    if (held && !releaseStreamHold(ts, "raté")) return false;

    // DC offset compensation back on.
    hooks_.SelectDCOffsetComp(1);
    return true;
}

bool CarrierSearch::OnesearchClick(const SearchInputs& in) {
    bumpCounter();
    hooks_.OnReSearchStart(state_.SearchCounter);
    if (variant_.reSearchWarmStart && in.coldLockSeen && in.dxMode) selectAlgo(AlgoWarmStart);

    // Without a reading of the stream-output register its bit cannot be inverted and restored
    // safely: the re-search ends before it has written anything.
    std::uint8_t ts = 0;
    // Unlike StartSearchClick, the re-search never goes on without the hold.
    if (!read(reg::TSCFGH, ts)) {
        hooks_.Log("readS1 raté_proc_minisearch");
        return false;
    }
    ts ^= 1;
    if (!write(reg::TSCFGH, ts)) return false;

    hooks_.SelectDCOffsetComp(0);

    std::uint8_t state = 0;
    if (!read(reg::DMDISTATE, state)) {
        hooks_.Log("raté1");
    } else if (!write(reg::DMDISTATE, static_cast<std::uint8_t>(state | 0x1F))) {
        hooks_.LogDerotator(variant_.reSearchStopFailure);
    }

    // The dual path starts the derotator at the negated deviation target.
    OffsetFrequencyChange(dual(in) ? -state_.DeviationTarget : state_.DeviationTarget, in);

    if (!startAlgorithm()) return false;
    if (!releaseStreamHold(ts, "raté")) return false;
    hooks_.SelectDCOffsetComp(1);
    return true;
}

bool CarrierSearch::loopAlgorithms(bool derot, const LoopChoice& c) {
    std::uint8_t kept = 0;
    // The state is saved so the demodulator can be put back once the loop registers are written.
    const bool haveState = read(reg::DMDISTATE, kept);
    if (!haveState) hooks_.Log("raté1");
    if (!write(reg::DMDISTATE, 0x1C)) hooks_.Log("raté2");

    if (derot) {
        std::uint8_t carcfg = 0;
        if (!read(reg::CARCFG, carcfg)) return false;
        // The top five CARCFG bits are kept. Example: 0xC5 with loop1Item 1 and derotAlgoItem 2
        // becomes 0xC0 | 0x04 | 0x02 = 0xC6.
        carcfg = static_cast<std::uint8_t>((carcfg & 0xF8) | (c.loop1Item == 1 ? 0x04 : 0) | (c.derotAlgoItem & 3));
        if (!write(reg::CARCFG, carcfg)) return false;
    }
    std::uint8_t car2 = 0;
    if (!read(reg::CAR2CFG, car2)) return false;
    // Without derot, bit 2 of CAR2CFG keeps its value and only the low two bits change.
    if (derot) car2 = static_cast<std::uint8_t>((car2 & ~0x04) | (c.loop2Item == 1 ? 0x04 : 0));
    car2 = static_cast<std::uint8_t>((car2 & 0xFC) | (c.algo2Item & 3));
    if (!write(reg::CAR2CFG, car2)) return false;

    // A failed wait ends the call before the state is restored or the re-search is started.
    if (!demod_.WaitMicrosecondsSTV(50000)) return false;
    hooks_.AfficheDerotatorConfig();
    // A state never read is not written back: the re-search that follows starts the demodulator.
    if (haveState && !write(reg::DMDISTATE, kept)) hooks_.Log("raté2");
    hooks_.MiniSearchClick();
    return true;
}

AlgoChange ChangeAlgoRecherche(hw::StvDemod& demod, int item) {
    AlgoChange r;
    // An item outside the table returns the result with its defaults, and no write is made.
    if (item < 0 || item >= static_cast<int>(kSearchAlgorithmStates.size())) return r;
    if (item == AlgoColdStart) r.warmStart = false;
    if (item == AlgoWarmStart) r.warmStart = true;
    // The table state for the item is written at the demod's path offset; items other than cold
    // and warm start keep the default warmStart.
    r.ok = hw::SetDemodSearchAlgo(demod, kSearchAlgorithmStates[static_cast<std::size_t>(item)], demod.PathOffset);
    if (!r.ok) r.logLine = " set demode mode raté";
    return r;
}

}  // namespace vortle::tuning
