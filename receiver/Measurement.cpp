#include "receiver/PlaybackControl.h"
#include "receiver/Measurement.h"

#include "controls/FaceLabel.h"
#include "receiver/PanelFlowLayout.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include <cmath>

#include "common/display/NumberText.h"
#include "common/display/ReceptionDisplay.h"
#include "common/session/LockMonitor.h"
#include "common/settings/Numbers.h"
#include "receiver/settings/ReceiverSettings.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regmaps/Registers.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Playback.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"

namespace receiver {

namespace {

constexpr const char* kNoFec = "   ??????   ";

// Picture holders of the image LEDs.
constexpr const char* kCyanOn = "LedVerteCyan";
constexpr const char* kCyanOff = "ledRougeCyan";
constexpr const char* kSkyOn = "ledVerteSky";
constexpr const char* kSkyOff = "ledRougeSky";

QString hexText(std::uint32_t v) { return QString::fromStdString("$" + vortle::display::HexUpper(v)); }

QFrame* group(QWidget* parent, const char* name) {
    auto* f = makePanel(parent, name, new PanelFlowLayout(168));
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

// The picture holder of that name, made (hidden) on the window.
const instruments::TImage* holder(instruments::TPictureHolders& own, const char* name) {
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

const QStringList kConstellModes = {"normal", "inverse", "superpose", "staggered"};
// Item n is point n of the chip's IQCONST field.
const QStringList kPointsOfMeasure = {"Demod output",       "equa output",    "derot2 output",
                                      "Symbl+inter output", "symbols output", "inter symbl output",
                                      "derot1 output",      "IQ mismatches out", "demod Input"};
const QStringList kNosSpeeds = {"2^20slow", "2^18", "2^16", "2^14", "2^12", "2^10", "2^8", "2^0fast"};

}  // namespace

Measurement::Measurement(MeasurementContext context, QWidget* panel)
    : ctx_(std::move(context)), st_(ctx_.state) {
    QWidget* debug = ctx_.debugPanel;
    // On at design: the constellation is drawn once per tick from the start.
    ConstellOnOffButton = makeSwitch(panel, "ConstellOnOffButton");
    ConstellOnOffButton->setSwitch(true, "BoutonOrangeIn", "BoutonOrangeOut");
    CBoxOscilloScale = makeCheck(panel, "CBoxOscilloScale", "Scale");
    CBoxOscilloScale->setChecked(true);
    CBoxOscilloScale->setVisible(false);
    QWidget* choices = ctx_.settingsPanel ? ctx_.settingsPanel : panel;
    RgConstellMode = makeRadio(choices, "RgConstellMode", kConstellModes);
    RgConstellMode->setCaption("Constell Mode");
    RgConstellMode->setItemIndex(0);
    RgPointMeasure = makeRadio(choices, "RgPointMeasure", kPointsOfMeasure);
    RgPointMeasure->setItemIndex(0);
    RgNOSspeed = makeRadio(choices, "RgNOSspeed", kNosSpeeds);
    RgNOSspeed->setCaption("NOS speed");
    RgNOSspeed->setItemIndex(6);

    // ---- lock status ----
    QFrame* lock = group(panel, "MeasureLockPanel");
    instruments::TPictureHolders holders(&ctx_.window);
    cyan_ = {holder(holders, kCyanOn), holder(holders, kCyanOff)};
    sky_ = {holder(holders, kSkyOn), holder(holders, kSkyOff)};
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
    MeterNoise = gauge<instruments::TAngularGauge>(lock, "MeterNoise", -5, 45);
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
    NoiseTxt = text(debug, "NoiseTxt");
    StNoise = text(lock, "StNoise");
    NbErr1Txt = text(lock, "NbErr1Txt", "----");
    NbErr2Txt = text(lock, "NbErr2Txt", "----");
    NbErr3Txt = text(lock, "NbErr3Txt", "----");
    Error1Text = text(lock, "Error1Text", "Viterbi err");
    NbrOfEventGrp = place(makeRadio(lock, "NbrOfEventGrp", {"count with reset", "count without reset", "2^14", "2^16",
                                                            "2^18", "2^20", "2^22", "average"}));
    NbrOfEventGrp->setItemIndex(0);
    zScope3 = place(named(new controls::TzScope(lock), "zScope3"));
    zScope3->setFixedSize(90, 60);
    zScope3->setMin(0);
    zScope3->setMax(560);
    BitrateMoyenTxt = text(lock, "BitrateMoyenTxt");
    BitrateMaxTxt = text(lock, "BitrateMaxTxt");
    BitrateMinTxt = text(lock, "BitrateMinTxt");
    optimizeChk = check(lock, "optimizeChk", "optimize", false);
    optimizeChk->setVisible(false);
    CNchange = new instruments::TImage(debug);
    CNchange->setObjectName("CNchange");
    CNchange->setFixedSize(16, 16);
    if (debug && debug->layout()) debug->layout()->addWidget(CNchange);
    place(CNchange);
    arrowUp_ = holder(holders, "flecheHaute");
    arrowDown_ = holder(holders, "flecheBasse");
    CNchange->AssignPicture(arrowDown_);
    CountErr1txt = text(debug, "CountErr1txt");
    CountErr2Txt = text(debug, "CountErr2Txt");
    ErrCtrl1txt = text(debug, "ErrCtrl1txt");
    ErrCtrl2txt = text(debug, "ErrCtrl2txt");
    LDPCERRtxt = text(debug, "LDPCERRtxt");
    BCHerrTxt = text(debug, "BCHerrTxt");
    StopClk1txt = text(debug, "StopClk1txt");
    StopClk2txt = text(debug, "StopClk2txt");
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
    PdelStatus1Txt = text(debug, "PdelStatus1Txt");
    PdelStatus2Txt = text(debug, "PdelStatus2Txt");
    DMDPlhStatTxt = text(debug, "DMDPlhStatTxt");
    PLHMODCODtxt = text(debug, "PLHMODCODtxt");
    DMDmodcodTxt = text(debug, "DMDmodcodTxt");
    TMGOBStxt = text(debug, "TMGOBStxt");
    HYSTTHRESHtxt = text(debug, "HYSTTHRESHtxt");
    RTCS2txt = text(debug, "RTCS2txt");
    CorrelMantTxt = text(debug, "CorrelMantTxt");
    DSTATUS4txt = text(debug, "DSTATUS4txt");
    GENCFGtxt = text(debug, "GENCFGtxt");

    // ---- stream rate and packet statistics ----
    using namespace vortle::display;
    QFrame* ts = group(panel, "MeasureStreamPanel");
    TS_bitrateTxt = text(ts, "TS_bitrateTxt", kNoBitrateText);
    ByteReceivedTxt = text(ts, "ByteReceivedTxt", kNoBitrateText);
    NullPacketsPourcentMoyenTxt = text(ts, "NullPacketsPourcentMoyenTxt", kNoPercentText);
    NullPacketHappy = place(named(new controls::TFaceLabel("K", ts), "NullPacketHappy"));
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

    tickDuration_ = TickDuration(static_cast<std::uint32_t>(ctx_.clock.tickMs()));

    // Handlers, connected after the design values are set.
    QObject::connect(RefreshTimingRg, &controls::TRadioGroup::OnClick, [this] { RefreshTimingRgClick(); });
    QObject::connect(RgConstellMode, &controls::TRadioGroup::OnClick, [this] { SetConstellModeAndPointOfMeasure(); });
    QObject::connect(RgPointMeasure, &controls::TRadioGroup::OnClick, [this] { SetConstellModeAndPointOfMeasure(); });
    QObject::connect(RgNOSspeed, &controls::TRadioGroup::OnClick, [this] { SetConstellSpeed(); });
    QObject::connect(CBoxOscilloScale, &controls::TzcCheckBox::OnClick, [this] { setOscilloScale(); });
    QObject::connect(ErrTypeGroupDVBS, &controls::TRadioGroup::OnClick, [this] { SetErrorTypeControl(); });
    QObject::connect(ErrTypeGroupDVBS2, &controls::TRadioGroup::OnClick, [this] { SetErrorTypeControl(); });
    QObject::connect(NbrOfEventGrp, &controls::TRadioGroup::OnClick, [this] { SetErrorTypeControl(); });
    QObject::connect(CNchange, &instruments::TImage::OnClick, [this] { CNchangeClick(); });
    QObject::connect(RestPurcentBtn, &controls::TzGradBtn::OnClick, [this] { ResetPurcentBtnClick(); });
    QObject::connect(ctx_.tmrUpdate, &QTimer::timeout, [this] { AfficheMesures(); });
    QObject::connect(ctx_.TimerLedTS_OK, &QTimer::timeout, [this] { TimerLedTS_OKTimer(); });
}

// ------------------------------------------------------------------ helpers


bool Measurement::expertOn() const { return expert().ExpertOn(); }
bool Measurement::extraPanelShown() const { return layout().ExtraShown(); }

bool Measurement::wait(std::int64_t us) {
    if (ReceiverHardware* hw = ctx_.hardware) return hw->demod.WaitMicrosecondsSTV(us);
    return ctx_.clock.waitMicroseconds(us);
}

std::uint16_t Measurement::path() const { return st_.PathOffset; }

bool Measurement::debugShown() const { return ctx_.debugShown(); }

bool Measurement::French() const {
    const std::string& l = languageSet_ ? language_ : settings().Setting("Langue");
    return l == vortle::settings::kFrench;
}

void Measurement::ChangeCouleurLedCyan(ImageLed* l) { cyan_.Toggle(*l); }

void Measurement::ChangeCouleurLedSky(ImageLed* l) { sky_.Toggle(*l); }

void Measurement::InitLed() {
    // The lamps' states are cleared; their pictures stay until the next real change.
    if (monitor_) monitor_->resetLamps();
    for (ImageLed* l : {LedTimingLock, LedCar_lock, ledFEC, LedLockDefinitif, LedViterbiOuLDPC, LedTS_OK}) l->setTag(0);
}

void Measurement::RefreshTimingRgClick() {
    static constexpr int kIntervals[] = {125, 200, 300};
    const int item = RefreshTimingRg->ItemIndex();
    if (item >= 0 && item <= 2) ctx_.tmrUpdate->setInterval(kIntervals[item]);
}

void Measurement::AfficheDemodMode() {
    ReceiverHardware* hw = ctx_.hardware;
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
    ReceiverState& st = st_;
    // 1.
    st.ConstellDrawBlocked = true;
    if (ctx_.constellThread) ctx_.constellThread->Suspend();
    // 2.
    if (VideoDisplayMode == 0 || VideoDisplayMode == 4 || expertOn()) {
        RememberedTop = ctx_.window.y();
        RememberedLeft = ctx_.window.x();
    }
    // 3.
    pictureCheck();
    // 4.
    if (hw::ProfileOf(st.NimState).amplifierCount > 0) expert().ReadLNAregisters();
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
    ReceiverHardware* hw = ctx_.hardware;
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
    const bool extra = extraPanelShown();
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
        if (hw && hw->demod.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::DSTATUS3 - path()), v))
            DSTATUS3txt->setText(hexText(v));
    }
    // 14.
    if (ConstellOnOffButton->On()) st.ConstellDrawBlocked = false;
    if (ctx_.constellThread) ctx_.constellThread->Resume();
}

