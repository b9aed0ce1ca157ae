/*
 * Keeps the scanner's settings as text in a map keyed by lower-cased "section/key", seeded from a
 * static table of every key and its default. Read loads the file, overlays each table key with the
 * file's text, and then runs SayUnreadable, which checks every typed reading against the stored
 * text and logs the ones that cannot be used. The typed readings parse the stored text on each
 * call and fall back to the table's default through DefaultOf. A key outside the table is never
 * stored, so Value returns empty for it.
 */
#include "common/scanner/ScannerSettings.h"

#include <algorithm>

#include "common/settings/Numbers.h"
#include "common/settings/ProfileFile.h"
#include "common/settings/WindowPosition.h"

namespace scanner {

using vortle::settings::LowerAscii;
using vortle::settings::ParseDecimal;
using vortle::settings::ParseDecimalInteger;
using vortle::settings::ParseWholeNumber;

namespace {

// The vector's order is the order the keys are read and reported in.
std::vector<SettingKey> buildKeys() {
    std::vector<SettingKey> k = {
        {"Language", "Langue", "English"},
        {"Position", "Xposition", "0"},
        {"Position", "YPosition", "0"},
        {"Position", "DualScreen", "no"},
        {"TestStation", "TestFrequency", "10492500"},
        {"TestStation", "TestOffset", "-09750000"},
        {"TestStation", "TestSymbolRate", "02000"},
        {"TestStation", "TestFplug", "A"},
        {"TestStation", "TestLNBvoltage", "18"},
        {"TestStation", "Test_22kHz", "Off"},
    };
    struct ScanPreset {
        const char *value, *offset, *text, *voltage;
    };
    const ScanPreset scan[6] = {{"10496500", "-09750000", "10496500kHz", "18"},
                                {"10493500", "-09750000", "10493500kHz", "18"},
                                {"10495000", "-09750000", "10495MHz", "18"},
                                {"00437000", "00000000", "437MHz", "0"},
                                {"01255000", "00000000", "1255MHz", "0"},
                                {"02410000", "00000000", "2410MHz", "0"}};
    // Each of the six scan presets yields seven keys, for example "scanFreq1Value" and
    // "scanFreq1Offset" through "scanFreq1_YScanPosition".
    for (int n = 1; n <= 6; ++n) {
        const std::string p = "scanFreq" + std::to_string(n);
        const ScanPreset& s = scan[n - 1];
        const char* sec = "ScannerFreqPresetButtons";
        k.push_back({sec, p + "Value", s.value});
        k.push_back({sec, p + "Offset", s.offset});
        k.push_back({sec, p + "Text", s.text});
        k.push_back({sec, p + "Fplug", "A"});
        k.push_back({sec, p + "LNBvoltage", s.voltage});
        k.push_back({sec, p + "_22kHz", "Off"});
        k.push_back({sec, p + "_YScanPosition", "50"});
    }
    for (int n = 1; n <= 6; ++n) k.push_back({"ScanWidthButtons", "ScanWidth" + std::to_string(n), "06000"});
    const char* srValue[8] = {"0250", "0333", "2000", "4000", "22000", "0250", "0333", "2000"};
    for (int n = 1; n <= 8; ++n) {
        const std::string p = "SR" + std::to_string(n);
        k.push_back({"VortlexSRPresetButtons", p + "Value", srValue[n - 1]});
        // One leading zero is dropped from the value for the button text: "0250" gives "SR250",
        // while "22000" gives "SR22000".
        k.push_back({"VortlexSRPresetButtons", p + "Text", std::string("SR") + (srValue[n - 1][0] == '0' ? srValue[n - 1] + 1 : srValue[n - 1])});
    }
    struct FreqPreset {
        const char *value, *offset, *text;
    };
    const FreqPreset freq[8] = {{"01255000", "00000000", "1255Mhz"},   {"01280000", "00000000", "1280Mhz"},
                                {"01337000", "00000000", "437Mhz"},    {"01788000", "00000010", "11538 Mhz"},
                                {"01847000", "00000010", "11597 MHz"}, {"01255000", "00000000", "1255Mhz"},
                                {"01280000", "00000000", "1280Mhz"},   {"01337000", "00000000", "437Mhz"}};
    // Each of the eight frequency presets yields seven keys under one section, with the Doppler,
    // plug, voltage and tone defaults shared by all of them.
    for (int n = 1; n <= 8; ++n) {
        const std::string p = "Freq" + std::to_string(n);
        const char* sec = "VortlexFreqPresetButtons";
        k.push_back({sec, p + "Value", freq[n - 1].value});
        k.push_back({sec, p + "Offset", freq[n - 1].offset});
        k.push_back({sec, p + "Doppler", "no"});
        k.push_back({sec, p + "Text", freq[n - 1].text});
        k.push_back({sec, p + "Fplug", "A"});
        k.push_back({sec, p + "LNBvoltage", "0"});
        k.push_back({sec, p + "_22kHz", "Off"});
    }
    const std::vector<SettingKey> rest = {
        {"ScanDetection", "RoundSR", "0"},
        {"ScanDetection", "DetectAll", "0"},
        {"ScanDetection", "Sup125", "0"},
        {"ScanDetection", "ScanSetupPanel", "0"},
        {"UDP", "Conf_LocalIP", "0.0.0.0"},
        {"UDP", "Conf_AddrUDP", "231.0.0.1"},
        {"UDP", "Conf_Port", "5678"},
        {"UDP", "UDPbutton", "On"},
        {"NIMcalibration", "Calibration_ppm", "0"},
        {"ScanStep", "Step", "2"},
        {"VortlexOptions", "DVBmode", "Auto"},
        {"VortlexOptions", "DerotatorView", "1"},
        {"VortlexOptions", "PresetsView", "0"},
        {"VortlexOptions", "RHelpView", "0"},
        {"VLCvideo", "AspectRatio", "2"},
        {"VLCvideo", "Volume", "75"},
    };
    // These single keys are appended after every generated preset key, so they are read and
    // reported last.
    k.insert(k.end(), rest.begin(), rest.end());
    return k;
}

}  // namespace

const std::vector<SettingKey>& ScannerSettingKeys() {
    // A function-local static is built once, on the first call, and the same vector is returned by
    // reference after that.
    static const std::vector<SettingKey> keys = buildKeys();
    return keys;
}

// Lower-casing both parts makes lookups ignore case: ("TestStation", "TestFrequency") becomes
// "teststation/testfrequency".
std::string ScannerSettings::id(const std::string& section, const std::string& key) {
    return LowerAscii(section) + "/" + LowerAscii(key);
}

ScannerSettings::ScannerSettings() {
    // Filling every table key here is what lets Value tell a table key, which always has at least
    // its default, from an unknown one.
    for (const SettingKey& k : ScannerSettingKeys()) values_[id(k.Section, k.Key)] = k.Default;
}

ScannerSettings ScannerSettings::Read(const std::filesystem::path& folder, const vortle::MemoLog& log) {
    ScannerSettings s;
    const auto path = vortle::settings::FindSettingsFile(folder, kSettingsFileName);
    // With no file found, the object keeps every default, fileFound_ stays false, and nothing is
    // logged.
    if (!path) return s;
    vortle::settings::BadValues bad(log);
    const vortle::settings::ProfileFile file = bad.Load(*path);
    // FileFound reports whether the file loaded, not only whether a path matched.
    s.fileFound_ = file.loaded();
    s.fileName_ = path->filename().string();
    s.spellings_ = file.KeySpellings();
    for (const SettingKey& k : ScannerSettingKeys())
        s.values_[id(k.Section, k.Key)] = file.ReadString(k.Section, k.Key, k.Default);
    // This must come after the values are filled, because every check reads them back through
    // Value.
    s.SayUnreadable(s.File(bad));
    return s;
}

void ScannerSettings::SayUnreadable(const vortle::settings::FileValues& file) const {
    using vortle::settings::Used;
    const auto say = [&](const std::string& section, const std::string& key, const std::string& what, const std::string& used) {
        file.Say(key, Value(section, key), what, used);
    };
    const auto frequency = [&](const std::string& section, const std::string& key) {
        if (!FrequencyKHz(section, key)) say(section, key, vortle::settings::kFrequencyKilohertzWhat, "the field kept");
    };
    const auto offset = [&](const std::string& section, const std::string& key) {
        if (!OffsetKHz(section, key)) say(section, key, "LNB offset in kHz (at most 8 digits)", "the field kept");
    };
    const auto inputs = [&](const std::string& section, const std::string& fplug, const std::string& volts,
                            const std::string& tone) {
        file.InputChoices(fplug, Value(section, fplug), volts, Value(section, volts), tone, Value(section, tone));
    };
    const auto symbolRate = [&](const std::string& section, const std::string& key) {
        if (!SymbolRateKs(section, key)) say(section, key, "symbol rate in kS/s", "the field kept");
    };
    // Each check below logs through say only when the typed reading differs from or cannot read
    // the stored text. The test station's symbol rate is compared with its plain integer: a text
    // that reads to a value outside 16 bits, such as "70000", gives 4464 and is logged with that
    // value.
    frequency("TestStation", "TestFrequency");
    offset("TestStation", "TestOffset");
    // The test station's symbol rate as its field takes it (its low 16 bits; a negative number is
    // none). A station whose frequency cannot be used is not applied: its field keeps its own then.
    if (const auto sr = Test().SymbolRateKs; !sr)
        say("TestStation", "TestSymbolRate", "symbol rate in kS/s", "the field kept");
    else if (*sr != Integer("TestStation", "TestSymbolRate"))
        say("TestStation", "TestSymbolRate", vortle::settings::kSymbolRateWhat,
            Test().FrequencyKHz ? Used(std::to_string(*sr)) : "the field kept");
    inputs("TestStation", "TestFplug", "TestLNBvoltage", "Test_22kHz");
    // The position check accepts 0 to 174; a readable value outside that range is logged as
    // replaced by 50, and an unreadable one as kept.
    for (int n = 1; n <= 6; ++n) {
        const std::string sec = "ScannerFreqPresetButtons", p = "scanFreq" + std::to_string(n);
        frequency(sec, p + "Value");
        offset(sec, p + "Offset");
        inputs(sec, p + "Fplug", p + "LNBvoltage", p + "_22kHz");
        // A position beyond the spectrum's puts it where the built-in 50 does.
        if (const auto y = ParseDecimalInteger(Value(sec, p + "_YScanPosition")); !y)
            say(sec, p + "_YScanPosition", "spectrum position", "the position kept");
        else if (*y < 0 || *y > 174)
            say(sec, p + "_YScanPosition", "spectrum position (0 to 174)", Used("50"));
    }
    // An unreadable width is logged with the swept width used. A readable width is logged when
    // limiting changed it: "70000" is logged with 60000.
    for (int n = 1; n <= 6; ++n) {
        const std::string key = "ScanWidth" + std::to_string(n);
        const std::string text = Value("ScanWidthButtons", key);
        if (const ScanWidth w = ScanWidthN(n); !w.Readable)
            say("ScanWidthButtons", key, "scan width in kHz", Used(std::to_string(w.Swept)));
        else if (const auto read = ParseWholeNumber(text); !read || *read != w.kHz)
            say("ScanWidthButtons", key, "scan width in kHz (500 to 60000)", Used(std::to_string(w.kHz)));
    }
    // Only a value that is not a whole number, or is negative, is logged, and the field keeps its
    // own.
    for (int n = 1; n <= 8; ++n) symbolRate("VortlexSRPresetButtons", "SR" + std::to_string(n) + "Value");
    for (int n = 1; n <= 8; ++n) {
        const std::string sec = "VortlexFreqPresetButtons", p = "Freq" + std::to_string(n);
        frequency(sec, p + "Value");
        offset(sec, p + "Offset");
        inputs(sec, p + "Fplug", p + "LNBvoltage", p + "_22kHz");
    }
    // Values outside 0 to 2 and texts that are not numbers are both logged here.
    if (!ScanSetupItem()) say("ScanDetection", "ScanSetupPanel", "scan set-up item (0 to 2)", "the group kept");
    // UdpGroup returns the stored text unless it is neither empty nor an IPv4 address, so any
    // difference means the default was used.
    if (const std::string group = Value("UDP", "Conf_AddrUDP"); UdpGroup() != group)
        say("UDP", "Conf_AddrUDP", "IPv4 address", Used(UdpGroup()));
    if (const std::string port = Value("UDP", "Conf_Port"); UdpPort() != port)
        say("UDP", "Conf_Port", "UDP port (1 to 65535)", Used(UdpPort()));
    // "AUTO" is listed as accepted, matching DvbMode, which turns any text other than "DVBS" or
    // "DVBS2" into "Auto".
    file.OneOf("DVBmode", Value("VortlexOptions", "DVBmode"), {"DVBS", "DVBS2", "Auto", "AUTO"}, "DVB mode",
               Used("Auto"));
    if (!AspectRatioItem()) say("VLCvideo", "AspectRatio", "aspect ratio item (0 to 2)", "the aspect ratio kept");
    // "150" is logged with 100, and "abc" with the default 75; an in-range number matches Volume
    // and is not logged.
    if (const auto v = Integer("VLCvideo", "Volume"); !v || *v != Volume())
        say("VLCvideo", "Volume", "volume (0 to 100)", Used(std::to_string(Volume())));
}

std::string ScannerSettings::Value(const std::string& section, const std::string& key) const {
    const auto it = values_.find(id(section, key));
    // A key outside the table gives an empty string rather than a default.
    return it == values_.end() ? std::string() : it->second;
}

std::optional<int> ScannerSettings::Integer(const std::string& section, const std::string& key) const {
    return ParseWholeNumber(Value(section, key));
}

std::optional<std::int32_t> ScannerSettings::OffsetKHz(const std::string& section, const std::string& key) const {
    return vortle::settings::ParseDecimalKilohertz(Value(section, key));
}

std::optional<std::int32_t> ScannerSettings::FrequencyKHz(const std::string& section, const std::string& key) const {
    return vortle::settings::ParseDecimalFrequencyKilohertz(Value(section, key));
}

std::optional<long long> ScannerSettings::SymbolRateKs(const std::string& section, const std::string& key) const {
    const auto v = ParseDecimalInteger(Value(section, key));
    // A negative number is refused: "-5" gives nothing.
    if (!v || *v < 0) return std::nullopt;
    return v;
}

namespace {

// Searches the table linearly with exact-case names; a pair not found returns a reference to a
// static empty string, so the reference stays valid.
const std::string& DefaultOf(const std::string& section, const std::string& key) {
    for (const SettingKey& k : ScannerSettingKeys())
        if (k.Section == section && k.Key == key) return k.Default;
    static const std::string none;
    return none;
}

}  // namespace

std::string ScannerSettings::UdpGroup() const {
    const std::string v = Value("UDP", "Conf_AddrUDP");
    return v.empty() || vortle::settings::IsIPv4Address(v) ? v : DefaultOf("UDP", "Conf_AddrUDP");
}

std::string ScannerSettings::UdpPort() const {
    const std::string v = Value("UDP", "Conf_Port");
    // A port that ParseUdpPort refuses gives the built-in "5678".
    return vortle::settings::ParseUdpPort(v) ? v : DefaultOf("UDP", "Conf_Port");
}

std::optional<int> ScannerSettings::AspectRatioItem() const {
    const auto v = Integer("VLCvideo", "AspectRatio");
    if (!v || *v < 0 || *v > 2) return std::nullopt;
    return v;
}

int ScannerSettings::Volume() const {
    const auto v = vortle::settings::ParseWholeNumberWithin(Value("VLCvideo", "Volume"), 0, 100);
    // The default "75" is parsed and dereferenced only when the stored text is not a number.
    return static_cast<int>(v.value_or(*ParseWholeNumber(DefaultOf("VLCvideo", "Volume"))));
}

std::optional<int> ScannerSettings::ScanSetupItem() const {
    const auto v = Integer("ScanDetection", "ScanSetupPanel");
    if (!v || *v < 0 || *v > 2) return std::nullopt;
    return v;
}

bool ScannerSettings::Ticked(const std::string& section, const std::string& key) const {
    return Value(section, key) == "1";
}

// An exact, case-sensitive comparison; any other text selects English.
bool ScannerSettings::French() const { return Value("Language", "Langue") == "Français"; }

std::optional<int> ScannerSettings::XPosition() const {
    return vortle::settings::ReadWindowCoordinate(Value("Position", "Xposition"));
}
std::optional<int> ScannerSettings::YPosition() const {
    return vortle::settings::ReadWindowCoordinate(Value("Position", "YPosition"));
}

ScannerSettings::ScanWidth ScannerSettings::ScanWidthN(int n) const {
    const std::string key = "ScanWidth" + std::to_string(n);
    ScanWidth w;
    // Limited before it is kept in 16 bits, so that a large value ends at the upper limit.
    const auto v = vortle::settings::ParseWholeNumberWithin(Value("ScanWidthButtons", key), 500, 60000);
    w.Readable = v.has_value();
    w.kHz = static_cast<std::uint16_t>(v.value_or(*ParseWholeNumber(DefaultOf("ScanWidthButtons", key))));
    // Swept is kHz held between kMinSweepWidth and kMaxSweepWidth.
    w.Swept = std::clamp<std::uint32_t>(w.kHz, kMinSweepWidth, kMaxSweepWidth);
    return w;
}

std::optional<int> ScannerSettings::StepRead() const {
    const auto v = Integer("ScanStep", "Step");
    if (!v) return std::nullopt;
    // Only the low byte is kept: 257 gives 1.
    return vortle::settings::LowByte(*v);
}

std::optional<int> ScannerSettings::Step() const {
    const auto v = StepRead();
    if (!v) return std::nullopt;
    // Only 1 stays 1; every other readable step, including 0 and 3, becomes 2.
    return *v == 1 ? 1 : 2;
}

std::optional<double> ScannerSettings::CalibrationPpm() const {
    return ParseDecimal(Value("NIMcalibration", "Calibration_ppm"));
}

std::string ScannerSettings::DvbMode() const {
    const std::string v = Value("VortlexOptions", "DVBmode");
    if (v == "DVBS" || v == "DVBS2") return v;
    return "Auto";
}

bool ScannerSettings::UdpOn() const {
    const std::string v = Value("UDP", "UDPbutton");
    // Only these two spellings turn UDP on; "on" leaves it off.
    return v == "On" || v == "ON";
}

ScannerSettings::TestStation ScannerSettings::Test() const {
    TestStation t;
    t.OffsetKHz = OffsetKHz("TestStation", "TestOffset");
    t.FrequencyKHz = FrequencyKHz("TestStation", "TestFrequency");
    t.SymbolRateKs = vortle::settings::ReadSymbolRateSetting(Value("TestStation", "TestSymbolRate"));
    // Only "B" selects plug 1; any other text, including "b", gives 0.
    t.Fplug = Value("TestStation", "TestFplug") == "B" ? 1 : 0;
    const std::string volts = Value("TestStation", "TestLNBvoltage");
    // "18" gives item 2, "13" gives 1, and anything else gives 0.
    t.LnbVoltageItem = volts == "18" ? 2 : volts == "13" ? 1 : 0;
    const std::string tone = Value("TestStation", "Test_22kHz");
    t.Tone22kHz = tone == "On" || tone == "TS";
    return t;
}

}  // namespace scanner
