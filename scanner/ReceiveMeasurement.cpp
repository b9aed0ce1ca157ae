#include "scanner/ReceiveMeasurement.h"

#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <optional>
#include <string_view>

#include <cmath>
#include <cstdlib>

#include "common/display/ReceptionDisplay.h"
#include "common/display/SignalQuality.h"
#include "common/session/LockMonitor.h"
#include "controls/SizedTexts.h"
#include "common/tuning/DvbMode.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/demod/ModcodFilter.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace vd = vortle::display;
namespace vs = vortle::session;
namespace vt = vortle::tuning;

namespace {
// An LED given its colour by the measurement loop; shown from its first colour on.
void showLed(controls::TzLed* led, controls::TzLed::LedColorType colour) {
    // The colour is set before show(), so an LED that was hidden appears with this colour and
    // never with its earlier one; calling show() on a widget already shown changes nothing in Qt.
    led->setLEDColor(colour);
    led->show();
}

// Read-outs two to a row, each behind its caption, in a frame's grid.
class CaptionedGrid {
public:
    // The layout is created on the frame, which installs it there; zero margins and one- or
    // three-pixel spacing keep the read-outs packed.
    explicit CaptionedGrid(QFrame* frame) : frame_(frame), grid_(new QGridLayout(frame)) {
        grid_->setContentsMargins(0, 0, 0, 0);
        grid_->setHorizontalSpacing(3);
        grid_->setVerticalSpacing(1);
    }
    // Cell n goes to row n/2, with its caption right-aligned in column 0 or 2 and its widget in
    // the column after that; for example, cell 5 lands in row 2, with its caption in column 2 and
    // its widget in column 3.
    void add(QWidget* w, const QString& caption) {
        grid_->addWidget(new QLabel(caption, frame_), index_ / 2, (index_ % 2) * 2, Qt::AlignRight);
        grid_->addWidget(w, index_ / 2, (index_ % 2) * 2 + 1);
        ++index_;
    }
    // Leaves the next cell empty.
    void skip() { ++index_; }
    // The read-out is parented to the frame, sized for widest so its width never changes, and
    // named so it can be found by object name. It takes the next cell.
    QLabel* label(const char* name, const QString& caption, const QString& widest) {
        auto* l = new controls::TReadoutLabel(widest, frame_);
        l->setObjectName(name);
        add(l, caption);
        return l;
    }

private:
    // The frame that owns the captions and widgets this grid creates.
    QFrame* frame_;
    QGridLayout* grid_;
    // The number of cells used so far, including the empty ones that skip() leaves.
    int index_ = 0;
};

// The FEC text shown while no code rate is known; showFec compares against it to decide
// ls_.FecKnown.
constexpr const char* kUnknownFec = vd::kUnknownCodeRateText;
// Shown in place of an error count whenever no count applies: the Viterbi/LDPC lamp is off or the
// FEC is unknown.
constexpr const char* kNoCount = "----";
constexpr std::uint16_t kFECM = hw::reg::FECM;  // path 1; its bit 0 is the I/Q swap
// Widths of the separator lines of the MODCOD debug lines.
constexpr int kDotLine = 57;

// nearbyint rounds in the current rounding mode, which by default sends ties to even, and lround
// then converts the result; so 2.5 becomes 2 and 3.5 becomes 4.
long Rounded(double v) { return std::lround(std::nearbyint(v)); }

// The caption of counter type t, from the DVB-S list when s2 is false and from the DVB-S2 list
// when it is true.
QString errTypeItem(bool s2, int t) { return QString::fromStdString(ErrorCounterLabel(s2, t)); }

QString Widest(const QFont& font, const QStringList& texts) { return controls::TReadoutLabel::Widest(font, texts); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The constructor builds every widget of the panel. It then connects the counter choices and
// creates the lock monitor through setHardware, so the initial radio items are set before any
// handler can write a register.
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
    // Band 0 sits above band 1; each instrument group below is a grid added to one of them.
    std::array<QHBoxLayout*, 2> band{new QHBoxLayout, new QHBoxLayout};
    for (QHBoxLayout* b : band) {
        b->setSpacing(4);
        bands->addLayout(b);
    }
    // The stretch under the bands keeps both of them at the top of the panel.
    bands->addStretch(1);
    // These are the state of the group being filled, shared by the lambdas below; group() must run
    // before the first place(), because place() adds to grid.
    QGridLayout* grid = nullptr;
    int kColumns = 1;
    int cellIndex = 0;
    // Starts a new grid in the given band and restarts the cell count, so the next widget goes to
    // row 0, column 0.
    auto group = [&](int bandIndex, int columns) {
        grid = new QGridLayout;
        grid->setHorizontalSpacing(3);
        grid->setVerticalSpacing(1);
        band[static_cast<std::size_t>(bandIndex)]->addLayout(grid);
        kColumns = columns;
        cellIndex = 0;
    };
    auto place = [&](QWidget* w, const QString& caption) {
        // With three columns, cell 4 goes to row 1; its caption goes in grid column 2 and its
        // widget in column 3.
        const int row = cellIndex / kColumns, col = (cellIndex % kColumns) * 2;
        ++cellIndex;
        // An empty caption leaves the caption column of that cell empty, while the widget still
        // takes the column after it.
        if (!caption.isEmpty()) grid->addWidget(new QLabel(caption, panel_), row, col);
        grid->addWidget(w, row, col + 1);
    };
    // A read-out, as wide as the widest text it shows, so that nothing moves when its text changes.
    auto label = [&](const char* name, const QString& caption, const QString& text, const QString& widest) {
        auto* l = new controls::TReadoutLabel(widest, panel_, text);
        l->setObjectName(name);
        place(l, caption);
        return l;
    };
    // The standard pictures must be registered before the lookups below find them by name.
    for (const auto& [name, picture] : instruments::StandardPictures()) holders_.Add(name, picture);
    // Each set is a pair of pictures, and Show draws one of them on an image according to the
    // lamp's on/off state.
    cyan_ = {holders_.Find("LedVerteCyan"), holders_.Find("ledRougeCyan")};
    sky_ = {holders_.Find("ledVerteSky"), holders_.Find("ledRougeSky")};
    // Each lamp is stored in lamps_ at the index of its ReceiveLamp, which is how lampOf and
    // setLamp find it later; it starts drawn as off.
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
        // As the window sets them: lit, red, on the steel pattern, hidden until the measurement
        // loop first gives them a colour (their place kept meanwhile, so nothing moves then).
        auto* l = new controls::TzLed(panel_);
        l->setObjectName(name);
        controls::MakeStatusLed(l);
        place(l, caption);
        return l;
    };
    // The minimum size keeps a bar visible even in a tight grid; the range is fixed here, and
    // setPosition is given values in that range.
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
        // The number of columns is the number of items divided by four, rounded up: sixteen
        // counter types make 4 columns of 4 rows, and the eight event choices make 2 columns.
        r->setColumns(std::max<int>(1, (static_cast<int>(items.size()) + 3) / 4));  // at most four rows
        place(r, {});
        return r;
    };
    // max is the full scale of the scope's trace; Push adds the channel values set before it as
    // the next point.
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
    // The widest texts the read-outs show (a lock's extremes; a counter's 32 bits).
    const QFont& f = panel_->font();
    const QString count = "4294967295";
    QStringList states, fecs{kUnknownFec, Q(vd::PunctureText(0))}, counters;
    // Every lock state is listed in both languages, so the demod read-out is as wide as its widest
    // caption whichever language is chosen.
    for (vs::Standard st : {vs::Standard::Searching, vs::Standard::S2Header, vs::Standard::DvbS2, vs::Standard::DvbS})
        for (bool french : {false, true}) states << vs::CaptionsOf(st, french).state;
    // Each MODCOD from 0 to 28 with each of the four frame suffixes and the trailing "35" gives
    // the longest FEC text showModcod can produce.
    for (int m = 0; m <= 28; ++m)
        for (int frame = 0; frame < 4; ++frame) fecs << Q(ModcodName(static_cast<std::uint8_t>(m)) + vd::FrameSuffix(frame) + "35");
    for (int t = 0; t < 16; ++t) counters << errTypeItem(false, t) << errTypeItem(true, t);
    // A single column, so each read-out has a row of its own.
    group(0, 1);
    DemodStateTxt = label("DemodStateTxt", "demod", {}, Widest(f, states));
    // The caption changes between "Vber" and "LDPC" through showErrorFigure, so it is sized for
    // both.
    StVber = label("StVber", "", "Vber", Widest(f, {"Vber", "LDPC"}));
    DeviationCibleTxt = label("DeviationCibleTxt", "target", {}, "-99999kHz");
    LockTimeTxt = label("LockTimeTxt", "lock time", "- - - ms", "999999 ms");
    ByteReceivedTxt = label("ByteReceivedTxt", "received", "000 kb/s", "9999999 kb/s");
    DeltaAfficheTimeTxt = label("DeltaAfficheTimeTxt", "tick", {}, "9999%");
    BitRateTxt = label("BitRateTxt", "bit rate", {}, "999999999");
    // The timing-lock bar spans 0 to 255; showTimingLock sets it from TimingLockGaugeP2.
    TimingLock = bar("TimingLock", "timing lock", 0, 255);

    // ---- level and quality ----
    group(0, 3);
    StAGC1Unit = label("StAGC1Unit", "AGC1", {}, "65535");
    StGainAGC2 = label("StGainAGC2", "AGC2 gain", {}, Q(vd::AgcGainText(-88.8)));
    StNiveaudBm = label("StNiveaudBm", "level", {}, Q(vd::RfLevelText(-1000)));
    MeterLevel1 = meter("MeterLevel1", "dBm", -110, -10);
    PanelCarrierLock = bar("PanelCarrierLock", "carrier lock", 0, 100);
    NoiseTxt = label("NoiseTxt", "noise", {}, Q(vd::NoiseText(true, 65535, 990)));
    StNoise = label("StNoise", "C/N", {}, Q(vd::CnText(true, vd::CnChip::SinglePath, -99)));
    MeterNoise = meter("MeterNoise", "C/N", 0, 15);
    group(0, 2);
    FecTxt = label("FecTxt", "FEC", kUnknownFec, Widest(f, fecs));
    CNmustbeTxt = label("CNmustbeTxt", "", "C/N must be >", "C/N must be >");
    CNneededTxt = label("CNneededTxt", "", {}, Q(CNNeededText(99.99)));
    ReportTxt = label("ReportTxt", "margin", {}, Q(vd::MarginText(-990, 99.0)));
    CNbadIcon = label("CNbadIcon", "", "C/N too low", "C/N too low");
    // Shown only while the measured C/N is below the level needed, in place of the margin
    // read-out.
    CNbadIcon->setStyleSheet("color: #ff0000; font-weight: bold;");
    GvberTxt = label("GvberTxt", "errors", {}, "100%");
    GgVber = bar("GgVber", "", 0, 100);
    // 100 is the position the gauge returns to whenever no error figure is measured, so it starts
    // there.
    GgVber->setPosition(100);
    Error1Text = label("Error1Text", "counter", {}, Widest(f, counters));
    NbErr1Txt = label("NbErr1Txt", "1", kNoCount, count);
    NbErr2Txt = label("NbErr2Txt", "2", kNoCount, count);
    NbErr3Txt = label("NbErr3Txt", "LDPC", kNoCount, count);
    // Sixteen counter types for each standard, built in the same way as the captions used for the
    // widest counter text.
    QStringList s, s2;
    for (int t = 0; t < 16; ++t) {
        s << errTypeItem(false, t);
        s2 << errTypeItem(true, t);
    }
    group(1, 3);
    // Only one of the two counter-type groups is visible at a time; carrierLoopSet and errorForm
    // switch between them according to the standard.
    ErrTypeGroupDVBS = radio("ErrTypeGroupDVBS", s, 1);
    ErrTypeGroupDVBS2 = radio("ErrTypeGroupDVBS2", s2, 1);
    ErrTypeGroupDVBS2->setVisible(false);
    NbrOfEventGrp = radio("NbrOfEventGrp",
                          {"count with reset", "count without reset", "2^14", "2^16", "2^18", "2^20", "2^22", "average"},
                          0);
    group(1, 2);
    IValTxt = label("IValTxt", "I", {}, "-32768");
    QvalTxt = label("QvalTxt", "Q", {}, "-32768");
    zScope1 = scope("zScope1", 250);
    zScope3 = scope("zScope3", 560);
    // The C/N verdict read-outs stay hidden until an FEC is known; showMer and showCnNeeded reveal
    // them.
    for (QWidget* w : {static_cast<QWidget*>(CNmustbeTxt), static_cast<QWidget*>(CNneededTxt),
                       static_cast<QWidget*>(ReportTxt), static_cast<QWidget*>(CNbadIcon),
                       static_cast<QWidget*>(GvberTxt)})
        w->setVisible(false);

    // ---- carrier and symbol rate: a panel of their own ----
    PanelDerotator = new QFrame(panel_);
    PanelDerotator->setObjectName("PanelDerotator");
    // The derotator read-outs go two to a row in a frame of their own, which is added to band 1
    // below.
    CaptionedGrid dgrid(PanelDerotator);
    auto dlabel = [&](const char* name, const QString& caption, const std::string& widest) {
        return dgrid.label(name, caption, Q(widest));
    };
    // The widest symbol-rate texts, taken from extreme values with the same 0.35 factor that
    // showSymbolRate uses.
    const vd::SymbolRateTexts widestRate = vd::SymbolRateDisplay(99999999, -999999, 0.35);
    DeviationTrouveeTxt = dlabel("DeviationTrouvéeTxt", "deviation", vd::DeviationFoundText(-99999));
    StFreqReal = dlabel("StFreqReal", "frequency", vd::KHzText(99999999));
    FrequenceIFDemandeeTxt = dlabel("FrequenceIFDemandeeTxt", "IF", "9999999kHz");
    stSRlu = dlabel("stSRlu", "SR read", widestRate.measured);
    SRtrouveTxt = dlabel("SRtrouveTxt", "SR", widestRate.found);
    CarrierWidthTxt = dlabel("CarrierWidthTxt", "width", widestRate.width);
    stDeviationSymbolrate = dlabel("stDeviationSymbolrate", "SR deviation", widestRate.deviation);
    // The two carrier limits, the longest texts, one above the other.
    const std::string widestLimit = CarrierLimitText(-32768, 135000000);
    CFRupTxt = dlabel("CFRupTxt", "CFR up", widestLimit);
    // CFR up is cell 7, the right-hand pair of row 3. Skipping cell 8 puts CFR low at cell 9, the
    // right-hand pair of row 4, under it.
    dgrid.skip();
    CFRlowTxt = dlabel("CFRlowTxt", "CFR low", widestLimit);
    band[1]->addWidget(PanelDerotator, 0, Qt::AlignTop);

    // ---- equaliser, I/Q swap, DC offsets ----
    ExtraReadouts = new QFrame(panel_);
    ExtraReadouts->setObjectName("ExtraReadouts");
    CaptionedGrid egrid(ExtraReadouts);
    auto elabel = [&](const char* name, const QString& caption, const std::string& widest) {
        return egrid.label(name, caption, Q(widest));
    };
    auto spectrum = [&](const char* name, const QString& caption) {
        auto* sp = new controls::TzcSpectrum(ExtraReadouts);
        sp->setObjectName(name);
        // Eight channels, one for each equaliser tap that showEqualizer sets through channels 1 to
        // 8.
        sp->setNumberOfChannels(8);
        sp->setMinimumSize(80, 30);
        egrid.add(sp, caption);
        return sp;
    };
    zcSpectrum1 = spectrum("zcSpectrum1", "taps +");
    zcSpectrum2 = spectrum("zcSpectrum2", "taps -");
    EtatIQswapTxt = elabel("EtatIQswapTxt", "I/Q swap", "OFF");
    StIDCoffsetStatus = elabel("StIDCoffsetStatus", "I DC", vd::DcOffsetText(-32768));
    StQDCOffsetStatus = elabel("StQDCOffsetStatus", "Q DC", vd::DcOffsetText(-32768));
    StIQComp = elabel("StIQComp", "I/Q amplitude", vd::IqBalanceText(-32768));
    StIQQuadra = elabel("StIQQuadra", "I/Q phase", vd::IqBalanceText(-32768));
    band[0]->addWidget(ExtraReadouts, 0, Qt::AlignTop);
    // Hidden until Ctrl+A shows it: the page's first layout leaves it out.
    ExtraReadouts->hide();
    // The trailing stretches keep the groups packed to the left when the panel is wider than they
    // need.
    for (QHBoxLayout* b : band) b->addStretch(1);

    // The operator's counter choices are applied at once (initial items set above, before this).
    for (controls::TRadioGroup* r : {ErrTypeGroupDVBS, ErrTypeGroupDVBS2, NbrOfEventGrp})
        connect(r, &controls::TRadioGroup::OnClick, this, &ReceiveMeasurement::SetErrorTypeControlP2);

    // Creates the lock monitor for this hardware and attaches its events.
    setHardware(hw);
}

