// The receiver's settings: the keys of its settings file with their defaults, and the conversions
// that turn the texts into what the window applies. Everything here is plain data and pure
// functions; ReceiverFullInitialisation runs them in the order of a full initialisation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/calibration/CalibrationReader.h"
#include "common/settings/BadValues.h"
#include "common/settings/MemoLog.h"
#include "common/settings/SettingsStore.h"
#include "common/settings/WindowPosition.h"
#include "hwaccess/nim/NimProfile.h"

namespace vortle::settings {

// The receiver's own settings file unless the command line names another one.
inline constexpr std::string_view kDefaultSettingsFileName = "minivortleConfig.ini";
// The program table and the UDP set-up always come from this file, shared by every receiver of
// an installation.
inline constexpr std::string_view kSharedSettingsFileName = "MinivortleConfig.ini";
// "Français": the value of Langue that selects the French status texts.
inline constexpr std::string_view kFrench = "Fran\xC3\xA7" "ais";
// The program version sent with the web report.
inline constexpr std::string_view kProgramVersion = "1010r";
inline constexpr double kRollOffAtInitialisation = 0.35;
inline constexpr std::string_view kDefaultLocator = "JJ00AA";
// A line of 70 'x' that separates the groups of initialisation lines in the log.
std::string XLine();

struct KeyDefault {
    std::string section;
    std::string key;
    std::string def;
};
// The keys read from the named settings file, in reading order (Langue .. LCD).
const std::vector<KeyDefault>& ReceiverFileKeys();
// The [UDP] keys read from the shared file, TS_Port excepted (it is read as an integer).
const std::vector<KeyDefault>& SharedUdpKeys();
inline constexpr std::int32_t kDefaultTsPort = 1234;
inline constexpr std::size_t kMaxPrograms = 6;

// ---- Conversions (each logs its own lines) ----

// Totalbuffers: whole number, low 16 bits clamped to 2..30; unreadable: "bad buffer number", 6.
struct PlayerBatch {
    int blocks = 10;
    int bytes = 13160;        // blocks x 1316
    std::string text;         // NbBufferTxt: "13160 bytes"
};
PlayerBatch ConvertTotalbuffers(std::string_view text, const MemoLog& log);

// OM_ID: the first 8 characters; "NO CALL" when its first two characters read as a whole number
// whose low 16 bits exceed 9.
std::string ConvertCallSign(std::string_view omId);
// The call sign as it goes into file names (recordings, measurement logs): reduced as the recorder
// reduces it (ASCII letters, digits, '-' and '_'), so that the name stays in the working folder;
// logs the prefix the files get when that changed something.
std::string CallSignForFileName(std::string_view callSign, const MemoLog& log);

// NbProgramsIni: low byte; 7 to 10 give 6. Nothing when unreadable or above 10 (no program then).
std::optional<int> ConvertProgramCount(std::string_view text);

// The UDP output port: TS_Port (its text in the file; missing or empty: 1234), plus the number of
// other receivers running when TS_Port_auto_incremented is "yes". A text that does not read as a
// whole number, or a port outside 1..65535, is refused with a log line, and the default port is
// used instead.
int ComputeOutputPort(std::string_view autoIncremented, const std::optional<std::string>& tsPort, int runningInstances,
                      const FileValues& file);

// RefreshTime: "125" item 0, "300" item 2, anything else item 1 (200 ms).
struct RefreshChoice {
    int item = 1;
    int milliseconds = 200;
};
RefreshChoice ConvertRefreshTime(std::string_view text);

// Video_mode: low byte 1..5; anything else (or unreadable) changes nothing.
struct VideoMode {
    int zoomItem = 1;       // RgAffichage: 0 "adapt", 1 "x1", 2 "maxi"
    int displayFormat = 0;
};
std::optional<VideoMode> ConvertVideoMode(std::string_view text);

// BBgainAuto_switch by NIM type.
struct BasebandGain {
    bool automatic = false;                 // CboxBBgain checked
    std::optional<int> trackBarPosition;    // TbarBaseBandGain, when a tuner takes it
    hw::TunerKind tuner = hw::TunerKind::None;  // the tuner whose gain operation then runs
    bool thenSetTScroise = false;
    // A gain beyond the tuner's bar puts the bar at its starting position; the gains in dB the bar
    // takes.
    bool beyondBar = false;
    int lowestGain = 0, highestGain = 0;
};
// Nothing when the text is unreadable (nothing changes).
std::optional<BasebandGain> ConvertBasebandGain(std::string_view text, hw::NimType nimType);

// SR1Value, as preset 1 takes it (PresetSymbolRate): v goes into the symbol-rate field as "%.5d";
// LowSRcheck is checked when v < 180 (LowSR_switch "0") or v < 6500 (any other LowSR_switch).
// Nothing when it gives no symbol rate.
struct SymbolRateStart {
    std::uint16_t kSymbolsPerSecond = 0;
    std::string fieldText;
    bool lowSymbolRate = false;
};
std::optional<SymbolRateStart> ConvertSymbolRate(std::string_view sr1Value, std::string_view lowSrSwitch);

// DVBmode: the items DVBmodeRg takes one after the other, so its handler runs for the last one;
// empty for an unknown value (the group is left as it is).
std::vector<int> DvbModeSelection(std::string_view text);

// Renderer: "G"/"GV" the filter graph, "V"/"VG" the media-player library; "G" and "V" lock it.
// Anything else, the built-in "Graph" included, is the graph the window shows chosen at its design,
// unlocked: started at start-up like "GV" where the program has a graph, so that it plays without a
// settings file.
enum class Renderer { Graph, MediaPlayer };
struct RendererChoice {
    Renderer renderer = Renderer::Graph;
    bool locked = false;
    bool builtIn = true;  // not named by the file
};
RendererChoice ConvertRenderer(std::string_view text);

// A symbol-rate preset as the symbol-rate field gets it, in kS/s: the low 16 bits of the whole
// number for presets 1 and 6 and the QO-100 presets (low16), the whole number for the others.
// Nothing when the text does not read, or when the number is negative (no symbol rate: the field
// keeps its own).
std::optional<std::int64_t> PresetSymbolRate(std::string_view text, bool low16);
inline bool PresetKeepsLow16(int n) { return n == 1 || n == 6; }

// The fields the full initialisation finds, for what it says of presets it cannot use.
struct TuningFieldsFound {
    std::string frequency;   // mskFrequency
    std::string symbolRate;  // mskSymbolRate
};

// The preset values (Freq{n}Value, Freq{n}Offset, the inputs, SR{n}Value, QO100SR{n}Value) are
// read at every press; those that cannot be used as they stand are said once, when the file is
// read, with what a press then uses. Preset 1 is tuned by every full initialisation: its fields as
// found are said kept.
void SayUnreadablePresets(const SettingsValues& values, const FileValues& file, const TuningFieldsFound& fields);

// The program table's codecs as the program buttons take them: a video codec whose first four
// characters are "H264" or "H265", or "Mpeg2"; an audio codec whose first three characters are
// "AAC", "AC3" or "MPA". Nothing for any other name (the first item, "Mpeg2" or "MPA", is used).
bool KnownVideoCodec(std::string_view name);
bool KnownAudioCodec(std::string_view name);
// A PID of the program table: decimal digits, 0 to 8191.
std::optional<int> ParseProgramPid(std::string_view text);

// The C/N thresholds and their adjustments are read within +-kDecibelLimit dB.
inline constexpr double kDecibelLimit = 100.0;

// A decimal setting with its log lines: "<label>: %.2f" when readable and within +-kDecibelLimit,
// else the error line and the fallback.
double ConvertLoggedDecimal(std::string_view text, const std::string& label, const std::string& errorLine,
                            double fallback, bool* readable, const MemoLog& log);

// The boards the settings distinguish.
struct BoardKind {
    bool v2Class = false;
    bool v1 = false;
    bool pro = false;
    bool pro2 = false;
};

// ---- The values a full initialisation leaves for the window ----

struct SymbolRatePreset {
    std::string value;
    std::string text;
};
struct FrequencyPreset {
    std::string value, offset, doppler, text, fplug, lnbVoltage, tone22kHz;
};
// One program of the settings' program table (name, PIDs and codecs, all as text).
struct IniProgramEntry {
    std::string name, videoPid, audioPid, videoCodec, audioCodec;
};

struct ReceiverSettings {
    bool french = true;
    PlayerBatch batch;
    std::string callSign;          // shown, reported
    std::string callSignFileName;  // for file names
    std::string stationId, forumPassword, locator, ville, antennaDirection, antennaGain, preampGain;
    std::array<SymbolRatePreset, 8> srPresets;
    std::array<std::string, 9> qo100SrPresets;
    std::array<FrequencyPreset, 8> freqPresets;

