// The receiver's shared state: what the core's parts (start-up, box identification, detection,
// tuning, measurement, stream intake, ...) read and write in common. A plain struct, free of
// widgets; the receiver core owns it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/box/BoxState.h"
#include "common/receiver/PlaybackChoices.h"
#include "common/receiver/ReportChoices.h"
#include "common/receiver/StationChoices.h"

namespace vortle::rx {

using vortle::box::BoxModelFlags;

// Default settings-file name (used when the command line names none or a bad one).
inline constexpr const char* kDefaultSettingsFileName = "minivortleConfig.ini";
// The executable name the instance count looks for (the Linux build's program file).
inline constexpr const char* kReceiverExecutableName = "MiniVortle";

// The box's state (model, channels, NIM) is the base; the receiver's own follows.
struct ReceiverState : vortle::box::BoxState {
    // ---- start-up ----
    std::string SettingsFileName = kDefaultSettingsFileName;
    std::string ProgramDirectory;  // with a trailing separator, case kept
    std::int32_t InstanceCount = 1;
    std::int32_t MonitorCount = 1;
    bool WindowShown = false;

    // The NIM's name as the NIM report and the amplifier detection give it.
    std::string NimName;

    // ---- values other concerns start from ----
    std::uint32_t SymbolRate = 4000000;  // S/s
    int Totalbuffers = 10;
    std::uint16_t ChosenVideoPid = 0xFFFF;
    std::uint16_t ChosenAudioPid = 0xFFFF;
    std::string VideoCodec = "Mpeg2";
    std::string AudioCodec = "MPA";
    std::string GraphFileName;
    bool VideoCodecChanged = false;
    bool AudioCodecChanged = false;
    int ModulationDefault = 1;
    int DisplayState = 0;
    int SearchCounter = 0;
    int DisplayCounter1 = 0;
    int DisplayCounter2 = 0;
    int GraphStartCount = 0;
    bool GraphRunning = false;
    bool UdpOutputOn = false;  // the UDP switch (UDPOnOff shows it)
    // Renderer, picture format, zoom, automatic PIDs, hardware decoding, volume and mutes.
    PlaybackChoices Playback;
    // Whether station messages apply themselves.
    StationChoices Stations;
    // The web report, measurement log and report-copy switches.
    ReportChoices Reporting;
    bool RecordArmed = false;
    bool DerotTraceReady = false;
    bool MeasurementLogOpen = false;
    bool LnbState1 = false;
    bool LnbState2 = false;
    std::uint16_t AnalysisRingTarget = 0;

    // ---- settings ----
    // Reference-crystal calibration in force (ppm): the box's record, else the setting
    // Calibration_ppm; set by every full initialisation, read by every tuning request.
    double CalibrationPpm = 0;
    // Last frequency preset pressed (0 before any, else 1..8); sent with the web report.
    std::uint8_t LastFreqPreset = 0;

    // ---- tuning request, symbol rate and carrier search ----
    std::uint32_t FrequencyAsked = 0;        // kHz, as typed (sky frequency)
    std::uint32_t LNBOffset = 0;             // kHz, as typed
    bool LnbOffsetMinus = true;              // IF = frequency - offset (the sign button shows "-")
    std::uint64_t IFAsked = 0;               // kHz, from frequency, offset and sign
    std::int64_t TunerFrequency = 0;         // kHz, after pre-offset and calibration
    std::int32_t TunerActualFrequency = 0;   // kHz, the synthesiser the tuner write reported
    std::uint32_t TunerReadFrequency = 0;    // kHz, last read back by the expert panel's tuner display
    std::int32_t PreOffset = 0;              // Hz, tuner pre-offset for narrow signals
    std::int32_t DeviationTarget = 0;        // kHz, expected carrier position
    std::int32_t CarrierDeviation = 0;       // kHz, carrier offset the measurement loop last showed
    bool NewTuningFlag = false;
    // The standard chosen by the DVB mode ("DVB-S", "DVB-S2", empty for auto), else the one of the
    // first lock after a tuning request; the picture report sends it as the receiving station's QTH.
    std::string InfoProgramTxt;
    bool ColdLockSeenFlag = false;
    bool WarmStartFlag = false;
    bool ColdWarmShown = false;              // the "warm" marker is shown
    std::uint32_t SymbolRateKs = 4000;       // kS/s, as typed
    std::int32_t CarrierInit = 0;            // derotator start (master clock / 65536)
    std::uint16_t CarrierUp = 0;             // CFRUP of narrow searches
    std::uint16_t CarrierLow = 0;            // CFRLOW of narrow searches
    // LNB supply (volts) and 22 kHz item of the two inputs of dual-LNB boards.
    std::uint8_t LnbSupplyA = 0, LnbSupplyB = 0, Lnb22kHzA = 0, Lnb22kHzB = 0;
    // Parameter step: carrier-loop codes and the limits of the automatic baseband gain.
    int Aclc = 9, Bclc = 9;
    std::uint16_t Agc1Ceiling = 0, Agc1Floor = 0, Agc2Ceiling = 0;
    double RollOffFactor = 0.35;

    // ---- measurement tick and reception values ----
    std::uint32_t MeasuredSymbolRate = 0;    // S/s, last read by the symbol-rate display
    std::int32_t SymbolRateDeviation = 0;    // S/s
    double CnNeeded = 0;                     // dB the current code rate needs
    double ExpectedTSBitrate = 0;            // kb/s from symbol rate and code rate
    // MODCOD and frame type (0..3) last measured by the signal-quality display; -1 none yet.
    int MeasuredModcod = -1;
    int MeasuredFrameType = -1;

    // Front-panel displays (switched by the settings).
    bool DigoleOn = false;
    std::string DigoleSetting;
    bool OledOn = false;

    // ---- shared with the threads ----
    std::atomic<bool> TSThreadRunning{false};
    std::atomic<bool> GraphFeedOn{false};
    std::atomic<bool> AnalysisResetRequest{false};
    std::atomic<bool> AnalysisDone{false};
    // Set by the symbol-rate entry; the stream thread takes the new symbol rate when it sees it.
    std::atomic<bool> SymbolRateChanged{false};
    // 1 while a measurement tick runs; the constellation thread draws only when it is 0.
    std::atomic<bool> ConstellDrawBlocked{true};
    // The demodulator reports the stream locked (bits 7 and 0 of TSSTATUS).
    std::atomic<bool> TSLocked{false};
    // 0 no definitive lock, 1 DVB-S, 2 DVB-S2.
    std::atomic<int> LockedDvbMode{0};
};

}  // namespace vortle::rx
