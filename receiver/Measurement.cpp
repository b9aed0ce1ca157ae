#include "receiver/Measurement.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "common/settings/Numbers.h"
#include "common/settings/ReceiverSettings.h"
#include "hwaccess/demod/DemodStatus.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"
#include "receiver/StreamIntake.h"
#include "receiver/ServiceTables.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace {

constexpr const char* kNoFec = "   ??????   ";

// Picture holders of the image LEDs.
constexpr const char* kCyanOn = "LedVerteCyan";
constexpr const char* kCyanOff = "ledRougeCyan";
constexpr const char* kSkyOn = "ledVerteSky";
constexpr const char* kSkyOff = "ledRougeSky";

// Registers read here by address (path-1 addresses; the path offset is subtracted).
constexpr std::uint16_t kCar2Cfg = 0xF490;
constexpr std::uint16_t kDmdModcod = 0xF411;
constexpr std::uint16_t kPlhModcod = 0xF424;
constexpr std::uint16_t kPdelStatus2 = 0xF56A;
constexpr std::uint16_t kTsStatus = 0xF581;
constexpr std::uint16_t kTsStatus2 = 0xF582;
constexpr std::uint16_t kDStatus3 = 0xF41D;
// Fixed addresses (path 2 of the STV0910) of the debug mirrors.
constexpr std::uint16_t kTsStateL = 0xF371;
constexpr std::uint16_t kTsDebugL = 0xF391;
// Tone control of the DiSEqC transmitter, used as the "TS" lamp output.
constexpr std::uint16_t kDistxCtl = 0xF1A0;
constexpr std::uint16_t kP2DistxCfg = 0xF742;

QString hexText(std::uint32_t v) { return QString::fromStdString("$" + vortle::display::HexUpper(v)); }

QFrame* group(QWidget* parent, const char* name) {
    auto* f = makePanel(parent, name, new QGridLayout);
    if (parent && parent->layout()) parent->layout()->addWidget(f);
    return f;
}

// Controls in a grid, eight to a row.
template <class W>
W* place(W* w) {
    if (auto* grid = qobject_cast<QGridLayout*>(w->parentWidget() ? w->parentWidget()->layout() : nullptr)) {
        grid->removeWidget(w);
        const int n = grid->count();
        grid->addWidget(w, n / 8, n % 8);
    }
    return w;
}

QLabel* text(QWidget* p, const char* name, const QString& caption = {}) { return place(makeLabel(p, name, caption)); }
ImageLed* led(QWidget* p, const char* name, const instruments::TPicturePair& pictures) {
    auto* l = new ImageLed(p);
    l->setObjectName(name);
    l->setFixedSize(16, 16);
    if (p->layout()) p->layout()->addWidget(l);
    pictures.Show(*l, false);
    return place(l);
}

// The window's picture holder of that name; made (hidden) when the window has none yet.
const instruments::TImage* holder(QWidget* window, instruments::TPictureHolders& own, const char* name) {
    if (auto* h = window->findChild<instruments::TImage*>(name)) return h;
    for (const auto& [n, picture] : instruments::StandardPictures())
        if (n == name) return own.Add(n, picture);
    return nullptr;
}
controls::TzLed* zled(QWidget* p, const char* name) {
    controls::TzLed* l = place(makeLed(p, name));
    l->setLEDColor(controls::TzLed::lctRed);
    l->setLit(true);
    return l;
}
template <class G>
G* gauge(QWidget* p, const char* name, double min, double max) {
    auto* g = new G(p);
    g->setObjectName(name);
    g->setPositionMin(min);
    g->setPositionMax(max);
    g->setMinimumSize(60, 40);
    if (p->layout()) p->layout()->addWidget(g);
    return place(g);
}
controls::TzcCheckBox* check(QWidget* p, const char* name, const char* caption, bool checked) {
    controls::TzcCheckBox* c = place(makeCheck(p, name, caption));
    c->setChecked(checked);
    return c;
}

const QStringList kErrTypesS = {"demod bit errors",
                                "Viterbi errors",
                                "Vitervi(Reedsolo) bit error",
                                "Viterbi(ReedSolo) Byte error",
                                "- - - - - - - -",
                                "Viterbi(ReedSolo) bit ~BER",
                                "Viterbi(ReedSolo) Byte~BER",
                                "Viterbi(ReedSolo) bit BER",
                                "Viterbi(ReedSolo) ByteBER",
                                "Viterbi(ReedSolo) packet err",
                                "Viterbi(ReedSolo) packet err nbr",
                                "- - - - - - - -",
                                "TS error count, packet error final",
                                "TS FIFO",
                                "- - - - - - - -",
                                "packet rate"};