    // Panel and player options.
    bool qo100PanelOn = true;
    bool hardwareAccelerator = false;
    bool fecRefresh = false;
    bool dxMode = false;
    RefreshChoice refresh;

    calibration::CalibrationChoice calibration;

    // Signal-quality thresholds: DVB-S2 adjustments QPSK, 8PSK, 16APSK, 32APSK; DVB-S minima for
    // code rates 1/2, 2/3, 3/4, 5/6, 6/7, 7/8 with their display texts ("1.7dB").
    std::array<double, 4> s2Adjust{};
    std::array<double, 6> cnrMinimum{};
    std::array<std::string, 6> cnrMinimumText;

    // Switches and groups.
    bool tsCrossOn = false;           // TScroiseBtn, then SetTScroise
    bool pllCorrection = false;       // the four automatic PLL-correction boxes
    bool wideSRScan = false;
    int srSearchItem = 1;             // RgSRfix: 0 fixed, 1 scan
    bool webOn = false;
    std::optional<int> imageChoiceItem;  // ChoixImage 1..3
    bool recordOn = false;
    std::optional<std::uint16_t> tsErrorBitItem;  // RgTSerrorBit; nothing when unreadable
    bool expertOn = false;
    // The window's place on its monitor (relative to the monitor's top-left corner), as the
    // position settings ask it and the monitor takes it (PlaceWindowOnMonitor).
    int xPosition = 0, yPosition = 0;
    bool dualScreen = false;          // never lowered once raised
    std::optional<VideoMode> videoMode;
    std::vector<int> dvbModeSelection;
    bool externalAuto = false;
    bool enableLnbGroup = false;      // true: enable RgLNB; false: leave it as it is
    bool autoPid = true;
    bool udpOutputOn = false;         // applied only at start-up
    bool measurementLogOn = false;    // SaveOnOffBtn
    RendererChoice renderer;          // applied only at start-up

    // Displays (started only at start-up).
    bool externalDisplay = false;
    bool oled = false;
    bool digole = false;
    int digoleVariant = 0;            // 0, 22 or 26

    // Program table and UDP (from the shared file).
    std::vector<IniProgramEntry> programs;
    std::string tsAddrUdp;
    int tsPort = kDefaultTsPort;
    std::string tsPortText;
    std::string tsLocalIp, confAddrUdp, confPort;

    // Tuner and demodulator.
    std::optional<BasebandGain> basebandGain;
    bool disableAutoBasebandGain = false;  // NIM types 2, 5, 6
    std::optional<SymbolRateStart> symbolRate;
    bool dualMasterClock = false;          // NIM types 5, 6, 7: MasterClockDual
    bool applyRfInput = false;             // Pro and Pro2 boards
};

}  // namespace vortle::settings
