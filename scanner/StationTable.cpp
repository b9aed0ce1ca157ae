/*
 * Keeps the nine station records and the order in which the running sweep met them. Merge matches
 * each carrier to a record, clears records the sweep skipped, or fills the first free record;
 * EndOfSweep then clears records not seen. Records are indexed from 1: 1..8 for the buttons, 9 for
 * the spare, and element 0 is not used here. Merge, Clear and EndOfSweep all read and write rec_,
 * order_ and the counters.
 */
#include "scanner/StationTable.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace scanner {

namespace {
std::int64_t absDiff(std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; }
std::int64_t roundHalfEven(double v) { return static_cast<std::int64_t>(std::nearbyint(v)); }
// The precision in "%.*u" sets the least number of digits, padded with zeros: (739, 5) gives
// "00739". A longer value is kept whole, not cut.
std::string zeroPadded(std::uint32_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%.*u", digits, v);
    return buf;
}
bool validOrderIndex(int n) { return n >= 1 && n <= 9; }
}  // namespace

bool IsWideBandBeacon(std::uint32_t freqKHz, std::uint32_t srKs) {
    // Both tests are strict: 10493300 kHz is 800 away, so it is not the beacon.
    return absDiff(10492500, freqKHz) < 800 && absDiff(2000, srKs) < 200;
}

StationTable::StationTable() {
    order_.fill(kNoStation);
    for (int k = 1; k <= 9; ++k) rec_[static_cast<std::size_t>(k)] = StationInfo{};
}

void StationTable::InitAll(const std::string& dvbMode, bool keepTicks) {
    for (int k = 1; k <= kStationButtons; ++k) {
        StationInfo& r = rec_[static_cast<std::size_t>(k)];
        // The ticks are saved first because the assignment below resets them to false.
        const bool asked = r.checked_asked, used = r.checked_used;
        r = StationInfo{};
        r.DVBmode = dvbMode;
        if (keepTicks) {
            r.checked_asked = asked;
            r.checked_used = used;
        }
    }
    // Only entries 1..8 are emptied here; order_[9] is left as it is.
    for (int i = 1; i <= 8; ++i) order_[static_cast<std::size_t>(i)] = kNoStation;
    NbMatched = 0;
    NbShifted = 0;
}

void StationTable::Clear(int k) {
    StationInfo& r = rec_[static_cast<std::size_t>(k)];
    // These are the same sentinels a fresh StationInfo holds; Free() looks only at NomStation.
    r.Freq_used = r.Freq_supposed = r.Freq_found = 99999999;
    r.SR_used = r.SR_computed = r.SR_found = 50000;
    r.NomStation.clear();
    r.Provider.clear();
    r.FreqTxt.clear();
    r.SRTxt.clear();
    r.OnScreen = r.Running = r.detected = false;
    // The entry is emptied only while it still names this record: another record may have
    // taken that position in the running sweep.
    if (validOrderIndex(r.ScanPosition) && order_[r.ScanPosition] == k) order_[r.ScanPosition] = kNoStation;
    r.ScanPosition = kNoStation;
    // A ticked record loses checked_used, so its box asks for a detection again when it is next
    // found.
    if (r.checked_asked) r.checked_used = false;
}