const QStringList kErrTypesS2 = {"- - - - - - - -", "- - - - - - - -",   "BCH errors",      "BCH error Flag",
                                 "Frame rate LDPC", "BB header error",   "Packet errors PER", "- - - - - - - -",
                                 "- - - - - - - -", "- - - - - - - -",   "- - - - - - - -", "- - - - - - - -",
                                 "TS error count",  "TS FIFO",           "Frame7 DFL",      "packet bitrate"};

}  // namespace

Measurement::Measurement(TfrmMain& frm, QWidget* panel) : frm_(frm) {
    QWidget* debug = frm.PanelDebug;
    // On at design: the constellation is drawn once per tick from the start.
    ConstellOnOffButton = makeSwitch(panel, "ConstellOnOffButton");
    ConstellOnOffButton->setSwitch(true, "BoutonOrangeIn", "BoutonOrangeOut");
    CBoxOscilloScale = makeCheck(panel, "CBoxOscilloScale", "Scale");

    // ---- lock status ----
    QFrame* lock = group(panel, "MeasureLockPanel");
    instruments::TPictureHolders holders(&frm);
    cyan_ = {holder(&frm, holders, kCyanOn), holder(&frm, holders, kCyanOff)};
    sky_ = {holder(&frm, holders, kSkyOn), holder(&frm, holders, kSkyOff)};
    RefreshTimingRg = place(makeRadio(lock, "RefreshTimingRg", {"125ms", "200ms", "300ms"}));
    RefreshTimingRg->setCaption("Refresh timing");
    RefreshTimingRg->setItemIndex(1);
    LedCar_lock = led(lock, "LedCar_lock", sky_);
    LedTimingLock = led(lock, "LedTimingLock", sky_);
    LedLockDefinitif = led(lock, "LedLockDefinitif", sky_);
    LedTS_OK = led(lock, "LedTS_OK", cyan_);
    LedTSDataPresent = led(lock, "LedTSDataPresent", cyan_);
    LedGetTSthreadON = led(lock, "LedGetTSthreadON", cyan_);
    LedBytesReceived = led(lock, "LedBytesReceived", cyan_);
    ledFEC = led(lock, "ledFEC", cyan_);
    LedViterbiOuLDPC = led(lock, "LedViterbiOuLDPC", cyan_);
    zLedCarrier = zled(lock, "zLedCarrier");
    zLedSync = zled(lock, "zLedSync");
    zLedTSdataStatus = zled(lock, "zLedTSdataStatus");
    DemodStateTxt = text(lock, "DemodStateTxt", "DVB");
    StVber = text(lock, "StVber", "Vber");
    SearchAlgo = text(lock, "SearchAlgo");
    P2_LockTimeTxt = text(lock, "P2_LockTimeTxt", vortle::display::kNoLockTimeText);
    ErrTypeGroupDVBS = place(makeRadio(lock, "ErrTypeGroupDVBS", kErrTypesS));
    ErrTypeGroupDVBS->setItemIndex(1);
    ErrTypeGroupDVBS2 = place(makeRadio(lock, "ErrTypeGroupDVBS2", kErrTypesS2));
    ErrTypeGroupDVBS2->setItemIndex(1);
    FecTxt = text(lock, "FecTxt", kNoFec);
    CNneededTxt = text(lock, "CNneededTxt");
    CNmustbeTxt = text(lock, "CNmustbeTxt");
    ReportTxt = text(lock, "ReportTxt");
    CNbadIcon = text(lock, "CNbadIcon");
    GvberTxt = text(lock, "GvberTxt");
    GgVber = gauge<instruments::TProgressBar>(lock, "GgVber", 0, 100);
    MeterNoise = gauge<instruments::TAngularGauge>(lock, "MeterNoise", 0, 15);
    StopNoiseChk = check(lock, "StopNoiseChk", "Stop Noise", false);
    StopIQchk = check(lock, "StopIQchk", "Stop IQ", false);
    StopDerotTraceChk = check(lock, "StopDerotTraceChk", "Stop trace", false);
    IValTxt = text(lock, "IValTxt");
    QvalTxt = text(lock, "QvalTxt");
    zScope1 = place(named(new controls::TzScope(lock), "zScope1"));
    zScope1->setFixedSize(90, 90);
    zScope1->setMax(250);
    zScope1->setGridYstep(25);
    zScope1->setAutoPush(false);
    DSTATUS3txt = text(debug, "DSTATUS3txt");
    TimingstatusTxt = text(debug, "TimingstatusTxt");
    TSstatusTxt = text(debug, "TSstatusTxt");
    TSSTATELtxt = text(debug, "TSSTATELtxt");
    TSstatus2Txt = text(debug, "TSstatus2Txt");
    TSDEBUGLtxt = text(debug, "TSDEBUGLtxt");
    for (QWidget* w : std::initializer_list<QWidget*>{CNneededTxt, CNmustbeTxt, ReportTxt, CNbadIcon, GvberTxt})
        w->setVisible(false);
    ErrTypeGroupDVBS2->setVisible(false);

    // ---- RF level, carrier, symbol rate, timing, equaliser ----
    QFrame* values = group(panel, "MeasureValuesPanel");
    StAGC1Unit = text(values, "StAGC1Unit");
    StGainAGC1 = text(debug, "StGainAGC1");
    StAGC2Unit = text(debug, "StAGC2Unit");
    StmaxAGC2unit = text(debug, "StmaxAGC2unit");
    StminiAGC2unit = text(debug, "StminiAGC2unit");
    StGainAGC2 = text(values, "StGainAGC2");
    StNiveaudBm = text(values, "StNiveaudBm");
    MeterLevel1 = gauge<instruments::TAngularGauge>(values, "MeterLevel1", -100, 0);
    CboxBBgain = check(values, "CboxBBgain", "Auto", true);
    PanelCarrierLock = gauge<instruments::TProgressBar>(values, "PanelCarrierLock", 0, 100);
    StFreqReal = text(values, "StFreqReal");
    DeviationTrouveeTxt = text(debug, "DeviationTrouv\xC3\xA9" "eTxt");
    stSRlu = text(values, "stSRlu");
    SRtrouveTxt = text(values, "SRtrouveTxt");
    CarrierWidthTxt = text(values, "CarrierWidthTxt");
    stDeviationSymbolrate = text(values, "stDeviationSymbolrate");
    SRHexatxt = text(debug, "SRHexatxt");
    SRhexaP2Txt = text(debug, "SRhexaP2Txt");
    TimingLock = gauge<instruments::TProgressBar>(values, "TimingLock", 0, 100);
    TimingLockTxt = text(debug, "TimingLockTxt");
    zcSpectrum1 = place(named(new controls::TzcSpectrum(values), "zcSpectrum1"));
    zcSpectrum2 = place(named(new controls::TzcSpectrum(values), "zcSpectrum2"));
    for (controls::TzcSpectrum* s : {zcSpectrum1, zcSpectrum2}) s->setNumberOfChannels(8);
    zcSpectrum1->setMin(0);
    zcSpectrum1->setMax(255);
    zcSpectrum2->setMin(-256);
    zcSpectrum2->setMax(0);
    CFRinitTxt = text(values, "CFRinitTxt");
    CFRIBASEtxt = text(values, "CFRIBASEtxt");
    DecalCFRTxt = text(values, "DecalCFRTxt");
    decal2CFRtxt = text(values, "decal2CFRtxt");
    DemodTxt = text(values, "DemodTxt");
    IQmode = place(makeRadio(values, "IQmode", {"0", "1", "2", "3"}));
    StIDCoffsetStatus = text(values, "StIDCoffsetStatus");
    StQDCOffsetStatus = text(values, "StQDCOffsetStatus");
    StIQComp = text(values, "StIQComp");
    StIQQuadra = text(values, "StIQQuadra");
    ViterbiStatusTxt = text(debug, "ViterbiStatusTxt");
    TSspeedTxt = text(debug, "TSspeedTxt");
    FIFOtsBitRateTxt = text(debug, "FIFOtsBitRateTxt");

    // ---- stream rate and packet statistics ----
    using namespace vortle::display;
    QFrame* ts = group(panel, "MeasureStreamPanel");
    TS_bitrateTxt = text(ts, "TS_bitrateTxt", kNoBitrateText);
    ByteReceivedTxt = text(ts, "ByteReceivedTxt", kNoBitrateText);
    NullPacketsPourcentMoyenTxt = text(ts, "NullPacketsPourcentMoyenTxt", kNoPercentText);
    NullPacketHappy = text(ts, "NullPacketHappy", "K");
    NullPacketHappy->setFont(QFont("Wingdings"));
    VideoPacketsPourcentMoyenTxt = text(ts, "VideoPacketsPourcentMoyenTxt", kNoPercentText);
    VideoPacketsBitrateTxt = text(ts, "VideoPacketsBitrateTxt", kNoPacketRateText);
    AudioPacketsPourcentMoyenTxt = text(ts, "AudioPacketsPourcentMoyenTxt", kNoPercentText);
    AudioPacketsBitrateTxt = text(ts, "AudioPacketsBitrateTxt", kNoPacketRateText);
    NullPacketsPourcentTxt = text(ts, "NullPacketsPourcentTxt", kNoPercentText);
    NullPacketsPourcentCumulTxt = text(debug, "NullPacketsPourcentCumulTxt");
    UnderLimitTxt = text(ts, "UnderLimitTxt", "!");
    UnderLimitTxt->setVisible(false);
    Chart1 = place(named(new PieChart(ts), "Chart1"));
    Chart1->setMinimumSize(120, 120);
    refreshModcodChk = check(ts, "refreshModcodChk", "R_Modcod", false);
    RestPurcentBtn = place(makeButton(ts, "RestPurcentBtn", "reset%"));
    DeltaAfficheTimeTxt = text(ts, "DeltaAfficheTimeTxt");
    couleurTxt = text(ts, "couleurTxt");
    Compteur_mal_alignTxt = text(debug, "Compteur_mal_alignTxt");
    Compteur_trop_courtTxt = text(debug, "Compteur_trop_courtTxt");
    Compteur_trop_trop_courtTxt = text(debug, "Compteur_trop_trop_courtTxt");
    PacketInAnalyzeBufferTxt = text(debug, "PacketInAnalyzeBufferTxt");
    NbpacketsWithoutPayloadTxt = text(debug, "NbpacketsWithoutPayloadTxt");
    txtPacketCount = text(debug, "txtPacketCount");

    tickDuration_ = TickDuration(static_cast<std::uint32_t>(frm.clock().tickMs()));
    StreamIntake& intake = frm.stream();
    BindStreamCounters(&intake.intake(), &intake.pids(), &intake.ring());

    // Handlers, connected after the design values are set.
    QObject::connect(RefreshTimingRg, &controls::TRadioGroup::OnClick, [this] { RefreshTimingRgClick(); });
    QObject::connect(ErrTypeGroupDVBS, &controls::TRadioGroup::OnClick, [this] { SetErrorTypeControl(); });
    QObject::connect(ErrTypeGroupDVBS2, &controls::TRadioGroup::OnClick, [this] { SetErrorTypeControl(); });
    QObject::connect(RestPurcentBtn, &controls::TzGradBtn::OnClick, [this] { ResetPurcentBtnClick(); });
    QObject::connect(frm.tmrUpdate, &QTimer::timeout, [this] { AfficheMesures(); });
    QObject::connect(frm.TimerLedTS_OK, &QTimer::timeout, [this] { TimerLedTS_OKTimer(); });
}