void ReceiveMeasurement::setHardware(vortle::box::BoxHardware* hw) {
    // A reading under way was made for the monitor that goes.
    ++readingGeneration_;
    hw_ = hw;
    // The old monitor is dropped even when no hardware follows, so without hardware every handler
    // that needs monitor_ returns early.
    monitor_.reset();
    if (!hw_) return;
    // The lock state is taken from the tuning state once shareTuningState has supplied it, and
    // from ls_ otherwise. tuning_ and tuningControls_ are always set together, so tuningControls_
    // is valid whenever tuning_ is.
    vs::LockShared shared =
        tuning_ ? vs::LockShared{tuning_->FirstLockPending, tuning_->ColdLockSeen,     tuning_->WarmStartFlag,
                                 tuningControls_->coldWarmVisible, tuning_->TargetDeviation, ls_.StreamWanted,
                                 ls_.TSThreadReleased, ls_.StandardFlag}
                : vs::LockShared{ls_.FirstLockPending, ls_.ColdLockSeen, ls_.WarmStartFlag, ls_.ColdWarmShown,
                                 ls_.TargetDeviation, ls_.StreamWanted, ls_.TSThreadReleased, ls_.StandardFlag};
    monitor_ = std::make_unique<vs::LockMonitor>(hw_->demod, shared);
    // The events belong to the monitor, so each new monitor needs them attached again.
    attachLockMonitor();
}

// Rebuilds the monitor so that it works on the tuning state from now on; setHardware also moves
// readingGeneration_ on, so any reading still under way is dropped.
void ReceiveMeasurement::shareTuningState(ReceiveControls& controls, ReceiveState& tuning) {
    tuningControls_ = &controls;
    tuning_ = &tuning;
    setHardware(hw_);
}

ReceiveMeasurement::~ReceiveMeasurement() = default;

// A linear search over the lamps; an image that is not one of the lamps gives nullopt.
std::optional<ReceiveLamp> ReceiveMeasurement::lampOf(const instruments::TImage* led) const {
    for (std::size_t i = 0; i < lamps_.size(); ++i)
        if (lamps_[i] == led) return static_cast<ReceiveLamp>(i);
    return std::nullopt;
}

