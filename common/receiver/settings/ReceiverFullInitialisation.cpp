#include "common/receiver/settings/ReceiverFullInitialisation.h"

#include "common/settings/Numbers.h"

#include <algorithm>

namespace vortle::settings {

namespace {


const char* const kS2AdjustKeys[4] = {"S2_QPSK_adjust", "S2_8PSK_adjust", "S2_16APSK_adjust", "S2_32APSK_adjust"};
const char* const kS2AdjustLabels[4] = {"AdjustQPSK", "Adjust8PSK", "Adjust16APSK", "Adjust32APSK"};
const char* const kCnrRates[6] = {"12", "23", "34", "56", "67", "78"};
const char* const kCnrDefaults[6] = {"1.7", "3.3", "4.2", "5.1", "5.5", "5.8"};

}  // namespace

ReceiverFullInitialisation::ReceiverFullInitialisation(calibration::UserAreaSource* eeprom, MemoLog log)
    : eeprom_(eeprom), log_(std::move(log)), bad_(log_) {}

std::span<const ReceiverFullInitialisation::Step> ReceiverFullInitialisation::Steps() {
    using RFI = ReceiverFullInitialisation;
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
        {"ClearChosenPids", &RFI::ClearChosenPids},
        {"CloseMeasurementLog", &RFI::CloseMeasurementLog},
        {"ApplyMeasurementLogSwitch", &RFI::ApplyMeasurementLogSwitch},
        {"LogEnd", &RFI::LogEnd},
    };
    return kSteps;
}

void ReceiverFullInitialisation::Run(const FullInitialisationContext& context, FullInitialisationWindow& window) {
    FullInitialisationWindow none;
    Run(context, window, none);
}

void ReceiverFullInitialisation::Run(const FullInitialisationContext& context, FullInitialisationWindow& steps,
                                     FullInitialisationWindow& view) {
    ctx_ = &context;
    steps_ = &steps;
    view_ = &view;
    stepsRun_.clear();
    s_ = ReceiverSettings{};
    for (const Step& step : Steps()) {
        skipped_ = false;
        (this->*step.run)();
        if (!skipped_) stepsRun_.emplace_back(step.name);
    }
    ctx_ = nullptr;
    steps_ = nullptr;
    view_ = nullptr;
}

void ReceiverFullInitialisation::Skip() { skipped_ = true; }

void ReceiverFullInitialisation::Apply(void (FullInitialisationWindow::*operation)(const ReceiverSettings&)) {
    (steps_->*operation)(s_);
    (view_->*operation)(s_);
}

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
    if (path.empty()) return {};
    return bad_.Load(path);
}

// The run state reset before anything is read.
void ReceiverFullInitialisation::ResetRunState() { Apply(&FullInitialisationWindow::ApplyResets); }

// Every key of the named file into the store; nothing is applied while reading.
void ReceiverFullInitialisation::ReadSettingsFile() {
    bad_.Clear();
    const std::filesystem::path path = LocateSettingsFile(ctx_->settingsFileName);
    settingsFile_ = path.empty() ? ctx_->settingsFileName : path.filename().string();
    const ProfileFile file = ReadSettings(path);
    SettingsValues::Entries entries;
    for (const KeyDefault& k : ReceiverFileKeys()) entries.emplace_back(k.key, file.ReadString(k.section, k.key, k.def));
    store_.Replace(std::move(entries));

    s_.french = Value("Langue") == kFrench;
    s_.stationId = Value("Station_ID");
    s_.forumPassword = Value("ForumPassword");
    s_.locator = Value("Locator");
    s_.ville = Value("Ville");
    s_.antennaDirection = Value("DirectionAntenne");
    s_.antennaGain = Value("GainAntennedB");
    s_.preampGain = Value("GainPreamplidB");
    for (int n = 1; n <= 8; ++n) {
        const std::string sr = "SR" + std::to_string(n);
        s_.srPresets[n - 1] = {Value(sr + "Value"), Value(sr + "Text")};
        const std::string f = "Freq" + std::to_string(n);
        s_.freqPresets[n - 1] = {Value(f + "Value"), Value(f + "Offset"), Value(f + "Doppler"), Value(f + "Text"),
                                 Value(f + "Fplug"), Value(f + "LNBvoltage"), Value(f + "_22kHz")};
    }
    for (int n = 1; n <= 9; ++n) s_.qo100SrPresets[n - 1] = Value("QO100SR" + std::to_string(n) + "Value");
    s_.autoPid = Value("AutoPID") != "no";
    s_.udpOutputOn = Value("udp_switch") == "1";
    const FileValues values = NamedFile();
    const std::string renderer = Value("Renderer");
    s_.renderer = ConvertRenderer(
        values.OneOf("Renderer", renderer, {"G", "GV", "V", "VG", "Graph"}, "renderer", Used("Graph")) ? renderer
                                                                                                       : "Graph");
    SayUnreadablePresets(*store_.Snapshot(), values);
}

