// What the measurement displays show: the lock status, the RF level, carrier and symbol-rate
// read-outs, the signal quality, the stream rate and packet statistics, and the debug mirrors,
// as the last tick (or the operation that changed one of them since) left them. A read that failed
// leaves its read-out showing that nothing was measured ("????", a gauge at its minimum), never an
// older value as if it were live.
//
// Colours are window-system colour values 0x00BBGGRR.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/display/StreamStatistics.h"
#include "common/session/LockMonitor.h"

namespace vortle::rx {

// What a read-out shows when its registers could not be read.
inline constexpr const char* kNothingMeasured = "????";
// The code-rate text while no rate is known.
inline constexpr const char* kUnknownCodeRate = "   ??????   ";

// A status lamp drawn lit red or green, or dark; hidden until the measurement gave it a state.
struct StatusLamp {
    bool lit = true;
    bool green = false;
    bool shown = false;
    friend bool operator==(const StatusLamp&, const StatusLamp&) = default;
};

// A gauge: its position, or none (drawn at its minimum) when nothing was measured.
struct GaugeValue {
    std::optional<double> position;
    double max = 0;  // 0: the gauge's own maximum
};

// A text drawn in colours: a background with its text colour, or a text colour alone (none: the
// label's own look).
struct ColouredText {
    ColouredText() = default;
    ColouredText(std::string t) : text(std::move(t)) {}  // NOLINT: a plain text converts
    std::string text;
    std::optional<std::uint32_t> background;
    std::optional<std::uint32_t> font;
    void colours(std::uint32_t bg, std::uint32_t fg) {
        background = bg;
        font = fg;
    }
    void colour(std::uint32_t fg) {
        background.reset();
        font = fg;
    }
};

struct MeasurementSnapshot {
    // Ticks so far; the samples of a tick (I/Q power, noise, scope points) belong to this one.
    std::uint64_t tick = 0;

    // ---- lock status ----
    std::array<bool, static_cast<std::size_t>(session::Lamp::Count)> lamps{};
    bool lamp(session::Lamp l) const { return lamps[static_cast<std::size_t>(l)]; }
    StatusLamp carrierLamp, syncLamp, streamDataLamp;  // zLedCarrier, zLedSync, zLedTSdataStatus
    std::string demodState = "DVB";                    // DemodStateTxt
    std::string errorFigure = "Vber";                  // StVber
    std::string searchAlgo;                            // SearchAlgo
    std::string lockTime = display::kNoLockTimeText;  // P2_LockTimeTxt
    bool dvbsErrorTypesShown = true;                   // ErrTypeGroupDVBS
    bool dvbs2ErrorTypesShown = false;                 // ErrTypeGroupDVBS2
    bool errorTypesEnabled = true;                     // both groups and the event count
    std::string error1Label = "Viterbi err";           // Error1Text
    bool error1LabelShown = true;

    // ---- signal quality ----
    std::string codeRate = kUnknownCodeRate;  // FecTxt
    std::string cnNeeded;                     // CNneededTxt
    bool cnNeededShown = false;               // CNneededTxt
    bool cnMustBeShown = false;               // CNmustbeTxt
    std::string report;                       // ReportTxt (the margin)
    bool reportShown = false;
    bool cnBadShown = false;                  // CNbadIcon
    GaugeValue noiseMeter{{}, 45};            // MeterNoise
    std::string cn;                           // StNoise
    bool cnBold = false;                      // locked: bold, else italic
    std::string noiseText;                    // NoiseTxt (debug)
    std::int32_t cnrTenths = 0;
    GaugeValue vberGauge{100.0, 0};           // GgVber
    bool vberGaugeShown = true;
    std::string vberText;                     // GvberTxt
    bool vberTextShown = false;
    std::array<ColouredText, 3> errorCounts{ColouredText("----"), ColouredText("----"), ColouredText("----")};  // NbErr1Txt .. NbErr3Txt
    bool errorCount3Shown = true;
    std::string countErr1, countErr2, errCtrl1, errCtrl2, ldpcErrors, bchErrors, stopClk1, stopClk2;  // debug
    int noiseSample = -1;  // this tick's noise trace point (-1 none)
    bool cnArrowUp = false;  // CNchange: the meter's range 0..15 (else 0..45)

