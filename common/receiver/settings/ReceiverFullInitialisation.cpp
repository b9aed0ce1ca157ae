/*
 * Runs the receiver's full initialisation as a fixed table of named steps, each of which reads its
 * settings into the ReceiverSettings value `s_` and hands that value to two window objects through
 * the same operation. Run points `ctx_`, `steps_` and `view_` at the caller's objects for the
 * run's length, starts from fresh settings and calls every step in table order. ReadSettingsFile
 * must come before the steps that read values, since it fills `store_` from the settings file. A
 * value a step cannot use is reported through FileValues with the value taken instead. A step that
 * ends with Skip is left out of `stepsRun_`.
 */
#include "common/receiver/settings/ReceiverFullInitialisation.h"

#include "common/settings/Numbers.h"

#include <algorithm>

namespace vortle::settings {

namespace {


// Paired by index with the labels below; the loop over the four S2 adjustments reads key i and
// logs it under label i.
const char* const kS2AdjustKeys[4] = {"S2_QPSK_adjust", "S2_8PSK_adjust", "S2_16APSK_adjust", "S2_32APSK_adjust"};
const char* const kS2AdjustLabels[4] = {"AdjustQPSK", "Adjust8PSK", "Adjust16APSK", "Adjust32APSK"};
// Paired by index with the defaults below: the key "CNRmini_S_12" falls back to 1.7 when
// unreadable, "CNRmini_S_78" to 5.8.
const char* const kCnrRates[6] = {"12", "23", "34", "56", "67", "78"};
const char* const kCnrDefaults[6] = {"1.7", "3.3", "4.2", "5.1", "5.5", "5.8"};

}  // namespace

// `eeprom` may be null; ObtainCalibration then reads no record and lets ChooseCalibration work
// from the setting alone.
ReceiverFullInitialisation::ReceiverFullInitialisation(calibration::UserAreaSource* eeprom, MemoLog log)
    : eeprom_(eeprom), log_(std::move(log)), bad_(log_) {}

// The table's order is the run's order, and each name is what `stepsRun_` records for a step that
// was not skipped.
std::span<const ReceiverFullInitialisation::Step> ReceiverFullInitialisation::Steps() {
    using RFI = ReceiverFullInitialisation;
    // Later steps depend on earlier ones: presets and values come from ReadSettingsFile, and
    // PlaceWindowAsLaidOut reuses the position asked in ConvertWindowPosition.
    static constexpr Step kSteps[] = {
        {"ResetRunState", &RFI::ResetRunState},
        {"ReadSettingsFile", &RFI::ReadSettingsFile},
        {"ConvertPlayerBatch", &RFI::ConvertPlayerBatch},
        {"ConvertCallSign", &RFI::ConvertCallSignStep},
        {"ApplyEnglishCaptions", &RFI::ApplyEnglishCaptions},
        {"ShowStationFieldsAndPresetCaptions", &RFI::ShowStationFieldsAndPresetCaptions},
        {"ApplyPanelAndPlayerOptions", &RFI::ApplyPanelAndPlayerOptions},
        {"ObtainCalibration", &RFI::ObtainCalibration},
        {"ConvertSignalQualityThresholds", &RFI::ConvertSignalQualityThresholds},
        {"ApplyTsCrossSwitch", &RFI::ApplyTsCrossSwitch},
        {"ApplyPllCorrection", &RFI::ApplyPllCorrection},
        {"ApplySRScanMode", &RFI::ApplySRScanMode},
        {"ApplySRSearchMode", &RFI::ApplySRSearchMode},
        {"ApplyWebSwitch", &RFI::ApplyWebSwitch},
        {"ApplyRecordSwitch", &RFI::ApplyRecordSwitch},
        {"ApplyTsErrorBit", &RFI::ApplyTsErrorBit},
        {"ApplyExpertSwitch", &RFI::ApplyExpertSwitch},
        {"ConvertWindowPosition", &RFI::ConvertWindowPosition},
        {"ApplyDualScreen", &RFI::ApplyDualScreen},
        {"PlaceWindow", &RFI::PlaceWindow},
        {"ApplyVideoMode", &RFI::ApplyVideoMode},
        {"SelectFecModeAuto", &RFI::SelectFecModeAuto},
        {"SelectDvbMode", &RFI::SelectDvbMode},
        {"ApplyExternalAutoAndLnbGroup", &RFI::ApplyExternalAutoAndLnbGroup},
        {"RequestDisplays", &RFI::RequestDisplays},
        {"ReadProgramsAndUdp", &RFI::ReadProgramsAndUdp},
        {"ResetConstellationAndTimingLevel", &RFI::ResetConstellationAndTimingLevel},
        {"ApplyBasebandGain", &RFI::ApplyBasebandGain},
        {"DisableAutoBasebandGain", &RFI::DisableAutoBasebandGain},
        {"ApplySymbolRate", &RFI::ApplySymbolRate},
        {"ReadDemodulatorSetupBack", &RFI::ReadDemodulatorSetupBack},
        {"ForgetCarrierOffsetBytes", &RFI::ForgetCarrierOffsetBytes},
        {"ShowMasterClock", &RFI::ShowMasterClock},
        {"ApplyRfInput", &RFI::ApplyRfInput},
        {"Wait20ms", &RFI::Wait20ms},
        {"TunePreset1", &RFI::TunePreset1},
        {"ReadTunerSetupBack", &RFI::ReadTunerSetupBack},
        {"ApplyCaptureErrorTypeAndLayout", &RFI::ApplyCaptureErrorTypeAndLayout},
        {"PlaceWindowAsLaidOut", &RFI::PlaceWindowAsLaidOut},
        {"ClearChosenPids", &RFI::ClearChosenPids},
        {"CloseMeasurementLog", &RFI::CloseMeasurementLog},
        {"ApplyMeasurementLogSwitch", &RFI::ApplyMeasurementLogSwitch},
        {"LogEnd", &RFI::LogEnd},
    };
    return kSteps;
}

// With one window, a default-constructed local window takes the view's place, so each Apply call
// still reaches two objects.
void ReceiverFullInitialisation::Run(const FullInitialisationContext& context, FullInitialisationWindow& window) {
    FullInitialisationWindow none;
    Run(context, window, none);
}

void ReceiverFullInitialisation::Run(const FullInitialisationContext& context, FullInitialisationWindow& steps,
                                     FullInitialisationWindow& view) {
    // These pointers are valid only until the end of this call; every step dereferences them.
    ctx_ = &context;
    steps_ = &steps;
    view_ = &view;
    // Both the list of steps run and the settings start empty, so nothing from an earlier run is
    // carried into this one.
    stepsRun_.clear();
    s_ = ReceiverSettings{};
    for (const Step& step : Steps()) {
        // Cleared before each step, so one step's Skip does not hide the next step.
        skipped_ = false;
        (this->*step.run)();
        if (!skipped_) stepsRun_.emplace_back(step.name);
    }
    ctx_ = nullptr;
    steps_ = nullptr;
    view_ = nullptr;
}

// Used as `return Skip();`, this marks only the step running now as not run.
void ReceiverFullInitialisation::Skip() { skipped_ = true; }

// The same member runs on the steps object first, then on the view, both with the same settings.
void ReceiverFullInitialisation::Apply(void (FullInitialisationWindow::*operation)(const ReceiverSettings&)) {
    (steps_->*operation)(s_);
    (view_->*operation)(s_);
}

// A refused name is logged and the default file is looked for instead; when nothing is found, the
// empty path tells ReadSettings to give an empty file.
std::filesystem::path ReceiverFullInitialisation::LocateSettingsFile(std::string_view name) const {
    std::string_view use = name;
    if (const std::string problem = FileNameProblem(name); !problem.empty()) {
        Log("settings file name \"" + std::string(name) + "\" refused (" + problem + "): " +
            std::string(kDefaultSettingsFileName) + " read instead");
        use = kDefaultSettingsFileName;
    }
    // Something of that name that is no file (a folder, say) is said when it is read.
    return FindSettingsFile(ctx_->programFolder, use).value_or(std::filesystem::path());
}

ProfileFile ReceiverFullInitialisation::ReadSettings(const std::filesystem::path& path) {
    // An empty ProfileFile makes every later read return the default passed to it.
    if (path.empty()) return {};
    return bad_.Load(path);
}

// The run state reset before anything is read.
void ReceiverFullInitialisation::ResetRunState() { Apply(&FullInitialisationWindow::ApplyResets); }

// Every key of the named file into the store; nothing is applied while reading.
void ReceiverFullInitialisation::ReadSettingsFile() {
    // Reports from an earlier run are dropped before this file's values are judged.
    bad_.Clear();
    const std::filesystem::path path = LocateSettingsFile(ctx_->settingsFileName);
    // Reports name the file found, or the asked name when no file was found.
    settingsFile_ = path.empty() ? ctx_->settingsFileName : path.filename().string();
    const ProfileFile file = ReadSettings(path);
    namedSpellings_ = file.KeySpellings();
    SettingsValues::Entries entries;
    // Every known key is read with its default and the store is replaced in one go, so a key
    // missing from the file still holds its default.
    for (const KeyDefault& k : ReceiverFileKeys()) entries.emplace_back(k.key, file.ReadString(k.section, k.key, k.def));
    store_.Replace(std::move(entries));

    const FileValues values = NamedFile();
    s_.french = Value("Langue") == kFrench;
    // The station number is sent as it stands; one that is no number is said.
    s_.stationId = Value("Station_ID");
    // A station number that is not a whole number, or is negative, is reported but kept as it
    // stands.
    if (const auto id = ParseWholeNumber(s_.stationId); !id || *id < 0)
        values.Say("Station_ID", s_.stationId, "station number", "shown and sent as it stands");
    s_.forumPassword = Value("ForumPassword");
    s_.locator = Value("Locator");
    s_.ville = Value("Ville");
    s_.antennaDirection = Value("DirectionAntenne");
    // The gains go into two-digit fields: one the field cannot hold gives the built-in 0.
    const auto gain = [&](const char* key) {
        const std::string v = Value(key);
        const bool digits = !v.empty() && v.size() <= 2 && std::all_of(v.begin(), v.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (digits) return v;
        values.Say(key, v, "gain in dB (0 to 99)", Used("0"));
        store_.Set(key, "0");
        return std::string("0");
    };
    s_.antennaGain = gain("GainAntennedB");
    s_.preampGain = gain("GainPreamplidB");
    // Presets are numbered 1 to 8 in the file, so preset n sits at index n - 1.
    for (int n = 1; n <= 8; ++n) {
        const std::string sr = "SR" + std::to_string(n);
        s_.srPresets[n - 1] = {Value(sr + "Value"), Value(sr + "Text")};
        const std::string f = "Freq" + std::to_string(n);
        s_.freqPresets[n - 1] = {Value(f + "Value"), Value(f + "Offset"), Value(f + "Doppler"), Value(f + "Text"),
                                 Value(f + "Fplug"), Value(f + "LNBvoltage"), Value(f + "_22kHz")};
    }
    // The QO-100 list holds nine presets, one more than the ordinary symbol-rate presets.
    for (int n = 1; n <= 9; ++n) s_.qo100SrPresets[n - 1] = Value("QO100SR" + std::to_string(n) + "Value");
    s_.autoPid = Value("AutoPID") != "no";
    s_.udpOutputOn = Value("udp_switch") == "1";
    const std::string renderer = Value("Renderer");
    // Any renderer outside the five accepted spellings is reported and converted as "Graph".
    s_.renderer = ConvertRenderer(
        values.OneOf("Renderer", renderer, {"G", "GV", "V", "VG", "Graph"}, "renderer", Used("Graph")) ? renderer
                                                                                                       : "Graph");
    // Runs after the store is filled and the presets are copied, so it judges the values as they
    // now stand.
    SayUnreadablePresets(*store_.Snapshot(), values, ctx_->fields);
}

// The player's batch size.
void ReceiverFullInitialisation::ConvertPlayerBatch() {
    const std::string text = Value("Totalbuffers");
    // The value used may differ from the text; it is reported when the text is no whole number or
    // when the blocks chosen differ from it.
    s_.batch = ConvertTotalbuffers(text, log_);
    if (const auto read = ParseWholeNumber(text); !read || *read != s_.batch.blocks)
        NamedFile().Say("Totalbuffers", text, "number of blocks (2 to 30)", Used(std::to_string(s_.batch.blocks)));
    Apply(&FullInitialisationWindow::ShowPlayerBatch);
}

// The call sign, stored as converted.
void ReceiverFullInitialisation::ConvertCallSignStep() {
    s_.callSign = ConvertCallSign(Value("OM_ID"));
    // The converted call sign is written back so that later reads of OM_ID see the converted form.
    store_.Set("OM_ID", s_.callSign);
    s_.callSignFileName = CallSignForFileName(s_.callSign, log_);
    Apply(&FullInitialisationWindow::ShowCallSign);
}

// The English captions.
void ReceiverFullInitialisation::ApplyEnglishCaptions() { Apply(&FullInitialisationWindow::ApplyEnglishCaptions); }

// The station fields and the presets' captions.
void ReceiverFullInitialisation::ShowStationFieldsAndPresetCaptions() { Apply(&FullInitialisationWindow::ShowStationFieldsAndPresetCaptions); }

// The QO-100 panel and the player's options.
void ReceiverFullInitialisation::ApplyPanelAndPlayerOptions() {
    const std::string panel = Value("QO100PanelOnOff");
    s_.qo100PanelOn = panel == "1" || panel == "on";
    s_.hardwareAccelerator = Value("VLCHardwareAccelerator") == "yes";
    s_.fecRefresh = Value("FECrefresh") == "yes";
    s_.dxMode = Value("DXmode") == "yes";
    const std::string refresh = Value("RefreshTime");
    NamedFile().OneOf("RefreshTime", refresh, {"125", "200", "300"}, "refresh time", Used("200"));
    s_.refresh = ConvertRefreshTime(refresh);
    Apply(&FullInitialisationWindow::ApplyPanelAndPlayerOptions);
}

// The record in the box wins over the setting.
void ReceiverFullInitialisation::ObtainCalibration() {
    Log(XLine());
    std::optional<double> record;
    if (eeprom_)
        record = calibration::ReadEEpromAndDecodPPM(*eeprom_, calibration::ReceiverRecordTexts(),
                                                    ctx_->debugPanelVisible, log_);
    const std::string setting = Value("Calibration_ppm");
    s_.calibration = calibration::ChooseCalibration(record, setting,
                                                    "error reading Calibration ppm in minivortleConfig.ini", log_);
    // Reports the setting only when the chosen calibration did not take it as it stands.
    calibration::SayRefusedSetting(s_.calibration, setting, NamedFile());
    Apply(&FullInitialisationWindow::ShowCalibration);
}

// The signal-quality thresholds.
void ReceiverFullInitialisation::ConvertSignalQualityThresholds() {
    const FileValues file = NamedFile();
    // Builds the range text once for every report in this step, for example " (-N to N)" with N
    // the decibel limit shown with no decimals.
    const std::string limits = " (-" + FormatFixed(kDecibelLimit, 0) + " to " + FormatFixed(kDecibelLimit, 0) + ")";
    for (int i = 0; i < 4; ++i) {
        const std::string label = kS2AdjustLabels[i];
        const std::string text = Value(kS2AdjustKeys[i]);
        bool readable = false;
        // An unreadable adjustment gives 0.0 and is reported with 0 as the value used.
        s_.s2Adjust[i] = ConvertLoggedDecimal(text, label, "error reading " + label + " in minivortleConfig.ini", 0.0,
                                              &readable, log_);
        if (!readable) file.Say(kS2AdjustKeys[i], text, "C/N adjustment in dB" + limits, Used("0"));
    }
    Log(XLine());
    for (int i = 0; i < 6; ++i) {
        const std::string key = std::string("CNRmini_S_") + kCnrRates[i];
        const std::string text = Value(key);
        bool readable = false;
        s_.cnrMinimum[i] = ConvertLoggedDecimal(text, std::string("CNRmini_") + kCnrRates[i],
                                                "error reading " + key + " in minivortleConfig.ini",
                                                *ParseDecimal(kCnrDefaults[i]), &readable, log_);
        if (!readable) file.Say(key, text, "C/N in dB" + limits, Used(kCnrDefaults[i]));
        // The store keeps the text with "dB" added: "4.5" becomes "4.5dB", and an unreadable
        // rate-34 value becomes "4.2dB".
        s_.cnrMinimumText[i] = (readable ? text : std::string(kCnrDefaults[i])) + "dB";
        store_.Set(key, s_.cnrMinimumText[i]);
    }
    Log(XLine());
}

// Switches and groups, in the order the window applies them.
void ReceiverFullInitialisation::ApplyTsCrossSwitch() {
    const std::string ts = Value("TS");
    NamedFile().OneOf("TS", ts, {"1", "2"}, "TS output", Used("2"));
    // Only "1" switches the cross on; "2" and any unaccepted value leave it off.
    s_.tsCrossOn = ts == "1";
    Apply(&FullInitialisationWindow::ApplyTsCrossSwitch);
}

void ReceiverFullInitialisation::ApplyPllCorrection() {
    // Only "0" switches the correction off; a missing or odd value keeps it on.
    s_.pllCorrection = Value("pllcorrection") != "0";
    Apply(&FullInitialisationWindow::ApplyPllCorrection);
}

void ReceiverFullInitialisation::ApplySRScanMode() {
    s_.wideSRScan = Value("SRscanmode") == "wide";
    Apply(&FullInitialisationWindow::ApplySRScanMode);
}

void ReceiverFullInitialisation::ApplySRSearchMode() {
    const std::string mode = Value("SRsearchMode");
    NamedFile().OneOf("SRsearchMode", mode, {"0", "1"}, "search mode", Used("1"));
    // "0" selects item 0 and every other value item 1, matching the default reported by OneOf.
    s_.srSearchItem = mode == "0" ? 0 : 1;
    Apply(&FullInitialisationWindow::ApplySRSearchMode);
}

void ReceiverFullInitialisation::ApplyWebSwitch() {
    const std::string web = Value("web_switch");
    s_.webOn = web != "0";
    // "2" sets image item 2; "0" or other values leave the image item as it was, while web stays
    // on for anything but "0".
    if (web == "1" || web == "2" || web == "3") s_.imageChoiceItem = web[0] - '0';
    Apply(&FullInitialisationWindow::ApplyWebSwitch);
}

void ReceiverFullInitialisation::ApplyRecordSwitch() {
    // Any value other than "0" switches recording on (files kept from earlier versions hold "yes").
    s_.recordOn = Value("record_switch") != "0";
    Apply(&FullInitialisationWindow::ApplyRecordSwitch);
}

void ReceiverFullInitialisation::ApplyTsErrorBit() {
    // The low 16 bits are the item, "ON" or "OFF"; anything else leaves the group.
    const std::string text = Value("TsErrorBit_switch");
    const auto v = ParseWholeNumber(text);
    // The item is the low 16 bits when they are 0 or 1: 65537 gives item 1 and is reported with
    // "1" used, while 2 gives no item.
    const std::optional<std::uint16_t> item = v && Low16(*v) <= 1 ? std::optional<std::uint16_t>(Low16(*v)) : std::nullopt;
    if (!item || *item != *v)
        NamedFile().Say("TsErrorBit_switch", text, "TS error bit item (0 or 1)",
                        item ? Used(std::to_string(*item)) : std::string("the group kept"));
    // Without an item the group is not applied and the step is counted as skipped.
    if (!item) return Skip();
    s_.tsErrorBitItem = item;
    Apply(&FullInitialisationWindow::ApplyTsErrorBit);
}

void ReceiverFullInitialisation::ApplyExpertSwitch() {
    s_.expertOn = Value("Expert_switch") != "0";
    Apply(&FullInitialisationWindow::ApplyExpertSwitch);
}

void ReceiverFullInitialisation::ConvertWindowPosition() {
    // A coordinate is a whole number (one beyond 32 bits ends at the nearer limit); an unreadable
    // one asks for the place taken last. The window goes there as near as all of it lies on its
    // monitor now; once it is laid out (PlaceWindowAsLaidOut) it takes its place for good.
    askedPosition_ = {ReadWindowCoordinate(Value("Xposition")).value_or(lastX_),
                      ReadWindowCoordinate(Value("YPosition")).value_or(lastY_)};
    // This is a first placement on the monitor; the final one comes in PlaceWindowAsLaidOut, once
    // the window's size is known.
    const ScreenPoint at = PlaceWindowOnMonitor(askedPosition_, view_->PositionRoom());
    s_.xPosition = at.x;
    s_.yPosition = at.y;
}

void ReceiverFullInitialisation::ApplyDualScreen() {
    // Once raised, this flag is never cleared in this file, so later runs keep dual screen even if
    // the setting changes.
    if (Value("DualScreen") == "yes" && ctx_->monitorCount > 1) dualScreenRaised_ = true;
    s_.dualScreen = dualScreenRaised_;
    Apply(&FullInitialisationWindow::ApplyDualScreen);
}

void ReceiverFullInitialisation::PlaceWindow() { Apply(&FullInitialisationWindow::PlaceWindow); }

void ReceiverFullInitialisation::ApplyVideoMode() {
    const std::string mode = Value("Video_mode");
    s_.videoMode = ConvertVideoMode(mode);
    // The short-circuit means the number is read only when a mode was converted; 257 converts
    // through its low byte 1 and is reported with "1" used.
    if (const auto read = ParseWholeNumber(mode); !s_.videoMode || *read != LowByte(*read))
        NamedFile().Say("Video_mode", mode, "video mode (1 to 5)",
                        s_.videoMode ? Used(std::to_string(LowByte(*read))) : std::string("the zoom kept"));
    if (!s_.videoMode) return Skip();
    Apply(&FullInitialisationWindow::ApplyVideoMode);
}

// The FEC mode back to automatic.
void ReceiverFullInitialisation::SelectFecModeAuto() { Apply(&FullInitialisationWindow::SelectFecModeAuto); }

// The DVB modes the settings choose.
void ReceiverFullInitialisation::SelectDvbMode() {
    const std::string mode = Value("DVBmode");
    // Any mode other than the three accepted ones is reported and the step is skipped, so the
    // window keeps its DVB mode.
    if (!NamedFile().OneOf("DVBmode", mode, {"DVBS", "DVBS2", "AUTO"}, "DVB mode", "the DVB mode kept")) return Skip();
    s_.dvbModeSelection = DvbModeSelection(mode);
    Apply(&FullInitialisationWindow::SelectDvbMode);
}

// The external automatic mode and the LNB group.
void ReceiverFullInitialisation::ApplyExternalAutoAndLnbGroup() {
    s_.externalAuto = Value("External_Auto") == "yes";
    // Version 1 boards always get the LNB group; v2-class boards get it only with V2LNBmodule set
    // to "yes".
    s_.enableLnbGroup = ctx_->board.v1 || (ctx_->board.v2Class && Value("V2LNBmodule") == "yes");
    Apply(&FullInitialisationWindow::ApplyExternalAutoAndLnbGroup);
}

// Only flags: the displays are started at start-up.
void ReceiverFullInitialisation::RequestDisplays() {
    const BoardKind& b = ctx_->board;
    // Boards that are not v2-class, Pro or Pro2 never get external displays, and the step counts
    // as skipped.
    if (!(b.v2Class || b.pro || b.pro2)) return Skip();
    const std::string oled = Value("OLED");
    const std::string digole = Value("Digole");
    // With both displays set to "no" the step still counts as run but sets no flags.
    if (oled == "no" && digole == "no") return;
    s_.externalDisplay = true;
    Log(XLine());
    Log("                  External display detection");
    s_.oled = oled == "yes";
    s_.digole = digole != "0" && digole != "no";
    // Only "22" and "26" choose a variant; other non-zero values switch the Digole display on
    // without one.
    if (digole == "22" || digole == "26") s_.digoleVariant = digole == "22" ? 22 : 26;
}

// Program table and UDP always from the shared file.
void ReceiverFullInitialisation::ReadProgramsAndUdp() {
    // Programs and UDP come from the shared file whatever file the settings named; its own key
    // spellings are kept for its reports.
    const std::filesystem::path path = LocateSettingsFile(kSharedSettingsFileName);
    const ProfileFile shared = ReadSettings(path);
    sharedSpellings_ = shared.KeySpellings();
    const FileValues file(bad_, path.empty() ? std::string(kSharedSettingsFileName) : path.filename().string(),
                          &sharedSpellings_);
    const std::string countText = shared.ReadString("PIDs", "NbProgramsIni", "0");
    store_.Set("NbProgramsIni", countText);
    // A count that cannot be used gives 0 programs, so the loop below does not run and no program
    // entries are added.
    const int count = ConvertProgramCount(countText).value_or(0);
    if (const auto read = ParseWholeNumber(countText); !read || *read != count)
        file.Say("NbProgramsIni", countText, "program count (0 to 6)", Used(std::to_string(count)));
    for (int n = 1; n <= count; ++n) {
        const std::string i = std::to_string(n);
        IniProgramEntry e{shared.ReadString("PIDs", "Program" + i, "Program" + i),
                          shared.ReadString("PIDs", "PIDVideo" + i, "00000"),
                          shared.ReadString("PIDs", "PIDaudio" + i, "00000"),
                          shared.ReadString("PIDs", "CodecVideo" + i, "Mpeg2"),
                          shared.ReadString("PIDs", "CodecAudio" + i, "MPA")};
        // The store gets the file's text before the repairs below, so only `s_.programs` sees
        // cleared PIDs and replaced codecs.
        store_.Set("Program" + i, e.name);
        store_.Set("PIDVideo" + i, e.videoPid);
        store_.Set("PIDaudio" + i, e.audioPid);
        store_.Set("CodecVideo" + i, e.videoCodec);
        store_.Set("CodecAudio" + i, e.audioCodec);
        // The program's button leaves the PID fields for a PID it cannot read, and takes the first
        // codec of its choice for a name it does not know.
        for (auto [key, pid] : {std::pair<std::string, std::string*>{"PIDVideo" + i, &e.videoPid},
                                std::pair<std::string, std::string*>{"PIDaudio" + i, &e.audioPid}}) {
            if (ParseProgramPid(*pid)) continue;
            file.Say(key, *pid, "PID (0 to 8191)", "the PID fields kept when program " + i + " is chosen");
            // An empty PID stands for one the program's button should leave alone.
            pid->clear();
        }
        if (!KnownVideoCodec(e.videoCodec)) {
            file.Say("CodecVideo" + i, e.videoCodec, "video codec (Mpeg2, H264 or H265)", Used("Mpeg2"));
            e.videoCodec = "Mpeg2";
        }
        if (!KnownAudioCodec(e.audioCodec)) {
            file.Say("CodecAudio" + i, e.audioCodec, "audio codec (MPA, AAC or AC3)", Used("MPA"));
            e.audioCodec = "MPA";
        }
        s_.programs.push_back(std::move(e));
    }
    // All UDP keys go into the store with their defaults first, then the checks below replace the
    // unusable ones.
    for (const KeyDefault& k : SharedUdpKeys()) store_.Set(k.key, shared.ReadString(k.section, k.key, k.def));
    // Addresses and the messages' port that the sockets cannot take give the built-in ones, for the
    // sockets and for the player alike. An empty output group asks for no output.
    const auto replace = [&](const KeyDefault& k, bool usable, const char* what) {
        if (usable) return;
        file.Say(k.key, Value(k.key), what, Used(k.def));
        store_.Set(k.key, k.def);
    };
    for (const KeyDefault& k : SharedUdpKeys()) {
        const std::string v = Value(k.key);
        // An empty TS address passes the check, since it asks for no output.
        if (k.key == "TS_AddrUDP") replace(k, v.empty() || IsIPv4Address(v), "IPv4 address");
        if (k.key == "Conf_AddrUDP") replace(k, IsMulticastGroup(v), "multicast group (224.0.0.0 to 239.255.255.255)");
        if (k.key == "Conf_Port") replace(k, ParseUdpPort(v).has_value(), "UDP port (1 to 65535)");
    }
    s_.tsAddrUdp = Value("TS_AddrUDP");
    s_.tsLocalIp = Value("TS_LocalIP");
    s_.confAddrUdp = Value("Conf_AddrUDP");
    s_.confPort = Value("Conf_Port");
    // The TS port is worked out from the auto-increment setting, the file's TS_Port entry and the
    // number of running instances, and stored back as text.
    s_.tsPort = ComputeOutputPort(Value("TS_Port_auto_incremented"), shared.Find("UDP", "TS_Port"),
                                  ctx_->runningInstances, file);
    s_.tsPortText = std::to_string(s_.tsPort);
    store_.Set("TS_Port", s_.tsPortText);
}

// The display requests applied, the constellation ring and the timing-lock level.
void ReceiverFullInitialisation::ResetConstellationAndTimingLevel() { Apply(&FullInitialisationWindow::ResetConstellationAndTimingLevel); }

// The baseband gain.
void ReceiverFullInitialisation::ApplyBasebandGain() {
    const std::string gain = Value("BBgainAuto_switch");
    // The NIM type decides how the setting maps to a gain; a text that gives nothing is reported
    // and the step skipped.
    s_.basebandGain = ConvertBasebandGain(gain, ctx_->nimType);
    if (!s_.basebandGain) {
        NamedFile().Say("BBgainAuto_switch", gain, "whole number", "the baseband gain kept");
        return Skip();
    }
    // A gain beyond the bar's range is still applied, at the bar position reported.
    if (const BasebandGain& g = *s_.basebandGain; g.beyondBar)
        NamedFile().Say("BBgainAuto_switch", gain,
                        "baseband gain of the tuner (" + std::to_string(g.lowestGain) + " to " +
                            std::to_string(g.highestGain) + " dB, 1 for automatic)",
                        "bar position " + std::to_string(*g.trackBarPosition) + " used");
    Apply(&FullInitialisationWindow::ApplyBasebandGain);
}

// Automatic baseband gain off on the NIMs that cannot use it.
void ReceiverFullInitialisation::DisableAutoBasebandGain() {
    // The NIM's profile alone decides this; NIMs that can use automatic gain skip the step.
    s_.disableAutoBasebandGain = hw::ProfileOf(ctx_->nimType).disablesAutoBaseBandGain;
    if (!s_.disableAutoBasebandGain) return Skip();
    Apply(&FullInitialisationWindow::DisableAutoBasebandGain);
}

// The symbol rate (an unreadable SR1Value was said with the presets).
void ReceiverFullInitialisation::ApplySymbolRate() {
    // No symbol rate from SR1Value and LowSR_switch means the step is skipped and the window keeps
    // its rate.
    s_.symbolRate = ConvertSymbolRate(Value("SR1Value"), Value("LowSR_switch"));
    if (!s_.symbolRate) return Skip();
    if (ctx_->debugPanelVisible) Log("lancement de mskSymbolRateChange_SR1 avec Maj de LowSRcheck par le .ini");
    Apply(&FullInitialisationWindow::ApplySymbolRate);
}

// The demodulator's set-up read back.
void ReceiverFullInitialisation::ReadDemodulatorSetupBack() { Apply(&FullInitialisationWindow::ReadDemodulatorSetupBack); }

// The carrier offset bytes forgotten.
void ReceiverFullInitialisation::ForgetCarrierOffsetBytes() { Apply(&FullInitialisationWindow::ForgetCarrierOffsetBytes); }

// The master clock shown (both paths' on dual-path NIMs).
void ReceiverFullInitialisation::ShowMasterClock() {
    s_.dualMasterClock = hw::ProfileOf(ctx_->nimType).dualPath;
    Apply(&FullInitialisationWindow::ShowMasterClock);
}

// The RF input applied on the Pro boxes.
void ReceiverFullInitialisation::ApplyRfInput() {
    // Only Pro and Pro2 boards apply the RF input; other boards skip it.
    s_.applyRfInput = ctx_->board.pro || ctx_->board.pro2;
    if (!s_.applyRfInput) return Skip();
    Apply(&FullInitialisationWindow::ApplyRfInput);
}

// A 20 ms pause before the first tuning.
void ReceiverFullInitialisation::Wait20ms() {
    // Called directly rather than through Apply, since the pause takes no settings.
    steps_->Wait20ms();
    view_->Wait20ms();
}

// Preset 1 tuned.
void ReceiverFullInitialisation::TunePreset1() { Apply(&FullInitialisationWindow::TunePreset1); }

// The tuner's set-up read back.
void ReceiverFullInitialisation::ReadTunerSetupBack() { Apply(&FullInitialisationWindow::ReadTunerSetupBack); }

// The capture speed, the error type and the layout.
void ReceiverFullInitialisation::ApplyCaptureErrorTypeAndLayout() { Apply(&FullInitialisationWindow::ApplyCaptureErrorTypeAndLayout); }

// The window's place, as near to the one asked as all of the window, as laid out, lies on its
// monitor; a coordinate it cannot take as it stands is said with the one it takes.
void ReceiverFullInitialisation::PlaceWindowAsLaidOut() {
    // The room is asked again because the window is now laid out and its size may have changed
    // since ConvertWindowPosition.
    const std::optional<WindowRoom> room = view_->PositionRoom();
    const ScreenPoint at = PlaceWindowOnMonitor(askedPosition_, room);
    SayWindowCoordinate(NamedFile(), "Xposition", Value("Xposition"), true, at.x, room);
    SayWindowCoordinate(NamedFile(), "YPosition", Value("YPosition"), false, at.y, room);
    // Kept for the next run, where an unreadable coordinate takes this place.
    lastX_ = s_.xPosition = at.x;
    lastY_ = s_.yPosition = at.y;
    Apply(&FullInitialisationWindow::PlaceWindow);
}

// No program chosen.
void ReceiverFullInitialisation::ClearChosenPids() { Apply(&FullInitialisationWindow::ClearChosenPids); }

// A measurement log still open is closed.
void ReceiverFullInitialisation::CloseMeasurementLog() { Apply(&FullInitialisationWindow::CloseMeasurementLog); }

// The measurement log switch.
void ReceiverFullInitialisation::ApplyMeasurementLogSwitch() {
    // Only "0" switches the measurement log off.
    s_.measurementLogOn = Value("dsave_switch") != "0";
    Apply(&FullInitialisationWindow::ApplyMeasurementLogSwitch);
}

// The end said in the debug log.
void ReceiverFullInitialisation::LogEnd() {
    // Without the debug panel nothing is logged and the step counts as skipped.
    if (!ctx_->debugPanelVisible) return Skip();
    Log("fin de FULL INITIALISATION *******************************************");
    Log(XLine());
}

}  // namespace vortle::settings