// A click turns the lamp's state around; an image that is not a lamp is ignored.
void ReceiveMeasurement::ChangeCouleurLedCyan(instruments::TImage* led) {
    if (const auto l = lampOf(led)) setLamp(*l, !ls_.Lamps[*l]);
}

void ReceiveMeasurement::ChangeCouleurLedSky(instruments::TImage* led) {
    if (const auto l = lampOf(led)) setLamp(*l, !ls_.Lamps[*l]);
}

// An unchanged state returns at once, so lampChanged is emitted only when a lamp really changes
// and no picture is redrawn needlessly.
void ReceiveMeasurement::setLamp(ReceiveLamp l, bool on) {
    if (ls_.Lamps[l] == on) return;
    ls_.Lamps[l] = on;
    (cyan(l) ? cyan_ : sky_).Show(*lampImage(l), on);
    emit lampChanged(l, on);
}

void ReceiveMeasurement::showFec(const QString& text) {
    FecTxt->setText(text);
    // FecKnown drives the C/N verdict in showMer and the counters in showErrors; it is false for
    // an empty text and for the unknown-FEC text.
    ls_.FecKnown = !text.isEmpty() && text != kUnknownFec;
}

bool ReceiveMeasurement::dual() const { return hw::ProfileOf(st_.Box.NimState).dualPath; }

// False whenever the hook is unset.
bool ReceiveMeasurement::extraShown() const { return hooks.extraPanelShown && hooks.extraPanelShown(); }

bool ReceiveMeasurement::s2Shown() const {
    // DVB-S2 counts as shown when the demodulator read it or when the operator chose the second
    // DVB mode item, even if the demodulator reads another standard.
    return ls_.DemodReads(vs::Standard::DvbS2) || choices().dvbModeItem == 1;
}

// ------------------------------------------------------------------ the tick

void ReceiveMeasurement::AfficheMesuresP2() {
    // The periodic measurement. It builds the read parameters here on the GUI thread, reads on the
    // bus thread when there is one, and applies the result through applyTick.
    vortle::BusWorker* bus = busWorker();
    // The last tick's reading is still under way: this one is skipped.
    if (bus && bus->Pending(kTickReadJob)) return;
    const ReceiveChoices c = choices();
    // The amplifier signal goes out on every tick of a NIM that has amplifiers, even when this
    // tick's reading is skipped later.
    if (hw::ProfileOf(st_.Box.NimState).amplifierCount > 0) emit amplifierReadoutsWanted();
    const vortle::rx::TickBusParams p = tickBusParams(c);
    vortle::box::BoxHardware* hw = hw_;
    // Without hardware, a bus, or a bus running its own thread, the reading is made in place and
    // applied at once; readNow then returns a reading with only its parameters filled in.
    if (!hw || !bus || !bus->Threaded()) return applyTick(readNow(p));
    // The job is posted under kTickReadJob, which the Pending check above looks for. The read
    // lambda captures the hardware and the parameters by value, and the completion captures the
    // generation current at posting time.
    bus->Post<vortle::rx::TickBusReading>(
        kTickReadJob, [hw, p] { return vortle::rx::ReadTickOnBus(hw->demod, hw->tuners, p); },
        [this, generation = readingGeneration_](const vortle::rx::TickBusReading& r) {
            // Read before the receive path was set anew: not shown.
            if (generation == readingGeneration_) applyTick(r);
        });
}

// Moving the generation on drops the completion of any reading under way. Clearing foundRead_
// makes the next ticks read the carrier offset and symbol rate again, even with the derotator
// panel hidden.
void ReceiveMeasurement::ForgetPendingReading() {
    ++readingGeneration_;
    foundRead_ = false;
    if (monitor_) monitor_->forgetWaitsApart();
}

vortle::rx::TickReadParams ReceiveMeasurement::tickParams(const ReceiveChoices& c) const {
    vortle::rx::TickReadParams t;
    const hw::NimType nim = st_.Box.NimState;
    t.hardware = hw_ != nullptr;
    t.nim = nim;
    t.path = path();
    t.dual = dual();
    t.s2 = s2Shown();
    // The C/N takes its DVB-S2 form also while the error figure is captioned "LDPC", even if
    // DVB-S2 is not the standard shown.
    t.cnS2 = t.s2 || ls_.LdpcErrorFigure;
    t.viterbiOrLdpc = lampOn(ReceiveLamp::ViterbiOuLdpc);
    t.cnTenths = ls_.CNEstimate;
    t.symbolRateKs = c.scanSymbolRateKs;
    t.agc2Reference = c.scanAgc2RefBar;
    t.forms = hw::kScannerRegisters;
    const bool extra = extraShown();
    // Noise and I/Q power are skipped when speed is asked, and the equaliser and I/Q swap are
    // applied only under the noise group, so speed also hides them.
    t.noise = t.iqPower = !c.speedAsked;
    t.extra = extra;
    t.level = t.carrierLock = true;
    // Shown on the derotator panel; read without it too while what the station's lines and record
    // take from them may be stale.
    t.carrierOffset = t.symbolRate =
        !PanelDerotator->isHidden() || !foundRead_ || !lampOn(ReceiveLamp::BytesReceived);
    t.timingLock = t.cn = t.vber = t.errors = t.errorCounters = true;
    return t;
}

vortle::rx::TickBusParams ReceiveMeasurement::tickBusParams(const ReceiveChoices& c) {
    vortle::rx::TickBusParams b;
    b.tick = tickParams(c);
    const bool extra = b.tick.extra;
    // The I/Q swap state: FECM of path 2.
    b.expert.iqSwap = extra && !c.speedAsked;
    if (b.expert.iqSwap) b.expert.registers = {p2(kFECM)};
    b.expert.path = path();
    // Without hardware or a monitor, only the measurement and expert groups are read; the lock,
    // counter, LDPC, FEC, bitrate and MODCOD groups keep their defaults.
    if (!hw_ || !monitor_) return b;

    // The monitor takes this tick's NIM, path and choices before it gives its read parameters.
    setMonitorChoices(c);
    b.lock = true;
    b.lockRead = monitor_->readParams();
    // The Viterbi puncture is always read with the lock status, so that fecLocked can show the
    // code rate from this reading.
    b.lockRead.puncture = true;
    // The counter type the carrier loop's setting writes (an item not chosen counts as the first).
    b.errorType.path = path();
    // An ItemIndex of -1, meaning nothing is chosen, becomes 0.
    b.errorType.dvbsType = std::max(0, ErrTypeGroupDVBS->ItemIndex());
    b.errorType.dvbs2Type = std::max(0, ErrTypeGroupDVBS2->ItemIndex());
    b.errorType.eventCount = std::max(0, NbrOfEventGrp->ItemIndex());
    // The LDPC decoder with the full MODCOD list, which ends the switch when it does not go in.
    b.ldpc.path = path();
    b.ldpc.dual = dual();
    b.ldpc.debug = c.debugVisible;
    b.ldpc.dualStopBits = 0x0C;
    b.ldpc.listFailureEnds = true;
    // Its FEC values, the MODCOD list unless the standard shown before is DVB-S2 and not chosen.
    b.fecValues.read = c.select2ModItem != 1;
    b.fecValues.list = !(ls_.DemodReads(vs::Standard::DvbS2) && c.dvbModeItem != 1);
    b.streamBitrate.read = true;
    // A reset is asked while the resets made lag behind those asked. applyTick records it as made
    // only when the reading reports the reset done.
    b.streamBitrate.resetFirst = bitrateResetsMade_ != bitrateResetsAsked_;
    // The MODCOD, the roll-off and the carrier loop's ACLC when the FEC lamp comes on in DVB-S2,
    // then the debug panel's delineator read-backs.
    b.modcod.ifFecLocks = !lampOn(ReceiveLamp::Fec);
    b.modcod.read = {path(), true, true};
    // The delineator read-backs are taken only when both hooks are set and the read hook returns a
    // value.
    if (const auto d = hooks.delineatorReads && hooks.delineatorShown ? hooks.delineatorReads() : std::nullopt) {
        b.modcod.delineatorAfter = true;
        b.modcod.delineatorPath = d->path;
        b.delineator = d->readout;
        b.chip = d->chip;
    }
    // The C/N and the LDPC errors are read for the standard shown once the reading is decided
    // upon: the one read (the one shown before when the status is not read), or DVB-S2 chosen;
    // the C/N also for the error figure last captioned "LDPC".
    b.restAfterLock = [mode = c.dvbModeItem, before = ls_.DemodStandard, figure = ls_.LdpcErrorFigure](
                          const vs::LockReading& r, vortle::rx::TickReadParams& p) {
        // For example, a status read as DVB-S gives after = DVB-S, which clears the LDPC figure,
        // so p.s2 is true only if the DVB mode item is 1. If the status was not read, the standard
        // shown before and the figure last captioned carry over.
        const std::optional<vs::Standard> after = r.statusRead() ? std::optional(r.standard()) : before;
        bool ldpcFigure = figure;
        if (after == vs::Standard::DvbS2 || after == vs::Standard::DvbS) ldpcFigure = after == vs::Standard::DvbS2;
        p.s2 = mode == 1 || after == vs::Standard::DvbS2;
        p.cnS2 = p.s2 || ldpcFigure;
    };
    return b;
}

