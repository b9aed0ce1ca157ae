/*
 * Builds the receiver's measurement panels and keeps them in step with the measurement core m_.
 * The constructor creates the widgets in three flow-layout groups plus a debug panel, wires each
 * operator input to a core call, and subscribes to the core's signals. Each update-timer timeout
 * runs AfficheMesures, which records the window position, checks the video picture and calls
 * m_.tick(). Each snapshot the core publishes goes to draw(). draw() first mirrors the stored
 * choices back into the controls through drawChoices, then refreshes every label, lamp and gauge.
 * Scope, spectrum and pie samples are pushed at most once per tick number. The stream-rate widgets
 * in rate_ stay null until SetStreamRateControls is called, and the drawing helpers accept those
 * null labels.
 */
#include "receiver/Measurement.h"

#include "controls/FaceLabel.h"
#include "receiver/PanelFlowLayout.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/display/StreamStatistics.h"
#include "receiver/PanelFlowLayout.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/ViewSync.h"

namespace receiver {

namespace {

// Initial caption of FecTxt, kept until draw() writes the snapshot's code rate over it.
constexpr const char* kNoFec = "   ??????   ";

// Picture holders of the image LEDs.
constexpr const char* kCyanOn = "LedVerteCyan";
// Each name must match an entry of StandardPictures exactly, or holder() returns null for it.
constexpr const char* kCyanOff = "ledRougeCyan";
constexpr const char* kSkyOn = "ledVerteSky";
constexpr const char* kSkyOff = "ledRougeSky";


// The panel wraps its children with a PanelFlowLayout. It joins the parent's layout only when the
// parent has one; otherwise it is just a child widget.
QFrame* group(QWidget* parent, const char* name) {
    auto* f = makePanel(parent, name, new PanelFlowLayout(168));
    if (parent && parent->layout()) parent->layout()->addWidget(f);
    return f;
}

// Controls in a grid, eight to a row.
template <class W>
W* place(W* w) {
    // Only acts when the parent's layout is a QGridLayout; under a flow layout the cast fails and
    // the widget stays where it is. The widget is removed before counting, because the maker may
    // already have added it, and counting it would skip a cell. Example: nine other items give n =
    // 9, so the widget lands at row 1, column 1.
    if (auto* grid = qobject_cast<QGridLayout*>(w->parentWidget() ? w->parentWidget()->layout() : nullptr)) {
        grid->removeWidget(w);
        const int n = grid->count();
        grid->addWidget(w, n / 8, n % 8);
    }
    return w;
}

QLabel* text(QWidget* p, const char* name, const QString& caption = {}) { return place(makeLabel(p, name, caption)); }
// p is dereferenced for its layout, so it must not be null here.
ImageLed* led(QWidget* p, const char* name, const instruments::TPicturePair& pictures) {
    auto* l = new ImageLed(p);
    l->setObjectName(name);
    l->setFixedSize(16, 16);
    if (p->layout()) p->layout()->addWidget(l);
    // The LED starts on the pair's picture for false. After that, draw() switches it from the
    // snapshot.
    pictures.Show(*l, false);
    return place(l);
}

// The picture holder of that name, made (hidden) on the window.
const instruments::TImage* holder(instruments::TPictureHolders& own, const char* name) {
    // Linear search by exact name. When nothing matches, nothing is added to own and the caller
    // gets null.
    for (const auto& [n, picture] : instruments::StandardPictures())
        if (n == name) return own.Add(n, picture);
    return nullptr;
}
// Every status lamp starts lit red and keeps that look until draw() applies the snapshot's lamp
// state.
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

// The checked index goes straight to chooseErrorType, so the order of items is the protocol. The
// dashed entries only hold positions. This list and kErrTypesS2 both have 16 items and line up:
// index 12 is the TS error count and 13 the TS FIFO in each.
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

// Index order is what chooseConstellation receives as the mode.
const QStringList kConstellModes = {"normal", "inverse", "superpose", "staggered"};
// Item n is point n of the chip's IQCONST field.
const QStringList kPointsOfMeasure = {"Demod output",       "equa output",    "derot2 output",
                                      "Symbl+inter output", "symbols output", "inter symbl output",
                                      "derot1 output",      "IQ mismatches out", "demod Input"};
// Eight items from slowest to fastest; the checked index goes to chooseConstellSpeed.
const QStringList kNosSpeeds = {"2^20slow", "2^18", "2^16", "2^14", "2^12", "2^10", "2^8", "2^0fast"};

}  // namespace

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }

