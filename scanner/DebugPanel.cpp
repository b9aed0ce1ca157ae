/*
 * Builds the scanner's two debug-side frames and the helpers they use. SwitchPanel holds the
 * record, UDP, expert and TS-crossing switches, the path-2 timing-lock levels and the search-state
 * text. DebugPanel holds the demodulator status read-outs and the DVB-S2 loop bars. Register work
 * is built on the window's thread from what the controls show, then run on the bus thread through
 * PostShown. What it reads reaches the widgets later through ShownAfter::Later. DebugPanel's
 * delineator read-out runs twice: on the bus thread with no-op sinks while recording the bytes,
 * and again on the window's side replaying them into the live controls.
 */
#include "scanner/DebugPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include <array>
#include <cmath>

#include "common/display/StreamStatistics.h"
#include "hwaccess/regfields/StatusReadout.h"
#include "hwaccess/demod/DemodChipTraits.h"
#include "hwaccess/demod/DemodConfig.h"
#include "hwaccess/demod/DemodStatus.h"
#include "hwaccess/regmaps/RegisterMaps.h"
#include "hwaccess/regmaps/Registers.h"
#include "scanner/ScannerRegisterAccess.h"
#include "scanner/ShownAfter.h"

namespace scanner {

namespace {
// A horizontal slider from 0 to max, kept narrow (60 pixels at most) for the dense grids below.
QSlider* smallBar(QWidget* parent, int max) {
    auto* b = new QSlider(Qt::Horizontal, parent);
    b->setRange(0, max);
    b->setMaximumWidth(60);
    return b;
}
bool dualType(hw::NimType t) { return hw::ProfileOf(t).dualPath; }
// The map the register views name the NIM's demodulator registers by.
const hw::RegisterMap& ViewedMap(hw::NimType t) {
    // Goes from NIM type to profile, to the demodulator chip's traits, to the register map they
    // name for viewing.
    return hw::RegisterMapOf(hw::TraitsOf(hw::ProfileOf(t).demodChip).viewedMap);
}
}  // namespace

// On a dual-path NIM, a path register is looked up with "P2_" in front: "DSTATUS3" becomes
// "P2_DSTATUS3". Global registers, and every register of a single-path NIM, use the bare name. A
// name missing from the map gives nothing.
std::optional<std::uint16_t> ReceiveRegisterAddress(hw::NimType nimType, const char* name, bool global) {
    const bool dual = dualType(nimType);
    const hw::RegisterMap& map = ViewedMap(nimType);
    const std::string full = (dual && !global) ? std::string("P2_") + name : std::string(name);
    if (const hw::RegisterContent* r = map.FindByBareName(full)) return r->Address;
    return std::nullopt;
}

// The crystal correction is askedIF * ppm / 1e6, rounded. For example, carrierOffset 1000,
// tunerRead 1200000, askedIF 1200000 and ppm 10 give 1200000 + 1000 - 12 = 1200988; the LNB offset
// is then added when minusSign is set and subtracted otherwise.
long long FoundFrequencyKHz(std::int32_t carrierOffset, std::uint32_t tunerRead, std::uint64_t askedIF, double ppm,
                            long long lnbOffset, bool minusSign) {
    const long long foundIF = carrierOffset + static_cast<long long>(tunerRead) -
                              std::llround(static_cast<double>(askedIF) * ppm / 1e6);
    return minusSign ? foundIF + lnbOffset : foundIF - lnbOffset;
}

// Here d = receiveFrequency - the IF FoundFrequencyKHz computes from the same inputs. With minus =
// (d >= 0) and magnitude = |d|, FoundFrequencyKHz given this offset returns receiveFrequency
// exactly.
AdaptedOffset AdaptLnbOffset(std::uint32_t receiveFrequency, std::uint64_t askedIF, double ppm, std::int32_t carrierOffset,
                             std::uint32_t tunerRead) {
    const long long d = static_cast<long long>(receiveFrequency) + std::llround(static_cast<double>(askedIF) * ppm / 1e6) -
                        carrierOffset - static_cast<long long>(tunerRead);
    AdaptedOffset a;
    a.minus = d >= 0;
    a.magnitude = d < 0 ? -d : d;
    return a;
}

// Codes not listed give an empty text, which afficheDemodMode uses to leave the label as it is.
std::string SearchStateText(std::uint8_t code) {
    switch (code) {
    case 0: return "Blind scan at Freq_init";
    case 1: return "Blind scan best guess";
    case 5: return "Cold start current SR";
    case 10: return "Warm DVBS";
    case 11: return "Warm DVBS2";
    case 17: return "Bandwidth scan";
    case 20: return "Next Channel";
    case 21: return "Cold start at SR_init";
    case 24: return "Warm start";
    case 28: return "Stop";
    case 31: return "Reset";
    default: return {};
    }
}

// ---------------- switches ----------------

SwitchPanel::SwitchPanel(const Wiring& w, QWidget* parent) : QFrame(parent), w_(w) {
    setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(2);
    ScanFreqModeRg = new controls::TRadioGroup(this);
    ScanFreqModeRg->setCaption("Freq mode");
    ScanFreqModeRg->setItems({"scan", "fixed"});
    ScanFreqModeRg->setItemIndex(0);
    RecordOnOffBtn = new QPushButton("Rec", this);
    LedRecord = new QLabel(this);
    UDPOnOff = new QPushButton("UDP", this);
    LedUDP = new QLabel(this);
    ExpertOnOff = new QPushButton("Expert", this);
    TScroiseBtn = new QPushButton("TS1/TS2", this);
    RecordOnOffBtn->setObjectName("RecordOnOffBtn");
    LedRecord->setObjectName("LedRecord");
    UDPOnOff->setObjectName("UDPOnOff");
    LedUDP->setObjectName("LedUDP");
    ExpertOnOff->setObjectName("ExpertOnOff");
    TScroiseBtn->setObjectName("TScroiseBtn");
    // Both lamps start off, matching record_ and udp_ being false.
    for (QLabel* l : {LedRecord, LedUDP}) {
        l->setFixedSize(12, 12);
        lamp(l, false);
    }
    SearchAlgo = new QLabel(this);
    SearchAlgo->setMinimumWidth(140);
    TrackBarThRise = smallBar(this, 255);
    // The rise slider starts at 127, and its valueChanged is not connected yet, so nothing is
    // written to the demodulator here.
    TrackBarThRise->setValue(127);
    TrackBarThFall = smallBar(this, 255);
    TmgRiseTxt = new QLabel(this);
    TmgFallTxt = new QLabel(this);
    TSGENERALtxt = new QLabel(this);
    int r = 0;
    g->addWidget(ScanFreqModeRg, r, 0, 2, 1);
    g->addWidget(RecordOnOffBtn, r, 1);
    g->addWidget(LedRecord, r, 2);
    g->addWidget(UDPOnOff, r, 3);
    g->addWidget(LedUDP, r, 4);
    g->addWidget(ExpertOnOff, r, 5);
    g->addWidget(TScroiseBtn, r, 6);
    DebugViewChk = new QCheckBox("Debug", this);
    g->addWidget(DebugViewChk, r, 7);
    ++r;
    g->addWidget(new QLabel("Tmg rise", this), r, 1);
    g->addWidget(TrackBarThRise, r, 2, 1, 2);
    g->addWidget(TmgRiseTxt, r, 4);
    g->addWidget(new QLabel("fall", this), r, 5);
    g->addWidget(TrackBarThFall, r, 6);
    g->addWidget(TmgFallTxt, r, 7);
    ++r;
    g->addWidget(SearchAlgo, r, 0, 1, 4);
    CopyFreqBtn = new QPushButton("Copy Freq found", this);
    CorrectLNBFreqBtn = new QPushButton("Adapt Offset", this);
    g->addWidget(CopyFreqBtn, r, 4, 1, 2);
    g->addWidget(CorrectLNBFreqBtn, r, 7);
    g->addWidget(TSGENERALtxt, r, 6);
    TSGENERALtxt->setMinimumWidth(30);

    connect(RecordOnOffBtn, &QPushButton::clicked, this, [this] { RecordOnOffBtnClick(); });
    connect(UDPOnOff, &QPushButton::clicked, this, [this] { UDPswitch(); });
    // The button stays pressed down while the transport streams are crossed, then the new state is
    // written.
    connect(TScroiseBtn, &QPushButton::clicked, this, [this] {
        crossed_ = !crossed_;
        TScroiseBtn->setDown(crossed_);
        SetTScroise();
    });
    connect(TrackBarThRise, &QSlider::valueChanged, this, [this] { SetTimingLockDetectLevelP2(); });
    connect(TrackBarThFall, &QSlider::valueChanged, this, [this] { SetTimingLockDetectLevelP2(); });
    if (w_.ScanPauseBtn) connect(w_.ScanPauseBtn, &QPushButton::clicked, this, [this] { MetEnPause(); });
    if (w_.StopAfficheMesuresChk)
        connect(w_.StopAfficheMesuresChk, &QCheckBox::clicked, this, [this] { StopAfficheMesuresChkClick(); });
}

void SwitchPanel::lamp(QLabel* led, bool on) {
    led->setStyleSheet(on ? "background: #ff8000; border-radius: 6px;" : "background: #404040; border-radius: 6px;");
}

void SwitchPanel::MetEnPause() {
    // Pausing only applies in scan mode (item 0) with a scan timer wired; otherwise it does
    // nothing. Each call flips the timer and names the button for the next action.
    if (ScanFreqModeRg->ItemIndex() != 0 || !w_.ScanTimerScan) return;
    if (w_.ScanTimerScan->isActive()) {
        w_.ScanTimerScan->stop();
        if (w_.ScanPauseBtn) w_.ScanPauseBtn->setText("START");
    } else {
        w_.ScanTimerScan->start();
        if (w_.ScanPauseBtn) w_.ScanPauseBtn->setText("STOP");
    }
}

void SwitchPanel::StopAfficheMesuresChkClick() {
    if (!w_.StopAfficheMesuresChk || !w_.AfficheMesuresTmr) return;
    // Stopping the display of measures also unchecks scanDetectAllChk; unchecking the stop only
    // restarts the timer.
    if (w_.StopAfficheMesuresChk->isChecked()) {
        w_.AfficheMesuresTmr->stop();
        if (w_.scanDetectAllChk) w_.scanDetectAllChk->setChecked(false);
    } else {
        w_.AfficheMesuresTmr->start();
    }
}

void SwitchPanel::RecordOnOffBtnClick() {
    record_ = !record_;
    RecordOnOffBtn->setDown(record_);
    imgRecordClick();
}

// Turning recording off asks the stream thread, through closeRecording, to close the file. Turning
// it on only marks the request and lights the lamp.
void SwitchPanel::imgRecordClick() {
    if (record_) {
        RecordRequested = true;
        if (hooks.recordRequested) hooks.recordRequested(true);
        log("Recording ready to start  ");
        lamp(LedRecord, true);
    } else {
        RecordRequested = false;
        if (hooks.recordRequested) hooks.recordRequested(false);
        // The stream thread writes the file; it closes it when asked, never the window itself.
        if (hooks.closeRecording) hooks.closeRecording();
        log("Recording stopped.");
        lamp(LedRecord, false);
    }
}

// Puts the switch, flag and lamp back to off without calling the hooks or logging, unlike the off
// path of imgRecordClick.
void SwitchPanel::RecordingFailed() {
    record_ = false;
    RecordOnOffBtn->setDown(false);
    RecordRequested = false;
    lamp(LedRecord, false);
}

void SwitchPanel::UDPswitch() {
    udp_ = !udp_;
    UDPOnOff->setDown(udp_);
    UDPSendEnabled = udp_;
    if (hooks.udpSendEnabled) hooks.udpSendEnabled(udp_);
    lamp(LedUDP, udp_);
    // While UDP sending is on, the file buttons stay disabled. Turning it off stops any player and
    // waits for it before giving those buttons back.
    if (udp_) {
        if (hooks.fileButtonsEnabled) hooks.fileButtonsEnabled(false);
        return;
    }
    if (hooks.playerExists && hooks.playerExists()) {
        if (hooks.playerStop) hooks.playerStop();
        // Bounded: at most five seconds of 100 ms steps.
        for (int i = 0; i < 50 && hooks.playerPlaying && hooks.playerPlaying(); ++i)
            if (hooks.sleepMs) hooks.sleepMs(100);
    }
    if (hooks.playerControlsDisabled) hooks.playerControlsDisabled();
    if (hooks.fileButtonsEnabled) hooks.fileButtonsEnabled(true);
}

void SwitchPanel::ExpertOnOffswitch() {
    // One-way: once expert mode is on, further calls leave it on.
    if (expert_) return;
    expert_ = true;
    ExpertOnOff->setDown(true);
}

// A handler reads its controls here, then makes its register work on the bus thread in its turn
// (after the work posted before it); what it read is shown here after.
void SwitchPanel::onBus(std::function<void()> work) {
    // While inPlace_ is above zero no worker is passed, so the work is not posted to the bus.
    PostShown(inPlace_ > 0 ? nullptr : bus_, vortle::BusWorker::kAlways, std::move(work));
}

void SwitchPanel::SetTScroise() {
    if (auto work = SetTScroiseWork()) onBus(std::move(work));
}

std::function<void()> SwitchPanel::SetTScroiseWork() {
    TSCrossed = crossed_;
    // TSCrossed is updated even without a demodulator; only the register write is skipped.
    if (!demod_) return {};
    // The debug state is taken when the work is built. The log line and the TSGENERAL read-back
    // only happen when the debug view was on and the write succeeded.
    return [this, crossed = TSCrossed, debugShown = debug()] {
        if (!hw::SetTSGeneral(*demod_, crossed) || !debugShown) return;
        ShownAfter::Later(
            [this, crossed] {
                log(crossed ? "STV0910 mode: demod1==> L2 et  demod2==> L1 "
                            : "STV0910 mode droit demod1==> L1 et demod2==> L2");
            },
            true);
        std::uint8_t v = 0;
        if (demod_->ReadSTVRegister(hw::reg::TSGENERAL, v))
            ShownAfter::Later([this, v] { TSGENERALtxt->setText(QString::asprintf("$%x", v)); });
    };
}

void SwitchPanel::afficheDemodMode(std::uint16_t pathOffset, std::uint8_t& shown) {
    if (!demod_) return;
    // shown is captured by reference into both the bus work and the later display, so the caller's
    // variable must outlive both.
    onBus([this, pathOffset, &shown] {
        std::uint8_t code = 0;
        if (!hw::GetDemodSearchState(*demod_, code, pathOffset)) return;
        // Compared with what is shown when it is shown: the state shown changes on this thread only.
        ShownAfter::Later([this, code, &shown] {
            if (code == shown) return;
            const std::string text = SearchStateText(code);
            if (!text.empty()) SearchAlgo->setText(QString::fromStdString(text));
            // The code is remembered even when it has no text, so an unknown code is not looked up
            // again until it changes.
            shown = code;
        });
    });
}

void SwitchPanel::SetTimingLockDetectLevelP2() {
    if (!demod_) return;
    // The slider values are read here on the window's thread; the bus work only writes the copies.
    // Both sliders range 0 to 255, so the casts keep every value.
    const auto riseValue = static_cast<std::uint8_t>(TrackBarThRise->value());
    const auto fallValue = static_cast<std::uint8_t>(TrackBarThFall->value());
    onBus([this, riseValue, fallValue] {
        const std::uint16_t rise = hw::reg::OnPath(hw::reg::TMGTHRISE, hw::reg::kPath2Offset);
        if (!demod_->WriteSTVRegister(rise, riseValue)) return;
        ShownAfter::Later([this, riseValue] { TmgRiseTxt->setText(QString::number(riseValue)); });
        // The fall level is the register just after the rise level; it is written only when the
        // rise write succeeded.
        if (!demod_->WriteSTVRegister(static_cast<std::uint16_t>(rise + 1), fallValue)) return;
        ShownAfter::Later([this, fallValue] { TmgFallTxt->setText(QString::number(fallValue)); });
    });
}

void SwitchPanel::GetTimingLockDetectLevelP2() {
    if (auto work = GetTimingLockDetectLevelP2Work()) onBus(std::move(work));
}

std::function<void()> SwitchPanel::GetTimingLockDetectLevelP2Work() {
    if (!demod_) return {};
    return [this] {
        const std::uint16_t rise = hw::reg::OnPath(hw::reg::TMGTHRISE, hw::reg::kPath2Offset);
        std::uint8_t r = 0, f = 0;
        // Both levels must read; otherwise nothing is shown.
        if (!demod_->ReadSTVRegister(rise, r) || !demod_->ReadSTVRegister(static_cast<std::uint16_t>(rise + 1), f))
            return;
        ShownAfter::Later([this, r, f] {
            // Blocking the sliders' signals keeps this display from triggering
            // SetTimingLockDetectLevelP2, which would write the values read straight back.
            const QSignalBlocker a(TrackBarThRise), b(TrackBarThFall);
            TrackBarThRise->setValue(r);
            TrackBarThFall->setValue(f);
        });
    };
}

// ---------------- debug panel ----------------

DebugPanel::DebugPanel(QWidget* parent) : controls::MovablePanel(parent) {
    setObjectName("PanelDebug");
    setFrameShape(QFrame::StyledPanel);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(2, 2, 2, 2);
    g->setSpacing(1);
    hex = {{"PDELSTATUS1", "PdelStatus1Txt", false, false, 0xFF}, {"PDELSTATUS2", "PdelStatus2Txt", false, false, 0xFF},
           {"DMDPLHSTAT", "DMDPlhStatTxt", false, false, 0xFF},   {"PLHMODCOD", "PLHMODCODtxt", false, false, 0xFF},
           {"DMDMODCOD", "DMDmodcodTxt", false, false, 0xFF},     {"TMGOBS", "TMGOBStxt", false, false, 0xFF},
           {"PDELCTRL0", "PDELCTRL0txt", false, false, 0xFF},     {"PDELCTRL1", "PDELCTRL1txt", false, false, 0xFF},
           {"PDELCTRL2", "PDELCTRL2txt", false, false, 0xFF},     {"BCHERR", "BCHerrTxt", true, false, 0x1F},
           {"DSTATUS4", "DSTATUS4txt", false, true, 0xFF},        {"CORRELMANT", "CorrelMantTxt", false, false, 0xFF},
           {"GENCFG", "GENCFGtxt", true, false, 0xFF}};
    int row = 0, col = 0;
    // Read-outs four to a row, each behind its caption.
    auto readout = [&](const char* name, const char* caption) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        g->addWidget(new QLabel(caption, this), row, col * 2);
        g->addWidget(l, row, col * 2 + 1);
        if (++col == 4) {
            col = 0;
            ++row;
        }
        return l;
    };
    // Each hex read-out's label becomes its object name and its name becomes its caption;
    // bindDelineator later finds the label by that same label.
    for (HexReadout& h : hex) h.text = readout(h.label, h.name);
    // This takes the last entry of the table, so GENCFG must stay last in it.
    GENCFGtxt = hex.back().text;
    ++row;
    CorrelMantBar = smallBar(this, 255);
    CorrelMantBar->setObjectName("CorrelMantBar");
    g->addWidget(new QLabel("CORRELMANT", this), row, 0);
    g->addWidget(CorrelMantBar, row, 1);
    ViterbiStatusTxt = new QLabel(this);
    ViterbiStatusTxt->setObjectName("ViterbiStatusTxt");
    TSspeedTxt = new QLabel(this);
    TSspeedTxt->setObjectName("TSspeedTxt");
    g->addWidget(new QLabel("Viterbi", this), row, 2);
    g->addWidget(ViterbiStatusTxt, row, 3);
    g->addWidget(new QLabel("TS speed", this), row, 4);
    g->addWidget(TSspeedTxt, row, 5, 1, 3);
    ++row;
    // The tick's debug read-outs.
    col = 0;
    TimingstatusTxt = readout("TimingstatusTxt", "timing");
    TSstatusTxt = readout("TSstatusTxt", "TSSTATUS");
    TimingLockTxt = readout("TimingLockTxt", "timing lock");
    DSTATUS3txt = readout("DSTATUS3txt", "DSTATUS3");
    StGainAGC1 = readout("StGainAGC1", "AGC1 gain");
    StAGC2Unit = readout("StAGC2Unit", "AGC2");
    PacketInAnalyzeBufferTxt = readout("PacketInAnalyzeBufferTxt", "analysis ring");
    NbpacketsWithoutPayloadTxt = readout("NbpacketsWithoutPayloadTxt", "no payload");
    Compteur_mal_alignTxt = readout("Compteur_mal_alignTxt", "misaligned");
    Compteur_trop_courtTxt = readout("Compteur_trop_courtTxt", "too short");
    Compteur_trop_trop_courtTxt = readout("Compteur_trop_trop_courtTxt", "reads too short");
    MasterAC_GPIOtxt = readout("MasterAC_GPIOtxt", "GPIO high");
    // Twelve read-outs fill three rows exactly and leave col at 0, so this only adds a row when
    // the count changes.
    if (col != 0) ++row;
    // Two bars with their numbers; objects named from the names given (bar, text, bar, text).
    auto pair = [&](const char* caption, QSlider*& a, QLabel*& at, QSlider*& b, QLabel*& bt, int r, int c0,
                    const std::array<QString, 4>& names) {
        a = smallBar(this, 15);
        b = smallBar(this, 15);
        at = new QLabel(this);
        bt = new QLabel(this);
        a->setObjectName(names[0]);
        at->setObjectName(names[1]);
        b->setObjectName(names[2]);
        bt->setObjectName(names[3]);
        g->addWidget(new QLabel(caption, this), r, c0);
        auto* box = new QHBoxLayout;
        box->setSpacing(1);
        box->addWidget(a);
        box->addWidget(at);
        box->addWidget(b);
        box->addWidget(bt);
        g->addLayout(box, r, c0 + 1, 1, 3);
    };
    pair("HYSTTHRESH", DelinThreshUnlockbar, DelinThreshUnLockTxt, DelinThreshLockbar, DelinThreshLockTxt, row, 0,
         {"DelinThreshUnlockbar", "DelinThreshUnLockTxt", "DelinThreshLockbar", "DelinThreshLockTxt"});
    pair("RTCS2", RTCS2alphabar, RTCS2alphaTxt, RTCS2betabar, RTCS2betaTxt, row, 4,
         {"RTCS2alphabar", "RTCS2alphaTxt", "RTCS2betabar", "RTCS2betaTxt"});
    ++row;
    loops = {{"ACLC2S2Q", false, 0, false},   {"BCLC2S2Q", false, 0, true},   {"ACLC2S28", false, 1, false},
             {"BCLC2S28", false, 1, true},    {"ACLCS2", true},               {"BCLCS2", true},
             {"ACLC2S216A", true, 2, false},  {"BCLC2S216A", true, 2, true},  {"ACLC2S232A", true, 3, false},
             {"BCLC2S232A", true, 3, true}};
    col = 0;
    for (LoopReadout& l : loops) {
        const QString n = l.name;
        pair(l.name, l.mbar, l.mTxt, l.ebar, l.eTxt, row, col * 4, {n + "mbar", n + "mTxt", n + "ebar", n + "eTxt"});
        // The m bar ranges 0 to 3 and the e bar 0 to 15. These are the widths of the two fields
        // showDelineator takes from each loop byte.
        l.mbar->setMaximum(3);
        if (++col == 2) {
            col = 0;
            ++row;
        }
    }
    // The DVB-S2 loop bars write their register (through the carrier-loop panel); the read-backs
    // set them without that.
    for (const LoopReadout& l : loops) {
        // Entries with a negative s2Index get no connection; their bars only show what is read.
        if (l.s2Index < 0) continue;
        for (QSlider* b : {l.mbar, l.ebar})
            connect(b, &QSlider::valueChanged, this, [this, l] {
                emit s2LoopBarMoved(l.s2Index, l.beta, l.mbar->value(), l.ebar->value());
            });
    }
    Memo2 = new controls::TzcMemo(this);
    Memo2->setObjectName("Memo2");
    Memo2->setMinimumHeight(60);
    g->addWidget(Memo2, row + 1, 0, 1, 8);
}