// The player's batch size.
void ReceiverFullInitialisation::ConvertPlayerBatch() {
    s_.batch = ConvertTotalbuffers(Value("Totalbuffers"), log_);
    Apply(&FullInitialisationWindow::ShowPlayerBatch);
}

// The call sign, stored as converted.
void ReceiverFullInitialisation::ConvertCallSignStep() {
    s_.callSign = ConvertCallSign(Value("OM_ID"));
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
    s_.calibration = calibration::ChooseCalibration(record, Value("Calibration_ppm"),
                                                    "error reading Calibration ppm in minivortleConfig.ini", log_);
    Apply(&FullInitialisationWindow::ShowCalibration);
}

// The signal-quality thresholds.
void ReceiverFullInitialisation::ConvertSignalQualityThresholds() {
    for (int i = 0; i < 4; ++i) {
        const std::string label = kS2AdjustLabels[i];
        s_.s2Adjust[i] = ConvertLoggedDecimal(Value(kS2AdjustKeys[i]), label,
                                              "error reading " + label + " in minivortleConfig.ini", 0.0, nullptr, log_);
    }
    Log(XLine());
    for (int i = 0; i < 6; ++i) {
        const std::string key = std::string("CNRmini_S_") + kCnrRates[i];
        const std::string text = Value(key);
        bool readable = false;
        s_.cnrMinimum[i] = ConvertLoggedDecimal(text, std::string("CNRmini_") + kCnrRates[i],
                                                "error reading " + key + " in minivortleConfig.ini",
                                                *ParseDecimal(kCnrDefaults[i]), &readable, log_);
        s_.cnrMinimumText[i] = (readable ? text : std::string(kCnrDefaults[i])) + "dB";
        store_.Set(key, s_.cnrMinimumText[i]);
    }
    Log(XLine());
}

// Switches and groups, in the order the window applies them.
void ReceiverFullInitialisation::ApplyTsCrossSwitch() {
    s_.tsCrossOn = Value("TS") == "1";
    Apply(&FullInitialisationWindow::ApplyTsCrossSwitch);
}

void ReceiverFullInitialisation::ApplyPllCorrection() {
    s_.pllCorrection = Value("pllcorrection") != "0";
    Apply(&FullInitialisationWindow::ApplyPllCorrection);
}

void ReceiverFullInitialisation::ApplySRScanMode() {
    s_.wideSRScan = Value("SRscanmode") == "wide";
    Apply(&FullInitialisationWindow::ApplySRScanMode);
}

void ReceiverFullInitialisation::ApplySRSearchMode() {
    s_.srSearchItem = Value("SRsearchMode") == "0" ? 0 : 1;
    Apply(&FullInitialisationWindow::ApplySRSearchMode);
}

void ReceiverFullInitialisation::ApplyWebSwitch() {
    const std::string web = Value("web_switch");
    s_.webOn = web != "0";
    if (web == "1" || web == "2" || web == "3") s_.imageChoiceItem = web[0] - '0';
    Apply(&FullInitialisationWindow::ApplyWebSwitch);
}

void ReceiverFullInitialisation::ApplyRecordSwitch() {
    // Recording fills the disk: only a plain "1" switches it on.
    const std::string record = Value("record_switch");
    s_.recordOn = NamedFile().OneOf("record_switch", record, {"0", "1"}, "switch", Used("0")) && record == "1";
    Apply(&FullInitialisationWindow::ApplyRecordSwitch);
}

void ReceiverFullInitialisation::ApplyTsErrorBit() {
    const auto v = ParseWholeNumber(Value("TsErrorBit_switch"));
    if (!v) {
        Log("bad value for TSerrorBit_switch in minivortle.ini");
        return Skip();
    }
    s_.tsErrorBitItem = Low16(*v);
    Apply(&FullInitialisationWindow::ApplyTsErrorBit);
}