// ------------------------------------------------------------------ helpers

const QObject* Measurement::windowObject() const { return &frm_; }

int Measurement::peerItem(const char* name) const {
    auto* r = peer<controls::TRadioGroup>(name);
    return r ? r->ItemIndex() : -1;
}

QString Measurement::peerText(const char* name) const {
    auto* l = peer<QLabel>(name);
    return l ? l->text() : QString();
}

void Measurement::setPeerText(const char* name, const QString& text) const {
    if (auto* l = peer<QLabel>(name)) l->setText(text);
}

bool Measurement::wait(std::int64_t us) {
    if (ReceiverHardware* hw = frm_.hardware()) return hw->demod.WaitMicrosecondsSTV(us);
    return frm_.clock().waitMicroseconds(us);
}

std::uint16_t Measurement::path() const { return frm_.state().PathOffset; }

bool Measurement::debugShown() const { return frm_.debugPanelVisible(); }

bool Measurement::French() const {
    const std::string& l = languageSet_ ? language_ : frm_.settings().Setting("Langue");
    return l == vortle::settings::kFrench;
}

void Measurement::ChangeCouleurLedCyan(ImageLed* l) { cyan_.Toggle(*l); }

void Measurement::ChangeCouleurLedSky(ImageLed* l) { sky_.Toggle(*l); }

