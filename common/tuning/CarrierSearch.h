// The carrier search on the demodulator: the derotator start value and search window, the full
// search (StartSearchClick), the shorter re-search (OnesearchClick), the search-algorithm choice
// and the two carrier-loop algorithm choices. Register addresses are path-1 addresses reduced by
// the demodulator's PathOffset unless marked absolute.
//
// The window's part (controls whose change handlers write registers of their own, displays that
// read registers) is reached through SearchHooks at the point where the search calls it, so a
// caller runs the whole sequence in its order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/tuning/FrequencyPlan.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/regmaps/Registers.h"

namespace vortle::tuning {

// DMDISTATE values of the AlgoDeRecherche items 0..10.
inline constexpr std::array<std::uint8_t, 11> kSearchAlgorithmStates = {0x00, 0x01, 0x15, 0x05, 0x18, 0x0A,
                                                                        0x0B, 0x1C, 0x1F, 0x14, 0x11};
enum SearchAlgoItem : int {
    AlgoColdStart = 2,         // 'Cold start SRinit CFR=0'
    AlgoColdStartCfrInit = 3,  // 'Cold start SRinit CFRinit'
    AlgoWarmStart = 4,
    AlgoWarmStartDvbs = 5,
};

// Register addresses (path 1; P2_ absolute).
namespace reg = hw::reg;

// Carrier-loop codes by symbol-rate band.
struct CarrierLoopCodes {
    std::uint8_t carfreq = 0;
    bool rtcAndCarhdr = false;  // RTC 0x68 and CARHDR follow
    std::uint8_t carhdr = 0;
};
// symbolRate in S/s; s2Shown: the demodulator state reads "DVB-S2"; dvbModeItem: DVBmodeRg.
CarrierLoopCodes CarrierLoopFor(std::uint32_t symbolRate, hw::NimType nimType, bool s2Shown, int dvbModeItem,
                                const ProgramVariant& variant = kReceiverVariant);

// The search's state shared with the tuning request and the measurement loop.
struct SearchState {
    std::uint32_t SearchCounter = 0;  // back to 0 after passing 65000
    std::int32_t CarrierInit = 0;
    std::uint16_t CarrierUp = 0, CarrierLow = 0;
    // Expected carrier position; the measurement loop rewrites it at the first lock.
    std::int32_t DeviationTarget = 0;
    int AlgoDeRecherche = AlgoColdStart;  // the item the search last selected
};

// What the search reads from the window and the tuning state.
struct SearchInputs {
    hw::NimType nimType = hw::NimType::None;
    double ppm = 0;
    std::uint64_t ifAsked = 0;
    std::int64_t tunerActualKHz = 0;
    std::int64_t tunerFrequencyKHz = 0;  // after pre-offset and calibration (narrow test)
    std::uint32_t symbolRateKs = 0;
    std::int32_t preOffsetHz = 0;
    bool coldLockSeen = false;
    bool dxMode = false;
    bool doppler = false;
    bool srScan = false;  // DMDCFGMD bit 4: RgSRfix 'scan' (the scanner: not rounded)
    int srMaxItem = 2;    // SRmaxTuningRange
    bool s2Shown = false;
    int dvbModeItem = 2;
};

class SearchHooks {
public:
    virtual ~SearchHooks() = default;
    virtual void Log(std::string_view line) { (void)line; }
    // The derotator's failure lines and the re-search's failed demodulator stop (the scanner keeps
    // them in another memo).
    virtual void LogDerotator(std::string_view line) { Log(line); }
    // First step of a search / re-search: counters and texts of the window (the receiver also
    // puts RgAlgo on item 2 here).
    virtual void OnSearchStart(std::uint32_t searchCounter) { (void)searchCounter; }
    virtual void OnReSearchStart(std::uint32_t searchCounter) { (void)searchCounter; }
    // Controls whose change handlers act: AlgoDeRecherche (ChangeAlgoRecherche when the item
    // changes), RgDCoffsetComp.
    virtual void SelectAlgoDeRecherche(int item) { (void)item; }
    virtual void SelectDCOffsetComp(int item) { (void)item; }
    // Displays.
    virtual void ShowDeviationTarget(std::int32_t kHz, const std::string& freqOffsetText) {
        (void)kHz;
        (void)freqOffsetText;
    }
    virtual void ShowCarrierInit(std::int32_t offsetKHz, std::uint8_t high, std::uint8_t low) {
        (void)offsetKHz;
        (void)high;
        (void)low;
    }
    virtual void readDMDCFGMDbtnClick() {}
    virtual void ShowDMDCFG2(std::uint8_t value) { (void)value; }
    virtual void AfficheDerotatorConfig() {}
    virtual void AfficheDerotCarrierOffsetInit() {}
    // After a carrier-loop algorithm change: the re-search when the signal is not locked.
    virtual void MiniSearchClick() {}
};

class CarrierSearch {
public:
    CarrierSearch(hw::StvDemod& demod, SearchState& state, SearchHooks& hooks,
                  const ProgramVariant& variant = kReceiverVariant)
        : demod_(demod), state_(state), hooks_(hooks), variant_(variant) {}