void DebugPanel::setDemod(hw::StvDemod* demod, hw::NimType nimType) {
    demod_ = demod;
    nimType_ = nimType;
    // Whether the NIM is dual-path is cached here, and it picks path 2's offset in every read-out
    // below.
    dual_ = dualType(nimType);
}

std::optional<std::uint16_t> DebugPanel::Address(const char* name, bool global) const {
    return ReceiveRegisterAddress(nimType_, name, global);
}

bool DebugPanel::read(const char* name, bool global, std::uint8_t& v) const {
    const auto a = Address(name, global);
    // False when there is no demodulator, when the map has no such register, or when the read
    // fails.
    return demod_ && a && demod_->ReadSTVRegister(*a, v);
}

// With live false every name gets a sink that does nothing, so the read-out can run on the bus
// thread without touching widgets. Live bars are set with their signals blocked, so a read-back
// never emits s2LoopBarMoved.
void DebugPanel::bindDelineator(hw::regfields::StatusReadout& readout, bool live) {
    auto text = [&readout, live](const std::string& name, QLabel* l) {
        if (live) readout.BindText(name, [l](const std::string& s) { l->setText(QString::fromStdString(s)); });
        else readout.BindText(name, [](const std::string&) {});
    };
    auto bar = [&readout, live](const std::string& name, QSlider* b) {
        if (live)
            readout.BindPosition(name, [b](int v) {
                const QSignalBlocker shownOnly(b);
                b->setValue(v);
            });
        else readout.BindPosition(name, [](int) {});
    };
    for (HexReadout& h : hex) text(h.label, h.text);
    bar("CorrelMantBar", CorrelMantBar);
    bar("DelinThreshUnlockbar", DelinThreshUnlockbar);
    text("DelinThreshUnLockTxt", DelinThreshUnLockTxt);
    bar("DelinThreshLockbar", DelinThreshLockbar);
    text("DelinThreshLockTxt", DelinThreshLockTxt);
    bar("RTCS2alphabar", RTCS2alphabar);
    text("RTCS2alphaTxt", RTCS2alphaTxt);
    bar("RTCS2betabar", RTCS2betabar);
    text("RTCS2betaTxt", RTCS2betaTxt);
    for (LoopReadout& l : loops) {
        const std::string n = l.name;
        bar(n + "mbar", l.mbar);
        text(n + "mTxt", l.mTxt);
        bar(n + "ebar", l.ebar);
        text(n + "eTxt", l.eTxt);
    }
}