void Measurement::ledOn(ImageLed* l, bool cyan) {
    if (l->Tag() == 0) cyan ? ChangeCouleurLedCyan(l) : ChangeCouleurLedSky(l);
}

void Measurement::ledOff(ImageLed* l, bool cyan) {
    if (l->Tag() == 1) cyan ? ChangeCouleurLedCyan(l) : ChangeCouleurLedSky(l);
}

void Measurement::InitLed() {
    for (ImageLed* l : {LedTimingLock, LedCar_lock, ledFEC, LedLockDefinitif, LedViterbiOuLDPC, LedTS_OK}) l->setTag(0);
}

void Measurement::RefreshTimingRgClick() {
    static constexpr int kIntervals[] = {125, 200, 300};
    const int item = RefreshTimingRg->ItemIndex();
    if (item >= 0 && item <= 2) frm_.tmrUpdate->setInterval(kIntervals[item]);
}

void Measurement::AfficheDemodMode() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    std::uint8_t state = 0;
    if (!hw::GetDemodSearchState(hw->demod, state, path())) return;
    if (state == lastSearchState_) return;
    lastSearchState_ = state;
    const char* name = nullptr;
    switch (state) {
    case 0: name = "Blind scan at Freq_init"; break;
    case 1: name = "Blind scan best guess"; break;
    case 5: name = "Cold start current SR"; break;
    case 10: name = "Warm DVBS"; break;
    case 11: name = "Warm DVBS2"; break;
    case 17: name = "Bandwidth scan"; break;
    case 20: name = "Next Channel"; break;
    case 21: name = "Cold start at SR_init"; break;
    case 24: name = "Warm start"; break;
    case 28: name = "Stop"; break;
    case 31: name = "Reset"; break;
    default: break;
    }
    if (name) SearchAlgo->setText(name);
}