// A window-system colour value 0x00BBGGRR as a style colour.
QString styleColour(std::uint32_t bgr) {
    // Each byte becomes two lowercase, zero-padded hex digits, in red, green, blue order. Example:
    // 0x00336699 gives R 0x99, G 0x66, B 0x33, so "#996633".
    return QString("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QChar('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QChar('0'));
}

void drawText(QLabel* l, const std::string& text) {
    // A null label is ignored, which lets draw() pass the rate_ labels before they are set.
    if (!l) return;
    const QString t = q(text);
    // The text is replaced only when it differs, so an unchanged value causes no relayout or
    // repaint.
    if (l->text() != t) l->setText(t);
}

// WCAG's contrast ratio of two colours.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Standard sRGB linearisation of each channel, followed by the weighted relative
        // luminance.
        const auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The result runs from 1 (same colour) to 21. Example: black (0) against white (1) gives 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A text colour without a background of its own: on the panel's colour where it reads there
// (a contrast of 4.5:1 at least), else on black or white, whichever it reads better on.
std::optional<std::uint32_t> readableBackground(const QLabel* l, std::uint32_t font) {
    // The font value uses the same 0x00BBGGRR packing that styleColour reads.
    const QColor text(font & 0xFF, (font >> 8) & 0xFF, (font >> 16) & 0xFF);
    // The colour under the label is taken from the parent's palette, or from the label's own
    // palette when it has no parent.
    const QWidget* under = l->parentWidget() ? l->parentWidget() : l;
    if (contrastRatio(text, under->palette().color(under->backgroundRole())) >= 4.5) return std::nullopt;
    // On a tie black wins. Example: a mid grey reads slightly better on black, so it gets a black
    // background.
    return contrastRatio(text, Qt::black) >= contrastRatio(text, Qt::white) ? 0x000000u : 0xFFFFFFu;
}

void drawColoured(QLabel* l, const rx::ColouredText& c) {
    if (!l) return;
    drawText(l, c.text);
    QString style;
    // An explicit background always wins. Otherwise a readable background is computed only when a
    // font colour exists. With neither, there is no background.
    const std::optional<std::uint32_t> back = c.background ? c.background : c.font ? readableBackground(l, *c.font) : std::nullopt;
    // The style is built only when a font colour is set; a background with no font colour leaves
    // the style empty.
    if (back && c.font)
        style = QString("background-color: %1; color: %2;").arg(styleColour(*back), styleColour(*c.font));
    else if (c.font)
        style = QStringLiteral("color: %1;").arg(styleColour(*c.font));
    // Comparing before setting avoids re-polishing the label on every publication.
    if (l->styleSheet() != style) l->setStyleSheet(style);
    // FontColor is recorded only when the background was not given by the core.
    if (c.font && !c.background) l->setProperty("FontColor", static_cast<quint32>(*c.font));
}

void drawGauge(Gauge* g, const rx::GaugeValue& v) {
    // A zero or negative max keeps the gauge's current maximum, and an equal one is not set again.
    if (v.max > 0 && g->PositionMax() != v.max) g->setPositionMax(v.max);
    // Nothing measured: the gauge at its minimum.
    g->setPosition(v.position.value_or(g->PositionMin()));
}

void drawLamp(controls::TzLed* l, const rx::StatusLamp& s) {
    l->setLit(s.lit);
    l->setLEDColor(s.green ? controls::TzLed::lctGreen : controls::TzLed::lctRed);
}
}  // namespace

