// The found-station table: nine StationInfo records (1 to 8 shown on the station buttons, 9 the
// spare that stands for no station), the order in which the running sweep met them, the merge of
// each carrier the sweep finds, the end-of-sweep update and the lock-wait time. Free of widgets:
// the window shows the records and asks the receive path to lock them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scanner {

struct StationInfo {
    bool newstation = false;
    bool checked_asked = false;
    bool checked_used = false;
    bool detected = false;
    std::string NomStation;
    std::string Provider;
    std::uint32_t Freq_used = 99999999;
    std::uint32_t Freq_supposed = 99999999;
    std::uint32_t Freq_found = 99999999;
    std::string FreqTxt;
    std::uint32_t SR_used = 50000;
    std::uint32_t SR_computed = 50000;
    std::uint32_t SR_supposed = 50000;
    std::uint32_t SR_found = 50000;
    std::string SRTxt;
    std::string DVBmode;
    std::string VideoFormat = "No";
    bool OnScreen = false;
    bool Running = false;
    std::int32_t Report = -1;
    std::uint8_t ScanPosition = 9;

    bool Free() const { return NomStation.empty(); }
};

inline constexpr int kStationButtons = 8;
inline constexpr std::uint8_t kNoStation = 9;

// The beacon of QO-100's wide-band transponder: within 800 kHz of 10492500 kHz at 2000 kS/s
// (within 200 kS/s).
bool IsWideBandBeacon(std::uint32_t freqKHz, std::uint32_t srKs);

class StationTable {
public:
    StationTable();

    StationInfo& operator[](int k) { return rec_[static_cast<std::size_t>(k)]; }
    const StationInfo& operator[](int k) const { return rec_[static_cast<std::size_t>(k)]; }
    // ScanOrder[1..9]: the record of the n-th carrier of the running sweep, 9 for none.
    std::uint8_t ScanOrder(int n) const { return order_[static_cast<std::size_t>(n)]; }

    std::uint8_t NbMatched = 0;
    std::uint8_t NbShifted = 0;

    // Records 1..8 to their cleared state (the check-box ticks dropped unless kept), ScanOrder
    // emptied, the counters reset.
    void InitAll(const std::string& dvbMode, bool keepTicks);
    // Clearing one record (not found again): with its detection box ticked (checked_asked, which
    // follows the box) it asks for a detection again.
    void Clear(int k);

    struct MergeResult {
        std::vector<int> matched;   // records that matched, in order
        int created = 0;            // record created, 0 when none
        std::vector<int> removed;   // records cleared because the sweep passed them by
        std::vector<int> detect;    // records to hand to the receive path, in order
        bool beaconSeen = false;    // cleared the pending beacon
        int tidied = 0;             // ScanOrder entries past NbMatched emptied
    };
    // Merges the n-th carrier of the sweep (centre freq kHz, symbol rate kS/s). beaconPending is
    // cleared by the beacon.
    MergeResult Merge(int n, std::uint32_t freq, std::uint32_t sr, int scanStep, std::int32_t stepkHzInt,
                      bool& beaconPending);

    struct EndResult {
        int created = 0;           // records created in the sweep
        int shiftedLessNew = 0;    // NbShifted - created, when positive
        int seen = 0;              // records found in the sweep
        int matched = 0;           // records matched or made in the sweep (NbMatched)
        std::vector<int> cleared;  // records cleared (not found in the sweep)
    };
    // End of a sweep: records not found in it are cleared.
    EndResult EndOfSweep();

private:
    std::array<StationInfo, 10> rec_;
    std::array<std::uint8_t, 10> order_;
};

// The detection log's line when the records found in a sweep, the records it matched or made and
// the carriers it detected disagree; nothing when they agree.
std::optional<std::string> CountingProblemLine(int seen, int matched, int detected);

// Lock-wait time in ms for a carrier: by its rounded rate when "round SR" is ticked, else by its
// computed one; the "max lock wait" group's items 1..3 give 10, 20 and 40 s.
int LockWaitMs(bool roundSr, std::uint32_t srSupposed, std::uint32_t srComputed, int maxLockWaitItem);

}  // namespace scanner