void DebugPanel::showDelineator(const hw::regfields::StatusReadout::Read& read) {
    namespace rf = hw::regfields;
    // The shared read-back table, bound to this panel's controls (lower-case hex digits).
    rf::StatusReadout readout(rf::DelineatorStatusRows(), false);
    bindDelineator(readout, true);
    // Show returns the byte read for each register name. The loop below takes, for each DVB-S2
    // loop, bits 4 to 5 and bits 0 to 3: a byte of 0x2A gives 2 and 10.
    const auto bytes = readout.Show(read, hw::TraitsOf(hw::ProfileOf(nimType_).demodChip).viewedMap,
                                    dual_ ? hw::reg::kPath2Offset : 0);
    S2LoopReadback s2;
    // Loops with no S2 slot, or with no byte read, leave their slot in s2 as it was built.
    for (const LoopReadout& l : loops) {
        const auto b = bytes.find(l.name);
        if (l.s2Index < 0 || b == bytes.end()) continue;
        (l.beta ? s2.bclc2 : s2.aclc2)[static_cast<std::size_t>(l.s2Index)] =
            S2LoopReadback::Coefficient{(b->second >> 4) & 0x03, b->second & 0x0F};
    }
    emit s2LoopsRead(s2);
}

bool DebugPanel::AfficheDebugReadoutsP2() {
    if (!demod_) return false;
    // Without a demodulator nothing is posted and false is returned; otherwise the result is
    // PostShown's. The four reads run one after another on the bus thread under kDebugReadoutsJob.
    return PostShown(bus_, kDebugReadoutsJob, [this] {
        AfficheDelineatorStatusP2();
        AfficheViterbiStatusP2();
        AfficheTsSpeedP2();
        AfficheDstatus3P2();
    });
}