Measurement::Measurement(MeasurementContext context, QWidget* panel)
    : ctx_(std::move(context)), m_(ctx_.core.measurement()) {
    QWidget* debug = ctx_.debugPanel;
    // On at design: the constellation is drawn once per tick from the start.
    ConstellOnOffButton = makeSwitch(panel, "ConstellOnOffButton");
    // The two names are the switch's pictures for its two states. drawChoices sets the same pair
    // again from the core's constellationOn.
    ConstellOnOffButton->setSwitch(true, "BoutonOrangeIn", "BoutonOrangeOut");
    CBoxOscilloScale = makeCheck(panel, "CBoxOscilloScale", "Scale");
    // Hidden, but drawChoices still keeps its check state in sync, and setOscilloScale follows
    // that state.
    CBoxOscilloScale->setVisible(false);
    // The constellation and speed choices go to the settings panel when one is given, else to the
    // measurement panel.
    QWidget* choices = ctx_.settingsPanel ? ctx_.settingsPanel : panel;
    RgConstellMode = makeRadio(choices, "RgConstellMode", kConstellModes);
    RgConstellMode->setCaption("Constell Mode");
    RgPointMeasure = makeRadio(choices, "RgPointMeasure", kPointsOfMeasure);
    RgNOSspeed = makeRadio(choices, "RgNOSspeed", kNosSpeeds);
    RgNOSspeed->setCaption("NOS speed");

    // ---- lock status ----
    QFrame* lock = group(panel, "MeasureLockPanel");
    instruments::TPictureHolders holders(&ctx_.window);
    cyan_ = {holder(holders, kCyanOn), holder(holders, kCyanOff)};
    sky_ = {holder(holders, kSkyOn), holder(holders, kSkyOff)};
    // The checked index goes to chooseRefreshTiming, so the three items keep this order.
    RefreshTimingRg = place(makeRadio(lock, "RefreshTimingRg", {"125ms", "200ms", "300ms"}));
    RefreshTimingRg->setCaption("Refresh timing");
    // Carrier, timing and definitive lock use the sky pair, and the other lamps use cyan. draw()
    // repeats this split when it switches them, so the two must agree.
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
    // Starts hidden (see below). draw() shows one group or the other as the snapshot decides.
    ErrTypeGroupDVBS2 = place(makeRadio(lock, "ErrTypeGroupDVBS2", kErrTypesS2));
    FecTxt = text(lock, "FecTxt", kNoFec);
    CNneededTxt = text(lock, "CNneededTxt");
    CNmustbeTxt = text(lock, "CNmustbeTxt");
    ReportTxt = text(lock, "ReportTxt");
    CNbadIcon = text(lock, "CNbadIcon");
    GvberTxt = text(lock, "GvberTxt");
    GgVber = gauge<instruments::TProgressBar>(lock, "GgVber", 0, 100);
    // The dial spans -5 to 45, and drawGauge may raise its maximum.
    MeterNoise = gauge<instruments::TAngularGauge>(lock, "MeterNoise", -5, 45);
    // Its caption under the dial: taller than the other gauges, so the dial keeps its size.
    static_cast<instruments::TAngularGauge*>(MeterNoise)->setCaption("C/N MER");
    MeterNoise->setMinimumHeight(56);
    StopNoiseChk = check(lock, "StopNoiseChk", "Stop Noise", false);
    StopIQchk = check(lock, "StopIQchk", "Stop IQ", false);
    StopDerotTraceChk = check(lock, "StopDerotTraceChk", "Stop trace", false);
    IValTxt = text(lock, "IValTxt");
    QvalTxt = text(lock, "QvalTxt");
    // This range and grid step do not last: setOscilloScale, called at the end of the constructor,
    // replaces them with 256/25 or 128/13.
    zScope1 = place(named(new controls::TzScope(lock), "zScope1"));
    zScope1->setFixedSize(90, 90);
    zScope1->setMax(250);
    zScope1->setGridYstep(25);
    // With auto push off, samples reach the trace only through the explicit Push calls in draw(),
    // once per new tick.
    zScope1->setAutoPush(false);
    // I on the first beam, Q on the second.
    zScope1->setShowBeam2(true);
    zScope1->setBeam1Color(gdi::clLime);
    zScope1->setBeam2Color(gdi::clYellow);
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
    // Eight items; the checked index goes to chooseEventCount.
    NbrOfEventGrp = place(makeRadio(lock, "NbrOfEventGrp", {"count with reset", "count without reset", "2^14", "2^16",
                                                            "2^18", "2^20", "2^22", "average"}));
    zScope3 = place(named(new controls::TzScope(lock), "zScope3"));
    zScope3->setFixedSize(64, 60);  // narrow: the stream's rates beside it have room on a 1366 screen
    zScope3->setMin(0);
    // Fed with the snapshot's noiseSample, which draw() pushes only when it is not negative.
    zScope3->setMax(560);
    BitrateMoyenTxt = text(lock, "BitrateMoyenTxt");
    BitrateMaxTxt = text(lock, "BitrateMaxTxt");
    BitrateMinTxt = text(lock, "BitrateMinTxt");
    optimizeChk = check(lock, "optimizeChk", "optimize", false);
    // Hidden, though its check state is still wired to the core and synced by drawChoices.
    optimizeChk->setVisible(false);
    CNchange = new instruments::TImage(debug);
    CNchange->setObjectName("CNchange");
    CNchange->setFixedSize(16, 16);
    if (debug && debug->layout()) debug->layout()->addWidget(CNchange);
    place(CNchange);
    // Both arrow pictures are looked up once. draw() then swaps between them using CNchange's Tag:
    // 1 for up, 0 for down.
    arrowUp_ = holder(holders, "flecheHaute");
    arrowDown_ = holder(holders, "flecheBasse");
    // The down arrow is shown first.
    CNchange->AssignPicture(arrowDown_);
    CountErr1txt = text(debug, "CountErr1txt");
    CountErr2Txt = text(debug, "CountErr2Txt");
    ErrCtrl1txt = text(debug, "ErrCtrl1txt");
    ErrCtrl2txt = text(debug, "ErrCtrl2txt");
    LDPCERRtxt = text(debug, "LDPCERRtxt");
    BCHerrTxt = text(debug, "BCHerrTxt");
    StopClk1txt = text(debug, "StopClk1txt");
    StopClk2txt = text(debug, "StopClk2txt");
    // All five stay hidden until a snapshot's matching visibility flag shows them.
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
    CboxBBgain = check(values, "CboxBBgain", "Auto", false);
    PanelCarrierLock = gauge<instruments::TProgressBar>(values, "PanelCarrierLock", 0, 100);
    StFreqReal = text(values, "StFreqReal");
    Label15 = text(debug, "Label15", "Deviation:");
    // The literal is split after the escape so the following 'e', itself a hex digit, is not read
    // as part of the \xA9 escape.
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
    // Eight channels match draw()'s equaliser loop, which fills channels 1 to 8.
    for (controls::TzcSpectrum* s : {zcSpectrum1, zcSpectrum2}) s->setNumberOfChannels(8);
    zcSpectrum1->setMin(0);
    zcSpectrum1->setMax(255);
    // The second spectrum takes the second value of each equaliser pair and covers -256 to 0,
    // while the first covers 0 to 255.
    zcSpectrum2->setMin(-256);
    zcSpectrum2->setMax(0);
    CFRinitTxt = text(values, "CFRinitTxt");
    CFRIBASEtxt = text(values, "CFRIBASEtxt");
    DecalCFRTxt = text(values, "DecalCFRTxt");
    decal2CFRtxt = text(values, "decal2CFRtxt");
    DemodTxt = text(values, "DemodTxt");
    // No handler is connected to this group, so it only shows s.iqMode.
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
    // draw() sets its text to "K" or "L" from s.nullHappy, and may also colour it.
    NullPacketHappy = place(named(new controls::TFaceLabel("K", ts), "NullPacketHappy"));
    VideoPacketsPourcentMoyenTxt = text(ts, "VideoPacketsPourcentMoyenTxt", kNoPercentText);
    VideoPacketsBitrateTxt = text(ts, "VideoPacketsBitrateTxt", kNoPacketRateText);
    AudioPacketsPourcentMoyenTxt = text(ts, "AudioPacketsPourcentMoyenTxt", kNoPercentText);
    AudioPacketsBitrateTxt = text(ts, "AudioPacketsBitrateTxt", kNoPacketRateText);
    NullPacketsPourcentTxt = text(ts, "NullPacketsPourcentTxt", kNoPercentText);
    NullPacketsPourcentCumulTxt = text(debug, "NullPacketsPourcentCumulTxt");
    // Hidden until a snapshot sets underLimitShown.
    UnderLimitTxt = text(ts, "UnderLimitTxt", "!");
    UnderLimitTxt->setVisible(false);
    // ApplyPieChartRadius sets the radius of this chart to suit the display scale.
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


    // The operator's inputs.
    context_ = std::make_unique<QObject>();
    QObject* cx = context_.get();
    auto onRadio = [cx](controls::TRadioGroup* r, auto f) { onOperator(r, &controls::TRadioGroup::OnClick, cx, f); };
    auto onCheck = [cx](controls::TzcCheckBox* c, auto f) { onOperator(c, &controls::TzcCheckBox::OnClick, cx, f); };
    onRadio(RefreshTimingRg, [this] { RefreshTimingRgClick(); });
    onRadio(RgConstellMode, [this] { SetConstellModeAndPointOfMeasure(); });
    onRadio(RgPointMeasure, [this] { SetConstellModeAndPointOfMeasure(); });
    onRadio(RgNOSspeed, [this] { SetConstellSpeed(); });
    // Each radio handler passes the group's ItemIndex to the core with Change::Always.
    onRadio(ErrTypeGroupDVBS, [this] { m_.chooseErrorType(false, ErrTypeGroupDVBS->ItemIndex(), rx::Change::Always); });
    onRadio(ErrTypeGroupDVBS2, [this] { m_.chooseErrorType(true, ErrTypeGroupDVBS2->ItemIndex(), rx::Change::Always); });
    onRadio(NbrOfEventGrp, [this] { m_.chooseEventCount(NbrOfEventGrp->ItemIndex(), rx::Change::Always); });
    // The core is updated first, because setOscilloScale reads the new value back from
    // m_.choices().
    onCheck(CBoxOscilloScale, [this] {
        m_.setOscilloScale(CBoxOscilloScale->Checked());
        setOscilloScale();
    });
    onCheck(StopNoiseChk, [this] { m_.setStopNoise(StopNoiseChk->Checked()); });
    onCheck(StopIQchk, [this] { m_.setStopIq(StopIQchk->Checked()); });
    onCheck(StopDerotTraceChk, [this] { m_.setStopDerotTrace(StopDerotTraceChk->Checked()); });
    onCheck(CboxBBgain, [this] { m_.setAutoGain(CboxBBgain->Checked(), rx::Change::Always, true); });
    onCheck(refreshModcodChk, [this] { m_.setRefreshModcod(refreshModcodChk->Checked()); });
    onCheck(optimizeChk, [this] { m_.setOptimize(optimizeChk->Checked()); });
    QObject::connect(CNchange, &instruments::TImage::OnClick, cx, [this] { CNchangeClick(); });
    QObject::connect(RestPurcentBtn, &controls::TzGradBtn::OnClick, cx, [this] { ResetPurcentBtnClick(); });
    // The update timer drives the whole refresh path through AfficheMesures.
    QObject::connect(ctx_.tmrUpdate, &QTimer::timeout, cx, [this] { AfficheMesures(); });
    QObject::connect(ctx_.TimerLedTS_OK, &QTimer::timeout, cx, [this] { TimerLedTS_OKTimer(); });
    // The rate-measuring timer is optional; without it, TmrfaitMesureTSrateTimer is never driven
    // from here.
    if (ctx_.rateMeasureTimer)
        QObject::connect(ctx_.rateMeasureTimer, &QTimer::timeout, cx, [this] { m_.TmrfaitMesureTSrateTimer(); });

    // What the core publishes.
    publishedListener_ = m_.published.connect([this](const rx::MeasurementSnapshot& s, bool tick) { draw(s, tick); });
    // The lamps' states cleared: their pictures stay until the next real change.
    clearedListener_ = m_.lampsCleared.connect([this] {
        // Only these six tags are cleared. LedTSDataPresent, LedGetTSthreadON and LedBytesReceived
        // keep theirs.
        for (ImageLed* l : {LedTimingLock, LedCar_lock, ledFEC, LedLockDefinitif, LedViterbiOuLDPC, LedTS_OK}) l->setTag(0);
    });
    // The core is the source of the update interval; the bool argument is ignored.
    intervalListener_ = m_.tickIntervalChanged.connect([this](bool) { ctx_.tmrUpdate->setInterval(m_.tickIntervalMs()); });
    watchdogListener_ = m_.watchdogArmed.connect([this](bool armed) {
        if (armed) {
            // QTimer::start restarts a running timer, so it is started only when it is idle and an
            // armed watchdog keeps its countdown.
            if (!ctx_.TimerLedTS_OK->isActive()) ctx_.TimerLedTS_OK->start();
        } else {
            ctx_.TimerLedTS_OK->stop();
        }
    });
    demodRateListener_ = m_.demodRateMeasuring.connect([this](bool on) {
        QTimer* t = ctx_.rateMeasureTimer;
        // Without a rate timer, the core's on/off requests do nothing here.
        if (!t) return;
        if (!on) t->stop();
        else if (!t->isActive()) t->start();
    });
    rx::MeasurementCore& core = m_;
    // The hook is reached through MeasurementCore. Without a constellation thread, hold requests
    // are ignored.
    core.hooks.holdConstellation = [this](bool hold) {
        if (!ctx_.constellThread) return;
        if (hold) ctx_.constellThread->Suspend();
        else ctx_.constellThread->Resume();
    };
    // The tick's reading goes to the bus thread too.
    core.hooks.busWorker = [this]() -> vortle::BusWorker* { return ctx_.constellThread.get(); };
    // drawChoices calls setOscilloScale only when the check state differs. The explicit call after
    // it makes sure zScope1 leaves the constructor with the stored scale.
    drawChoices();
    setOscilloScale();
}

