// The scanner's settings file "Scan&Vortle.ini" in the program's folder, read once at the first
// showing of the window and never written. Every key is kept as text under its section and key
// (its default when the file, the section or the key is missing); the typed readings below are the
// ones the window applies.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/settings/BadValues.h"
#include "common/settings/MemoLog.h"

namespace scanner {

inline constexpr const char* kSettingsFileName = "Scan&Vortle.ini";

// The widths in kHz a sweep takes; a preset beyond them sweeps the nearer one.
inline constexpr std::uint32_t kMinSweepWidth = 250;
inline constexpr std::uint32_t kMaxSweepWidth = 60000;

struct SettingKey {
    std::string Section;
    std::string Key;
    std::string Default;
};
// Every key of the file, in the order it is read.
const std::vector<SettingKey>& ScannerSettingKeys();

class ScannerSettings {
public:
    // Defaults only (no file).
    ScannerSettings();
    // Reads "Scan&Vortle.ini" in the folder, the file name compared without regard to case when
    // the exact name is missing. A missing file leaves every default; so does one that is there but
    // cannot be read (a folder of that name, no permission, binary bytes), said in the log. A value
    // that a typed reading below cannot use as it stands is said in the log, once, with what is used
    // instead, except those the window says itself where it applies them (the position, the
    // calibration, the sweep step), through File().
    static ScannerSettings Read(const std::filesystem::path& folder, const vortle::MemoLog& log = {});

    bool FileFound() const { return fileFound_; }
    // The file's values as the log names them: the file's name in the folder, the keys as it spells
    // them.
    vortle::settings::FileValues File(vortle::settings::BadValues& bad) const {
        return vortle::settings::FileValues(bad, fileName_, &spellings_);
    }
    // The text of a key as read (its default when missing); empty for a key not in the table.
    std::string Value(const std::string& section, const std::string& key) const;

    // ---- typed readings ----
    bool French() const;                      // Langue "Français"
    // The window's place asked (ReadWindowCoordinate): a whole number, one beyond 32 bits at the
    // nearer limit; nothing for a text that is none (the window keeps its place). The window takes
    // the place nearest to it where all of it lies on the screen.
    std::optional<int> XPosition() const;
    std::optional<int> YPosition() const;
    // Scan width N (1..6) in kHz: a whole number, 500..60000 (one beyond ends at the nearer limit);
    // a text that is no number gives the built-in width, 6000, and Readable false. Swept: the
    // width its button sweeps (kMinSweepWidth..kMaxSweepWidth), the same.
    struct ScanWidth {
        std::uint16_t kHz = 0;
        bool Readable = false;
        std::uint32_t Swept = 0;
    };
    ScanWidth ScanWidthN(int n) const;
    // Sweep step: 1 or 2; nothing when unreadable (the caller keeps 2).
    std::optional<int> Step() const;
    // The step as read (its low byte), before it is made 1 or 2; nothing when unreadable.
    std::optional<int> StepRead() const;
    // Calibration_ppm; nothing when unreadable.
    std::optional<double> CalibrationPpm() const;
    // "DVBS", "DVBS2" or "Auto" ("AUTO" and any other value become "Auto").
    std::string DvbMode() const;
    bool UdpOn() const;                       // "On" or "ON"
    bool Ticked(const std::string& section, const std::string& key) const;  // "1"
    std::optional<int> Integer(const std::string& section, const std::string& key) const;
    // An LNB offset in kHz of the presets and the test station: a decimal integer of at most eight
    // digits, either sign, as the fields show its magnitude; nothing otherwise (a larger magnitude,
    // the most negative 32-bit number among them, is refused rather than negated or cut).
    std::optional<std::int32_t> OffsetKHz(const std::string& section, const std::string& key) const;
    // A frequency in kHz of the presets and the test station: as an offset, but never below 0 (a
    // negative number is no frequency: nothing).
    std::optional<std::int32_t> FrequencyKHz(const std::string& section, const std::string& key) const;
    // ScanSetupPanel: the item of scanSetuprg, 0 to 2; nothing otherwise (the group stays).
    std::optional<int> ScanSetupItem() const;
    // A symbol-rate preset in kS/s (a decimal integer, not negative); nothing otherwise (the field
    // stays).
    std::optional<long long> SymbolRateKs(const std::string& section, const std::string& key) const;
    // The UDP output's group and port as used: the setting, or the built-in one when the sockets
    // cannot take it (an empty group asks for no output).
    std::string UdpGroup() const;
    std::string UdpPort() const;
    // AspectRatio: the item of AspectRatioRg, 0 to 2; nothing otherwise (the group stays).
    std::optional<int> AspectRatioItem() const;
    // Volume: AudioLevelBar's position, 0 to 100 (a number beyond ends at the nearer); a text that
    // is no number gives the built-in volume, 75, as a start without the key does.
    int Volume() const;

    // Receive-path test station.
    struct TestStation {
        std::optional<std::int32_t> OffsetKHz;      // signed; nothing when unreadable (OffsetKHz)
        std::optional<std::int32_t> FrequencyKHz;   // nothing when unreadable (FrequencyKHz)
        std::optional<std::uint16_t> SymbolRateKs;  // ReadSymbolRateSetting: 0 to 65535, nothing when negative
        int Fplug = 0;                              // 1 for "B"
        int LnbVoltageItem = 0;                     // 2 for "18", 1 for "13", else 0
        bool Tone22kHz = false;                     // "On" or "TS"
    };
    TestStation Test() const;

private:
    static std::string id(const std::string& section, const std::string& key);
    // Says every value a typed reading cannot read, in the order of the keys.
    void SayUnreadable(const vortle::settings::FileValues& file) const;
    std::map<std::string, std::string> values_;  // lower-cased "section/key" -> text
    bool fileFound_ = false;
    std::string fileName_ = kSettingsFileName;
    vortle::settings::KeySpellings spellings_;
};

}  // namespace scanner