void DebugPanel::AfficheDstatus3P2() {
    const auto a = Address("DSTATUS3", false);
    std::uint8_t v = 0;
    if (!demod_ || !a || !demod_->ReadSTVRegister(*a, v)) return;
    ShownAfter::Later([this, v] { DSTATUS3txt->setText(QString::asprintf("$%x", v)); });
}

void DebugPanel::ShowStreamCounters(const StreamCounters& c) {
    Compteur_mal_alignTxt->setText(QString::number(c.misaligned));
    Compteur_trop_courtTxt->setText(QString::number(c.tooShort));
    Compteur_trop_trop_courtTxt->setText(QString::number(c.readsTooShort));
    PacketInAnalyzeBufferTxt->setText(QString::fromStdString(vortle::display::AnalysisBufferText(c.ringBlocks)));
    NbpacketsWithoutPayloadTxt->setText(QString::number(c.withoutPayload));
}

void DebugPanel::AfficheDelineatorStatusP2() {
    // Runs on the bus thread: the read-out has dead sinks, and RecordingIo keeps every byte read.
    // Those bytes are moved into the later display, which replays them into the live controls.
    const auto d = delineatorReads();
    if (!d) return;
    hw::StvDemod* demod = demod_;
    hw::regfields::RegisterBytes bytes;
    const hw::regfields::RegisterIo io = hw::regfields::RecordingIo(
        [demod](std::uint16_t a, std::uint8_t& v) { return demod->ReadSTVRegister(a, v); }, bytes);
    d->readout->Show(io.read, d->chip, d->path);
    ShownAfter::Later([this, bytes = std::move(bytes)] { showDelineatorStatus(bytes); });
}