Measurement::~Measurement() {
    // Each listener is removed and the hold hook cleared, so the core does not call into this
    // object after it is destroyed.
    m_.published.disconnect(publishedListener_);
    m_.lampsCleared.disconnect(clearedListener_);
    m_.tickIntervalChanged.disconnect(intervalListener_);
    m_.watchdogArmed.disconnect(watchdogListener_);
    m_.demodRateMeasuring.disconnect(demodRateListener_);
    m_.hooks.holdConstellation = nullptr;
}

void Measurement::SetStreamRateControls(const StreamRateControls& c) {
    // rate_ is copied whole, and any of its widgets may be null.
    rate_ = c;
    if (rate_.source)
        onOperator(rate_.source, &controls::TRadioGroup::OnClick, context_.get(),
                   [this] { m_.chooseRateSource(rate_.source->ItemIndex(), rx::Change::Always); });
    // The new source group starts on the core's stored rate source.
    if (rate_.source) rate_.source->setItemIndex(m_.choices().rateSource);
}

void Measurement::ApplyPieChartRadius(double displayScale) {
    // The radius is 75 divided by the scale and rounded. Example: a scale of 1.5 gives 50. A scale
    // of zero or less counts as 1 and gives 75.
    const int r = static_cast<int>(std::lround(75.0 / (displayScale > 0 ? displayScale : 1.0)));
    Chart1->SetCustomRadius(r, r);
}

