// The receive path's controls as values: what the operator chose on the receive-path panel and what
// the read-backs put there. The panel writes these when the operator changes a control and shows
// them again after each operation (ReceiveView::Refresh); the logic reads and writes only these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace scanner {

// Labels of the receive path that the logic fills.
enum class ReceiveLabel {
    FrequenceIFDemandeeTxt,
    FreqWithLNBAsked,
    FreqOffsetTxt,
    DeviationCibleTxt,
    LockTimeTxt,
    CNneededTxt,
    ByteReceivedTxt,
    LNAgainTxt,
    DMDCFGMDtxt,
    DMDCFG2txt,
    DMDISTATEtxt,
    MasterClockTxt,
    TMGCFG3txt,
    TMGCFGtxt,
    CARFREQtxt,
    CARCFGtxt,
    CAR2CFGtxt,
    CARHDRtxt,
    RTCtxt,
    SYNTCTRLtxt,
    CFRICFGtxt,
    CFRIncTxt,
    CFRinitTxt,
    CFRIBASEtxt,
    DecalCFRTxt,
    decal2CFRtxt,
    SFRinitTxt,
    SFRUpTxt,
    SFRLowTxt,
    ACLCexpTxt,
    BCLCexpTxt,
    AGC1RefTxt,
    AGC1betaTxt,
    AGC2coefTxt,
    AGC2RefTxt,
    AGC1CFGtxt,
    FECMtxt,
    FecTxt,
    PRVITtxt,
    offsetparametreTxt,
    verifCFRinit1Txt,
    verifCFRinit0Txt,
    BaseBandGainTxt,
    BandWidthTxt,
    ScanBaseBandGainTxt,
    ScanBandWidthTxt,
    ScanStFreqMise,
    ScanFrequenceDemandeeTxt,
    Freq1MiseTxt,
    Freq2MiseTxt,
    ScanRegTunertxt,
    PllcorrQPSKTxt,
    PllCorrQPSK2Txt,
    Pllcorr8PSKTxt,
    Pllcorr16APSKTxt,
    DemodTxt,
    CARHDRdoublonTxt,
    CFRinc_Txt,
    Count
};

// Colours of the entry fields (0x00BBGGRR).
namespace entry_colour {
inline constexpr std::uint32_t EditedFrequency = 0xC0DCC0;
inline constexpr std::uint32_t EditedSymbolRate = 0xC0C0C0;
inline constexpr std::uint32_t Accepted = 0x00FF00;
inline constexpr std::uint32_t Refused = 0x0000FF;
inline constexpr std::uint32_t TunerFailed = 0x808080;
}  // namespace entry_colour

struct ReceiveControls {
    // ---- entry ----
    std::string frequencyText;  // mskFrequency: empty until a frequency is given
    std::string offsetText = "00000000";     // MskLNBOffset
    std::string symbolRateText = "02000";    // mskSymbolRate
    bool minusSign = true;                   // OffsetSignBtn shows "-"
    std::uint32_t frequencyColour = 0, symbolRateColour = 0;
    int offsetFreqBar = 0;  // OffsetFreqBar
    bool roundSR = false;   // RoundSRchk
    bool wideSRScan = false;
    bool lowSR = false;  // LowSRcheck
    bool lowSREnabled = true;
    bool doppler = false;      // DopplerCheckbox
    int tuningRangeItem = 2;   // RgTuningRange
    int srMiniItem = 0;        // SRminiTuningRg
    // Their items: the master clock's divisions, in MS/s and kS/s once the debug view showed them.
    std::array<std::string, 3> tuningRangeItems{"mclk/2", "mclk/4", "mclk/8"};
    std::array<std::string, 4> srMiniItems{"mclk/32000", "mclk/128000", "mclk/512000", "mclk/2048000"};
    int bandWidthBar = 0;      // TBarBandWidth (receive)
    int freqScanWidthItem = 4; // FreqScanWidthRg (the receive trace's half-width)
    std::string demodStateText;  // DemodStateTxt
    bool debugVisible = false;   // PanelDebug
    bool speedAsked = true;      // speed_asked_chk (the sweep panel's): no I/Q or noise reads
    bool scanDebugVisible = false;
    bool coldWarmVisible = false;  // ColdWarmTxt