// ------------------------------------------------------------------ the tick

void Measurement::AfficheMesures() {
    ReceiverState& st = frm_.state();
    // 1.
    st.ConstellDrawBlocked = true;
    if (frm_.ConstellThread) frm_.ConstellThread->Suspend();
    // 2.
    if (VideoDisplayMode == 0 || VideoDisplayMode == 4 || frm_.expert().ExpertOnOff->Tag() == 1) {
        RememberedTop = frm_.y();
        RememberedLeft = frm_.x();
    }
    // 3.
    pictureCheck();
    // 4.
    if (st.NimState == 6) frm_.expert().ReadLNAregisters();
    // 5.
    AfficheRFlevelSTV0903();
    AfficheCarrierLockSTV0903();
    AfficheDemodStatus();
    AfficheTSStatus();
    AfficheCarrierDeviation();
    AfficheSymbolrateDeviationAndCarrierWidth();
    AfficheTimingLock();
    AfficheMER();
    if (!StopNoiseChk->Checked()) AfficheNoise();
    AfficheVber();
    AfficheErreurs();
    // 6.
    ReceiverHardware* hw = frm_.hardware();
    if (hw && !StopIQchk->Checked()) {
        std::uint8_t i = 0, q = 0;
        if (hw::GetPowerIQ(hw->demod, i, q, path())) {
            IValTxt->setText(QString::number(i));
            QvalTxt->setText(QString::number(q));
            zScope1->setChannel1(i);
            zScope1->setChannel2(q);
            zScope1->Push();
        }
    }
    // 7.
    const bool extra = frm_.layout().ExtraPanel->isVisibleTo(&frm_);
    if (extra) {
        AfficheEqualizer();
        AfficheIQswapState();
    }
    // 8.
    merTone();
    // 9.
    streamThreadLed();
    // 10.
    streamStatistics();
    // 11.
    derotatorTrace();
    // 12.
    if (extra) AfficheDCOffsetAndIQBalance();
    // 13.
    if (debugShown()) {
        AfficheDelineatorStatus();
        AfficheViterbiStatus();
        AfficheTsSpeed();
        AfficheFIFOTsBitrate();
        debugCounters();
        std::uint8_t v = 0;
        if (hw && hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(kDStatus3 - path()), v))
            DSTATUS3txt->setText(hexText(v));
    }
    // 14.
    if (ConstellOnOffButton->Tag() == 1) st.ConstellDrawBlocked = false;
    if (frm_.ConstellThread) frm_.ConstellThread->Resume();
}

