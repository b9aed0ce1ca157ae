#include "scanner/ReceiveMeasurement.h"

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <optional>

#include <cmath>
#include <cstdlib>

#include "common/display/ReceptionDisplay.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ScannerRegisterAccess.h"

namespace scanner {

namespace vd = vortle::display;
namespace vs = vortle::session;
namespace vt = vortle::tuning;

namespace {

// Read-outs two to a row, each behind its caption, in a frame's grid.
class CaptionedGrid {
public:
    explicit CaptionedGrid(QFrame* frame) : frame_(frame), grid_(new QGridLayout(frame)) {
        grid_->setContentsMargins(0, 0, 0, 0);
    }
    void add(QWidget* w, const QString& caption) {
        grid_->addWidget(new QLabel(caption, frame_), index_ / 2, (index_ % 2) * 2, Qt::AlignRight);
        grid_->addWidget(w, index_ / 2, (index_ % 2) * 2 + 1);
        ++index_;
    }
    QLabel* label(const char* name, const QString& caption) {
        auto* l = new QLabel(frame_);
        l->setObjectName(name);
        add(l, caption);
        return l;
    }

private:
    QFrame* frame_;
    QGridLayout* grid_;
    int index_ = 0;
};

constexpr const char* kUnknownFec = vd::kUnknownCodeRateText;
constexpr const char* kNoCount = "----";
constexpr std::uint16_t kFECM = hw::reg::FECM;  // path 1; its bit 0 is the I/Q swap
// Widths of the separator lines of the MODCOD debug lines.
constexpr int kDashLine = 67;
constexpr int kDotLine = 57;

long Rounded(double v) { return std::lround(std::nearbyint(v)); }

QString errTypeItem(bool s2, int t) { return QString::fromStdString(ErrorCounterLabel(s2, t)); }

}  // namespace

ReceiveMeasurement::ReceiveMeasurement(vortle::box::BoxHardware* hw, platform::Clock& clock, ScannerState& state,
                                       QWidget* parent)
    : QObject(parent), hw_(hw), clock_(clock), st_(state), holders_(parent) {
    panel_ = new QFrame(parent);
    panel_->setObjectName("ReceiveMeasurementPanel");
    panel_->setFrameShape(QFrame::StyledPanel);
    // Two bands of instrument groups side by side; each group is a grid of caption + control
    // pairs, kColumns pairs to a row.
    auto* bands = new QVBoxLayout(panel_);
    bands->setContentsMargins(2, 2, 2, 2);
    bands->setSpacing(2);
    std::array<QHBoxLayout*, 2> band{new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* b : band) {
        b->setSpacing(8);
        bands->addLayout(b);
    }
    bands->addStretch(1);
    QGridLayout* grid = nullptr;
    int kColumns = 1;
    int cellIndex = 0;
    auto group = [&](int bandIndex, int columns) {
        grid = new QGridLayout;
        grid->setHorizontalSpacing(3);
        grid->setVerticalSpacing(1);
        band[static_cast<std::size_t>(bandIndex)]->addLayout(grid);
        kColumns = columns;
        cellIndex = 0;
    };
    auto place = [&](QWidget* w, const QString& caption) {
        const int row = cellIndex / kColumns, col = (cellIndex % kColumns) * 2;
        ++cellIndex;
        if (!caption.isEmpty()) grid->addWidget(new QLabel(caption, panel_), row, col);
        grid->addWidget(w, row, col + 1);
    };
    auto label = [&](const char* name, const QString& caption, const QString& text = {}) {
        auto* l = new QLabel(text, panel_);
        l->setObjectName(name);
        place(l, caption);
        return l;
    };
    for (const auto& [name, picture] : instruments::StandardPictures()) holders_.Add(name, picture);
    cyan_ = {holders_.Find("LedVerteCyan"), holders_.Find("ledRougeCyan")};
    sky_ = {holders_.Find("ledVerteSky"), holders_.Find("ledRougeSky")};
    auto lamp = [&](const char* name, const QString& caption, ReceiveLamp which) {
        auto* l = new instruments::TImage(panel_);
        l->setObjectName(name);
        l->setFixedSize(16, 16);
        (cyan(which) ? cyan_ : sky_).Show(*l, false);
        lamps_[static_cast<std::size_t>(which)] = l;
        place(l, caption);
        return l;
    };
    auto zled = [&](const char* name, const QString& caption) {
        auto* l = new controls::TzLed(panel_);
        l->setObjectName(name);
        l->setFixedSize(16, 16);
        l->setLEDColor(controls::TzLed::lctRed);
        l->setLit(true);
        place(l, caption);
        return l;
    };
    auto bar = [&](const char* name, const QString& caption, double min, double max) {
        auto* g = new instruments::TProgressBar(panel_);
        g->setObjectName(name);
        g->setPositionMin(min);
        g->setPositionMax(max);
        g->setMinimumSize(60, 12);
        place(g, caption);
        return g;
    };
    auto meter = [&](const char* name, const QString& caption, double min, double max) {
        auto* g = new instruments::TAngularGauge(panel_);
        g->setObjectName(name);
        g->setPositionMin(min);
        g->setPositionMax(max);
        g->setMinimumSize(80, 50);
        place(g, caption);
        return g;
    };
    auto radio = [&](const char* name, const QStringList& items, int item) {
        auto* r = new controls::TRadioGroup(panel_);
        r->setObjectName(name);
        r->setItems(items);
        r->setItemIndex(item);
        r->setColumns(std::max<int>(1, (static_cast<int>(items.size()) + 3) / 4));  // at most four rows
        place(r, {});
        return r;
    };
    auto scope = [&](const char* name, int max) {
        auto* s = new controls::TzScope(panel_);
        s->setObjectName(name);
        s->setMax(max);
        s->setMinimumSize(100, 40);
        place(s, {});
        return s;
    };

    // ---- lock status ----
    group(0, 3);
    LedCar_lock = lamp("LedCar_lock", "carrier", ReceiveLamp::CarLock);
    LedTimingLock = lamp("LedTimingLock", "timing", ReceiveLamp::TimingLock);
    LedLockDefinitif = lamp("LedLockDefinitif", "lock", ReceiveLamp::LockDefinitif);
    LedTS_OK = lamp("LedTS_OK", "TS", ReceiveLamp::TsOk);
    ledFEC = lamp("ledFEC", "FEC", ReceiveLamp::Fec);
    LedViterbiOuLDPC = lamp("LedViterbiOuLDPC", "Viterbi/LDPC", ReceiveLamp::ViterbiOuLdpc);
    LedTSDataPresent = lamp("LedTSDataPresent", "TS data", ReceiveLamp::TsDataPresent);
    LedGetTSthreadON = lamp("LedGetTSthreadON", "thread", ReceiveLamp::GetTsThreadOn);
    LedBytesReceived = lamp("LedBytesReceived", "bytes", ReceiveLamp::BytesReceived);
    zLedCarrier = zled("zLedCarrier", "carrier");
    zLedSync = zled("zLedSync", "sync");
    zLedTSdataStatus = zled("zLedTSdataStatus", "TS status");
    group(0, 1);
    DemodStateTxt = label("DemodStateTxt", "demod");
    StVber = label("StVber", "", "Vber");
    DeviationCibleTxt = label("DeviationCibleTxt", "target");
    LockTimeTxt = label("LockTimeTxt", "lock time", "- - - ms");
    ByteReceivedTxt = label("ByteReceivedTxt", "received", "000 kb/s");
    DeltaAfficheTimeTxt = label("DeltaAfficheTimeTxt", "tick");
    BitRateTxt = label("BitRateTxt", "bit rate");
    TimingLock = bar("TimingLock", "timing lock", 0, 255);

    // ---- level and quality ----
    group(0, 3);
    StAGC1Unit = label("StAGC1Unit", "AGC1");
    StGainAGC2 = label("StGainAGC2", "AGC2 gain");
    StNiveaudBm = label("StNiveaudBm", "level");
    MeterLevel1 = meter("MeterLevel1", "dBm", -110, -10);
    PanelCarrierLock = bar("PanelCarrierLock", "carrier lock", 0, 100);
    NoiseTxt = label("NoiseTxt", "noise");
    StNoise = label("StNoise", "C/N");
    MeterNoise = meter("MeterNoise", "C/N", 0, 15);
    group(0, 2);
    FecTxt = label("FecTxt", "FEC", kUnknownFec);
    CNmustbeTxt = label("CNmustbeTxt", "", "C/N must be >");
    CNneededTxt = label("CNneededTxt", "");
    ReportTxt = label("ReportTxt", "margin");
    CNbadIcon = label("CNbadIcon", "", "C/N too low");
    CNbadIcon->setStyleSheet("color: #ff0000; font-weight: bold;");
    GvberTxt = label("GvberTxt", "errors");
    GgVber = bar("GgVber", "", 0, 100);
    GgVber->setPosition(100);
    Error1Text = label("Error1Text", "counter");
    NbErr1Txt = label("NbErr1Txt", "1", kNoCount);
    NbErr2Txt = label("NbErr2Txt", "2", kNoCount);
    NbErr3Txt = label("NbErr3Txt", "LDPC", kNoCount);
    QStringList s, s2;
    for (int t = 0; t < 16; ++t) {
        s << errTypeItem(false, t);
        s2 << errTypeItem(true, t);
    }
    group(1, 3);
    ErrTypeGroupDVBS = radio("ErrTypeGroupDVBS", s, 1);
    ErrTypeGroupDVBS2 = radio("ErrTypeGroupDVBS2", s2, 1);
    ErrTypeGroupDVBS2->setVisible(false);
    NbrOfEventGrp = radio("NbrOfEventGrp",
                          {"count with reset", "count without reset", "2^14", "2^16", "2^18", "2^20", "2^22", "average"},
                          0);
    group(1, 2);
    IValTxt = label("IValTxt", "I");
    QvalTxt = label("QvalTxt", "Q");
    zScope1 = scope("zScope1", 250);
    zScope3 = scope("zScope3", 560);
    for (QWidget* w : {static_cast<QWidget*>(CNmustbeTxt), static_cast<QWidget*>(CNneededTxt),
                       static_cast<QWidget*>(ReportTxt), static_cast<QWidget*>(CNbadIcon),
                       static_cast<QWidget*>(GvberTxt)})
        w->setVisible(false);

    // ---- carrier and symbol rate: a panel of their own ----
    PanelDerotator = new QFrame(panel_);
    PanelDerotator->setObjectName("PanelDerotator");
    CaptionedGrid dgrid(PanelDerotator);
    auto dlabel = [&](const char* name, const QString& caption) { return dgrid.label(name, caption); };
    DeviationTrouveeTxt = dlabel("DeviationTrouvéeTxt", "deviation");
    StFreqReal = dlabel("StFreqReal", "frequency");
    FrequenceIFDemandeeTxt = dlabel("FrequenceIFDemandeeTxt", "IF");
    stSRlu = dlabel("stSRlu", "SR read");
    SRtrouveTxt = dlabel("SRtrouveTxt", "SR");
    CarrierWidthTxt = dlabel("CarrierWidthTxt", "width");
    stDeviationSymbolrate = dlabel("stDeviationSymbolrate", "SR deviation");
    CFRupTxt = dlabel("CFRupTxt", "CFR up");
    CFRlowTxt = dlabel("CFRlowTxt", "CFR low");
    band[1]->addWidget(PanelDerotator, 0, Qt::AlignTop);

    // ---- equaliser, I/Q swap, DC offsets ----
    ExtraReadouts = new QFrame(panel_);
    ExtraReadouts->setObjectName("ExtraReadouts");
    CaptionedGrid egrid(ExtraReadouts);
    auto elabel = [&](const char* name, const QString& caption) { return egrid.label(name, caption); };
    auto spectrum = [&](const char* name, const QString& caption) {
        auto* sp = new controls::TzcSpectrum(ExtraReadouts);
        sp->setObjectName(name);
        sp->setNumberOfChannels(8);
        sp->setMinimumSize(80, 30);
        egrid.add(sp, caption);
        return sp;
    };
    zcSpectrum1 = spectrum("zcSpectrum1", "taps +");
    zcSpectrum2 = spectrum("zcSpectrum2", "taps -");
    EtatIQswapTxt = elabel("EtatIQswapTxt", "I/Q swap");
    StIDCoffsetStatus = elabel("StIDCoffsetStatus", "I DC");
    StQDCOffsetStatus = elabel("StQDCOffsetStatus", "Q DC");
    StIQComp = elabel("StIQComp", "I/Q amplitude");
    StIQQuadra = elabel("StIQQuadra", "I/Q phase");
    band[0]->addWidget(ExtraReadouts, 0, Qt::AlignTop);
    for (QHBoxLayout* b : band) b->addStretch(1);

    // The operator's counter choices are applied at once (initial items set above, before this).
    for (controls::TRadioGroup* r : {ErrTypeGroupDVBS, ErrTypeGroupDVBS2, NbrOfEventGrp})
        connect(r, &controls::TRadioGroup::OnClick, this, &ReceiveMeasurement::SetErrorTypeControlP2);

    setHardware(hw);
}

void ReceiveMeasurement::setHardware(vortle::box::BoxHardware* hw) {
    hw_ = hw;
    monitor_.reset();
    if (!hw_) return;
    vs::LockShared shared =
        tuning_ ? vs::LockShared{tuning_->FirstLockPending, tuning_->ColdLockSeen,     tuning_->WarmStartFlag,
                                 tuningControls_->coldWarmVisible, tuning_->TargetDeviation, ls_.StreamWanted,
                                 ls_.TSThreadReleased, ls_.StandardFlag}
                : vs::LockShared{ls_.FirstLockPending, ls_.ColdLockSeen, ls_.WarmStartFlag, ls_.ColdWarmShown,
                                 ls_.TargetDeviation, ls_.StreamWanted, ls_.TSThreadReleased, ls_.StandardFlag};
    monitor_ = std::make_unique<vs::LockMonitor>(hw_->demod, shared);
    attachLockMonitor();
}

void ReceiveMeasurement::shareTuningState(ReceiveControls& controls, ReceiveState& tuning) {
    tuningControls_ = &controls;
    tuning_ = &tuning;
    setHardware(hw_);
}

ReceiveMeasurement::~ReceiveMeasurement() = default;

std::optional<ReceiveLamp> ReceiveMeasurement::lampOf(const instruments::TImage* led) const {
    for (std::size_t i = 0; i < lamps_.size(); ++i)
        if (lamps_[i] == led) return static_cast<ReceiveLamp>(i);
    return std::nullopt;
}

void ReceiveMeasurement::ChangeCouleurLedCyan(instruments::TImage* led) {
    if (const auto l = lampOf(led)) setLamp(*l, !ls_.Lamps[*l]);
}

void ReceiveMeasurement::ChangeCouleurLedSky(instruments::TImage* led) {
    if (const auto l = lampOf(led)) setLamp(*l, !ls_.Lamps[*l]);
}

void ReceiveMeasurement::setLamp(ReceiveLamp l, bool on) {
    if (ls_.Lamps[l] == on) return;
    ls_.Lamps[l] = on;
    (cyan(l) ? cyan_ : sky_).Show(*lampImage(l), on);
    emit lampChanged(l, on);
}

void ReceiveMeasurement::showFec(const QString& text) {
    FecTxt->setText(text);
    ls_.FecKnown = !text.isEmpty() && text != kUnknownFec;
}

bool ReceiveMeasurement::dual() const { return hw::ProfileOf(st_.Box.NimState).dualPath; }

bool ReceiveMeasurement::extraShown() const { return hooks.extraPanelShown && hooks.extraPanelShown(); }

bool ReceiveMeasurement::s2Shown() const {
    return ls_.DemodReads(vs::Standard::DvbS2) || choices().dvbModeItem == 1;
}

// ------------------------------------------------------------------ the tick

void ReceiveMeasurement::AfficheMesuresP2() {
    const ReceiveChoices c = choices();
    if (hw::ProfileOf(st_.Box.NimState).amplifierCount > 0) emit amplifierReadoutsWanted();
    if (!c.speedAsked) {
        AfficheNoiseP2();
        std::uint8_t i = 0, q = 0;
        if (hw_ && GetPowerIQP(hw_->demod, i, q, kPath2)) {
            IValTxt->setText(QString::number(i));
            QvalTxt->setText(QString::number(q));
            zScope1->setChannel1(i);
            zScope1->setChannel2(q);
            zScope1->Push();
        }
        if (extraShown()) {
            AfficheEqualizerP2();
            getIQswapStateP2();
        }
    }
    AfficheRFlevelSTV0903P2();
    if (!PanelDerotator->isHidden()) {
        AfficheCarrierDeviationP2();
        AfficheSymbolrateDeviationAndCarrierWidthP2();
    }
    AfficheCarrierLockSTV0903P2();
    AfficheDemodStatusP2();
    AfficheTSStatusP2();
    AfficheTimingLockP2();
    AfficheMERP2();
    AfficheVberP2();
    AfficheErreursP2();

    // The stream thread's lamp and the box's stream LEDs follow the thread.
    if (monitor_) monitor_->followStreamThread();

    // Tick period and stream rate.
    const TickPeriod::Result p = period_.tick(nowMs());
    if (p.shareText) DeltaAfficheTimeTxt->setText(QString::fromStdString(*p.shareText));
    bytesSeen_ = hooks.streamByteTotal ? hooks.streamByteTotal() : bytesSeenPrev_;
    const StreamRate rate = StreamRateBetween(bytesSeen_, bytesSeenPrev_, p.period);
    if (rate.text) ByteReceivedTxt->setText(QString::fromStdString(*rate.text));

    if (rate.delta > 100 && !lampOn(ReceiveLamp::BytesReceived)) {
        setLamp(ReceiveLamp::BytesReceived, true);
        const int station = st_.CurrentStation;
        if (station != 9)
            emit stationDetected(station, MarginDb(ls_.CNEstimate, ls_.CNNeeded),
                                 QString::fromStdString(ls_.DemodStateText));
        if (!(hooks.sweepPanelsShown && hooks.sweepPanelsShown())) {
            emit stationLine("----------------");
            emit stationLine("station" + QString::number(station) + " detected at " +
                             QString::fromStdString(ls_.FoundFrequencyText));
            emit stationLine("using SR " + QString::fromStdString(ls_.FoundSymbolRateText));
            emit stationLine("----------------");
        }
    } else if (rate.delta <= 7 && lampOn(ReceiveLamp::BytesReceived)) {
        setLamp(ReceiveLamp::BytesReceived, false);
        LockTimeTxt->setText("- - - ms");
        emit playerReadoutsCleared();
    }
    if (extraShown() && hw_) {
        std::int32_t i = 0, q = 0;
        if (hw::GetDCOffsetIQ(hw_->demod, i, q, kPath2)) {
            StIDCoffsetStatus->setText(QString::fromStdString(vd::DcOffsetText(i)));
            StQDCOffsetStatus->setText(QString::fromStdString(vd::DcOffsetText(q)));
        }
        std::uint8_t v = 0;
        if (hw::GetAGC1AMM(hw_->demod, v, kPath2)) StIQComp->setText(QString::fromStdString(vd::IqBalanceText(v)));
        if (hw::GetAGC1QUAD(hw_->demod, v, kPath2)) StIQQuadra->setText(QString::fromStdString(vd::IqBalanceText(v)));
    }
    if (hooks.playerPlaying && hooks.playerPlaying()) emit playerStatisticsWanted();
}

// ------------------------------------------------------------ lock status

void ReceiveMeasurement::attachLockMonitor() {
    vs::LockMonitor::Events& e = monitor_->events;
    e.standardRead = [this](vs::Standard s) {
        const vs::StandardCaptions c = vs::CaptionsOf(s, choices().french);
        DemodStateTxt->setText(c.state);
        ls_.DemodStateText = c.state;
        if (tuningControls_) tuningControls_->demodStateText = c.state;
        if (c.errorFigure) {
            StVber->setText(c.errorFigure);
            ls_.LdpcErrorFigure = s == vs::Standard::DvbS2;
        }
        const bool changed = ls_.DemodStandard != s;
        ls_.DemodStandard = s;
        if (changed) emit demodStandardChanged(s);
    };
    e.carrierLoopSet = [this](vs::Standard s) {
        // The group going away first: both shown at once would widen the window for good.
        if (s != vs::Standard::DvbS2) ErrTypeGroupDVBS2->setVisible(false);
        if (s != vs::Standard::DvbS) ErrTypeGroupDVBS->setVisible(false);
        ErrTypeGroupDVBS2->setVisible(s == vs::Standard::DvbS2);
        ErrTypeGroupDVBS->setVisible(s == vs::Standard::DvbS);
        SetErrorTypeControlP2();
    };
    e.lampChanged = [this](vs::Lamp l, bool on) { showLamp(l, on); };
    e.statusRead = [this](const vs::TickStatus& s) {
        zLedCarrier->setLEDColor(s.carrier ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
    };
    e.definitiveRead = [this](bool on) {
        zLedSync->setLEDColor(on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        // A station being received keeps what was found for it.
        if (on && lampOn(ReceiveLamp::CarLock) && lampOn(ReceiveLamp::TimingLock) &&
            lampOn(ReceiveLamp::LockDefinitif) && st_.CurrentStation != 9)
            emit stationFound(st_.CurrentStation, ls_.FoundFrequency, ls_.FoundSymbolRate);
    };
    e.deviationTarget = [this](std::int32_t kHz) { DeviationCibleTxt->setText(QString::number(kHz) + "kHz"); };
    e.ldpcModeOn = [this] { SetLDPCmodeP2(); };
    e.ldpcModeOff = [this] { StopLDPCmodeP2(); };
    e.fecLocked = [this] { AfficheFecP2(); };
    e.modcodLocked = [this] { AfficheAndOptimiseModCodP2(); };
    e.coldLockSeen = [this] { emit coldWarmShown(); };
    e.noDefinitiveLock = [this] { fixedRateFallback(false); };
    e.reSearch = [this] { emit reSearchWanted(); };
    e.releaseStreamThread = [this] { return hooks.releaseStreamThread && hooks.releaseStreamThread(); };
    e.holdStreamThread = [this] { return hooks.holdStreamThread && hooks.holdStreamThread(); };
    e.streamReleased = [this] {
        if (st_.UdpOutputOn && !(hooks.playerPlaying && hooks.playerPlaying())) emit playerStartWanted();
    };
    e.streamLockLost = [this] { emit playerStopWanted(); };
    e.streamThreadChanged = [this](bool running) {
        if (!running) ByteReceivedTxt->setText("000 kb/s");
        if (hw_) hw::SetTSLeds(hw_->i2c, false, running);
    };
}

void ReceiveMeasurement::showLamp(vs::Lamp l, bool on) {
    switch (l) {
    case vs::Lamp::Carrier: return setLamp(ReceiveLamp::CarLock, on);
    case vs::Lamp::Timing: return setLamp(ReceiveLamp::TimingLock, on);
    case vs::Lamp::Definitive: return setLamp(ReceiveLamp::LockDefinitif, on);
    case vs::Lamp::StreamLockReported: return setLamp(ReceiveLamp::TsOk, on);
    case vs::Lamp::Fec: return setLamp(ReceiveLamp::Fec, on);
    case vs::Lamp::ViterbiOrLdpc: return setLamp(ReceiveLamp::ViterbiOuLdpc, on);
    case vs::Lamp::DataPresent: return setLamp(ReceiveLamp::TsDataPresent, on);
    case vs::Lamp::StreamThread: return setLamp(ReceiveLamp::GetTsThreadOn, on);
    case vs::Lamp::StreamData:
    {
        zLedTSdataStatus->setLEDColor(on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        bool& pending = tuning_ ? tuning_->LockTimePending : ls_.LockTimePending;
        if (on && pending) {
            const std::int64_t start = tuning_ ? tuning_->SearchStartTick : std::int64_t{ls_.SearchStartTick};
            const std::int64_t now = tuning_ ? clock_.tickMs() : std::int64_t{nowMs()};
            const std::int64_t ms = std::llabs(now - start);
            LockTimeTxt->setText(QString::number(ms) + " ms");
            pending = false;
        }
        return;
    }
    case vs::Lamp::Count: return;
    }
}

void ReceiveMeasurement::AfficheDemodStatusP2() {
    if (!monitor_) return;
    const ReceiveChoices c = choices();
    monitor_->setNim(st_.Box.NimState, kPath2);
    vs::LockChoices lc;
    lc.carrierLoopItem = 2;  // CAR2CFG 0x26 in DVB-S2, 0x22 in DVB-S
    lc.dvbModeItem = c.dvbModeItem;
    lc.searchAlgoItem = c.searchAlgoItem;
    monitor_->setChoices(lc);
    monitor_->readDemodStatus();
}

void ReceiveMeasurement::AfficheTSStatusP2() {
    if (!monitor_) return;
    if (monitor_->readStreamStatus()) AfficheTsBitrateP2();
}

void ReceiveMeasurement::AfficheTimingLockP2() {
    std::int32_t v = 0;
    if (!hw_ || !GetTimingLockP(hw_->demod, v, kPath2)) return;
    TimingLock->setPosition(TimingLockGaugeP2(v, choices().agc2RefBar == 56));
}

void ReceiveMeasurement::AfficheTsBitrateP2() {
    if (bitrateResetPending_) {
        if (!write(hw::reg::TSBITRATE1, 0) || !write(static_cast<std::uint16_t>(hw::reg::TSBITRATE1 + 1), 0)) return;
        bitrateResetPending_ = false;
    }
    std::uint32_t rate = 0;
    if (hw_ && GetTSBitrateP(hw_->demod, st_.Box.NimState, rate, kPath2)) BitRateTxt->setText(QString::number(rate));
}

// ---------------------------------------------------------- signal quality

void ReceiveMeasurement::AfficheRFlevelSTV0903P2() {
    if (!hw_) return;
    const hw::NimType nim = st_.Box.NimState;
    std::uint16_t agc1 = 0;
    std::int32_t level = 0;
    if (!GetAGCIQInP(hw_->demod, nim, agc1, level, kPath2)) return;
    StAGC1Unit->setText(QString::number(agc1));
    const ReceiveChoices c = choices();
    std::uint16_t a = 0;
    std::uint32_t hmax = 0;
    std::int32_t hmin = 0, g = 0;
    std::optional<vd::Agc2Reading> agc2;
    if (GetAGC2LevelP(hw_->demod, nim, c.scanSymbolRateKs, c.scanAgc2RefBar, a, hmax, hmin, g, kPath2)) {
        agc2 = vd::Agc2Reading{a, static_cast<int>(hmax), hmin, g};
        StGainAGC2->setText(QString::fromStdString(vd::AgcGainText(static_cast<double>(Rounded(g / 10.0)))));
    }
    const vd::RfLevel r = vd::ComputeRfLevel(nim, vd::Agc1Reading{agc1, level}, agc2);
    StNiveaudBm->setText(QString::fromStdString(vd::RfLevelText(r.level)));
    MeterLevel1->setPosition(r.level);
}

void ReceiveMeasurement::AfficheCarrierLockSTV0903P2() {
    std::uint8_t ldi = 0;
    if (!hw_ || !hw::GetLDI(hw_->demod, ldi, kPath2)) return;
    PanelCarrierLock->setPosition(vd::CarrierLockGauge(ldi));
}

void ReceiveMeasurement::AfficheNoiseP2() {
    std::uint8_t high = 0, low = 0;
    if (!hw_ || !GetNoiseDataP(hw_->demod, high, low, kPath2)) return;
    zScope3->setChannel1(static_cast<std::uint16_t>(low + 4 * high));
    zScope3->Push();
}

void ReceiveMeasurement::AfficheMERP2() {
    if (!hw_) return;
    const bool s2 = s2Shown() || ls_.LdpcErrorFigure;
    const bool dualChip = dual();
    hw::StvDemod& d = hw_->demod;
    std::uint16_t mean = 0;
    std::int32_t cn = ls_.CNEstimate;
    const bool ok = s2 ? (dualChip ? GetMERFromNNOSPLHTP(d, mean, cn, kPath2) : hw::GetMERFromNNOSPLHT(d, mean, cn, kPath2))
                       : (dualChip ? hw::GetMERFromNNOSDATAT(d, mean, cn, kPath2) : hw::GetMERFromNOSDATAT(d, mean, cn, kPath2));
    // An estimate that could not be read leaves every C/N display as it was.
    if (!ok) return;
    ls_.CNEstimate = cn;
    NoiseTxt->setText(QString::fromStdString(vd::NoiseText(s2, mean, cn)));
    if (!s2 || dualChip)
        if (const auto max = vd::MeterMaximumFor(cn)) MeterNoise->setPositionMax(*max);
    StNoise->setText(QString::fromStdString(vd::CnText(s2, dualChip ? vd::CnChip::Dual : vd::CnChip::SinglePath, cn)));
    MeterNoise->setPosition(s2 ? cn / 10.0 : static_cast<double>(Rounded(cn / 10.0)));

    if (ls_.FecKnown) {
        const bool enough = !vd::CnBelowNeeded(cn, ls_.CNNeeded);
        CNmustbeTxt->setVisible(true);
        CNneededTxt->setVisible(true);
        CNbadIcon->setVisible(!enough);
        ReportTxt->setVisible(enough);
        if (enough) ReportTxt->setText(QString::fromStdString(vd::MarginText(cn, ls_.CNNeeded)));
        if (s2 || !enough) {
            GvberTxt->setText(QString::number(Rounded(GgVber->Position())) + "%");
            GvberTxt->setVisible(true);
        }
    } else if (!s2) {
        for (QWidget* w : {static_cast<QWidget*>(CNmustbeTxt), static_cast<QWidget*>(CNneededTxt),
                           static_cast<QWidget*>(ReportTxt), static_cast<QWidget*>(CNbadIcon)})
            w->setVisible(false);
    } else {
        ReportTxt->setVisible(false);
        CNbadIcon->setVisible(false);
        GvberTxt->setVisible(false);
        GgVber->setPosition(100);
    }
    QFont f = StNoise->font();
    const bool locked = (lampOn(ReceiveLamp::CarLock) && lampOn(ReceiveLamp::TimingLock)) ||
                        lampOn(ReceiveLamp::LockDefinitif);
    f.setBold(locked);
    f.setItalic(!locked);
    StNoise->setFont(f);
}

void ReceiveMeasurement::AfficheVberP2() {
    if (!lampOn(ReceiveLamp::ViterbiOuLdpc)) {
        GgVber->setPosition(100);
        for (QLabel* l : {NbErr1Txt, NbErr2Txt, NbErr3Txt}) l->setText(kNoCount);
        return;
    }
    GgVber->setEnabled(true);
    for (QLabel* l : {NbErr1Txt, NbErr2Txt}) l->setStyleSheet("background-color: #ffffff; color: #000000;");
    std::uint8_t percent = 0;
    if (hw_ && hw::GetVError(hw_->demod, percent, kPath2)) {
        GgVber->setPosition(percent);
        GvberTxt->setText(QString::number(Rounded(GgVber->Position())) + "%");
        GvberTxt->setVisible(true);
    } else {
        GgVber->setPosition(100);
        emit logLine("vber mal lu");
        GvberTxt->setVisible(false);
    }
}

void ReceiveMeasurement::AfficheErreursP2() {
    if (!hw_) return;
    hw::StvDemod& d = hw_->demod;
    if (s2Shown()) {
        std::uint8_t e1 = 0, e0 = 0;
        std::optional<std::uint32_t> n;
        if (d.ReadSTVRegister(hw::modcodreg::LDPCERR1, e1) && d.ReadSTVRegister(hw::modcodreg::LDPCERR0, e0)) {
            n = vd::LdpcErrorCount(dual() ? vd::CnChip::Dual : vd::CnChip::SinglePath, e1, e0);
            NbErr3Txt->setText(QString::number(*n));
            // The single-path chips count from zero again after each reading.
            if (!dual() && (!d.WriteSTVRegister(hw::modcodreg::LDPCERR1, 0) ||
                            !d.WriteSTVRegister(hw::modcodreg::LDPCERR0, 0)))
                return;
        }
        if (ls_.FecKnown) {
            // Unread counters leave the gauge as it was rather than showing no errors.
            if (n) {
                GgVber->setPosition(vd::LdpcGaugePercent(*n));
                GvberTxt->setText(QString::number(Rounded(GgVber->Position())) + "%");
            }
            GvberTxt->setVisible(true);
            NbErr3Txt->setVisible(true);
        } else {
            NbErr3Txt->setText(kNoCount);
            NbErr1Txt->setText(kNoCount);
        }
    }
    std::uint32_t c1 = 0, c2 = 0;
    if (!GetErrorCountersP(d, c1, c2, kPath2)) return;
    if (ls_.FecKnown) {
        NbErr1Txt->setText(QString::number(c1));
        NbErr2Txt->setText(QString::number(c2));
        NbErr2Txt->setStyleSheet(c2 != 0 ? "background-color: #ff0000; color: #ffffff;"
                                         : "background-color: #ffffff; color: #000000;");
    } else {
        NbErr1Txt->setText(kNoCount);
        NbErr2Txt->setText(kNoCount);
    }
}

void ReceiveMeasurement::SetErrorTypeControlP2() {
    const ReceiveChoices c = choices();
    int t = 0;
    bool any = false, s2 = false;
    if (c.dvbModeItem == 0 || ls_.DemodReads(vs::Standard::DvbS)) {
        t = ErrTypeGroupDVBS->ItemIndex();
        any = true;
    }
    if (c.dvbModeItem == 1 || ls_.DemodReads(vs::Standard::DvbS2)) {
        t = ErrTypeGroupDVBS2->ItemIndex();
        any = s2 = true;
    }
    if (!any || t < 0) t = 0;
    if (any) Error1Text->setText(QString::fromStdString(ErrorCounterLabel(s2, t)));
    const int events = NbrOfEventGrp->ItemIndex() < 0 ? 0 : NbrOfEventGrp->ItemIndex();
    if (hw_) hw::SetErrorCounterType(hw_->demod, vd::ErrorControlValue(t, events), 0xC0, kPath2);
}

void ReceiveMeasurement::showCnNeeded(const std::string& text) {
    cnNeededText_ = text;
    CNneededTxt->setText(QString::fromStdString(text));
    const auto v = CNNeededFromText(text);
    if (!v) {
        ls_.CNNeeded = 0;
        emit debugLine("error CNneeded");
        CNmustbeTxt->setVisible(false);
        CNneededTxt->setVisible(false);
        return;
    }
    ls_.CNNeeded = *v;
    CNmustbeTxt->setVisible(true);
    CNneededTxt->setVisible(true);
}

void ReceiveMeasurement::fixedRateFallback(bool modcodTable) {
    const ReceiveChoices c = choices();
    showFec(kUnknownFec);
    ReportTxt->setVisible(false);
    CNbadIcon->setVisible(false);
    if (c.dvbModeItem == 0 && c.fecSQPSKItem >= 1 && c.fecSQPSKItem <= 6) {
        showFec(QString::fromStdString(FixedCodeRateText(c.fecSQPSKItem)));
        showCnNeeded(modcodTable ? CNNeededDVBSModcodFallback(c.fecSQPSKItem) : CNNeededDVBS(c.fecSQPSKItem));
    } else {
        CNmustbeTxt->setVisible(false);
        CNneededTxt->setVisible(false);
    }
    GvberTxt->setVisible(false);
    GgVber->setPosition(100);
}

void ReceiveMeasurement::AfficheFecP2() {
    std::uint8_t rate = 0;
    if (!hw_ || !hw::GetViterbiPuncture(hw_->demod, rate, kPath2)) return;
    if (!lampOn(ReceiveLamp::Fec)) return fixedRateFallback(false);
    if (rate == 0) {
        showFec(QString::fromStdString(vd::PunctureText(0)));
        return;
    }
    showFec(QString::fromStdString(vd::PunctureText(rate)));
    const auto item = CodeRateItemOfByte(rate);
    showCnNeeded(item ? CNNeededDVBS(*item) : cnNeededText_);
}

void ReceiveMeasurement::AfficheAndOptimiseModCodP2() {
    if (!hw_) return;
    if (choices().debugVisible) emit debugLine("affichage du FEC, modcod et roll off");
    std::string name;
    std::uint8_t modcod = 0, frame = 0;
    if (GetModcodName(hw_->demod, name, modcod, frame, kPath2)) {
        ls_.ModcodIndex = modcod;
        ls_.FrameType = frame;
        if (lampOn(ReceiveLamp::Fec)) {
            std::string text = name + vd::FrameSuffix(frame);
            std::uint8_t tmg = 0;
            if (read(hw::reg::TMGOBS, tmg))
                if (const auto r = vd::RollOffFromTmgobs(tmg)) text += r->text;
            showFec(QString::fromStdString(text));
            ls_.CNNeeded = ModcodCNNeeded(modcod);
            cnNeededText_ = CNNeededText(ls_.CNNeeded);
            CNneededTxt->setText(QString::fromStdString(cnNeededText_));
        } else {
            fixedRateFallback(true);
        }
        std::uint8_t aclc = 0;
        if (read(hw::modcodreg::ACLC, aclc) && frame < 2) {
            vd::CarrierLoopPresets p = vd::CarrierLoopPresetsFor(aclc, modcod, choices().receiveSymbolRateHz);
            if (modcod == 0) p.qpsk2 = aclc & 0x0F;
            emit pllCorrectionPresets(p);
        }
    }
    if (hooks.delineatorReadouts) hooks.delineatorReadouts();
}

bool ReceiveMeasurement::Activate_modcod_FullP2() {
    if (!hw_) return false;
    const bool debug = choices().debugVisible;
    if (debug) {
        emit debugLine(QString(kDashLine, '-'));
        emit debugLine(QString::asprintf("Blind Mode for  Frame and Pilots set using Code4bits  $%x", 0u));
        emit debugLine(dual() ? "Set registres des fec DVBS2 du STV0910 tous à ON => MODCOSLST=$00"
                              : "Set registres des fec DVBS2 du STV0903 mode Full");
    }
    if (!hw::WriteFullModcodList(hw_->demod, dual(), kPath2)) return false;
    if (!wait(100000)) return false;
    getSTV0903FECvaluesP2();
    return true;
}

bool ReceiveMeasurement::Stop_modcodP2() { return hw_ && hw::Stop_modcod(hw_->demod, kPath2); }

void ReceiveMeasurement::SetLDPCmodeP2() {
    if (!hw_) return;
    hw::SetLdpcMode(hw_->demod, dual(), [this] { return Activate_modcod_FullP2(); }, kPath2, 0x0C);
}

void ReceiveMeasurement::StopLDPCmodeP2() {
    if (hw_) hw::StopLdpcMode(hw_->demod, dual(), kPath2);
}

void ReceiveMeasurement::getSTV0903FECvaluesP2() {
    const ReceiveChoices c = choices();
    if (!hw_ || c.select2ModItem == 1) return;
    std::uint8_t prvit = 0;
    if (!hw::GetViterbiPunctures(hw_->demod, prvit, kPath2)) return;
    if (c.debugVisible) {
        emit debugLine(QString(kDotLine, '.'));
        emit debugLine("lecture du registre PRVIT fait par GetSTV0903 fec values");
        emit puncturesRead(QString::fromStdString(vt::PunctureReadbackText(prvit)));
    }
    if (ls_.DemodReads(vs::Standard::DvbS2) && c.dvbModeItem != 1) return;
    std::array<std::uint8_t, 16> list{};
    if (!hw::GetModcodList(hw_->demod, list, kPath2)) {
        emit debugLine("problem reading fec DVBS2");
        return;
    }
    if (!c.debugVisible) return;
    for (const vt::ModcodReadbackLabel& l : vt::kModcodReadbackLabels)
        emit debugLine(QString::fromUtf8(l.text.data(), static_cast<int>(l.text.size())) +
                       QString::asprintf("$%.2x", static_cast<unsigned>(list[static_cast<std::size_t>(l.index)])));
}

void ReceiveMeasurement::OptimiseParametresP2() {
    const CarrierLoopExponents e = CarrierLoopExponentsFor(choices().receiveSymbolRateHz, st_.Box.NimState);
    if (choices().autoPllCorrQPSK) emit carrierLoopExponentsChosen(e.A, e.B, e.A);
    else emit carrierLoopExponentsChosen(9, 9, 9);
}

void ReceiveMeasurement::AfficheEqualizerP2() {
    std::array<std::int32_t, 8> taps{};
    if (!hw_ || !hw::GetEqualizerTaps(hw_->demod, taps, kPath2)) return;
    for (int n = 0; n < 8; ++n) {
        const auto [up, down] = vd::EqualizerBars(taps[static_cast<std::size_t>(n)]);
        zcSpectrum1->SetChannel(n + 1, up);
        zcSpectrum2->SetChannel(n + 1, down);
    }
}

void ReceiveMeasurement::getIQswapStateP2() {
    std::uint8_t fecm = 0;
    if (!read(kFECM, fecm)) return;
    EtatIQswapTxt->setText((fecm & 0x01) ? "ON" : "OFF");
}

// ------------------------------------------------------ carrier, symbol rate

void ReceiveMeasurement::AfficheCarrierDeviationP2() {
    if (!hw_) return;
    const hw::NimType nim = st_.Box.NimState;
    std::int32_t offset = 0;
    if (!GetCarrierOffsetP(hw_->demod, nim, offset, kPath2)) {
        DeviationTrouveeTxt->setText(QString::fromStdString(vd::DeviationFoundText(std::nullopt)));
        return;
    }
    ls_.CarrierOffsetP2 = vd::CarrierDeviationKHz(offset, nim);
    DeviationTrouveeTxt->setText(QString::fromStdString(vd::DeviationFoundText(ls_.CarrierOffsetP2)));
    const ReceiveChoices c = choices();
    ls_.FoundFrequency = vd::ReceivedFrequencyKHz(ls_.CarrierOffsetP2, c.freqMise, c.freqMise, st_.CalibrationPPM,
                                                  c.lnbOffsetKHz, c.offsetSignMinus);
    ls_.FoundFrequencyText = vd::KHzText(ls_.FoundFrequency);
    StFreqReal->setText(QString::fromStdString(ls_.FoundFrequencyText));
    FrequenceIFDemandeeTxt->setText(QString::number(static_cast<std::int64_t>(ls_.CarrierOffsetP2) + c.freqMise) + "kHz");
}

void ReceiveMeasurement::AfficheCarrierDeviationLimitP2() {
    std::int16_t up = 0, low = 0;
    if (!hw_ || !hw::GetCarrierLimits(hw_->demod, up, low, kPath2)) return;
    const std::uint32_t clock = dual() ? hw_->demod.MasterClockDual : hw_->demod.MasterClock;
    CFRupTxt->setText(QString::fromStdString(CarrierLimitText(up, clock)));
    CFRlowTxt->setText(QString::fromStdString(CarrierLimitText(low, clock)));
}

void ReceiveMeasurement::AfficheSymbolrateDeviationAndCarrierWidthP2() {
    std::uint32_t s = 0;
    std::int32_t dev = 0;
    std::uint8_t b3 = 0, b2 = 0, b1 = 0, b0 = 0;
    if (!hw_ || !GetSymbolRateP2Scanner(hw_->demod, s, dev, b3, b2, b1, b0)) return;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(s, dev, 0.35);
    ls_.FoundSymbolRate = static_cast<std::uint32_t>(Rounded((static_cast<double>(s) + dev) / 1000.0));
    stSRlu->setText(QString::fromStdString(t.measured));
    ls_.FoundSymbolRateText = t.found;
    SRtrouveTxt->setText(QString::fromStdString(t.found));
    CarrierWidthTxt->setText(QString::fromStdString(t.width));
    stDeviationSymbolrate->setText(QString::fromStdString(t.deviation));
}

}  // namespace scanner