    // ---- demodulator settings ----
    int algoItem = 4;  // AlgoDeRechercheP2
    // DMDCFGMDchk0..7 (on: 7, 6, 4, 3, 0).
    std::array<bool, 8> dmdcfgmd{true, false, false, true, true, false, true, true};
    int carFreqExp = 2, carFreqBeta = 12;
    bool bit7 = true, bit6 = true, bit2 = true, bit1 = false, bit0 = false;  // CARCFG boxes
    int aclcM = 1, aclcE = 10, bclcM = 2, bclcE = 9;
    // ACLC2/BCLC2 bars for QPSK, 8PSK, 16APSK, 32APSK.
    std::array<int, 4> aclc2M{0, 0, 0, 0}, aclc2E{0, 0, 0, 0}, bclc2M{0, 0, 0, 0}, bclc2E{0, 0, 0, 0};
    int pllQPSK = 10;                                   // TBarPllcorrQPSK
    std::array<int, 4> pllS2{11, 10, 8, 8};             // QPSK2, 8PSK, 16APSK, 32APSK
    bool autoPllCorrQPSK = true;  // autoPllCorrQPSK ("auto"): the symbol rate chooses the loop exponents
    int rtcAlpha = 6, rtcBeta = 8;
    int loop1 = 1, loop2 = 1, derotAlgo = 0, algo2 = 2;  // Rgloop1, rgLoop2, RgDerotAlgo, RgAlgo
    int agc1Ref = 44, agc1Beta = 0, agc1Speed = 1, agc2Coef = 2, agc2Ref = 87, agc2RefItem = 2;
    int dcOffsetItem = 0, iqAmplitudeItem = 0, quadratureItem = 0;  // RgDCoffsetComp, RgIQImbComp, RgQuadComp
    int tsErrorBitItem = 1;  // RgTSerrorBit
    int equalizerItem = 2;   // RgEquaCfg

    // ---- DVB mode and code rate ----
    int selectModeItem = -1;  // Select2ModRg
    int dvbModeItem = 2;      // DVBmodeRg
    int fecItem = 0;          // FecSQPSKrg
    bool fecEnabled = false;
    bool issChecked = false, issEnabled = true;  // ISSCheckBox
    bool cnNeededShown = false;                  // CNmustbeTxt and CNneededTxt
    bool cnBadShown = false;                     // CNbadIcon and ReportTxt
    bool autoPidTag = false;           // AutoPIDbtn's Tag

    // ---- tuner and LNB ----
    int scanGainBar = 0, gainBar = 0;   // ScanTBarBaseBandGain, TbarBaseBandGain
    int scanBandWidthBar = 0;           // ScanTBarBandWidth
    bool scanPushPull = false;          // ScanPushPull
    int rfInputPath1 = 0, rfInputPath2 = 0;  // ScanRFinputPath1Rg, ScanRFinputPath2Rg
    bool path1 = true, path2 = true;         // ScanPath1, ScanPath2
    bool lnaA = false, lnaB = true, lnaC = false, lnaD = false;  // ScanLNAAonoff ... ScanLNADonOff
    bool syn1 = true, syn2 = true, sd1off = false, sd2off = false;
    int lnbItem = 0, scanLnbItem = 0;        // RgLNB, scanRgLNB
    // Whether the LNB supply groups can be changed (scanRgLNB: by the board the start-up named).
    bool lnbEnabled = true, scanLnbEnabled = true;
    bool scanToneEnabled = true;  // scanRg22kHz, likewise
    std::string lnbCaption = "LNB Volt", scanLnbCaption = "LNB Volt";
    int toneItem = 0, scanToneItem = 0;      // Rg22kHz, scanRg22kHz
    std::string toneCaption = "22kHz", scanToneCaption = "22kHz";
    int fplugItem = 0, scanFplugItem = 0;    // FplugChoiceRg, scanFplugChoiceRg

