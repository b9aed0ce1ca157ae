/*
 * Merges what a piece of work changed on a copy of the receive path back into the live values,
 * field by field, and checks at compile time that the field lists are complete. The X-macro lists
 * drive two things: mirror structs used only for the size checks, and the per-field comparison in
 * TakeChanges. A field is copied only when its before and after values differ. So an operator's
 * change to some other field, made on this thread meanwhile, survives the merge.
 */
#include "scanner/ReceiveControls.h"

namespace scanner {

namespace {

// Every field, in declaration order. The size checks below catch a field added to a struct and
// missed here (unless it happens to fit in padding).
#define CONTROLS_FIELDS(X) \
    X(frequencyText) X(offsetText) X(symbolRateText) X(minusSign) X(frequencyColour) X(symbolRateColour) \
    X(offsetFreqBar) X(roundSR) X(wideSRScan) X(lowSR) X(lowSREnabled) X(doppler) X(tuningRangeItem) \
    X(srMiniItem) X(tuningRangeItems) X(srMiniItems) X(bandWidthBar) X(freqScanWidthItem) X(demodStateText) X(debugVisible) X(speedAsked) \
    X(scanDebugVisible) X(coldWarmVisible) X(algoItem) X(dmdcfgmd) X(carFreqExp) X(carFreqBeta) X(bit7) \
    X(bit6) X(bit2) X(bit1) X(bit0) X(aclcM) X(aclcE) X(bclcM) X(bclcE) X(aclc2M) X(aclc2E) X(bclc2M) \
    X(bclc2E) X(pllQPSK) X(pllS2) X(autoPllCorrQPSK) X(rtcAlpha) X(rtcBeta) X(loop1) X(loop2) X(derotAlgo) \
    X(algo2) X(agc1Ref) X(agc1Beta) X(agc1Speed) X(agc2Coef) X(agc2Ref) X(agc2RefItem) X(dcOffsetItem) \
    X(iqAmplitudeItem) X(quadratureItem) X(tsErrorBitItem) X(equalizerItem) X(selectModeItem) X(dvbModeItem) \
    X(fecItem) X(fecEnabled) X(issChecked) X(issEnabled) X(cnNeededShown) X(cnBadShown) \
    X(autoPidTag) \
    X(scanGainBar) X(gainBar) X(scanBandWidthBar) X(scanPushPull) X(rfInputPath1) X(rfInputPath2) X(path1) \
    X(path2) X(lnaA) X(lnaB) X(lnaC) X(lnaD) X(syn1) X(syn2) X(sd1off) X(sd2off) X(lnbItem) X(scanLnbItem) \
    X(lnbEnabled) X(scanLnbEnabled) X(scanToneEnabled) \
    X(lnbCaption) X(scanLnbCaption) X(toneItem) X(scanToneItem) X(toneCaption) X(scanToneCaption) X(fplugItem) \
    X(scanFplugItem)

// The same kind of list for ReceiveState; a member added to ReceiveState needs a matching entry
// here, or the second size check fails.
#define STATE_FIELDS(X) \
    X(ReceiveFrequency) X(ReceiveLNBOffset) X(AskedIF) X(ReceiveIF) X(TunerPreOffsetHz) X(TargetDeviation) \
    X(ReceiveSymbolRate) X(ReceiveSymbolRateHz) X(MinSymbolRateHz) X(CFRInitValue) X(CFRUpLimit) \
    X(CFRLowLimit) X(AnalysisRingBlocks) X(FreqMise) X(narrow) X(SearchCounter) X(FirstLockPending) \
    X(WarmStartFlag) X(ColdLockSeen) X(LockTimePending) X(SearchStartTick) X(AnalyseRestartPending) \
    X(BitrateResetRequest) X(TSResyncRequest) X(BlockAlignmentResets) X(CNNeeded) X(BandWidthMiseMhz) \
    X(ScanBandWidthMHz) X(ScanTunerFrequency) X(ReceiveTunerFreqRead) X(LNBVoltageA) X(LNBVoltageB) \
    X(Tone22kHzA) X(Tone22kHzB)

#define MIRROR_FIELD(f) decltype(ReceiveControls::f) f;
// Holds one member of the same type per listed field, in list order, so its size matches
// ReceiveControls when the list names every member.
struct ControlsLayout {
    CONTROLS_FIELDS(MIRROR_FIELD)
};
#undef MIRROR_FIELD
#define MIRROR_FIELD(f) decltype(ReceiveState::f) f;
struct StateLayout {
    STATE_FIELDS(MIRROR_FIELD)
};
#undef MIRROR_FIELD
static_assert(sizeof(ControlsLayout) == sizeof(ReceiveControls), "a field of ReceiveControls is missing from the list");
static_assert(sizeof(StateLayout) == sizeof(ReceiveState), "a field of ReceiveState is missing from the list");

}  // namespace

#define TAKE_CHANGED(f) \
    if (!(after.f == before.f)) live.f = after.f;

// Example: work that changed only frequencyText leaves live.symbolRateText as the operator has it
// now, even if the operator edited it after the copy was taken.
void TakeChanges(ReceiveControls& live, const ReceiveControls& before, const ReceiveControls& after) {
    CONTROLS_FIELDS(TAKE_CHANGED)
}

void TakeChanges(ReceiveState& live, const ReceiveState& before, const ReceiveState& after) {
    STATE_FIELDS(TAKE_CHANGED)
}

#undef TAKE_CHANGED

}  // namespace scanner
