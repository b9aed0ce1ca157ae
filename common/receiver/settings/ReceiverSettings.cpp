/*
 * Holds the receiver's settings keys with their built-in defaults and the pure conversions that
 * turn each setting's text into the value a full initialisation applies. The two key lists are
 * built once, on first call, and read in their listed order. The conversions take the raw text
 * plus whatever they need: the NIM type, the number of running receivers, a log memo or the named
 * file's FileValues. Each one either gives a typed result or gives nothing and leaves the window
 * unchanged. Conversions that refuse a value write their own log line or FileValues report, so a
 * caller only has to use the result.
 */
#include "common/receiver/settings/ReceiverSettings.h"

#include <algorithm>

#include "common/settings/Numbers.h"
#include "common/settings/TextEncoding.h"
#include "common/stream/Recorder.h"
#include "hwaccess/tuners/TunerChip.h"

namespace vortle::settings {

std::string XLine() { return std::string(70, 'x'); }

namespace {

// Presets 6 to 8 repeat the defaults of presets 1 to 3 in this table and in the frequency tables
// below.
const char* const kSrValues[8] = {"0250", "0333", "2000", "4000", "22000", "0250", "0333", "2000"};
const char* const kSrTexts[8] = {"SR250", "SR333", "SR2000", "SR4000", "SR22000", "SR250", "SR333", "SR2000"};
const char* const kQo100Values[9] = {"1500", "1000", "0500", "0333", "0250", "0125", "066", "0033", "0025"};
const char* const kFreqValues[8] = {"01255000", "01280000", "01337000", "01788000",
                                    "01847000", "01255000", "01280000", "01337000"};
const char* const kFreqOffsets[8] = {"00000000", "00000000", "00000000", "00000010",
                                     "00000010", "00000000", "00000000", "00000000"};
const char* const kFreqTexts[8] = {"1255Mhz", "1280Mhz", "437Mhz", "11538 Mhz", "11597 MHz", "1255Mhz", "1280Mhz", "437Mhz"};

}  // namespace

const std::vector<KeyDefault>& ReceiverFileKeys() {
    // The lambda runs once, the first time the function is called; every later call returns the
    // same vector.
    static const std::vector<KeyDefault> keys = [] {
        std::vector<KeyDefault> k = {
            {"Language", "Langue", std::string(kFrench)},
            {"TSbuffer", "Totalbuffers", "10"},
            {"Position", "Xposition", "0"},
            {"Position", "YPosition", "0"},
            {"Position", "DualScreen", "no"},
            {"WebMonitoring", "Station_ID", "0"},
            {"WebMonitoring", "ForumPassword", "Kelmbrix"},
            {"WebMonitoring", "OM_ID", "NO-INI"},
            {"WebMonitoring", "Locator", std::string(kDefaultLocator)},
            {"WebMonitoring", "Ville", "Ocean"},
            {"WebMonitoring", "DirectionAntenne", "Omni"},
            {"WebMonitoring", "GainAntennedB", "0"},
            {"WebMonitoring", "GainPreamplidB", "0"},
            {"WebMonitoring", "ReportHost", ""},  // the monitoring service's host; none built in
        };
        // Each table is indexed from n - 1, so preset n takes entry n - 1: for example SR3Value
        // defaults to "2000" and SR3Text to "SR2000".
        for (int n = 1; n <= 8; ++n) k.push_back({"SRPresetButtons", "SR" + std::to_string(n) + "Value", kSrValues[n - 1]});
        for (int n = 1; n <= 8; ++n) k.push_back({"SRPresetButtons", "SR" + std::to_string(n) + "Text", kSrTexts[n - 1]});
        for (int n = 1; n <= 9; ++n)
            k.push_back({"QO100SRPresetButtons", "QO100SR" + std::to_string(n) + "Value", kQo100Values[n - 1]});
        // The seven keys of each frequency preset stay together in this order: Freq4Value
        // "01788000", Freq4Offset "00000010", then Doppler, Text, Fplug, LNBvoltage and _22kHz.
        for (int n = 1; n <= 8; ++n) {
            const std::string f = "Freq" + std::to_string(n);
            k.push_back({"FreqPresetButtons", f + "Value", kFreqValues[n - 1]});
            k.push_back({"FreqPresetButtons", f + "Offset", kFreqOffsets[n - 1]});
            k.push_back({"FreqPresetButtons", f + "Doppler", "no"});
            k.push_back({"FreqPresetButtons", f + "Text", kFreqTexts[n - 1]});
            k.push_back({"FreqPresetButtons", f + "Fplug", "A"});
            k.push_back({"FreqPresetButtons", f + "LNBvoltage", "0"});
            k.push_back({"FreqPresetButtons", f + "_22kHz", "Off"});
        }
        const std::vector<KeyDefault> rest = {
            {"NIMcalibration", "Calibration_ppm", "0"},
            {"Report", "S2_QPSK_adjust", "0"},
            {"Report", "S2_8PSK_adjust", "0"},
            {"Report", "S2_16APSK_adjust", "0"},
            {"Report", "S2_32APSK_adjust", "0"},
            {"Report", "CNRmini_S_12", "1.7"},
            {"Report", "CNRmini_S_23", "3.3"},
            {"Report", "CNRmini_S_34", "4.2"},
            {"Report", "CNRmini_S_56", "5.1"},
            {"Report", "CNRmini_S_67", "5.5"},
            {"Report", "CNRmini_S_78", "5.8"},
            {"PIDs", "AutoPID", "yes"},
            {"QO100controlPanel", "QO100PanelOnOff", "1"},
            {"ScanAndLock", "pllcorrection", "0"},
            {"ScanAndLock", "SRscanmode", "narrow"},
            {"ScanAndLock", "SRsearchMode", "1"},
            {"modulation", "DVBmode", "DVBS"},
            {"WorkingMode", "External_Auto", "no"},
            {"MiniVortlexV2", "V2LNBmodule", "no"},
            {"buttons", "TS", "2"},
            {"buttons", "dsave_switch", "0"},
            {"buttons", "web_switch", "0"},
            {"buttons", "udp_switch", "0"},
            {"buttons", "record_switch", "0"},
            {"buttons", "TsErrorBit_switch", "0"},
            {"buttons", "Expert_switch", "0"},
            {"buttons", "Video_mode", "1"},
            {"buttons", "LowSR_switch", "0"},
            {"buttons", "BBgainAuto_switch", "0"},
            {"buttons", "Renderer", "Graph"},
            {"buttons", "VLCHardwareAccelerator", "no"},
            {"buttons", "RefreshTime", "200"},
            {"buttons", "FECrefresh", "no"},
            {"buttons", "DXmode", "no"},
            {"Display", "OLED", "no"},
            {"Display", "Digole", "no"},
            {"Display", "LCD", "no"},
        };
        // The remaining keys come after all the preset keys, so the reading order ends with
        // Calibration_ppm through LCD.
        k.insert(k.end(), rest.begin(), rest.end());
        return k;
    }();
    return keys;
}

const std::vector<KeyDefault>& SharedUdpKeys() {
    static const std::vector<KeyDefault> keys = {
        {"UDP", "TS_AddrUDP", "230.0.0.1"},
        {"UDP", "TS_Port_auto_incremented", "yes"},
        {"UDP", "TS_LocalIP", "0.0.0.0"},
        {"UDP", "Conf_AddrUDP", "231.0.0.1"},
        {"UDP", "Conf_Port", "5678"},
    };
    return keys;
}

PlayerBatch ConvertTotalbuffers(std::string_view text, const MemoLog& log) {
    PlayerBatch b;
    if (const auto v = ParseWholeNumber(text)) {
        const int blocks = Low16(*v);
        // The low 16 bits are clamped to the range 2 to 30. For example "40" gives 30 blocks,
        // 39480 bytes and "39480 bytes", and "1" gives 2 blocks, 2632 bytes.
        b.blocks = blocks < 2 ? 2 : (blocks > 30 ? 30 : blocks);
    } else {
        LogTo(log, "bad buffer number");
        // An unreadable text falls back to 6 blocks (7896 bytes), not to the struct's default of
        // 10.
        b.blocks = 6;
    }
    b.bytes = b.blocks * 1316;
    b.text = std::to_string(b.bytes) + " bytes";
    return b;
}

std::string ConvertCallSign(std::string_view omId) {
    std::string call = FirstCharacters(omId, 8);
    // The call sign is cut to 8 characters first. For example "1234ABCDE" becomes "1234ABCD",
    // whose lead "12" is above 9 and so gives "NO CALL". "07ABC" has a lead of 7 and is kept as it
    // is.
    if (const auto lead = ParseWholeNumber(FirstCharacters(call, 2)); lead && Low16(*lead) > 9) return "NO CALL";
    return call;
}

std::string CallSignForFileName(std::string_view callSign, const MemoLog& log) {
    // The recorder's own reduction, so that the name announced here is the name of the files.
    const std::string name = stream::SanitizeCallSign(callSign);
    // A line is logged only when sanitising changed the text, and it names the prefix the files
    // will actually carry.
    if (name != callSign)
        LogTo(log, "OM_ID holds characters a file name cannot take: files are named with " +
                       stream::ReceiverRecordingPrefix(callSign));
    return name;
}

std::optional<int> ConvertProgramCount(std::string_view text) {
    const auto v = ParseWholeNumber(text);
    if (!v) return std::nullopt;
    // Only the low byte counts. For example "8" gives 6, "11" gives nothing, and "266" has a low
    // byte of 10 and so gives 6.
    const int n = LowByte(*v);
    if (n > 10) return std::nullopt;
    return n > 6 ? 6 : n;
}

int ComputeOutputPort(std::string_view autoIncremented, const std::optional<std::string>& tsPort, int runningInstances,
                      const FileValues& file) {
    // The other running receivers shift the port only when auto-increment is "yes". For example,
    // with 3 receivers running and TS_Port "2000", the port is 2002.
    const int others = runningInstances > 1 ? runningInstances - 1 : 0;
    const int increment = autoIncremented == "yes" ? others : 0;
    // A refusal gives the default port plus the same increment, not the refused number, and
    // reports that port as the one used.
    const auto refuse = [&](const std::string& what) {
        file.Say("TS_Port", what, "UDP port", Used(std::to_string(kDefaultTsPort + increment)));
        return kDefaultTsPort + increment;
    };
    std::int32_t given = kDefaultTsPort;
    if (tsPort && !tsPort->empty()) {
        const auto number = ParseWholeNumber(*tsPort);
        if (!number) return refuse(*tsPort);
        given = *number;
    }
    // The sum is computed in 64 bits, so a TS_Port near the 32-bit limit cannot overflow. For
    // example "65535" with 2 receivers running gives 65536, which is refused, and 1235 is used.
    const std::int64_t port = static_cast<std::int64_t>(given) + increment;
    if (port < 1 || port > 65535) return refuse(std::to_string(port));
    return static_cast<int>(port);
}

RefreshChoice ConvertRefreshTime(std::string_view text) {
    // The match is exact on the text, so "0125" or " 125" falls through to item 1 (200 ms).
    if (text == "125") return {0, 125};
    if (text == "300") return {2, 300};
    return {1, 200};
}

std::optional<VideoMode> ConvertVideoMode(std::string_view text) {
    const auto v = ParseWholeNumber(text);
    if (!v) return std::nullopt;
    // Only the low byte is matched. For example "3" gives zoom item 2 with display format 2, and
    // "261" (low byte 5) gives item 0 with format 0.
    switch (LowByte(*v)) {
        case 1: return VideoMode{1, 0};
        case 2: return VideoMode{2, 1};
        case 3: return VideoMode{2, 2};
        case 4: return VideoMode{2, 3};
        case 5: return VideoMode{0, 0};
        default: return std::nullopt;
    }
}

std::optional<BasebandGain> ConvertBasebandGain(std::string_view text, hw::NimType nimType) {
    const auto g = ParseWholeNumber(text);
    if (!g) return std::nullopt;
    BasebandGain r;
    // The value 1 gives automatic gain only, with no tuner, bar position or gain range.
    if (*g == 1) {
        r.automatic = true;
        return r;
    }
    const hw::NimProfile& nim = hw::ProfileOf(nimType);
    if (!nim.hasTuner()) return r;  // no tuner: only the automatic box is cleared
    r.tuner = nim.tunerKind();
    // The bar of the stored gain (div toward zero) where the NIM's bar has it, else the bar's
    // starting position.
    const hw::TunerScales scales = hw::ScalesOf(r.tuner);
    const hw::GainBar& range = nim.baseBandGainBar;
    const auto onBar = [&](std::int64_t gain) {
        // The division is on the stored gain truncated toward zero, so the two gains 4 and 5 both
        // land on bar 2 minus half the floor.
        const std::int64_t bar = gain / 2 - scales.baseBandGainFloorDb / 2;
        return bar >= range.min && bar <= range.max;
    };
    // A gain off the NIM's bar moves the bar to its starting position instead of being clamped to
    // an end.
    r.beyondBar = !onBar(*g);
    r.trackBarPosition = r.beyondBar ? range.position : scales.BarOfGain(*g);
    r.thenSetTScroise = nim.dualPath;
    // The gains the bar takes: a bar position is two gains wide (the division goes toward zero).
    r.lowestGain = scales.GainOfBar(range.min);
    while (onBar(r.lowestGain - 1)) --r.lowestGain;
    r.highestGain = scales.GainOfBar(range.max);
    while (onBar(r.highestGain + 1)) ++r.highestGain;
    return r;
}

std::optional<SymbolRateStart> ConvertSymbolRate(std::string_view sr1Value, std::string_view lowSrSwitch) {
    // As preset 1 takes it.
    const auto v = PresetSymbolRate(sr1Value, true);
    if (!v) return std::nullopt;
    SymbolRateStart s;
    s.kSymbolsPerSecond = static_cast<std::uint16_t>(*v);
    s.fieldText = FormatZeroPadded(s.kSymbolsPerSecond, 5);
    // The threshold depends on LowSR_switch. For example "0250" gives the field text "00250" and
    // is a low symbol rate only when LowSR_switch is not "0" (250 < 6500, but not < 180).
    s.lowSymbolRate = s.kSymbolsPerSecond < (lowSrSwitch == "0" ? 180 : 6500);
    return s;
}

std::vector<int> DvbModeSelection(std::string_view text) {
    // The items are selected one after the other, so the group's handler ends on the last item:
    // "DVBS" passes through item 1 and settles on 0.
    if (text == "DVBS") return {1, 0};
    if (text == "DVBS2") return {0, 1};
    if (text == "AUTO") return {0, 2};
    return {};
}

RendererChoice ConvertRenderer(std::string_view text) {
    // The fields are, in order, renderer, locked and builtIn. Only the fallback sets builtIn, and
    // the default "Graph" reaches that fallback.
    if (text == "G") return {Renderer::Graph, true, false};
    if (text == "GV") return {Renderer::Graph, false, false};
    if (text == "V") return {Renderer::MediaPlayer, true, false};
    if (text == "VG") return {Renderer::MediaPlayer, false, false};
    return {Renderer::Graph, false, true};
}

std::optional<std::int64_t> PresetSymbolRate(std::string_view text, bool low16) {
    // A negative number is no symbol rate: its low 16 bits would be one the demodulator refuses.
    const auto v = ParseWholeNumber(text);
    // The negative check comes before the truncation. For example "70000" with low16 set gives
    // 4464, while "-1" gives nothing.
    if (!v || *v < 0) return std::nullopt;
    if (low16) return Low16(*v);
    return *v;
}

void SayUnreadablePresets(const SettingsValues& values, const FileValues& file, const TuningFieldsFound& fields) {
    // A number beyond 16 bits: presets 1 and 6 and the QO-100 ones put its low 16 bits in the field
    // and tune them; the others put the number as it stands, which no demodulator takes: the field
    // shows it refused (red) and the demodulator keeps its rate.
    const auto symbolRate = [&](const std::string& key, bool low16, const std::string& kept) {
        const std::string v = values.Text(key);
        const auto used = PresetSymbolRate(v, low16);
        if (!used) file.Say(key, v, "symbol rate in kS/s", kept);
        else if (*used != *ParseWholeNumber(v)) file.Say(key, v, "symbol rate in kS/s (0 to 65535)", Used(std::to_string(*used)));
        else if (*used > 0xFFFF)
            file.Say(key, v, "symbol rate in kS/s (0 to 65535)",
                     "the field shows " + FormatZeroPadded(*used, 5) + " refused (red), the demodulator's rate kept");
    };
    // What a preset that cannot use its value keeps: for preset 1, the field as found.
    const auto kept = [](const char* field, int n, const std::string& found, const char* unit) {
        const std::string k = std::string("the ") + field + " field kept";
        // Only preset 1 with a non-empty field adds its value, as in "the frequency field kept at
        // 1255000 kHz". The QO-100 presets pass 0 and never add one.
        return n == 1 && !found.empty() ? k + " at " + found + " " + unit : k;
    };
    // Each frequency preset is checked in this order: value, offset, input choices, then its
    // symbol-rate preset. A preset can therefore produce several reports.
    for (int n = 1; n <= 8; ++n) {
        const std::string f = "Freq" + std::to_string(n);
        if (const std::string v = values.Text(f + "Value"); !ParseFrequencyKilohertz(v))
            file.Say(f + "Value", v, kFrequencyKilohertzWhat, kept("frequency", n, fields.frequency, "kHz"));
        if (const std::string v = values.Text(f + "Offset"); !ParseKilohertz(v))
            file.Say(f + "Offset", v, "LNB offset in kHz (at most 8 digits)", "the offset kept");
        file.InputChoices(f + "Fplug", values.Text(f + "Fplug"), f + "LNBvoltage", values.Text(f + "LNBvoltage"),
                          f + "_22kHz", values.Text(f + "_22kHz"));
        symbolRate("SR" + std::to_string(n) + "Value", PresetKeepsLow16(n), kept("symbol-rate", n, fields.symbolRate, "kS/s"));
    }
    for (int n = 1; n <= 9; ++n) symbolRate("QO100SR" + std::to_string(n) + "Value", true, kept("symbol-rate", 0, {}, ""));
}

bool KnownVideoCodec(std::string_view name) {
    // substr with position 0 returns the whole name when the name is shorter than the prefix. So
    // "H264HD" is known, "H26" is not, and "Mpeg2" must match exactly.
    const std::string_view first = name.substr(0, 4);
    return name == "Mpeg2" || first == "H264" || first == "H265";
}

bool KnownAudioCodec(std::string_view name) {
    const std::string_view first = name.substr(0, 3);
    return first == "MPA" || first == "AAC" || first == "AC3";
}

std::optional<int> ParseProgramPid(std::string_view text) {
    const auto v = ParseDecimalInteger(text);
    // The accepted range 0 to 8191 includes both ends, and anything outside it gives nothing
    // rather than a clamped value.
    if (!v || *v < 0 || *v > 8191) return std::nullopt;
    return static_cast<int>(*v);
}

double ConvertLoggedDecimal(std::string_view text, const std::string& label, const std::string& errorLine,
                            double fallback, bool* readable, const MemoLog& log) {
    const auto v = ParseDecimalWithin(text, -kDecibelLimit, kDecibelLimit);
    // readable may be null. A value outside ±kDecibelLimit counts as unreadable, just like text
    // that does not parse.
    if (readable) *readable = v.has_value();
    if (!v) {
        LogTo(log, errorLine);
        return fallback;
    }
    // A readable value is logged with two decimals. For example "3.3" logs "<label>: 3.30", while
    // "150" logs the error line and returns the fallback.
    LogTo(log, label + ": " + FormatFixed(*v, 2));
    return *v;
}

}  // namespace vortle::settings