void Measurement::InitTraceDerot() {
    layout().InitTraceDerot();
    // Set up until the window's start-up clears it again: the next ticks add to this trace.
    st_.DerotTraceReady = true;
}
void Measurement::dessineTraceDerot() { layout().dessineTraceDerot(); }

void Measurement::PlayMerTone(int tenths) { playback().control().PlaySound(tenths); }

void Measurement::merTone() {
    if (!playback().control().BtnSound->On()) return;
    if (merToneCounter_ == 0 && MeterNoise->Position() >= 2)
        PlayMerTone(static_cast<int>(std::nearbyint(MeterNoise->Position() * 10)));
    merToneCounter_ = (merToneCounter_ + 1) % 3;
}

void Measurement::streamThreadLed() {
    if (monitor_) monitor_->followStreamThread();
}

void Measurement::derotatorTrace() {
    ReceiverState& st = st_;
    if (!ctx_.settingsPanelShown() || StopDerotTraceChk->Checked()) return;
    if (!st.DerotTraceReady) InitTraceDerot();
    if (!lampOn(vortle::session::Lamp::StreamThread)) {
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

// ------------------------------------------------------- texts of the tuning

void Measurement::ClearForNewSearch() {
    P2_LockTimeTxt->setText("- - - - ms");
    ShowCnNeeded("????");
    HideSignalReport();
}

void Measurement::ShowCnNeeded(const QString& text) {
    cnNeededText_ = text;
    CNneededTxt->setText(text);
}

void Measurement::ShowCnNeededVisible(bool shown) {
    CNmustbeTxt->setVisible(shown);
    CNneededTxt->setVisible(shown);
}

void Measurement::HideSignalReport() {
    CNbadIcon->setVisible(false);
    ReportTxt->setVisible(false);
}

void Measurement::ShowErrorCounters(bool s2, bool demodSource) {
    ErrTypeGroupDVBS->setVisible(!s2);
    ErrTypeGroupDVBS2->setVisible(s2);
    controls::TRadioGroup* group = s2 ? ErrTypeGroupDVBS2 : ErrTypeGroupDVBS;
    group->setItemIndex(demodSource ? 15 : s2 ? 2 : 1);
    if (!s2) GgVber->setVisible(true);
    StVber->setText(s2 ? "LDPC" : "Vber");
}

void Measurement::ShowNoByteRate() { ByteReceivedTxt->setText("-----kb/s"); }

void Measurement::ShowNoRates() {
    for (QLabel* l : {ByteReceivedTxt, TS_bitrateTxt}) l->setText("-----kb/s");
    for (QLabel* l : {VideoPacketsBitrateTxt, AudioPacketsBitrateTxt}) l->setText("---- kb/s");
}

void Measurement::ShowDemodRegister(const QString& text) { DemodTxt->setText(text); }

void Measurement::ShowNewStationChart() { Chart1->setProperty("Title", "Payload Diagram\rNew Station"); }

void Measurement::ShowTickDurationText() { DeltaAfficheTimeTxt->setVisible(true); }

// ------------------------------------------------------------ lock status

namespace vs = vortle::session;

void Measurement::attachLockMonitor(vs::LockMonitor* monitor) {
    monitor_ = monitor;
    if (!monitor_) return;
    vs::LockMonitor::Events& e = monitor_->events;
    e.standardRead = [this](vs::Standard s) {
        const vs::StandardCaptions c = vs::CaptionsOf(s, French());
        DemodStateTxt->setText(c.state);
        if (c.errorFigure) StVber->setText(c.errorFigure);
    };
    e.carrierLoopSet = [this](vs::Standard s) {
        ErrTypeGroupDVBS->setVisible(s == vs::Standard::DvbS);
        ErrTypeGroupDVBS2->setVisible(s == vs::Standard::DvbS2);
        SetErrorTypeControl();
    };
    e.lampChanged = [this](vs::Lamp l, bool on) { showLamp(l, on); };
    e.statusRead = [this](const vs::TickStatus& s) {
        zLedCarrier->setLit(true);
        zLedCarrier->setLEDColor(s.carrier ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
    };
    e.definitiveRead = [this](bool on) {
        zLedSync->setLit(true);
        zLedSync->setLEDColor(on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
    };
    e.statusUnread = [this] { StatusUnread(); };
    e.firstDefinitiveLock = [this](vs::Standard s) {
        if (st_.InfoProgramTxt.empty())
            st_.InfoProgramTxt = s == vs::Standard::DvbS2 ? "DVB-S2" : s == vs::Standard::DvbS ? "DVB-S" : "";
    };
    e.ldpcModeOn = [this] { SetLDPCmode(); };
    e.ldpcModeOff = [this] { StopLDPCmode(); };
    e.fecLocked = [this] { AfficheFec(); };
    e.modcodLocked = [this] { AfficheAndOptimiseModCod(); };
    e.noDefinitiveLock = [this] { noDefinitiveLockTexts(); };
    e.lockTime = [this](double ms) {
        P2_LockTimeTxt->setText(QString::fromStdString(vortle::display::FormatThousands(ms, 0) + " ms"));
    };
}

void Measurement::showLamp(vs::Lamp l, bool on) {
    ImageLed* led = nullptr;
    bool cyan = true;
    switch (l) {
    case vs::Lamp::Carrier: led = LedCar_lock, cyan = false; break;
    case vs::Lamp::Timing: led = LedTimingLock, cyan = false; break;
    case vs::Lamp::Definitive: led = LedLockDefinitif, cyan = false; break;
    case vs::Lamp::StreamLockReported: led = LedTS_OK; break;
    case vs::Lamp::Fec: led = ledFEC; break;
    case vs::Lamp::ViterbiOrLdpc: led = LedViterbiOuLDPC; break;
    case vs::Lamp::DataPresent: led = LedTSDataPresent; break;
    case vs::Lamp::StreamThread: led = LedGetTSthreadON; break;
    case vs::Lamp::StreamData:
        zLedTSdataStatus->setLit(true);
        zLedTSdataStatus->setLEDColor(on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        return;
    case vs::Lamp::Count: return;
    }
    (cyan ? cyan_ : sky_).Switch(*led, on);
}

bool Measurement::lampOn(vs::Lamp l) const { return monitor_ && monitor_->lamp(l); }

void Measurement::lockChoicesFromTuning() {
    if (!monitor_) return;
    const ReceiverState& st = st_;
    monitor_->setNim(st.NimState, path());
    if (choices_) lastChoices_ = choices_();
    monitor_->setChoices(lastChoices_.lock);
}

void Measurement::noDefinitiveLockTexts() {
    ReceiverState& st = st_;
    ShowCodeRate(kNoFec);
    ReportTxt->setVisible(false);
    CNbadIcon->setVisible(false);
    static const char* const kRates[] = {"1/2", "2/3", "3/4", "5/6", "6/7", "7/8"};
    static const char* const kKeys[] = {"CNRmini_S_12", "CNRmini_S_23", "CNRmini_S_34",
                                        "CNRmini_S_56", "CNRmini_S_67", "CNRmini_S_78"};
    const int fec = lastChoices_.dvbsCodeRateItem;
    if (lastChoices_.lock.dvbModeItem == 0 && fec >= 1 && fec <= 6) {
        ShowCodeRate(kRates[fec - 1]);
        const std::string needed = settings().Setting(kKeys[fec - 1]);
        ShowCnNeeded(QString::fromStdString(needed));
        const auto value = vortle::settings::ParseDecimal(
            needed.size() >= 2 ? std::string_view(needed).substr(0, needed.size() - 2) : std::string_view());
        if (!value) {
            log("error CNneeded");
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
}

void Measurement::AfficheDemodStatus() {
    ReceiverHardware* hw = ctx_.hardware;
    if (!hw || !monitor_) return;
    lockChoicesFromTuning();
    const vs::TickStatus s = monitor_->readDemodStatus();
    if (!s.complete || !debugShown()) return;

    // Debug mirrors.
    const int timing = s.timing;
    TimingstatusTxt->setText(timing == 0   ? "timing no locked"
                             : timing == 1 ? "timing in process of being locked"
                                           : "timing locked");
    TSstatusTxt->setText(hexText(s.tsstatus));
    hw::StvDemod& d = hw->demod;
    std::uint8_t v = 0;
    if (d.ReadSTVRegister(hw::reg::P2_TSSTATEL, v)) TSSTATELtxt->setText(hexText(v));
    if (d.ReadSTVRegister(static_cast<std::uint16_t>(hw::reg::TSSTATUS2 - path()), v)) TSstatus2Txt->setText(hexText(v));
    if (d.ReadSTVRegister(hw::reg::P2_TSDEBUGL, v)) TSDEBUGLtxt->setText(hexText(v));
}

void Measurement::AfficheTSStatus() {
    if (!ctx_.hardware || !monitor_) return;
    lockChoicesFromTuning();
    monitor_->readStreamStatus();
}

void Measurement::TimerLedTS_OKTimer() {
    if (monitor_) monitor_->watchdogExpired();
    else ctx_.TimerLedTS_OK->stop();
}

void Measurement::StatusUnread() {
    for (controls::TzLed* l : {zLedCarrier, zLedSync, zLedTSdataStatus}) {
        l->setLEDColor(controls::TzLed::lctRed);
        l->setLit(false);
    }
    DemodStateTxt->setText(kNothingMeasured);
}

void Measurement::StreamDataLost() {
    if (monitor_) monitor_->streamDataLost();
    zLedTSdataStatus->setLEDColor(controls::TzLed::lctRed);
    cyan_.Switch(*LedTSDataPresent, false);
}

}  // namespace receiver

namespace receiver {

int Measurement::PendingControls::Agc2Reference() const { return expert ? expert->Agc2RefReadBack() : 87; }
void Measurement::PendingControls::SetCarrierLoopBars(const vortle::display::CarrierLoopPresets& presets) {
    if (!expert) return;
    // Each bar that moves writes the carrier loop (its change handler); an unset one is kept.
    ExpertCarrierPanel& c = expert->carrier();
    c.bar("TBarPllcorrQPSK")->setValue(presets.qpsk);
    const std::pair<const char*, const std::optional<int>*> bars[] = {{"TBarPllcorrQPSK2", &presets.qpsk2},
                                                                      {"TBarPllcorr8PSK", &presets.psk8},
                                                                      {"TBarPllcorr16APSK", &presets.apsk16},
                                                                      {"TBarPllcorr32APSK", &presets.apsk32}};
    for (const auto& [name, value] : bars)
        if (*value) c.bar(name)->setValue(**value);
}
void Measurement::AfficheIQswapState() { expert().getIQswapState(); }
void Measurement::AfficheCarrierLimitsAndDerotCfg() {
    expert().carrier().AfficheDerotatorConfig();
    expert().carrier().AfficheCarrierDeviationLimit();
}

}  // namespace receiver