void Measurement::merTone() {
    auto* sound = peer<TImageSwitch>("BtnSound");
    if (!sound || sound->Tag() != 1) return;
    if (merToneCounter_ == 0 && MeterNoise->Position() >= 2)
        PlayMerTone(static_cast<int>(std::nearbyint(MeterNoise->Position() * 10)));
    merToneCounter_ = (merToneCounter_ + 1) % 3;
}

void Measurement::streamThreadLed() {
    ReceiverState& st = frm_.state();
    ReceiverHardware* hw = frm_.hardware();
    // "TS" on the tone choice: the tone output follows the stream thread.
    const controls::TRadioGroup* tone = frm_.tuning().Rg22kHz;
    const int item = tone->ItemIndex();
    const bool tsTone = item >= 0 && item < tone->Items().size() && tone->Items().at(item) == "TS";
    auto toneOutput = [&](std::uint8_t value) {
        if (!tsTone || !hw) return;
        hw->demod.WriteSTVRegister(st.NimState <= 4 ? kDistxCtl : kP2DistxCfg, value);
    };
    if (st.TSThreadRunning && LedGetTSthreadON->Tag() == 0) {
        ledOn(LedGetTSthreadON, true);
        frm_.stream().SetTSLeds(false, true);
        toneOutput(0);
    } else if (!st.TSThreadRunning && LedGetTSthreadON->Tag() == 1) {
        ledOff(LedGetTSthreadON, true);
        streamStoppedTexts();
        frm_.stream().SetTSLeds(false, false);
        toneOutput(2);
    }
}

void Measurement::derotatorTrace() {
    ReceiverState& st = frm_.state();
    if (!frm_.PanelReglages->isVisibleTo(&frm_) || StopDerotTraceChk->Checked()) return;
    if (!st.DerotTraceReady) InitTraceDerot();
    if (LedGetTSthreadON->Tag() == 0) {
        dessineTraceDerot();
        derotTicks_ = 0;
    } else if (derotTicks_ < 5) {
        dessineTraceDerot();
        ++derotTicks_;
    } else {
        if (derotTicks_ % 15 == 0) dessineTraceDerot();
        ++derotTicks_;
        if (derotTicks_ >= 105) derotTicks_ = 5;
    }
}

// ------------------------------------------------------------ lock status