    bool s2Shown() const { return demodStateText == "DVB-S2"; }
};

// The DVB-S2 carrier-loop coefficients read back by the debug panel, as mantissa and exponent
// (QPSK, 8PSK, 16APSK, 32APSK); a register not read stays empty.
struct S2LoopReadback {
    struct Coefficient {
        int m = 0, e = 0;
    };
    std::array<std::optional<Coefficient>, 4> aclc2, bclc2;
};

// The receive path's tuning values and the flags it shares with the measurement loop and the
// stream intake (all on the main thread except where the stream thread reads them).
struct ReceiveState {
    std::uint32_t ReceiveFrequency = 0;   // kHz, as typed
    std::uint32_t ReceiveLNBOffset = 0;   // kHz, as typed
    std::uint64_t AskedIF = 0;            // kHz, before pre-offset and calibration
    std::int64_t ReceiveIF = 0;           // kHz, given to the tuner
    std::int32_t TunerPreOffsetHz = 0;    // 0 or negative
    std::int32_t TargetDeviation = 0;     // kHz
    std::uint32_t ReceiveSymbolRate = 2000;       // kS/s
    std::uint32_t ReceiveSymbolRateHz = 2000000;  // S/s
    std::uint32_t MinSymbolRateHz = 65000;
    std::int32_t CFRInitValue = 0;
    std::uint16_t CFRUpLimit = 0, CFRLowLimit = 0;
    std::uint16_t AnalysisRingBlocks = 0;
    std::int32_t FreqMise = 0;   // kHz the tuner synthesised at the last successful write
    bool narrow = false;         // the last request's signal was narrow
    int SearchCounter = 0;

    bool FirstLockPending = false;
    bool WarmStartFlag = false;
    bool ColdLockSeen = false;
    bool LockTimePending = false;
    std::int64_t SearchStartTick = 0;  // ms
    bool AnalyseRestartPending = false;
    bool BitrateResetRequest = false;
    bool TSResyncRequest = false;
    int BlockAlignmentResets = 0;  // times the three block-alignment counters were cleared
    double CNNeeded = 0;

    // Tuner and LNB.
    std::uint8_t BandWidthMiseMhz = 0, ScanBandWidthMHz = 0;
    std::uint32_t ScanTunerFrequency = 0, ReceiveTunerFreqRead = 0;
    std::uint8_t LNBVoltageA = 0, LNBVoltageB = 0, Tone22kHzA = 0, Tone22kHzB = 0;
};

// What a piece of work made on a copy of the path changed (from `before` to `after`), taken into
// `live`, field by field: the fields it left alone keep what `live` holds now (an operator's change
// made meanwhile on this thread).
void TakeChanges(ReceiveControls& live, const ReceiveControls& before, const ReceiveControls& after);
void TakeChanges(ReceiveState& live, const ReceiveState& before, const ReceiveState& after);

// Where the receive path's logic shows what it did; a window implements it, tests record it.
class ReceiveView {
public:
    virtual ~ReceiveView() = default;
    virtual void LogScan(const std::string& line) { (void)line; }      // ScanMemo1
    virtual void LogDebug(const std::string& line) { (void)line; }     // Memo2
    virtual void LogPrograms(const std::string& line) { (void)line; }  // Memo1
    virtual void Show(ReceiveLabel label, const std::string& text) {
        (void)label;
        (void)text;
    }
    // The logic changed control values: show them again.
    virtual void Refresh() {}
    virtual void MessageBox(const std::string& text) { (void)text; }
};

}  // namespace scanner
