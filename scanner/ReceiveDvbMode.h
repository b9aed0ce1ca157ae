// Which standards the receive path searches for and how: "blind" (the mode bits follow the bit
// boxes), "solo fec" (one standard, the DVB-S code rate by hand) or "complet" (fixed mode words),
// and the DVB-S code-rate choice that restricts the Viterbi puncture rates. Each choice rewrites
// DMDCFGMD of path 2, switches the error-counter display between its DVB-S and DVB-S2 forms and
// restarts the search.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "hwaccess/StvDemod.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveDemod.h"
#include "scanner/ReceiveTuning.h"

namespace scanner {

class ReceiveDvbMode {
public:
    ReceiveDvbMode(hw::StvDemod& demod, ReceiveControls& c, ReceiveState& st, ReceiveView& view, ReceiveDemod& settings,
                   ReceiveTuning& tuning)
        : demod_(demod), c_(c), st_(st), view_(view), settings_(settings), tuning_(tuning) {}

    // Operations of the error-counter display and the quality concern (each may stay unset).
    std::function<void()> SetLDPCmodeP2, StopLDPCmodeP2, SetErrorTypeControlP2, OptimiseParametresP2;
    // The error-counter display's DVB-S2 form (its type choice on item 2, the event count on
    // `events`, "LDPC", the LDPC count shown) and DVB-S form (type item 1, event count 0, "Vber",
    // the LDPC count hidden); the LDPC count shown alone.
    std::function<void(int events)> DvbS2ErrorDisplays;
    std::function<void()> DvbSErrorDisplays, ShowLdpcErrorCount;

    // The same calls within a job made on the bus thread: made here when the job is handed over
    // (from what this thread holds then), the binding sets the calls of the DVB-mode concern made
    // there on the copy of the path (`c`, its controls): their bus halves made there, their
    // display halves kept and shown here after, in order. Unset while any call above is set: the
    // choices are made here.
    std::function<std::function<void(ReceiveDvbMode&, const ReceiveControls& c)>()> BusCalls;

    // DVBmodeRg and FecSQPSKrg set from code: their choice runs when the item changes.
    void SelectDvbMode(int item);
    void SelectFec(int item);
    // The operator's choices (the item already in the controls): each a retune job in turn with
    // the other tuning jobs on the bus thread when one can be posted, else made here after those
    // pending. Their handlers set the chip anew and end in a search.
    void DvbModeChosen();
    void FecChosen();
    void DVBmodeRgClickP2();
    void FEC_DVBSRgClickP2();

private:
    // `handler` for the choice of `item` (the item chosen now).
    void chosen(void (ReceiveDvbMode::*handler)(), int ReceiveControls::*item);
    // Within a handler: the item set and its handler made at once.
    void pickDvbMode(int item);
    void pickFec(int item);
    // A choice's item set in the controls; false when it already stood.
    bool setItem(int ReceiveControls::*field, int item);
    void codeRateText(bool toScanMemo);
    void log(const std::string& line) {
        if (c_.debugVisible) view_.LogDebug(line);
    }
    void call(const std::function<void()>& f) {
        if (f) f();
    }
    void dvbs2Setup(const std::string& line);
    void dvbs2Displays(int events);
    void dvbsDisplays();
    void agc2RefForDvbs();
    bool writeMode(std::uint8_t v);
    bool writeBlindBits(bool s2, bool s);

    hw::StvDemod& demod_;
    ReceiveControls& c_;
    ReceiveState& st_;
    ReceiveView& view_;
    ReceiveDemod& settings_;
    ReceiveTuning& tuning_;
};

}  // namespace scanner