std::optional<DelineatorReads> DebugPanel::delineatorReads() {
    if (!demod_) return std::nullopt;
    auto readout = std::make_shared<hw::regfields::StatusReadout>(hw::regfields::DelineatorStatusRows(), false);
    bindDelineator(*readout, false);
    return DelineatorReads{std::move(readout), hw::TraitsOf(hw::ProfileOf(nimType_).demodChip).viewedMap,
                           static_cast<std::uint16_t>(dual_ ? hw::reg::kPath2Offset : 0)};
}

void DebugPanel::showDelineatorStatus(const hw::regfields::RegisterBytes& bytes) {
    // What the tick read, register by register; one it could not read leaves its controls.
    showDelineator(hw::regfields::ReplayIo(bytes).read);
}

void DebugPanel::AfficheViterbiStatusP2() {
    const auto a = Address("VSTATUSVIT", false);
    // The register is written with 0, then the demodulator waits 5000 microseconds before it is
    // read. Any failed step shows nothing.
    if (!demod_ || !a || !demod_->WriteSTVRegister(*a, 0) || !demod_->WaitMicrosecondsSTV(5000)) return;
    std::uint8_t v = 0;
    if (demod_->ReadSTVRegister(*a, v))
        ShownAfter::Later([this, v] { ViterbiStatusTxt->setText(QString::asprintf("$%x", v & 0x18)); });
}

void DebugPanel::AfficheTsSpeedP2() {
    std::uint32_t speed = 0;
    std::uint8_t raw = 0;
    // On a dual-path NIM path 2's TS speed is read, otherwise the unshifted path's; the raw byte
    // and the speed are shown together.
    if (!demod_ || !GetTSSpeedP(*demod_, speed, raw, dual_ ? hw::reg::kPath2Offset : 0)) return;
    ShownAfter::Later([this, raw, speed] { TSspeedTxt->setText(QString::asprintf("$%x =>", raw) + QString::number(speed)); });
}

}  // namespace scanner