void ReceiverFullInitialisation::ApplyExpertSwitch() {
    s_.expertOn = Value("Expert_switch") != "0";
    Apply(&FullInitialisationWindow::ApplyExpertSwitch);
}

void ReceiverFullInitialisation::ConvertWindowPosition() {
    if (const auto x = ParseWholeNumber(Value("Xposition"))) lastX_ = Low16(*x);
    else Log("bad value for Xposition in minivortle.ini");
    if (const auto y = ParseWholeNumber(Value("YPosition"))) lastY_ = Low16(*y);
    else Log("bad value for Yposition in minivortle.ini");
    s_.xPosition = lastX_;
    s_.yPosition = lastY_;
}

void ReceiverFullInitialisation::ApplyDualScreen() {
    if (Value("DualScreen") == "yes" && ctx_->monitorCount > 1) dualScreenRaised_ = true;
    s_.dualScreen = dualScreenRaised_;
    Apply(&FullInitialisationWindow::ApplyDualScreen);
}

void ReceiverFullInitialisation::PlaceWindow() { Apply(&FullInitialisationWindow::PlaceWindow); }

void ReceiverFullInitialisation::ApplyVideoMode() {
    const std::string mode = Value("Video_mode");
    s_.videoMode = ConvertVideoMode(mode);
    if (!s_.videoMode) {
        NamedFile().Say("Video_mode", mode, "video mode (1 to 5)", "the zoom kept");
        return Skip();
    }
    Apply(&FullInitialisationWindow::ApplyVideoMode);
}

// The FEC mode back to automatic.
void ReceiverFullInitialisation::SelectFecModeAuto() { Apply(&FullInitialisationWindow::SelectFecModeAuto); }

// The DVB modes the settings choose.
void ReceiverFullInitialisation::SelectDvbMode() {
    const std::string mode = Value("DVBmode");
    if (!NamedFile().OneOf("DVBmode", mode, {"DVBS", "DVBS2", "AUTO"}, "DVB mode", "the DVB mode kept")) return Skip();
    s_.dvbModeSelection = DvbModeSelection(mode);
    Apply(&FullInitialisationWindow::SelectDvbMode);
}

// The external automatic mode and the LNB group.
void ReceiverFullInitialisation::ApplyExternalAutoAndLnbGroup() {
    s_.externalAuto = Value("External_Auto") == "yes";
    s_.enableLnbGroup = ctx_->board.v1 || (ctx_->board.v2Class && Value("V2LNBmodule") == "yes");
    Apply(&FullInitialisationWindow::ApplyExternalAutoAndLnbGroup);
}

// Only flags: the displays are started at start-up.
void ReceiverFullInitialisation::RequestDisplays() {
    const BoardKind& b = ctx_->board;
    if (!(b.v2Class || b.pro || b.pro2)) return Skip();
    const std::string oled = Value("OLED");
    const std::string digole = Value("Digole");
    if (oled == "no" && digole == "no") return;
    s_.externalDisplay = true;
    Log(XLine());
    Log("                  External display detection");
    s_.oled = oled == "yes";
    s_.digole = digole != "0" && digole != "no";
    if (digole == "22" || digole == "26") s_.digoleVariant = digole == "22" ? 22 : 26;
}