vortle::rx::TickBusReading ReceiveMeasurement::readNow(const vortle::rx::TickBusParams& p) {
    // In place, on the calling thread, with the same parameters the bus job would use.
    if (hw_) return vortle::rx::ReadTickOnBus(hw_->demod, hw_->tuners, p);
    vortle::rx::TickBusReading nothing;
    // Only the asked parameters are filled, so each show method finds its flags set and its values
    // empty, and leaves its displays as they were.
    nothing.tick.asked = p.tick;
    return nothing;
}

void ReceiveMeasurement::applyTick(const vortle::rx::TickBusReading& b) {
    const vortle::rx::TickReading& r = b.tick;
    // Noise and I/Q power are read only when they were asked; the equaliser and I/Q swap depend on
    // that too, besides the extra panel.
    if (r.asked.noise) {
        showNoise(r);
        showIqPower(r);
        if (r.asked.extra) {
            showEqualizer(r);
            showIqSwap(r);
        }
    }
    showRfLevel(r);
    if (r.asked.carrierOffset) {
        showCarrierDeviation(r);
        showSymbolRate(r);
    }
    showCarrierLock(r);
    // The lock group is decided only when it was asked, that is when a monitor existed as the
    // parameters were built; lock.asked.demod being false leaves every lock lamp as it was.
    if (monitor_ && b.lock.asked.demod) {
        // The lock decisions on the reading; the writes they ask for were made with it.
        applying_ = &b;
        // Clears applying_ however the block is left, so a later event outside a tick reads the
        // hardware itself instead of using a finished reading.
        struct Done {
            const vortle::rx::TickBusReading*& applying;
            ~Done() { applying = nullptr; }
        } done{applying_};
        // The LDPC switch's log and FEC values are shown before the lock decision, which may
        // switch LDPC again.
        if (b.ldpcOn) showLdpcSwitched(*b.ldpcOn, b.fecValues);
        monitor_->decideDemodStatus(b.lock);
        if (b.streamBitrate && b.streamBitrate->resetAsked && b.streamBitrate->reset)
            bitrateResetsMade_ = bitrateResetsAsked_;
        // The stream bitrate is shown only when the monitor's stream decision says so, which also
        // covers a reset that was asked but failed.
        if (monitor_->decideStreamStatus(b.lock)) showStreamBitrate(b.streamBitrate);
    }
    // Marks the found frequency and rate as read while the definitive lock lamp is lit; tickParams
    // then stops reading them when the derotator panel is hidden and bytes are arriving.
    if (r.asked.carrierOffset && r.carrierOffsetKHz && r.symbolRate.ok && lampOn(ReceiveLamp::LockDefinitif))
        foundRead_ = true;
    showTimingLock(r);
    showMer(r);
    showVber(r);
    showErrors(r);

    // The stream thread's lamp and the box's stream LEDs follow the thread.
    if (monitor_) monitor_->followStreamThread();

    // Tick period and stream rate.
    const TickPeriod::Result p = period_.tick(nowMs());
    if (p.shareText) DeltaAfficheTimeTxt->setText(QString::fromStdString(*p.shareText));
    // Without the hook, the total repeats the previous one, which gives no rise in bytes.
    bytesSeen_ = hooks.streamByteTotal ? hooks.streamByteTotal() : bytesSeenPrev_;
    const StreamRate rate = StreamRateBetween(bytesSeen_, bytesSeenPrev_, p.period);
    if (rate.text) ByteReceivedTxt->setText(QString::fromStdString(*rate.text));

    // The lamp goes on above a delta of 100 and off at 7 or below; a delta in between, such as 50,
    // leaves it as it was, so a rate near one threshold does not make it flicker.
    if (rate.delta > 100 && !lampOn(ReceiveLamp::BytesReceived)) {
        setLamp(ReceiveLamp::BytesReceived, true);
        const int station = st_.CurrentStation;
        // Station 9 gets no stationDetected, but the banner lines below are still sent for it.
        if (station != 9)
            emit stationDetected(station, MarginDb(ls_.CNEstimate, ls_.CNNeeded),
                                 QString::fromStdString(ls_.DemodStateText));
        // The banner goes to the station lines only when the sweep panels are not shown, or when
        // the hook is unset.
        if (!(hooks.sweepPanelsShown && hooks.sweepPanelsShown())) {
            emit stationLine("----------------");
            emit stationLine("station" + QString::number(station) + " detected at " +
                             QString::fromStdString(ls_.FoundFrequencyText));
            emit stationLine("using SR " + QString::fromStdString(ls_.FoundSymbolRateText));
            emit stationLine("----------------");
        }
    } else if (rate.delta <= 7 && lampOn(ReceiveLamp::BytesReceived)) {
        setLamp(ReceiveLamp::BytesReceived, false);
        // When the stream stops, the lock time is cleared so that the next lock, timed in
        // showLamp, starts from the placeholder.
        LockTimeTxt->setText("- - - ms");
        emit playerReadoutsCleared();
    }
    if (r.asked.extra) showDcOffsetAndBalance(r);
    if (hooks.playerPlaying && hooks.playerPlaying()) emit playerStatisticsWanted();
}

// ------------------------------------------------------------ lock status