StationTable::MergeResult StationTable::Merge(int n, std::uint32_t freq, std::uint32_t sr, int scanStep,
                                              std::int32_t stepkHzInt, bool& beaconPending) {
    MergeResult out;
    // Only the first beacon after beaconPending was set is reported, because the flag is cleared
    // at once.
    if (beaconPending && IsWideBandBeacon(freq, sr)) {
        beaconPending = false;
        out.beaconSeen = true;
    }
    // At scan step 2 a rate under 95 kS/s is never matched. Rates under 94 also make no record, so
    // 94 kS/s makes a new record each time without asking for its detection.
    const bool tooNarrowToMatch = sr < 95 && scanStep == 2;
    // An n outside 1..9 keeps the record out of the order; ScanOrder is then not written.
    const auto position = static_cast<std::uint8_t>(validOrderIndex(n) ? n : kNoStation);
    if (!tooNarrowToMatch) {
        for (int k = 1; k <= kStationButtons; ++k) {
            StationInfo& r = rec_[static_cast<std::size_t>(k)];
            if (r.Free()) continue;
            // The tolerance is 20 % of the new rate, rounded. For sr 333: 0.2·333 = 66.6 → 67 kHz.
            // For the rate with SR_used 333 and step 10: 66.6 + 10 = 76.6 → 77 kS/s.
            const bool freqNear = absDiff(r.Freq_used, freq) <= roundHalfEven(0.2 * sr);
            const bool srNear = absDiff(r.SR_used, sr) <= roundHalfEven(0.2 * r.SR_used + stepkHzInt);
            // The loop does not stop at the first match: every record within both tolerances is
            // counted and listed.
            if (!freqNear || !srNear) continue;
            r.newstation = false;
            r.Running = true;
            const int p = r.ScanPosition;
            // Example: a record last at position 5 is met now as n = 3. Records at positions 3 and
            // 4 that are not yet Running this sweep are cleared.
            if (p != kNoStation && p > n) {
                // The records met between this carrier's place in this sweep and its place in
                // the last one were passed by: they are gone.
                for (int j = 1; j <= kStationButtons; ++j) {
                    StationInfo& o = rec_[static_cast<std::size_t>(j)];
                    if (j == k || o.Free() || o.Running) continue;
                    if (o.ScanPosition >= n && o.ScanPosition < p) {
                        Clear(j);
                        out.removed.push_back(j);
                        ++NbShifted;
                    }
                }
            }
            r.ScanPosition = position;
            if (validOrderIndex(n)) order_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(k);
            ++NbMatched;
            out.matched.push_back(k);
            if (r.checked_asked && !r.detected) out.detect.push_back(k);
        }
    }
    if (out.matched.empty() && !(sr < 94 && scanStep == 2)) {
        // Only the first free record is filled; with all eight named, nothing is made and created
        // stays 0.
        for (int k = 1; k <= kStationButtons; ++k) {
            StationInfo& r = rec_[static_cast<std::size_t>(k)];
            if (!r.Free()) continue;
            r.newstation = true;
            r.NomStation = "Station" + std::to_string(k);
            r.Freq_used = r.Freq_supposed = r.Freq_found = freq;
            r.FreqTxt = zeroPadded(freq, 8);
            r.SR_used = r.SR_computed = r.SR_found = sr;
            r.SRTxt = zeroPadded(sr, 5);
            r.detected = false;
            r.Running = true;
            r.ScanPosition = position;
            if (validOrderIndex(n)) order_[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(k);
            ++NbMatched;
            out.created = k;
            if (!tooNarrowToMatch && r.checked_asked) out.detect.push_back(k);
            break;
        }
    }
    // NbMatched counts every match and creation since the last InitAll; EndOfSweep does not reset
    // it. Example: NbMatched 3 empties entries 4..9 and counts each one that was set.
    for (int i = NbMatched + 1; i <= 9; ++i) {
        if (order_[static_cast<std::size_t>(i)] != kNoStation) {
            order_[static_cast<std::size_t>(i)] = kNoStation;
            ++out.tidied;
        }
    }
    // The spare record never keeps a sweep position.
    rec_[9].ScanPosition = kNoStation;
    return out;
}

StationTable::EndResult StationTable::EndOfSweep() {
    EndResult out;
    out.matched = NbMatched;
    for (int k = 1; k <= kStationButtons; ++k) {
        if (rec_[static_cast<std::size_t>(k)].newstation) ++out.created;
        if (rec_[static_cast<std::size_t>(k)].Running) ++out.seen;
    }
    // Example: entries 1..5 set and NbShifted 2 with no new records: entries 5 and 4 are emptied.
    // The loop counts down by NbShifted, not by the difference.
    if (NbShifted - out.created > 0) {
        out.shiftedLessNew = NbShifted - out.created;
        int top = 9;
        while (top >= 1 && order_[static_cast<std::size_t>(top)] == kNoStation) --top;
        for (int i = top, left = NbShifted; i >= 1 && left > 0; --i, --left) order_[static_cast<std::size_t>(i)] = kNoStation;
    }
    for (int k = 1; k <= kStationButtons; ++k) {
        StationInfo& r = rec_[static_cast<std::size_t>(k)];
        if (r.Running) {
            // Running records write their positions again, so an entry emptied above comes back
            // while its record was seen.
            if (validOrderIndex(r.ScanPosition)) order_[r.ScanPosition] = static_cast<std::uint8_t>(k);
        } else if (!r.Free() || r.ScanPosition != kNoStation) {
            Clear(k);
            out.cleared.push_back(k);
        }
    }
    // Resetting these flags gets the next sweep ready: a record then counts as seen or new only
    // once it is merged again.
    for (int k = 1; k <= kStationButtons; ++k) {
        rec_[static_cast<std::size_t>(k)].Running = false;
        rec_[static_cast<std::size_t>(k)].newstation = false;
    }
    NbShifted = 0;
    return out;
}

std::optional<std::string> CountingProblemLine(int seen, int matched, int detected) {
    // Example: seen 3, matched 3, detected 2 gives "problem counting stations: count=3 Nb
    // stations:3 scan num:2".
    if (seen == matched && seen == detected) return std::nullopt;
    return "problem counting stations: count=" + std::to_string(seen) + " Nb stations:" + std::to_string(matched) +
           " scan num:" + std::to_string(detected);
}

int LockWaitMs(bool roundSr, std::uint32_t srSupposed, std::uint32_t srComputed, int maxLockWaitItem) {
    int ms;
    if (roundSr) {
        // A rounded rate not in the table waits 15000 ms.
        switch (srSupposed) {
        case 66: ms = 20000; break;
        case 125: ms = 15000; break;
        case 250: ms = 6000; break;
        case 333: ms = 4000; break;
        case 500: ms = 3000; break;
        case 1000: ms = 2400; break;
        case 2000: ms = 2200; break;
        default: ms = 15000; break;
        }
    } else if (srComputed < 100) {
        ms = 20000;
    } else if (srComputed < 180) {
        ms = 15000;
    } else if (srComputed < 288) {
        ms = 10000;
    } else if (srComputed < 400) {
        ms = 7000;
    } else if (srComputed < 750) {
        ms = 4000;
    } else if (srComputed < 1500) {
        ms = 2400;
    } else {
        ms = 2200;
    }
    // Items 1..3 override both tables; any other item keeps the time worked out from the rate.
    switch (maxLockWaitItem) {
    case 1: return 10000;
    case 2: return 20000;
    case 3: return 40000;
    default: return ms;
    }
}

}  // namespace scanner