    // The derotator start value for an offset in kHz and, for narrow signals, the search window.
    // The start value is -offset in the derotator's steps on every NIM type and in both programs:
    // the offset comes in the sense the NIM's chip counts (DeviationForSearch, the re-search's
    // DeviationTarget), which is the sweep's and the simulated chip's too. False when the operation
    // ended at a failed transfer.
    bool OffsetFrequencyChange(std::int32_t offsetKHz, const SearchInputs& in);
    // The full carrier search; false when it ended at a failed transfer.
    bool StartSearchClick(const SearchInputs& in);
    // The re-search from DeviationTarget without re-programming the loop.
    bool OnesearchClick(const SearchInputs& in);

    // Carrier loop 1 (RgDerotAlgoClick: loop1Item, derotAlgoItem and loop2Item used) or loop 2
    // (RgAlgoClick: only algo2Item used).
    struct LoopChoice {
        int loop1Item = 0;      // Rgloop1
        int derotAlgoItem = 0;  // RgDerotAlgo
        int loop2Item = 0;      // rgLoop2
        int algo2Item = 0;      // RgAlgo
    };
    bool RgDerotAlgoClick(const LoopChoice& c) { return loopAlgorithms(true, c); }
    bool RgAlgoClick(const LoopChoice& c) { return loopAlgorithms(false, c); }

private:
    std::uint16_t at(std::uint16_t reg) const { return static_cast<std::uint16_t>(reg - demod_.PathOffset); }
    bool read(std::uint16_t reg, std::uint8_t& v) { return demod_.ReadSTVRegister(at(reg), v); }
    bool write(std::uint16_t reg, std::uint8_t v) { return demod_.WriteSTVRegister(at(reg), v); }
    bool dual(const SearchInputs& in) const { return hw::ProfileOf(in.nimType).dualPath; }
    void bumpCounter();
    void selectAlgo(int item);
    bool startAlgorithm();
    bool releaseStreamHold(std::uint8_t current, const char* readFailure);
    bool loopAlgorithms(bool derot, const LoopChoice& c);

    hw::StvDemod& demod_;
    SearchState& state_;
    SearchHooks& hooks_;
    ProgramVariant variant_;
};

// The search-algorithm choice: SetDemodSearchAlgo with the item's DMDISTATE value. warmStart
// tells the flag's new value (items 2 and 4 change it), logLine what to log.
struct AlgoChange {
    bool ok = false;
    std::optional<bool> warmStart;
    std::string logLine;
};
AlgoChange ChangeAlgoRecherche(hw::StvDemod& demod, int item);

}  // namespace vortle::tuning