    // ---- RF level, carrier, symbol rate, timing, equaliser ----
    std::string agc1;                  // StAGC1Unit
    std::string gainAgc1, agc2Unit, maxAgc2Unit, minAgc2Unit;  // debug
    std::string gainAgc2;              // StGainAGC2
    std::string level;                 // StNiveaudBm
    GaugeValue levelMeter;             // MeterLevel1
    GaugeValue carrierLock;            // PanelCarrierLock
    std::string receivedFrequency;     // StFreqReal
    std::string deviationFound;        // DeviationTrouvéeTxt
    std::string symbolRateRead, symbolRateFound, carrierWidth, symbolRateDeviation;  // stSRlu, SRtrouveTxt, ...
    std::string sfrBytes, sfrBytesPath2;  // SRHexatxt, SRhexaP2Txt (debug)
    GaugeValue timingLock;             // TimingLock
    std::string timingLockText;        // TimingLockTxt (debug)
    std::optional<std::array<std::array<int, 2>, 8>> equaliser;  // zcSpectrum1/2 channels 1..8 of this tick
    std::string cfrInit, cfrInitKHz, cfrBase, cfrBaseKHz;  // CFRinitTxt, DecalCFRTxt, CFRIBASEtxt, decal2CFRtxt
    std::string demod;                 // DemodTxt
    int iqMode = -1;                   // IQmode item
    std::string dcOffsetI, dcOffsetQ, iqAmplitude, iqQuadrature;  // StIDCoffsetStatus ... StIQQuadra
    std::string viterbiStatus, tsSpeed, fifoBitrate;  // debug
    std::string dstatus3, timingStatus, tsStatus, tsStateL, tsStatus2, tsDebugL;  // debug
    // The delineator and timing read-backs of the debug panel, by the names of their texts.
    std::map<std::string, std::string> delineator;
    std::optional<std::array<int, 2>> iqPower;  // this tick's I/Q power (IValTxt, QvalTxt, zScope1)
    std::string iqI, iqQ;

    // ---- stream rate and packet statistics ----
    bool bytesLamp = false;                              // LedBytesReceived
    ColouredText tsBitrate{display::kNoBitrateText};  // TS_bitrateTxt
    std::string bytesReceived = display::kNoBitrateText;  // ByteReceivedTxt
    std::string nullShare = display::kNoPercentText, videoShare = display::kNoPercentText,
                audioShare = display::kNoPercentText;
    std::string videoRate = display::kNoPacketRateText, audioRate = display::kNoPacketRateText;
    std::string nullShareNow = display::kNoPercentText;  // NullPacketsPourcentTxt
    bool nullHappy = true;                               // NullPacketHappy's face
    std::uint32_t nullFaceColour = 0;
    std::string nullCumul;                               // NullPacketsPourcentCumulTxt (debug)
    bool underLimitShown = false;                        // UnderLimitTxt
    std::optional<std::vector<display::PieSlice>> pieSlices;  // new slices of this tick
    std::string chartTitle;                              // Chart1's title (empty: its own)
    std::string tickDuration;                            // DeltaAfficheTimeTxt
    bool tickDurationShown = false;
    std::string syncErrors, incompleteBlocks, shortReads, ringPackets, noPayload, packetCount;  // debug
    std::string pixel;                                   // couleurTxt (picture check)
    std::string bitrateMean, bitrateMax, bitrateMin;     // BitrateMoyenTxt, BitrateMaxTxt, BitrateMinTxt
    double inputRate = 0;                                // kb/s of this tick

    // ---- the stream-rate displays beside them ----
    ColouredText measuredRate{display::kNoAverageText};  // TSbitrateTxt
    std::string computedRate = display::kNoAverageText;  // ComputedTSBitrateTxt
    // The rate scope's input value (zScopeTSbitrate), pushed as a point of the trace or not.
    std::optional<int> rateScopeInput;
    bool rateScopePush = false;
    struct RateScope {
        int max = 0, min = 0, gridStep = 0;
        std::optional<int> fill;  // every point of the beam at this value
    };
    std::optional<RateScope> rateScope;  // set when the MODCOD display rescales it
};

}  // namespace vortle::rx