// Program table and UDP always from the shared file.
void ReceiverFullInitialisation::ReadProgramsAndUdp() {
    const ProfileFile shared = ReadSettings(LocateSettingsFile(kSharedSettingsFileName));
    const std::string countText = shared.ReadString("PIDs", "NbProgramsIni", "0");
    store_.Set("NbProgramsIni", countText);
    const auto readCount = ConvertProgramCount(countText);
    if (!readCount)
        FileValues(bad_, std::string(kSharedSettingsFileName))
            .Say("NbProgramsIni", countText, "program count (0 to 10)", Used("0"));
    const int count = readCount.value_or(0);
    for (int n = 1; n <= count; ++n) {
        const std::string i = std::to_string(n);
        IniProgramEntry e{shared.ReadString("PIDs", "Program" + i, "Program" + i),
                          shared.ReadString("PIDs", "PIDVideo" + i, "00000"),
                          shared.ReadString("PIDs", "PIDaudio" + i, "00000"),
                          shared.ReadString("PIDs", "CodecVideo" + i, "Mpeg2"),
                          shared.ReadString("PIDs", "CodecAudio" + i, "MPA")};
        store_.Set("Program" + i, e.name);
        store_.Set("PIDVideo" + i, e.videoPid);
        store_.Set("PIDaudio" + i, e.audioPid);
        store_.Set("CodecVideo" + i, e.videoCodec);
        store_.Set("CodecAudio" + i, e.audioCodec);
        s_.programs.push_back(std::move(e));
    }
    for (const KeyDefault& k : SharedUdpKeys()) store_.Set(k.key, shared.ReadString(k.section, k.key, k.def));
    s_.tsAddrUdp = Value("TS_AddrUDP");
    s_.tsLocalIp = Value("TS_LocalIP");
    s_.confAddrUdp = Value("Conf_AddrUDP");
    s_.confPort = Value("Conf_Port");
    s_.tsPort = ComputeOutputPort(Value("TS_Port_auto_incremented"), shared.Find("UDP", "TS_Port"),
                                  ctx_->runningInstances, log_);
    s_.tsPortText = std::to_string(s_.tsPort);
    store_.Set("TS_Port", s_.tsPortText);
}

// The display requests applied, the constellation ring and the timing-lock level.
void ReceiverFullInitialisation::ResetConstellationAndTimingLevel() { Apply(&FullInitialisationWindow::ResetConstellationAndTimingLevel); }

// The baseband gain.
void ReceiverFullInitialisation::ApplyBasebandGain() {
    const std::string gain = Value("BBgainAuto_switch");
    s_.basebandGain = ConvertBasebandGain(gain, ctx_->nimType);
    if (!s_.basebandGain) {
        NamedFile().Say("BBgainAuto_switch", gain, "whole number", "the baseband gain kept");
        return Skip();
    }
    Apply(&FullInitialisationWindow::ApplyBasebandGain);
}

// Automatic baseband gain off on the NIMs that cannot use it.
void ReceiverFullInitialisation::DisableAutoBasebandGain() {
    s_.disableAutoBasebandGain = hw::ProfileOf(ctx_->nimType).disablesAutoBaseBandGain;
    if (!s_.disableAutoBasebandGain) return Skip();
    Apply(&FullInitialisationWindow::DisableAutoBasebandGain);
}

// The symbol rate (an unreadable SR1Value was said with the presets).
void ReceiverFullInitialisation::ApplySymbolRate() {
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
    s_.applyRfInput = ctx_->board.pro || ctx_->board.pro2;
    if (!s_.applyRfInput) return Skip();
    Apply(&FullInitialisationWindow::ApplyRfInput);
}

// A 20 ms pause before the first tuning.
void ReceiverFullInitialisation::Wait20ms() {
    steps_->Wait20ms();
    view_->Wait20ms();
}

// Preset 1 tuned.
void ReceiverFullInitialisation::TunePreset1() { Apply(&FullInitialisationWindow::TunePreset1); }

// The tuner's set-up read back.
void ReceiverFullInitialisation::ReadTunerSetupBack() { Apply(&FullInitialisationWindow::ReadTunerSetupBack); }

// The capture speed, the error type and the layout.
void ReceiverFullInitialisation::ApplyCaptureErrorTypeAndLayout() { Apply(&FullInitialisationWindow::ApplyCaptureErrorTypeAndLayout); }

// No program chosen.
void ReceiverFullInitialisation::ClearChosenPids() { Apply(&FullInitialisationWindow::ClearChosenPids); }

// A measurement log still open is closed.
void ReceiverFullInitialisation::CloseMeasurementLog() { Apply(&FullInitialisationWindow::CloseMeasurementLog); }

// The measurement log switch.
void ReceiverFullInitialisation::ApplyMeasurementLogSwitch() {
    s_.measurementLogOn = Value("dsave_switch") != "0";
    Apply(&FullInitialisationWindow::ApplyMeasurementLogSwitch);
}

// The end said in the debug log.
void ReceiverFullInitialisation::LogEnd() {
    if (!ctx_->debugPanelVisible) return Skip();
    Log("fin de FULL INITIALISATION *******************************************");
    Log(XLine());
}

}  // namespace vortle::settings