void Measurement::ChangeCouleurLedCyan(ImageLed* l) { cyan_.Toggle(*l); }

// ------------------------------------------------------------------ handlers

void Measurement::AfficheMesures() {
    // The window's position is remembered for the layout.
    if (VideoDisplayMode == 0 || VideoDisplayMode == 4 || ctx_.core.expert().expertOn()) {
        // The position is stored only when VideoDisplayMode is 0 or 4, or when expert mode is on.
        RememberedTop = ctx_.window.y();
        RememberedLeft = ctx_.window.x();
    }
    // Runs before m_.tick(), so any pixel handed to the core is already there when the tick runs.
    pictureCheck();
    m_.tick();
}

void Measurement::RefreshTimingRgClick() { m_.chooseRefreshTiming(RefreshTimingRg->ItemIndex(), rx::Change::Always); }
void Measurement::SetConstellModeAndPointOfMeasure() {
    m_.chooseConstellation(RgConstellMode->ItemIndex(), RgPointMeasure->ItemIndex(), rx::Change::Always);
}
void Measurement::SetConstellSpeed() { m_.chooseConstellSpeed(RgNOSspeed->ItemIndex(), rx::Change::Always); }
void Measurement::SetErrorTypeControl() { m_.SetErrorTypeControl(); }
void Measurement::CNchangeClick() { m_.CNchangeClick(); }
void Measurement::ResetPurcentBtnClick() { m_.ResetPurcentBtnClick(); }
void Measurement::TimerLedTS_OKTimer() { m_.TimerLedTS_OKTimer(); }

void Measurement::setOscilloScale() {
    // A checked scale halves the range to 128 with a grid step of 13; otherwise the range is 256
    // with a step of 25.
    if (m_.choices().oscilloScale) {
        zScope1->setMax(128);
        zScope1->setGridYstep(13);
    } else {
        zScope1->setMax(256);
        zScope1->setGridYstep(25);
    }
}

// ------------------------------------------------------------ picture check