void Measurement::AfficheDemodStatus() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    ReceiverState& st = frm_.state();
    hw::StvDemod& d = hw->demod;
    const std::uint16_t po = path();
    std::uint8_t dmd = 0, ds = 0, vit = 0, pdel = 0, ts = 0;
    if (!hw::GetDemodStatus(d, dmd, ds, vit, pdel, ts, po)) return;

    // 1. Standard.
    auto car2cfg = [&](std::uint8_t bits) {
        const int algo = peerItem("RgAlgo");
        const auto value = static_cast<std::uint8_t>((algo < 0 ? 0 : algo) | bits);
        return d.WriteSTVRegister(static_cast<std::uint16_t>(kCar2Cfg - po), value);
    };
    switch ((dmd >> 5) & 3) {
    case 0:
        DemodStateTxt->setText(French() ? "recherche" : "searching");
        break;
    case 1:
        DemodStateTxt->setText("S2 Header");
        break;
    case 2:
        DemodStateTxt->setText("DVB-S2");
        StVber->setText("LDPC");
        if (!car2cfg(0x24)) return;
        ErrTypeGroupDVBS->setVisible(false);
        ErrTypeGroupDVBS2->setVisible(true);
        SetErrorTypeControl();
        break;
    default:
        DemodStateTxt->setText("DVB-S");
        StVber->setText("Vber");
        if (!car2cfg(0x20)) return;
        ErrTypeGroupDVBS->setVisible(true);
        ErrTypeGroupDVBS2->setVisible(false);
        SetErrorTypeControl();
        break;
    }
    const QString standard = DemodStateTxt->text();
    const int dvbMode = peerItem("DVBmodeRg");

    // 2. Carrier.
    const bool carrier = (ds & 0x80) != 0;
    ledSet(LedCar_lock, carrier, false);
    zLedCarrier->setLEDColor(carrier ? controls::TzLed::lctGreen : controls::TzLed::lctRed);

    // 3. Timing.
    const int timing = (ds >> 5) & 3;
    const char* timingText =
        timing == 0 ? "timing no locked" : timing == 1 ? "timing in process of being locked" : "timing locked";
    ledSet(LedTimingLock, timing >= 2, false);

    // 4. Stream lock reported; the watchdog is armed with it.
    if ((ts & 0x80) && LedTS_OK->Tag() == 0) {
        ledOn(LedTS_OK, true);
        TfrmMain::enable(frm_.TimerLedTS_OK);
    } else if (!(ts & 0x80) && LedTS_OK->Tag() == 1) {
        ledOff(LedTS_OK, true);
        frm_.TimerLedTS_OK->stop();
    }

    // 5. Definitive lock.
    if ((ds & 0x08) && LedCar_lock->Tag() == 1) {
        ledOn(LedLockDefinitif, false);
        zLedSync->setLEDColor(controls::TzLed::lctGreen);
        if (st.NewTuningFlag) {
            st.NewTuningFlag = false;
            if (auto* info = peer<QLabel>("InfoProgramTxt"); info && info->text().isEmpty()) info->setText(standard);
            if ((standard == "DVB-S2" || dvbMode == 1) && LedTS_OK->Tag() == 0) {
                SetLDPCmode();
                if (!wait(5000)) return;
            }
            std::int32_t offset = 0;
            if (hw::GetCarrierOffset(d, st.NimState, offset, po)) {
                const std::int32_t target = vortle::display::CarrierDeviationKHz(offset, st.NimState);
                if (auto* t = peer<QLabel>("DeviationCibleTxt")) t->setText(QString::number(target) + "kHz");
                st.DeviationTarget = target;
            }
        }
        if (dvbMode == 0 || standard == "DVB-S") {
            st.LockedDvbMode = 1;
            if (vit & 0x10) {
                ledOn(ledFEC, true);
                AfficheFec();
            } else if (LedViterbiOuLDPC->Tag() == 0) {
                ledOff(ledFEC, true);
            }
            ledSet(LedViterbiOuLDPC, (vit & 0x08) != 0, true);
        }
        if (standard == "DVB-S2" || dvbMode == 1) {
            st.LockedDvbMode = 2;
            std::uint8_t a = 0, b = 0, c = 0;
            if (!d.ReadSTVRegister(static_cast<std::uint16_t>(kDmdModcod - po), a) ||
                !d.ReadSTVRegister(static_cast<std::uint16_t>(kPlhModcod - po), b) ||
                !d.ReadSTVRegister(static_cast<std::uint16_t>(kPdelStatus2 - po), c))
                return;
            if ((a & 0x7F) == (b & 0x7F) && (b & 0x7F) == (c & 0x7F)) {
                if (ledFEC->Tag() == 0) {
                    ledOn(ledFEC, true);
                    AfficheAndOptimiseModCod();
                }
            } else if (LedViterbiOuLDPC->Tag() == 0) {
                ledOff(ledFEC, true);
            }
            ledSet(LedViterbiOuLDPC, pdel == 3 || pdel == 7 || pdel == 0x83, true);
        }
        if (frm_.tuning().AlgoDeRecherche->ItemIndex() == 2 && LedViterbiOuLDPC->Tag() == 1) {
            st.ColdLockSeenFlag = true;
            if (auto* cw = peer<QLabel>("ColdWarmTxt")) {
                if (!cw->isVisibleTo(&frm_)) st.WarmStartFlag = true;
                cw->setVisible(true);
            }
        }
    } else {
        // 6. No definitive lock.
        st.LockedDvbMode = 0;
        st.NewTuningFlag = true;
        StopLDPCmode();
        FecTxt->setText(kNoFec);
        ReportTxt->setVisible(false);
        CNbadIcon->setVisible(false);
        static const char* const kRates[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
        static const char* const kKeys[] = {"CNRmini_S_12", "CNRmini_S_23", "CNRmini_S_34",
                                            "CNRmini_S_56", "CNRmini_S_67", "CNRmini_S_78"};
        const int fec = peerItem("FecSQPSKrg");
        if (dvbMode == 0 && fec >= 1 && fec <= 6) {
            FecTxt->setText(kRates[fec - 1]);
            const std::string needed = frm_.settings().Setting(kKeys[fec - 1]);
            CNneededTxt->setText(QString::fromStdString(needed));
            const auto value = vortle::settings::ParseDecimal(
                needed.size() >= 2 ? std::string_view(needed).substr(0, needed.size() - 2) : std::string_view());
            if (!value) {
                frm_.log("error CNneeded");
            } else {
                st.CnNeeded = *value;
                CNmustbeTxt->setVisible(true);
                CNneededTxt->setVisible(true);
            }
        } else {
            CNmustbeTxt->setVisible(false);
            CNneededTxt->setVisible(false);
        }
        GvberTxt->setVisible(false);
        GgVber->setPosition(100);
        zLedSync->setLEDColor(controls::TzLed::lctRed);
        ledOff(ledFEC, true);
        ledOff(LedViterbiOuLDPC, true);
        ledOff(LedTS_OK, true);
        if (LedLockDefinitif->Tag() == 1) {
            ledOff(LedLockDefinitif, false);
            frm_.tuning().OnesearchClick();
        }
    }

    // 7. Debug mirrors.
    if (debugShown()) {
        TimingstatusTxt->setText(timingText);
        TSstatusTxt->setText(hexText(ts));
        std::uint8_t v = 0;
        if (d.ReadSTVRegister(kTsStateL, v)) TSSTATELtxt->setText(hexText(v));
        if (d.ReadSTVRegister(static_cast<std::uint16_t>(kTsStatus2 - po), v)) TSstatus2Txt->setText(hexText(v));
        if (d.ReadSTVRegister(kTsDebugL, v)) TSDEBUGLtxt->setText(hexText(v));
    }
}