void ReceiveMeasurement::attachLockMonitor() {
    vs::LockMonitor::Events& e = monitor_->events;
    // The caption is chosen in the language of the current choices; the state text is kept in ls_
    // and in the tuning controls for the station lines, and the change is signalled only after ls_
    // holds the new standard.
    e.standardRead = [this](vs::Standard s) {
        const vs::StandardCaptions c = vs::CaptionsOf(s, choices().french);
        DemodStateTxt->setText(c.state);
        ls_.DemodStateText = c.state;
        if (tuningControls_) tuningControls_->demodStateText = c.state;
        if (c.errorFigure) showErrorFigure(c.errorFigure);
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
        // The tick's reading wrote the counter type already.
        if (applying_) errorTypeLabel();
        else SetErrorTypeControlP2();
    };
    e.lampChanged = [this](vs::Lamp l, bool on) { showLamp(l, on); };
    // The carrier LED follows every status reading; the timing and TS status texts go out only
    // when debug is visible and the status was really read.
    e.statusRead = [this](const vs::TickStatus& s) {
        showLed(zLedCarrier, s.carrier ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        if (s.read && choices().debugVisible)
            emit debugStatusRead(QString::fromStdString(vs::TimingStatusText(s.timing)), QString::asprintf("$%x", s.tsstatus));
    };
    e.definitiveRead = [this](bool on) {
        showLed(zLedSync, on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        // A station being received keeps what was found for it.
        if (on && lampOn(ReceiveLamp::CarLock) && lampOn(ReceiveLamp::TimingLock) &&
            lampOn(ReceiveLamp::LockDefinitif) && st_.CurrentStation != 9)
            emit stationFound(st_.CurrentStation, ls_.FoundFrequency, ls_.FoundSymbolRate);
    };
    // The target deviation is shown in kHz with no space, for example "-120kHz", matching the
    // widest text the constructor reserved.
    e.deviationTarget = [this](std::int32_t kHz) { DeviationCibleTxt->setText(QString::number(kHz) + "kHz"); };
    e.ldpcModeOn = [this] { SetLDPCmodeP2(); };
    e.ldpcModeOff = [this] { StopLDPCmodeP2(); };
    // Within a tick, the puncture read with the lock status is used; otherwise the puncture
    // register is read now.
    e.fecLocked = [this] {
        if (applying_) showFecRate(applying_->lock.puncture);
        else AfficheFecP2();
    };
    // Within a tick, the MODCOD read by the tick is used; otherwise it is read now, which may also
    // write the loop presets.
    e.modcodLocked = [this] {
        if (applying_) showModcod(applying_->modcod);
        else AfficheAndOptimiseModCodP2();
    };
    e.coldLockSeen = [this] { emit coldWarmShown(); };
    // Without a definitive lock, the FEC falls back to the DVB-S fixed rate chosen by the
    // operator, using the DVB-S C/N table rather than the MODCOD one.
    e.noDefinitiveLock = [this] { fixedRateFallback(false); };
    e.reSearch = [this] { emit reSearchWanted(); };
    e.releaseStreamThread = [this] {
        // Returns false while the hook is unset; the monitor's waitApart is passed on so the hook
        // can schedule its waits on the bus.
        return hooks.releaseStreamThread && hooks.releaseStreamThread(monitor_->events.waitApart);
    };
    e.holdStreamThread = [this] { return hooks.holdStreamThread && hooks.holdStreamThread(); };
    e.streamReleased = [this] {
        // The player is asked to start only when UDP output is on and it is not already playing.
        if (st_.UdpOutputOn && !(hooks.playerPlaying && hooks.playerPlaying())) emit playerStartWanted();
    };
    e.streamLockLost = [this] { emit playerStopWanted(); };
    e.streamThreadChanged = [this](bool running) {
        // A stopped thread clears the rate read-out at once, rather than waiting for the next
        // tick's zero rate.
        if (!running) ByteReceivedTxt->setText("000 kb/s");
        streamLeds(running);
    };
    // The stream thread's waits after a release or a hold run on the bus thread, in turn with the
    // tick's readings; those under way when the receive path is set anew end nothing.
    e.waitApart = [this](std::function<bool()> waits, std::function<void(bool)> then) {
        // The waits are posted to the bus worker; this method does not run them itself.
        return vortle::BusWorker::PostWaits(busWorker(), std::move(waits), std::move(then));
    };
}

void ReceiveMeasurement::streamLeds(bool running) {
    // The hardware pointer is copied, so a posted job keeps the one current at posting even if
    // setHardware changes hw_ before the job runs.
    vortle::box::BoxHardware* hw = hw_;
    if (!hw) return;
    vortle::BusWorker* bus = busWorker();
    // Without a threaded bus, the LEDs are written at once on this thread.
    if (!bus || !bus->Threaded()) {
        hw::SetTSLeds(hw->i2c, false, running);
        return;
    }
    // kAlways posts the write whatever else is pending; it returns an empty completion, so nothing
    // is shown afterwards.
    bus->Post(vortle::BusWorker::kAlways, [hw, running]() -> std::function<void()> {
        hw::SetTSLeds(hw->i2c, false, running);
        return {};
    });
}

void ReceiveMeasurement::showLamp(vs::Lamp l, bool on) {
    // The monitor's lamps map one to one onto the panel's lamps, except StreamData, which drives
    // the TS status LED and ends the lock-time measurement.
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
        showLed(zLedTSdataStatus, on ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
        // The pending flag, start tick and clock come from the tuning state once it is shared, and
        // from ls_ and nowMs otherwise.
        bool& pending = tuning_ ? tuning_->LockTimePending : ls_.LockTimePending;
        if (on && pending) {
            const std::int64_t start = tuning_ ? tuning_->SearchStartTick : std::int64_t{ls_.SearchStartTick};
            const std::int64_t now = tuning_ ? clock_.tickMs() : std::int64_t{nowMs()};
            // For example, a start at 1000 and a now of 1350 show "350 ms"; clearing the flag then
            // keeps the first lock time until a new search sets it again.
            const std::int64_t ms = std::llabs(now - start);
            LockTimeTxt->setText(QString::number(ms) + " ms");
            pending = false;
        }
        return;
    }
    // The count sentinel is not a lamp and changes nothing.
    case vs::Lamp::Count: return;
    }
}

void ReceiveMeasurement::setMonitorChoices(const ReceiveChoices& c) {
    // The NIM and path are set before the choices, from the box state current at each call.
    monitor_->setNim(st_.Box.NimState, path());
    vs::LockChoices lc;
    lc.carrierLoopItem = 2;  // CAR2CFG 0x26 in DVB-S2, 0x22 in DVB-S
    lc.dvbModeItem = c.dvbModeItem;
    lc.searchAlgoItem = c.searchAlgoItem;
    monitor_->setChoices(lc);
}

void ReceiveMeasurement::AfficheDemodStatusP2() {
    // Reads and decides the demod status at once, outside the tick, with the current choices.
    if (!monitor_) return;
    setMonitorChoices(choices());
    monitor_->readDemodStatus();
}

void ReceiveMeasurement::AfficheTSStatusP2() {
    if (!monitor_) return;
    // The bitrate is read only when the monitor's stream decision asks for it.
    if (monitor_->readStreamStatus()) AfficheTsBitrateP2();
}

void ReceiveMeasurement::showTimingLock(const vortle::rx::TickReading& r) {
    if (!r.timingLock) return;
    const ReceiveChoices c = choices();
    // The gauge is scaled differently when the AGC2 reference bar is 56; the raw value also goes
    // to the debug view.
    TimingLock->setPosition(TimingLockGaugeP2(*r.timingLock, c.agc2RefBar == 56));
    if (c.debugVisible) emit timingLockRead(*r.timingLock);
}

void ReceiveMeasurement::AfficheTsBitrateP2() {
    // Both bytes of the bitrate counter are zeroed before reading. If either write fails, nothing
    // is shown and the reset stays owed to the next call.
    if (bitrateResetsMade_ != bitrateResetsAsked_) {
        if (!write(hw::reg::TSBITRATE1, 0) || !write(static_cast<std::uint16_t>(hw::reg::TSBITRATE1 + 1), 0)) return;
        bitrateResetsMade_ = bitrateResetsAsked_;
    }
    std::uint32_t rate = 0;
    // The text is left as it was when the read fails.
    if (hw_ && GetTSBitrateP(hw_->demod, st_.Box.NimState, rate, path())) BitRateTxt->setText(QString::number(rate));
}

void ReceiveMeasurement::showStreamBitrate(const std::optional<vortle::rx::StreamBitrateReading>& b) {
    // Nothing is shown without a reading, when a reset was asked but not made, or when no rate
    // came back.
    if (!b || (b->resetAsked && !b->reset) || !b->bitsPerSecond) return;
    BitRateTxt->setText(QString::number(static_cast<std::uint32_t>(std::nearbyint(*b->bitsPerSecond))));
}

// ---------------------------------------------------------- signal quality

void ReceiveMeasurement::showRfLevel(const vortle::rx::TickReading& r) {
    if (!r.agc1) return;
    StAGC1Unit->setText(QString::number(r.agc1->V));
    if (r.agc2)
        StGainAGC2->setText(QString::fromStdString(vd::AgcGainText(static_cast<double>(Rounded(r.agc2->G / 10.0)))));
    // The level combines AGC1 with AGC2 when AGC2 was read, according to the NIM type.
    const vd::RfLevel l = vd::ComputeRfLevel(st_.Box.NimState, *r.agc1, r.agc2);
    if (r.agc2 && choices().debugVisible)
        emit agcDebugRead(QString::fromStdString(vd::AgcGainText(l.c)), QString::fromStdString(vd::AgcUnitText(r.agc2->A)));
    StNiveaudBm->setText(QString::fromStdString(vd::RfLevelText(l.level)));
    MeterLevel1->setPosition(l.level);
}

void ReceiveMeasurement::showCarrierLock(const vortle::rx::TickReading& r) {
    // The indicator is converted to the 0 to 100 range the bar was built with.
    if (r.carrierLockIndicator) PanelCarrierLock->setPosition(vd::CarrierLockGauge(*r.carrierLockIndicator));
}

void ReceiveMeasurement::showNoise(const vortle::rx::TickReading& r) {
    if (!r.noiseSample) return;
    // The sample is cut to 16 bits for the scope, whose full scale is 560.
    zScope3->setChannel1(static_cast<std::uint16_t>(*r.noiseSample));
    zScope3->Push();
}

void ReceiveMeasurement::showIqPower(const vortle::rx::TickReading& r) {
    if (!r.iqPower) return;
    const auto [i, q] = *r.iqPower;
    IValTxt->setText(QString::number(i));
    QvalTxt->setText(QString::number(q));
    zScope1->setChannel1(i);
    zScope1->setChannel2(q);
    zScope1->Push();
}

void ReceiveMeasurement::showMer(const vortle::rx::TickReading& r) {
    // An estimate that could not be read leaves every C/N display as it was.
    if (!r.cn.read) return;
    // The C/N form decided after the lock reading wins over the form asked before it.
    const bool s2 = r.asked.cnS2.value_or(r.asked.s2);
    const bool dualChip = dual();
    const std::uint16_t mean = r.cn.mean;
    const std::int32_t cn = r.cn.tenths;
    ls_.CNEstimate = cn;
    NoiseTxt->setText(QString::fromStdString(vd::NoiseText(s2, mean, cn)));
    // The meter's full scale follows the C/N only for DVB-S or a dual-path chip, and only when
    // MeterMaximumFor gives a value.
    if (!s2 || dualChip)
        if (const auto max = vd::MeterMaximumFor(cn)) MeterNoise->setPositionMax(*max);
    StNoise->setText(QString::fromStdString(vd::CnText(s2, dualChip ? vd::CnChip::Dual : vd::CnChip::SinglePath, cn)));
    // The C/N is kept in tenths: 87 puts the needle at 8.7 in DVB-S2, and at Rounded(8.7) = 9 in
    // DVB-S.
    MeterNoise->setPosition(s2 ? cn / 10.0 : static_cast<double>(Rounded(cn / 10.0)));

    // With a known FEC, the need is shown together with the margin or with the too-low mark, never
    // both at once.
    if (ls_.FecKnown) {
        const bool enough = !vd::CnBelowNeeded(cn, ls_.CNNeeded);
        CNmustbeTxt->setVisible(true);
        CNneededTxt->setVisible(true);
        CNbadIcon->setVisible(!enough);
        ReportTxt->setVisible(enough);
        if (enough) ReportTxt->setText(QString::fromStdString(vd::MarginText(cn, ls_.CNNeeded)));
        // The gauge percent is revealed in DVB-S2, or in DVB-S while the C/N is short of the need.
        if (s2 || !enough) {
            GvberTxt->setText(QString::number(Rounded(GgVber->Position())) + "%");
            GvberTxt->setVisible(true);
        }
    } else if (!s2) {
        for (QWidget* w : {static_cast<QWidget*>(CNmustbeTxt), static_cast<QWidget*>(CNneededTxt),
                           static_cast<QWidget*>(ReportTxt), static_cast<QWidget*>(CNbadIcon)})
            w->setVisible(false);
    } else {
        // DVB-S2 with an unknown FEC keeps the need shown but hides the margin and the gauge,
        // resetting the gauge to 100.
        ReportTxt->setVisible(false);
        CNbadIcon->setVisible(false);
        GvberTxt->setVisible(false);
        GgVber->setPosition(100);
    }
    QFont f = StNoise->font();
    // The C/N is bold when carrier and timing are both locked, or when the lock is definitive, and
    // italic otherwise.
    const bool locked = (lampOn(ReceiveLamp::CarLock) && lampOn(ReceiveLamp::TimingLock)) ||
                        lampOn(ReceiveLamp::LockDefinitif);
    f.setBold(locked);
    f.setItalic(!locked);
    StNoise->setFont(f);
}

void ReceiveMeasurement::showVber(const vortle::rx::TickReading& r) {
    // With the Viterbi/LDPC lamp off, there are no counts to show, so all three show kNoCount and
    // the gauge returns to 100.
    if (!lampOn(ReceiveLamp::ViterbiOuLdpc)) {
        GgVber->setPosition(100);
        for (QLabel* l : {NbErr1Txt, NbErr2Txt, NbErr3Txt}) l->setText(kNoCount);
        return;
    }
    GgVber->setEnabled(true);
    // The counters' colours are reset here; showErrors, which runs after this in applyTick, may
    // colour the second one red again.
    for (QLabel* l : {NbErr1Txt, NbErr2Txt}) l->setStyleSheet("background-color: #ffffff; color: #000000;");
    if (r.vberPercent) {
        GgVber->setPosition(*r.vberPercent);
        GvberTxt->setText(QString::number(Rounded(GgVber->Position())) + "%");
        GvberTxt->setVisible(true);
    } else {
        GgVber->setPosition(100);
        // An unread figure is logged on every tick that misses it.
        emit logLine("vber mal lu");
        GvberTxt->setVisible(false);
    }
}

void ReceiveMeasurement::showErrors(const vortle::rx::TickReading& r) {
    // Without hardware, the counters are left as they were.
    if (!r.asked.hardware) return;
    if (r.asked.s2) {
        std::optional<std::uint32_t> n;
        if (r.ldpc.read) {
            n = vd::LdpcErrorCount(dual() ? vd::CnChip::Dual : vd::CnChip::SinglePath, r.ldpc.err1, r.ldpc.err0);
            NbErr3Txt->setText(QString::number(*n));
            // The single-path chips count from zero again after each reading.
            if (r.ldpc.clearFailed) return;
        }
        // A count is shown as a gauge percent only with a known FEC; otherwise both the LDPC and
        // first counter show kNoCount.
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
    // The Viterbi counters are shown in every standard; the second one turns red whenever it is
    // not zero.
    if (!r.errorCounters) return;
    const auto [c1, c2] = *r.errorCounters;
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

// The groups of the tick that a handler reads by itself, read in place.
namespace {
template <class Choose>
vortle::rx::TickReading readGroups(vortle::box::BoxHardware* hw, vortle::rx::TickReadParams p, Choose choose) {
    // Every group is cleared first, so each handler below reads exactly the groups its choose
    // lambda sets.
    p.level = p.carrierLock = p.carrierOffset = p.symbolRate = p.timingLock = p.cn = p.noise = p.vber = p.errors =
        p.errorCounters = p.iqPower = p.extra = p.debugReads = false;
    choose(p);
    // Reads in place on the calling thread, without the bus or the lock groups.
    if (hw) return vortle::rx::ReadTick(hw->demod, p);
    vortle::rx::TickReading nothing;
    nothing.asked = p;
    return nothing;
}
}  // namespace

void ReceiveMeasurement::AfficheRFlevelSTV0903P2() {
    // The parameters come from the current choices, and then only the level group is read.
    showRfLevel(readGroups(hw_, tickParams(choices()), [](auto& p) { p.level = true; }));
}
void ReceiveMeasurement::AfficheCarrierLockSTV0903P2() {
    showCarrierLock(readGroups(hw_, tickParams(choices()), [](auto& p) { p.carrierLock = true; }));
}
void ReceiveMeasurement::AfficheNoiseP2() {
    showNoise(readGroups(hw_, tickParams(choices()), [](auto& p) { p.noise = true; }));
}
void ReceiveMeasurement::AfficheMERP2() {
    showMer(readGroups(hw_, tickParams(choices()), [](auto& p) { p.cn = true; }));
}
void ReceiveMeasurement::AfficheVberP2() {
    showVber(readGroups(hw_, tickParams(choices()), [](auto& p) { p.vber = true; }));
}
void ReceiveMeasurement::AfficheErreursP2() {
    showErrors(readGroups(hw_, tickParams(choices()), [](auto& p) { p.errors = p.errorCounters = true; }));
}
void ReceiveMeasurement::AfficheEqualizerP2() {
    showEqualizer(readGroups(hw_, tickParams(choices()), [](auto& p) { p.extra = true; }));
}
void ReceiveMeasurement::AfficheCarrierDeviationP2() {
    showCarrierDeviation(readGroups(hw_, tickParams(choices()), [](auto& p) { p.carrierOffset = true; }));
}
void ReceiveMeasurement::AfficheSymbolrateDeviationAndCarrierWidthP2() {
    // Builds the step and runs it at once on this thread with the current hardware, showing its
    // result straight away.
    const vortle::rx::BusStepDone done = SymbolrateDeviationAndCarrierWidthStep()(hw_);
    if (done.show) done.show(true);
}

vortle::rx::BusStep ReceiveMeasurement::SymbolrateDeviationAndCarrierWidthStep() {
    // The parameters are taken when the step is built; the hardware is given when it runs,
    // possibly on the bus thread.
    return [this, p = tickParams(choices())](vortle::box::BoxHardware* hw) -> vortle::rx::BusStepDone {
        // Held in a shared_ptr so the show function, which may be copied, keeps the reading alive
        // until it runs.
        auto r = std::make_shared<vortle::rx::TickReading>(readGroups(hw, p, [](auto& q) { q.symbolRate = true; }));
        return {true, [this, r](bool) { showSymbolRate(*r); }};
    };
}
void ReceiveMeasurement::AfficheTimingLockP2() {
    showTimingLock(readGroups(hw_, tickParams(choices()), [](auto& p) { p.timingLock = true; }));
}

void ReceiveMeasurement::showDcOffsetAndBalance(const vortle::rx::TickReading& r) {
    if (r.dcOffset) {
        StIDCoffsetStatus->setText(QString::fromStdString(vd::DcOffsetText((*r.dcOffset)[0])));
        StQDCOffsetStatus->setText(QString::fromStdString(vd::DcOffsetText((*r.dcOffset)[1])));
    }
    if (r.iqAmplitude) StIQComp->setText(QString::fromStdString(vd::IqBalanceText(*r.iqAmplitude)));
    if (r.iqQuadrature) StIQQuadra->setText(QString::fromStdString(vd::IqBalanceText(*r.iqQuadrature)));
}

ReceiveMeasurement::ErrorCounterItems ReceiveMeasurement::counterItems() const {
    // Raw indices; -1 means no item is chosen, and ChosenErrorType turns that into 0.
    return {ErrTypeGroupDVBS->ItemIndex(), ErrTypeGroupDVBS2->ItemIndex(), NbrOfEventGrp->ItemIndex()};
}

ReceiveMeasurement::ErrorType ReceiveMeasurement::ChosenErrorType(int dvbModeItem,
                                                                  const std::optional<vs::Standard>& read,
                                                                  const ErrorCounterItems& items) {
    ErrorType e;
    int t = 0;
    bool any = false, s2 = false;
    // For example, DVB mode item 0 with DVB-S2 read makes both tests true; the DVB-S2 test comes
    // second, so it wins, and items.dvbs2 is used with the DVB-S2 caption.
    if (dvbModeItem == 0 || read == vs::Standard::DvbS) {
        t = items.dvbs;
        any = true;
    }
    if (dvbModeItem == 1 || read == vs::Standard::DvbS2) {
        t = items.dvbs2;
        any = s2 = true;
    }
    // Neither standard chosen nor read gives type 0 and no caption, so the counter label keeps its
    // text.
    if (!any || t < 0) t = 0;
    e.type = t;
    e.events = items.events < 0 ? 0 : items.events;
    if (any) e.caption = ErrorCounterLabel(s2, t);
    return e;
}

ReceiveMeasurement::ErrorType ReceiveMeasurement::errorTypeLabel() {
    // Shows the caption without writing the register; carrierLoopSet uses it within a tick, whose
    // reading has already written the counter type.
    ErrorType e = ChosenErrorType(choices().dvbModeItem, ls_.DemodStandard, counterItems());
    if (e.caption) Error1Text->setText(QString::fromStdString(*e.caption));
    return e;
}

vortle::rx::BusStep ReceiveMeasurement::ErrorTypeControlStep(int dvbModeItem, std::optional<vs::Standard> read,
                                                             const ErrorCounterItems& items) {
    const ErrorType e = ChosenErrorType(dvbModeItem, read, items);
    // The type and caption are fixed when the step is built; the path is taken from the current
    // state as well.
    return [this, e, path = path()](vortle::box::BoxHardware* hw) -> vortle::rx::BusStepDone {
        // Writes the counter type under the 0xC0 mask on the step's path, skipped when there is no
        // hardware.
        if (hw) hw::SetErrorCounterType(hw->demod, vd::ErrorControlValue(e.type, e.events), 0xC0, path);
        if (!e.caption) return {};
        return {true, [this, caption = *e.caption](bool) { Error1Text->setText(QString::fromStdString(caption)); }};
    };
}

void ReceiveMeasurement::errorForm(bool s2, int events, bool handlers) {
    // With handlers off, the blockers keep setItemIndex from calling SetErrorTypeControlP2; they
    // are released when the method returns.
    std::optional<QSignalBlocker> quiet[3];
    if (!handlers) {
        quiet[0].emplace(ErrTypeGroupDVBS);
        quiet[1].emplace(ErrTypeGroupDVBS2);
        quiet[2].emplace(NbrOfEventGrp);
    }
    // DVB-S2 shows its counter group at item 2 with the given event count, and captions the figure
    // "LDPC".
    if (s2) {
        ErrTypeGroupDVBS->setVisible(false);
        ErrTypeGroupDVBS2->setVisible(true);
        ErrTypeGroupDVBS2->setItemIndex(2);
        NbrOfEventGrp->setItemIndex(events);
        showErrorFigure("LDPC");
        NbErr3Txt->setVisible(true);
        return;
    }
    // DVB-S shows its counter group at item 1 with the first event choice, and captions the figure
    // "Vber".
    ErrTypeGroupDVBS->setVisible(true);
    ErrTypeGroupDVBS->setItemIndex(1);
    NbrOfEventGrp->setItemIndex(0);
    ErrTypeGroupDVBS2->setVisible(false);
    GgVber->setVisible(true);
    showErrorFigure("Vber");
    NbErr3Txt->setVisible(false);
}

void ReceiveMeasurement::showErrorFigure(const char* caption) {
    StVber->setText(caption);
    // The C/N takes its DVB-S2 form while the figure reads "LDPC", whoever captioned it.
    ls_.LdpcErrorFigure = std::string_view(caption) == "LDPC";
}

// Handlers are left on, so changing the items writes the counter type through
// SetErrorTypeControlP2.
void ReceiveMeasurement::DvbS2ErrorDisplays(int events) { errorForm(true, events, true); }

void ReceiveMeasurement::DvbSErrorDisplays() { errorForm(false, 0, true); }

void ReceiveMeasurement::ShowLdpcErrorCount() { NbErr3Txt->setVisible(true); }

void ReceiveMeasurement::SetErrorTypeControlP2() {
    // The counters' registers on the bus thread in their turn (at once within bus work under way,
    // or without a bus thread); their display here once written.
    vortle::rx::BusStep step = ErrorTypeControlStep(choices().dvbModeItem, ls_.DemodStandard, counterItems());
    PostShown(busWorker(), vortle::BusWorker::kAlways, [step = std::move(step), hw = hw_] {
        const vortle::rx::BusStepDone done = step(hw);
        // The caption is shown later through ShownAfter::Later even when the step ran on this
        // thread.
        if (done.show) ShownAfter::Later([show = done.show] { show(true); });
    });
}

// A snapshot taken on the GUI thread of the hardware, path, standard read, counter items and item
// counts, and of the MODCOD step. Jobs change only these copies and defer every display change.
ReceiveMeasurement::CountersInJob::CountersInJob(ReceiveMeasurement& m)
    : m_(&m),
      hw_(m.hw_),
      dual_(m.dual()),
      path_(m.path()),
      read_(m.ls_.DemodStandard),
      items_(m.counterItems()),
      counts_{static_cast<int>(m.ErrTypeGroupDVBS->Items().size()),
              static_cast<int>(m.ErrTypeGroupDVBS2->Items().size()),
              static_cast<int>(m.NbrOfEventGrp->Items().size())},
      modcodFull_(m.ModcodFullStep()) {}

void ReceiveMeasurement::CountersInJob::SetErrorTypeControlP2(int dvbModeItem) {
    // Runs the counter step at once within the job, with the snapshot's standard and items; its
    // caption is shown later.
    show(m_->ErrorTypeControlStep(dvbModeItem, read_, items_)(hw_));
}

void ReceiveMeasurement::CountersInJob::DvbS2ErrorDisplays(int events, int dvbModeItem) {
    // Each item that changes writes the counter type with the snapshot's items. The display is
    // then redrawn with handlers blocked, so the radio groups write nothing more.
    setItem(items_.dvbs2, counts_.dvbs2, 2, dvbModeItem);
    setItem(items_.events, counts_.events, events, dvbModeItem);
    ShownAfter::Later([m = m_, events] { m->errorForm(true, events, false); });
}

void ReceiveMeasurement::CountersInJob::DvbSErrorDisplays(int dvbModeItem) {
    setItem(items_.dvbs, counts_.dvbs, 1, dvbModeItem);
    setItem(items_.events, counts_.events, 0, dvbModeItem);
    ShownAfter::Later([m = m_] { m->errorForm(false, 0, false); });
}

void ReceiveMeasurement::CountersInJob::ShowLdpcErrorCount() {
    ShownAfter::Later([m = m_] { m->ShowLdpcErrorCount(); });
}

void ReceiveMeasurement::CountersInJob::SetLDPCmodeP2() {
    if (!hw_) return;
    // Writing the MODCOD list uses the step built with the snapshot, and its log and FEC values
    // are shown later.
    hw::SetLdpcMode(hw_->demod, dual_, [this] { return show(modcodFull_(hw_)); }, path_, 0x0C);
}

void ReceiveMeasurement::CountersInJob::StopLDPCmodeP2() {
    if (hw_) hw::StopLdpcMode(hw_->demod, dual_, path_);
}

bool ReceiveMeasurement::CountersInJob::show(vortle::rx::BusStepDone done) {
    // Returns whether the step succeeded, whether or not it has anything to show.
    if (done.show) ShownAfter::Later([show = std::move(done.show)] { show(true); });
    return done.ok;
}

void ReceiveMeasurement::CountersInJob::setItem(int& item, int count, int v, int dvbModeItem) {
    // A radio group's item set from code: a different item runs its handler, unchecking none.
    v = std::clamp(v, -1, count - 1);
    if (v == item) return;
    item = v;
    if (v >= 0) SetErrorTypeControlP2(dvbModeItem);
}

std::shared_ptr<ReceiveMeasurement::CountersInJob> ReceiveMeasurement::CountersForJob() {
    // Shared so that the job and any deferred display keep the snapshot alive.
    return std::make_shared<CountersInJob>(*this);
}

void ReceiveMeasurement::showCnNeeded(const std::string& text) {
    // The text is kept so that showFecRate can show it again when a code-rate byte has no item.
    cnNeededText_ = text;
    CNneededTxt->setText(QString::fromStdString(text));
    const auto v = CNNeededFromText(text);
    // A text that does not parse makes the need 0 and hides both C/N-need read-outs.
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
    // The unknown text is shown first and then replaced in the DVB-S fixed-rate case, so FecKnown
    // is true only there.
    showFec(kUnknownFec);
    ReportTxt->setVisible(false);
    CNbadIcon->setVisible(false);
    // Only DVB-S with a fixed rate item from 1 to 6 has a known rate; the MODCOD table or the
    // DVB-S table gives its need.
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
    // No hardware or a failed read leaves every FEC display as it was.
    if (!hw_ || !hw::GetViterbiPuncture(hw_->demod, rate, path())) return;
    showFecRate(rate);
}

void ReceiveMeasurement::showFecRate(std::optional<std::uint8_t> read) {
    if (!read) return;
    const std::uint8_t rate = *read;
    // With the FEC lamp off, the rate just read is not used, and the fixed-rate fallback applies.
    if (!lampOn(ReceiveLamp::Fec)) return fixedRateFallback(false);
    // A rate of 0 changes the text only and leaves the need as it was.
    if (rate == 0) {
        showFec(QString::fromStdString(vd::PunctureText(0)));
        return;
    }
    showFec(QString::fromStdString(vd::PunctureText(rate)));
    const auto item = CodeRateItemOfByte(rate);
    // A byte with no code-rate item keeps the previous need text.
    showCnNeeded(item ? CNNeededDVBS(*item) : cnNeededText_);
}

void ReceiveMeasurement::AfficheAndOptimiseModCodP2() {
    if (!hw_) return;
    // Read in place; the FEC lamp's state decides whether the MODCOD is read.
    std::optional<vortle::rx::ModcodReading> m = vortle::rx::ReadModcod(hw_->demod, {path(), lampOn(ReceiveLamp::Fec), true});
    showModcod(m);
}

void ReceiveMeasurement::showModcod(const std::optional<vortle::rx::ModcodReading>& m) {
    if (!hw_) return;
    if (choices().debugVisible) emit debugLine("affichage du FEC, modcod et roll off");
    if (m && m->read) {
        const std::uint8_t modcod = m->modcod, frame = m->frame;
        // The MODCOD and frame are kept even when the FEC lamp is off.
        ls_.ModcodIndex = modcod;
        ls_.FrameType = frame;
        if (lampOn(ReceiveLamp::Fec)) {
            std::string text = ModcodName(modcod) + vd::FrameSuffix(frame);
            if (m->tmgobs)
                if (const auto r = vd::RollOffFromTmgobs(*m->tmgobs)) text += r->text;
            showFec(QString::fromStdString(text));
            // The need comes from the MODCOD's table; only its text is rewritten here, and its
            // visibility stays as it was.
            ls_.CNNeeded = ModcodCNNeeded(modcod);
            cnNeededText_ = CNNeededText(ls_.CNNeeded);
            CNneededTxt->setText(QString::fromStdString(cnNeededText_));
        } else {
            fixedRateFallback(true);
        }
        // Loop presets are sent only with an ACLC reading and frame types 0 and 1. MODCOD 0
        // replaces qpsk2 with the ACLC's low four bits.
        if (m->aclc && frame < 2) {
            vd::CarrierLoopPresets p = vd::CarrierLoopPresetsFor(*m->aclc, modcod, choices().receiveSymbolRateHz);
            if (modcod == 0) p.qpsk2 = *m->aclc & 0x0F;
            emit pllCorrectionPresets(p);
        }
    }
    // The delineator read-backs the tick read with the MODCOD, or read now.
    if (applying_ && applying_->modcodDelineator && hooks.delineatorShown)
        hooks.delineatorShown(*applying_->modcodDelineator);
    else if (hooks.delineatorReadouts)
        hooks.delineatorReadouts();
}

bool ReceiveMeasurement::Activate_modcod_FullP2() {
    // Runs the step at once on this thread and shows its log and FEC values straight away.
    if (!hw_) return false;
    const vortle::rx::BusStepDone done = ModcodFullStep()(hw_);
    if (done.show) done.show(true);
    return done.ok;
}

vortle::rx::BusStep ReceiveMeasurement::ModcodFullStep() {
    // The choices and the DVB-S2 test are captured when the step is built, so a job runs with the
    // choices of that moment.
    const ReceiveChoices c = choices();
    vortle::rx::LdpcParams p;
    p.path = path();
    p.dual = dual();
    p.debug = c.debugVisible;
    // getSTV0903FECvaluesP2 once the list went in: the values read back unless the choice is manual.
    const bool readFec = c.select2ModItem != 1;
    const bool fecList = !(ls_.DemodReads(vs::Standard::DvbS2) && c.dvbModeItem != 1);
    return [this, p, readFec, fecList](vortle::box::BoxHardware* hw) -> vortle::rx::BusStepDone {
        if (!hw) return {false, {}};
        auto w = std::make_shared<vortle::rx::ModcodListWritten>(vortle::rx::WriteModcodList(hw->demod, p));
        auto fec = std::make_shared<std::optional<vortle::rx::FecValuesReading>>();
        // FEC values are read back only when the list went in and the FEC choice is not manual.
        if (w->fecValuesWritten && readFec) *fec = vortle::rx::ReadFecValues(hw->demod, p.path, fecList);
        // The step's success is whether the FEC values were written.
        return {w->fecValuesWritten, [this, w, fec](bool) {
                    for (const std::string& line : w->log) emit debugLine(QString::fromStdString(line));
                    if (*fec) showFecValues(**fec);
                }};
    };
}

bool ReceiveMeasurement::Stop_modcodP2() { return hw_ && hw::Stop_modcod(hw_->demod, path()); }

void ReceiveMeasurement::SetLDPCmodeP2() {
    if (!hw_) return;
    // SetLdpcMode calls back into Activate_modcod_FullP2 to write the MODCOD list; 0x0C is passed
    // as the same stop bits the tick's LDPC read uses.
    hw::SetLdpcMode(hw_->demod, dual(), [this] { return Activate_modcod_FullP2(); }, path(), 0x0C);
}

void ReceiveMeasurement::StopLDPCmodeP2() {
    if (hw_) hw::StopLdpcMode(hw_->demod, dual(), path());
}

void ReceiveMeasurement::showLdpcSwitched(const vortle::rx::LdpcSwitched& s,
                                          const std::optional<vortle::rx::FecValuesReading>& fec) {
    // The log of the list write goes to the debug lines before the FEC values.
    if (s.list)
        for (const std::string& l : s.list->log) emit debugLine(QString::fromStdString(l));
    if (fec) showFecValues(*fec);
}

void ReceiveMeasurement::getSTV0903FECvaluesP2() {
    const ReceiveChoices c = choices();
    // Item 1 is the manual FEC choice, for which nothing is read back.
    if (!hw_ || c.select2ModItem == 1) return;
    showFecValues(vortle::rx::ReadFecValues(hw_->demod, path(), !(ls_.DemodReads(vs::Standard::DvbS2) && c.dvbModeItem != 1)));
}

void ReceiveMeasurement::showFecValues(const vortle::rx::FecValuesReading& f) {
    const ReceiveChoices c = choices();
    // Without a PRVIT reading, nothing is shown.
    if (!f.prvit) return;
    if (c.debugVisible) {
        emit debugLine(QString(kDotLine, '.'));
        emit debugLine("lecture du registre PRVIT fait par GetSTV0903 fec values");
        emit puncturesRead(QString::fromStdString(vt::PunctureReadbackText(*f.prvit)));
    }
    if (!f.listAsked) return;
    // A failed list read is logged even while debug is hidden; the list itself goes out only when
    // debug is visible.
    if (!f.list) {
        emit debugLine("problem reading fec DVBS2");
        return;
    }
    if (!c.debugVisible) return;
    for (const vt::ModcodReadbackLabel& l : vt::kModcodReadbackLabels)
        emit debugLine(QString::fromUtf8(l.text.data(), static_cast<int>(l.text.size())) +
                       QString::asprintf("$%.2x", static_cast<unsigned>((*f.list)[static_cast<std::size_t>(l.index)])));
}

void ReceiveMeasurement::OptimiseParametresP2() {
    const ReceiveChoices c = choices();
    // The exponents depend on the receive symbol rate, the NIM type and the automatic QPSK PLL
    // correction choice.
    const ChosenLoopExponents e = OptimisedLoopExponents(c.receiveSymbolRateHz, st_.Box.NimState, c.autoPllCorrQPSK);
    emit carrierLoopExponentsChosen(e.a, e.b, e.pllQpsk);
}

void ReceiveMeasurement::showEqualizer(const vortle::rx::TickReading& r) {
    if (!r.equaliserTaps) return;
    for (int n = 0; n < 8; ++n) {
        // Each tap gives a positive and a negative bar, drawn on the two spectra at channels 1 to
        // 8.
        const auto [up, down] = vd::EqualizerBars((*r.equaliserTaps)[static_cast<std::size_t>(n)]);
        zcSpectrum1->SetChannel(n + 1, up);
        zcSpectrum2->SetChannel(n + 1, down);
    }
}

void ReceiveMeasurement::getIQswapStateP2() {
    std::uint8_t fecm = 0;
    if (!read(kFECM, fecm)) return;
    // Bit 0 of FECM gives ON or OFF; a failed read leaves the text as it was.
    EtatIQswapTxt->setText((fecm & 0x01) ? "ON" : "OFF");
}

void ReceiveMeasurement::showIqSwap(const vortle::rx::TickReading& r) {
    if (!r.expert || !r.expert->asked.iqSwap) return;
    // The tick keys the register by its path-2 address; no such entry leaves the text as it was.
    const auto fecm = r.expert->registers.find(p2(kFECM));
    if (fecm == r.expert->registers.end()) return;
    EtatIQswapTxt->setText((fecm->second & 0x01) ? "ON" : "OFF");
}

// ------------------------------------------------------ carrier, symbol rate

void ReceiveMeasurement::showCarrierDeviation(const vortle::rx::TickReading& r) {
    if (!r.asked.hardware) return;
    const hw::NimType nim = st_.Box.NimState;
    // An unread offset shows the not-found text and leaves the found frequency as it was.
    if (!r.carrierOffsetKHz) {
        DeviationTrouveeTxt->setText(QString::fromStdString(vd::DeviationFoundText(std::nullopt)));
        return;
    }
    // The raw offset is scaled for the NIM type and kept for the found frequency and the IF
    // read-out.
    ls_.CarrierOffsetP2 = vd::CarrierDeviationKHz(*r.carrierOffsetKHz, nim);
    DeviationTrouveeTxt->setText(QString::fromStdString(vd::DeviationFoundText(ls_.CarrierOffsetP2)));
    const ReceiveChoices c = choices();
    ls_.FoundFrequency = vd::ReceivedFrequencyKHz(ls_.CarrierOffsetP2, c.freqMise, c.freqMise, st_.CalibrationPPM,
                                                  c.lnbOffsetKHz, c.offsetSignMinus);
    ls_.FoundFrequencyText = vd::KHzText(ls_.FoundFrequency);
    StFreqReal->setText(QString::fromStdString(ls_.FoundFrequencyText));
    // The IF is the offset added to the frequency set: an offset of -120 with 1200000 shows
    // "1199880kHz".
    FrequenceIFDemandeeTxt->setText(QString::number(static_cast<std::int64_t>(ls_.CarrierOffsetP2) + c.freqMise) + "kHz");
    if (c.debugVisible && !PanelDerotator->isHidden()) emit derotatorReadoutsWanted();
}

void ReceiveMeasurement::AfficheCarrierDeviationLimitP2() {
    const vortle::rx::BusStepDone done = CarrierDeviationLimitStep()(hw_);
    if (done.show) done.show(true);
}

vortle::rx::BusStep ReceiveMeasurement::CarrierDeviationLimitStep() {
    // Dual-path and the path are captured when the step is built; the master clock comes from the
    // hardware given at run time.
    return [this, dualPath = dual(), path = path()](vortle::box::BoxHardware* hw) -> vortle::rx::BusStepDone {
        std::int16_t up = 0, low = 0;
        // A failed read returns no display, so both limit texts keep what they showed.
        if (!hw || !hw::GetCarrierLimits(hw->demod, up, low, path)) return {false, {}};
        const std::uint32_t clock = dualPath ? hw->demod.MasterClockDual : hw->demod.MasterClock;
        return {true, [this, up, low, clock](bool) {
                    CFRupTxt->setText(QString::fromStdString(CarrierLimitText(up, clock)));
                    CFRlowTxt->setText(QString::fromStdString(CarrierLimitText(low, clock)));
                }};
    };
}

void ReceiveMeasurement::showSymbolRate(const vortle::rx::TickReading& r) {
    if (!r.symbolRate.ok) return;
    const std::uint32_t s = r.symbolRate.rate;
    const std::int32_t dev = r.symbolRate.deviation;
    const vd::SymbolRateTexts t = vd::SymbolRateDisplay(s, dev, 0.35);
    // The found rate is in thousands: a rate of 27500000 with a deviation of -1500 gives 27498.5,
    // which rounds to 27498 because ties go to even.
    ls_.FoundSymbolRate = static_cast<std::uint32_t>(Rounded((static_cast<double>(s) + dev) / 1000.0));
    stSRlu->setText(QString::fromStdString(t.measured));
    ls_.FoundSymbolRateText = t.found;
    SRtrouveTxt->setText(QString::fromStdString(t.found));
    CarrierWidthTxt->setText(QString::fromStdString(t.width));
    stDeviationSymbolrate->setText(QString::fromStdString(t.deviation));
}

}  // namespace scanner