void Measurement::pictureCheck() {
    // Each picture_ callback is optional. With no videoGlassShown callback, or when it returns
    // false, nothing is checked.
    const bool shown = picture_.videoGlassShown && picture_.videoGlassShown();
    if (!shown) return;
    const vortle::display::PictureCheck pic = vortle::display::CheckPicture(
        shown, picture_.graphPixel ? picture_.graphPixel() : std::nullopt,
        picture_.playerPixel ? picture_.playerPixel() : std::nullopt);
    // The pixel goes to the core whenever the check found one, even when the size request below is
    // skipped.
    if (pic.pixel) m_.ShowPicturePixel(*pic.pixel);
    // The picture size is asked for only when a picture is present and the formatUnknown callback
    // exists and returns true.
    if (!pic.present || !(picture_.formatUnknown && picture_.formatUnknown())) return;
    if (picture_.askPictureSize) picture_.askPictureSize();
}

// ------------------------------------------------------------------ drawing

void Measurement::drawChoices() {
    // The Showing object lives for the whole function, so every setter below runs while it exists.
    const Showing quiet;
    const rx::MeasurementChoices& c = m_.choices();
    RefreshTimingRg->setItemIndex(c.refreshItem);
    ErrTypeGroupDVBS->setItemIndex(c.dvbsErrorType);
    ErrTypeGroupDVBS2->setItemIndex(c.dvbs2ErrorType);
    NbrOfEventGrp->setItemIndex(c.eventCount);
    StopNoiseChk->setChecked(c.stopNoise);
    StopIQchk->setChecked(c.stopIq);
    StopDerotTraceChk->setChecked(c.stopDerotTrace);
    CboxBBgain->setChecked(c.autoGain);
    CboxBBgain->setEnabled(c.autoGainEnabled);
    refreshModcodChk->setChecked(c.refreshModcod);
    optimizeChk->setChecked(c.optimize);
    RgConstellMode->setItemIndex(c.constellMode);
    RgPointMeasure->setItemIndex(c.pointOfMeasure);
    RgNOSspeed->setItemIndex(c.nosSpeed);
    // The scope is rescaled only when the stored choice differs from the box, so steady
    // publications leave it alone.
    if (CBoxOscilloScale->Checked() != c.oscilloScale) {
        CBoxOscilloScale->setChecked(c.oscilloScale);
        setOscilloScale();
    }
    ConstellOnOffButton->setSwitch(c.constellationOn, "BoutonOrangeIn", "BoutonOrangeOut");
    // rate_.source is null until SetStreamRateControls supplies it.
    if (rate_.source) {
        rate_.source->setItemIndex(c.rateSource);
        rate_.source->setEnabled(c.rateSourceEnabled);
    }
}