void Measurement::AfficheTSStatus() {
    ReceiverHardware* hw = frm_.hardware();
    if (!hw) return;
    ReceiverState& st = frm_.state();
    std::uint8_t ts = 0;
    if (!hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(kTsStatus - path()), ts)) return;
    const bool green = zLedTSdataStatus->LEDColor() == controls::TzLed::lctGreen;
    if ((ts & 0x81) == 0x81) {
        bool release = true;
        if (!green) {
            zLedTSdataStatus->setLEDColor(controls::TzLed::lctGreen);
            double ms = 0;
            if (hw::GetLockTime(hw->demod, st.NimState, ms))
                P2_LockTimeTxt->setText(QString::fromStdString(vortle::display::FormatThousands(ms, 0) + " ms"));
            ChangeCouleurLedCyan(LedTSDataPresent);
        } else {
            release = st.WarmStartFlag;
            if (!release) st.TSLocked = false;
        }
        if (!release) return;
        st.TSLocked = true;
        if (!st.TSThreadRunning && frm_.GetTSThread) {
            if (frm_.GetTSThread->Suspended()) frm_.GetTSThread->Resume();
            if (!wait(500000)) return;
            st.TSThreadRunning = true;
        }
        Playback& p = frm_.playback();
        const auto* mute = peer<QWidget>("VLC_AudioMuteChk");
        const bool muteDisabled = mute && !mute->isEnabled();
        if (frm_.stream().UDPOnOff->Tag() == 1 && (muteDisabled || !p.VlcSizeKnown) && p.RendererTypeRg->ItemIndex() != 0)
            p.VLC_btnPlayClick();
    } else if (green) {
        // The stream lock is lost: player stopped, stream thread held.
        zLedTSdataStatus->setLEDColor(controls::TzLed::lctRed);
        ChangeCouleurLedCyan(LedTSDataPresent);
        Playback& p = frm_.playback();
        if (p.VlcInstanceCount > 0) {
            p.VLC_btnStopClick();
            p.VlcSizeKnown = false;
        }
        st.TSLocked = false;
        if (st.TSThreadRunning && frm_.GetTSThread) {
            if (!frm_.GetTSThread->Suspended()) frm_.GetTSThread->Suspend();
            if (!wait(500000)) return;
            st.TSThreadRunning = false;
            if (!wait(500000)) return;
        }
        if (frm_.settings().Setting("AutoPID") != "no") {
            p.AutoPIDbtn->setTag(1);
            p.AutoPIDbtn->showPicture("BoutonOrangeInCyan");
            frm_.serviceTables().ButtonGetPidSwitched();
        }
    }
}

void Measurement::TimerLedTS_OKTimer() {
    if (LedTS_OK->Tag() == 1 && LedTSDataPresent->Tag() == 0) {
        frm_.tuning().ResetColdBtnClick();
        wait(100);
        frm_.tuning().OnesearchClick();
    }
    frm_.TimerLedTS_OK->stop();
}

}  // namespace receiver