void Measurement::draw(const rx::MeasurementSnapshot& s, bool tick) {
    const Showing quiet;
    namespace vs = vortle::session;
    // Runs on every publication, so controls follow choices the core changes on its own.
    drawChoices();

    // Lock status.
    const std::pair<vs::Lamp, ImageLed*> leds[] = {
        {vs::Lamp::Carrier, LedCar_lock},        {vs::Lamp::Timing, LedTimingLock},
        {vs::Lamp::Definitive, LedLockDefinitif}, {vs::Lamp::StreamLockReported, LedTS_OK},
        {vs::Lamp::Fec, ledFEC},                 {vs::Lamp::ViterbiOrLdpc, LedViterbiOuLDPC},
        {vs::Lamp::DataPresent, LedTSDataPresent}, {vs::Lamp::StreamThread, LedGetTSthreadON}};
    for (const auto& [lamp, led] : leds) {
        // Must match the constructor's split: these three lamps were made with the sky pair, and
        // the others with cyan.
        const bool sky = lamp == vs::Lamp::Carrier || lamp == vs::Lamp::Timing || lamp == vs::Lamp::Definitive;
        (sky ? sky_ : cyan_).Switch(*led, s.lamp(lamp));
    }
    // The bytes lamp is not one of the session lamps; it has its own flag in the snapshot.
    cyan_.Switch(*LedBytesReceived, s.bytesLamp);
    drawLamp(zLedCarrier, s.carrierLamp);
    drawLamp(zLedSync, s.syncLamp);
    drawLamp(zLedTSdataStatus, s.streamDataLamp);
    drawText(DemodStateTxt, s.demodState);
    drawText(StVber, s.errorFigure);
    drawText(SearchAlgo, s.searchAlgo);
    drawText(P2_LockTimeTxt, s.lockTime);
    ErrTypeGroupDVBS->setVisible(s.dvbsErrorTypesShown);
    ErrTypeGroupDVBS2->setVisible(s.dvbs2ErrorTypesShown);
    // One flag enables or disables both error-type groups and the event-count group together.
    for (QWidget* g : {static_cast<QWidget*>(ErrTypeGroupDVBS), static_cast<QWidget*>(ErrTypeGroupDVBS2),
                       static_cast<QWidget*>(NbrOfEventGrp)})
        g->setEnabled(s.errorTypesEnabled);
    drawText(Error1Text, s.error1Label);
    Error1Text->setVisible(s.error1LabelShown);

    // Signal quality.
    drawText(FecTxt, s.codeRate);
    drawText(CNneededTxt, s.cnNeeded);
    CNmustbeTxt->setVisible(s.cnMustBeShown);
    CNneededTxt->setVisible(s.cnNeededShown);
    drawText(ReportTxt, s.report);
    ReportTxt->setVisible(s.reportShown);
    CNbadIcon->setVisible(s.cnBadShown);
    drawGauge(MeterNoise, s.noiseMeter);
    drawText(StNoise, s.cn);
    QFont f = StNoise->font();
    // Bold and italic are kept opposite: cnBold true means bold and upright, false means italic
    // and not bold. The font is replaced only when either attribute is wrong. Example: a bold
    // italic font with cnBold true fails the italic test and is reset to bold only.
    if (f.bold() != s.cnBold || f.italic() == s.cnBold) {
        f.setBold(s.cnBold);
        f.setItalic(!s.cnBold);
        StNoise->setFont(f);
    }
    drawText(NoiseTxt, s.noiseText);
    drawGauge(GgVber, s.vberGauge);
    GgVber->setVisible(s.vberGaugeShown);
    drawText(GvberTxt, s.vberText);
    GvberTxt->setVisible(s.vberTextShown);
    QLabel* counts[] = {NbErr1Txt, NbErr2Txt, NbErr3Txt};
    // The three counts take the core's text and colours through drawColoured, which may add a
    // readable background.
    for (std::size_t i = 0; i < 3; ++i) drawColoured(counts[i], s.errorCounts[i]);
    NbErr3Txt->setVisible(s.errorCount3Shown);
    drawText(CountErr1txt, s.countErr1);
    drawText(CountErr2Txt, s.countErr2);
    drawText(ErrCtrl1txt, s.errCtrl1);
    drawText(ErrCtrl2txt, s.errCtrl2);
    drawText(LDPCERRtxt, s.ldpcErrors);
    drawText(BCHerrTxt, s.bchErrors);
    drawText(StopClk1txt, s.stopClk1);
    drawText(StopClk2txt, s.stopClk2);
    // Tag remembers which arrow is showing (1 up, 0 down), so the picture is assigned again only
    // when the direction changes.
    if (CNchange->Tag() != (s.cnArrowUp ? 1 : 0)) {
        CNchange->setTag(s.cnArrowUp ? 1 : 0);
        CNchange->AssignPicture(s.cnArrowUp ? arrowUp_ : arrowDown_);
    }

    // RF level, carrier, symbol rate, timing, equaliser.
    drawText(StAGC1Unit, s.agc1);
    drawText(StGainAGC1, s.gainAgc1);
    drawText(StAGC2Unit, s.agc2Unit);
    drawText(StmaxAGC2unit, s.maxAgc2Unit);
    drawText(StminiAGC2unit, s.minAgc2Unit);
    drawText(StGainAGC2, s.gainAgc2);
    drawText(StNiveaudBm, s.level);
    drawGauge(MeterLevel1, s.levelMeter);
    drawGauge(PanelCarrierLock, s.carrierLock);
    drawText(StFreqReal, s.receivedFrequency);
    drawText(DeviationTrouveeTxt, s.deviationFound);
    drawText(stSRlu, s.symbolRateRead);
    drawText(SRtrouveTxt, s.symbolRateFound);
    drawText(CarrierWidthTxt, s.carrierWidth);
    drawText(stDeviationSymbolrate, s.symbolRateDeviation);
    drawText(SRHexatxt, s.sfrBytes);
    drawText(SRhexaP2Txt, s.sfrBytesPath2);
    drawGauge(TimingLock, s.timingLock);
    drawText(TimingLockTxt, s.timingLockText);
    drawText(CFRinitTxt, s.cfrInit);
    drawText(DecalCFRTxt, s.cfrInitKHz);
    drawText(CFRIBASEtxt, s.cfrBase);
    drawText(decal2CFRtxt, s.cfrBaseKHz);
    drawText(DemodTxt, s.demod);
    IQmode->setItemIndex(s.iqMode);
    drawText(StIDCoffsetStatus, s.dcOffsetI);
    drawText(StQDCOffsetStatus, s.dcOffsetQ);
    drawText(StIQComp, s.iqAmplitude);
    drawText(StIQQuadra, s.iqQuadrature);
    drawText(ViterbiStatusTxt, s.viterbiStatus);
    drawText(TSspeedTxt, s.tsSpeed);
    drawText(FIFOtsBitRateTxt, s.fifoBitrate);
    drawText(DSTATUS3txt, s.dstatus3);
    drawText(TimingstatusTxt, s.timingStatus);
    drawText(TSstatusTxt, s.tsStatus);
    drawText(TSSTATELtxt, s.tsStateL);
    drawText(TSstatus2Txt, s.tsStatus2);
    drawText(TSDEBUGLtxt, s.tsDebugL);
    const std::pair<const char*, QLabel*> delineator[] = {
        {"PdelStatus1Txt", PdelStatus1Txt}, {"PdelStatus2Txt", PdelStatus2Txt}, {"DMDPlhStatTxt", DMDPlhStatTxt},
        {"PLHMODCODtxt", PLHMODCODtxt},     {"DMDmodcodTxt", DMDmodcodTxt},     {"TMGOBStxt", TMGOBStxt},
        {"HYSTTHRESHtxt", HYSTTHRESHtxt},   {"RTCS2txt", RTCS2txt},             {"CorrelMantTxt", CorrelMantTxt},
        {"DSTATUS4txt", DSTATUS4txt},       {"GENCFGtxt", GENCFGtxt}};
    // Labels are matched by name to keys of the snapshot's delineator map. A label whose key is
    // missing keeps its previous text.
    for (const auto& [name, label] : delineator)
        if (auto it = s.delineator.find(name); it != s.delineator.end()) drawText(label, it->second);
    drawText(IValTxt, s.iqI);
    drawText(QvalTxt, s.iqQ);

    // Stream rate and packet statistics.
    drawColoured(TS_bitrateTxt, s.tsBitrate);
    drawText(ByteReceivedTxt, s.bytesReceived);
    drawText(NullPacketsPourcentMoyenTxt, s.nullShare);
    drawText(VideoPacketsPourcentMoyenTxt, s.videoShare);
    drawText(AudioPacketsPourcentMoyenTxt, s.audioShare);
    drawText(VideoPacketsBitrateTxt, s.videoRate);
    drawText(AudioPacketsBitrateTxt, s.audioRate);
    drawText(NullPacketsPourcentTxt, s.nullShareNow);
    drawText(NullPacketHappy, s.nullHappy ? "K" : "L");
    // The colour is applied only when the snapshot gives a face colour; otherwise the label keeps
    // its last style.
    if (s.nullFaceColour) drawColoured(NullPacketHappy, [&] {
        rx::ColouredText c(s.nullHappy ? "K" : "L");
        c.colour(s.nullFaceColour);
        return c;
    }());
    drawText(NullPacketsPourcentCumulTxt, s.nullCumul);
    UnderLimitTxt->setVisible(s.underLimitShown);
    // An empty chart title leaves the previous title in place.
    if (!s.chartTitle.empty()) Chart1->setProperty("Title", q(s.chartTitle));
    drawText(DeltaAfficheTimeTxt, s.tickDuration);
    // This only ever shows the label; nothing here hides it again.
    if (s.tickDurationShown) DeltaAfficheTimeTxt->setVisible(true);
    drawText(Compteur_mal_alignTxt, s.syncErrors);
    drawText(Compteur_trop_courtTxt, s.incompleteBlocks);
    drawText(Compteur_trop_trop_courtTxt, s.shortReads);
    drawText(PacketInAnalyzeBufferTxt, s.ringPackets);
    drawText(NbpacketsWithoutPayloadTxt, s.noPayload);
    drawText(txtPacketCount, s.packetCount);
    // An empty pixel string keeps the last pixel shown.
    if (!s.pixel.empty()) drawText(couleurTxt, s.pixel);
    drawText(BitrateMoyenTxt, s.bitrateMean);
    drawText(BitrateMaxTxt, s.bitrateMax);
    drawText(BitrateMinTxt, s.bitrateMin);
    // Either rate_ label may be null, and both helpers then do nothing.
    drawColoured(rate_.measured, s.measuredRate);
    drawText(rate_.computed, s.computedRate);

    // The samples of a new tick.
    if (!tick || s.tick == drawnTick_) return;
    drawnTick_ = s.tick;
    if (s.iqPower) {
        zScope1->setChannel1((*s.iqPower)[0]);
        zScope1->setChannel2((*s.iqPower)[1]);
        zScope1->Push();
    }
    // A negative noiseSample means there is no sample for this tick.
    if (s.noiseSample >= 0) {
        zScope3->setChannel1(s.noiseSample);
        zScope3->Push();
    }
    if (s.equaliser)
        for (int n = 1; n <= 8; ++n) {
            // Channels are numbered from 1 and the array from 0: channel n = 1 takes entry 0, up
            // to channel 8 taking entry 7.
            zcSpectrum1->SetChannel(n, (*s.equaliser)[static_cast<std::size_t>(n - 1)][0]);
            zcSpectrum2->SetChannel(n, (*s.equaliser)[static_cast<std::size_t>(n - 1)][1]);
        }
    if (s.pieSlices) Chart1->SetSlices(*s.pieSlices);
    // The rate scope is optional and is touched only after SetStreamRateControls has supplied one.
    if (controls::TzScope* scope = rate_.scope) {
        if (s.rateScope) {
            // A range in the snapshot resets the scale and hides the second beam. A fill value
            // replaces the whole first beam with that one value.
            scope->setShowBeam2(false);
            scope->setMax(s.rateScope->max);
            scope->setMin(s.rateScope->min);
            scope->setGridYstep(s.rateScope->gridStep);
            if (s.rateScope->fill) {
                controls::BeamArray beam{};
                beam.fill(*s.rateScope->fill);
                scope->SetAllChannel1(beam);
            }
        }
        // The input value is always set on channel 1, but it is pushed onto the trace only when
        // rateScopePush is set.
        if (s.rateScopeInput) {
            scope->setChannel1(*s.rateScopeInput);
            if (s.rateScopePush) scope->Push();
        }
    }
}

}  // namespace receiver
