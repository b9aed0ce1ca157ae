#include "receiver/TfrmMain.h"

#include <QFrame>
#include <QGridLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/box/BoxLink.h"
#include "common/session/LockMonitor.h"
#include "receiver/BoxIdentification.h"
#include "receiver/DemodDetection.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/MediaGraph.h"
#include "receiver/PanelArrangement.h"
#include "receiver/PanelFlowLayout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/PlaybackControl.h"
#include "receiver/ServiceTables.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupShutdown.h"
#include "receiver/Stations.h"
#include "receiver/StreamIntake.h"
#include "receiver/StreamRate.h"
#include "receiver/Tuning.h"

namespace receiver {

TfrmMain::TfrmMain(ReceiverServices services, std::vector<std::string> params, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), params_(std::move(params)) {
    setObjectName("frmMain");
    setWindowTitle("MiniVortle");
    if (!services_.clock) services_.clock = &platform::systemClock();
    if (!services_.mainThreadCalls) services_.mainThreadCalls = &vortle::MainThreadCalls::instance();
    static platform::RecordingMessageSink fallbackSink;
    if (!services_.messages) services_.messages = &fallbackSink;
    if (services_.ftdi) {
        hardware_ = std::make_unique<ReceiverHardware>(*services_.ftdi, *services_.messages, *services_.clock);
        lockMonitor_ = std::make_unique<vortle::session::LockMonitor>(
            hardware_->demod,
            vortle::session::LockShared{state_.NewTuningFlag, state_.ColdLockSeenFlag, state_.WarmStartFlag,
                                        state_.ColdWarmShown, state_.DeviationTarget, state_.TSLocked,
                                        state_.TSThreadRunning, state_.LockedDvbMode});
        boxLink_ = std::make_unique<vortle::box::BoxLink>(*hardware_, state_,
                                                          [this](const std::string& line) { log(line); });
    }

    // Panels of the window, placed by the layout; controls flow in columns of each panel's height.
    PanelCommandesTuner = makePanel(this, "PanelCommandesTuner", new PanelFlowLayout(558));
    PanelReglages = makePanel(this, "PanelReglages", new PanelFlowLayout(558));
    PanelDecodage = makePanel(this, "PanelDecodage", new PanelFlowLayout(558));
    PanelInstruments = makePanel(this, "PanelInstruments", new PanelFlowLayout(180));
    PanelDebug = makePanel(this, "PanelDebug", new PanelFlowLayout(260));
    PanelReglages->setVisible(false);
    PanelDebug->setVisible(false);
    Memo1 = new controls::TzcMemo(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);


    tmrUpdate = makeTimer("tmrUpdate", 200);
    TmrConstell = makeTimer("TmrConstell", 20);
    TmrAnalyseDVB = makeTimer("TmrAnalyseDVB", 250);
    TimerSendMessage = makeTimer("TimerSendMessage", 500);
    TimerPhoto = makeTimer("TimerPhoto", 1000);
    TimerLedTS_OK = makeTimer("TimerLedTS_OK", 1000);
    TmrfaitMesureTSrate = makeTimer("TmrfaitMesureTSrate", 333);

    startup_ = std::make_unique<StartupShutdown>(*this, PanelCommandesTuner, PanelDebug);
    tuning_ = std::make_unique<Tuning>(
        TuningContext{state_, hardware_.get(), lockMonitor_.get(), [this](const std::string& line) { log(line); },
                      [this] { return debugPanelVisible(); },
                      [this] { return PanelDecodage->isVisibleTo(this); }},
        PanelCommandesTuner);
    settings_ = std::make_unique<SettingsPresets>(
        SettingsPresetsContext{state_, hardware_.get(), *services_.clock, *services_.messages, this,
                               [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); }},
        PanelCommandesTuner);
    expert_ = std::make_unique<ExpertPanel>(*this, PanelReglages);
    detection_ = std::make_unique<DemodDetection>(*this, PanelReglages);
    stream_ = std::make_unique<StreamIntake>(
        StreamIntakeContext{state_, hardware_.get(), *services_.clock,
                            boxLink_ ? boxLink_->ChannelBSink() : *services_.messages, *services_.mainThreadCalls,
                            GetTSThread, TmrAnalyseDVB, TmrfaitMesureTSrate,
                            [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); },
                            services_.localAddresses},
        PanelDecodage);
    playback_ = std::make_unique<Playback>(*this, PanelDecodage);
    serviceTables_ = std::make_unique<ServiceTables>(
        ServiceTablesContext{state_, *services_.clock, stream_->ring(), TmrAnalyseDVB, PanelDebug,
                             [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); },
                             [mon = lockMonitor_.get()](vortle::session::Lamp l) { return mon && mon->lamp(l); }},
        ServiceTablesPeers{playback_.get(), settings_.get(), stream_.get(), nullptr}, PanelDecodage);
    reports_ = std::make_unique<Reports>(*this, PanelDecodage);
    box_ = std::make_unique<BoxIdentification>(
        BoxIdentificationContext{state_, hardware_.get(), services_.processes, [this](const std::string& line) { log(line); },
                                 [this] { return debugPanelVisible(); }},
        *tuning_, PanelInstruments, PanelDebug);
    measurement_ = std::make_unique<Measurement>(
        MeasurementContext{*this, PanelDebug, state_, hardware_.get(), *services_.clock,
                           [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); },
                           [this] { return PanelReglages->isVisibleTo(this); },
                           [this] { return PanelDecodage->isVisibleTo(this); }, tmrUpdate, TimerLedTS_OK,
                           ConstellThread, PanelReglages},
        PanelInstruments);
    layout_ = std::make_unique<Layout>(*this, this);
    stations_ = std::make_unique<Stations>(
        StationsContext{state_, lockMonitor_.get(), TimerSendMessage, [this](const std::string& line) { log(line); },
                        [this] { return debugPanelVisible(); }, services_.localAddresses},
        StationsPeers{tuning_.get(), measurement_.get(), playback_.get(), settings_.get(), serviceTables_.get(),
                      stream_.get()},
        layout_->ExternalPanel, settings_->OscarPanel2);
    placeControls();
    wireConcerns();
    wireBoxLink();
}

void TfrmMain::placeControls() {
    Layout& l = *layout_;
    // The log and its buttons in the memo panel.
    if (auto* box = qobject_cast<QBoxLayout*>(l.PanelMemo1->layout())) box->insertWidget(0, Memo1);
    // Quit, web, save and expert switches.
    QLayout* quit = l.PanelQuit->layout();
    quit->addWidget(startup_->BtnQuitter);
    quit->addWidget(expert_->ExpertOnOff);
    quit->addWidget(reports_->WebOnOffBtn);
    quit->addWidget(stream_->SaveOnOffBtn);
    // The video areas belong to the window; the QO-100 panel lies over the instruments.
    for (QWidget* w : {static_cast<QWidget*>(playback_->pnlVideo), static_cast<QWidget*>(playback_->Panel_video),
                       static_cast<QWidget*>(settings_->OscarPanel2)}) {
        const bool hidden = w->isHidden();
        if (QLayout* from = w->parentWidget() ? w->parentWidget()->layout() : nullptr) from->removeWidget(w);
        w->setParent(this);
        w->setVisible(!hidden);
    }
    // The station settings are in the external panel, its QO-100 button with the tuning commands;
    // the I/Q and equaliser group in the extra panel.
    PanelCommandesTuner->layout()->addWidget(stations_->Oscar100Btn);
    if (expert_->IqEqualizerPanel) l.ExtraPanel->layout()->addWidget(expert_->IqEqualizerPanel);
    // The choices of the error counters and of the refresh in the extra panel.
    for (QWidget* w : {static_cast<QWidget*>(measurement_->RefreshTimingRg),
                       static_cast<QWidget*>(measurement_->ErrTypeGroupDVBS),
                       static_cast<QWidget*>(measurement_->ErrTypeGroupDVBS2),
                       static_cast<QWidget*>(measurement_->NbrOfEventGrp)})
        l.ExtraPanel->layout()->addWidget(w);
    // The carrier-loop panel shows with the debug panel.
    if (QWidget* carrier = expert_->carrier().DebugCarrierPanel) PanelDebug->layout()->addWidget(carrier);
    // Each panel a grid of captioned groups, in pages where it holds more than fits.
    ArrangePanels(*this);
    l.InstallKeyFilter();
    connect(TmrConstell, &QTimer::timeout, &l, [&l] { l.rempli_16val_TabloConstellations(); });
    connect(tmrUpdate, &QTimer::timeout, &l, [&l] { l.DrawConstellationWhenWanted(); });
    l.SetAffichage();
}

void TfrmMain::wireConcerns() {
    Tuning* t = tuning_.get();
    Measurement* m = measurement_.get();
    Playback* p = playback_.get();
    StreamRate& rate = stream_->rate();
    const StreamRateControls rateControls{rate.TSdisplayModeRg, rate.TSbitrateTxt, rate.ComputedTSBitrateTxt,
                                          rate.zScopeTSbitrate};
    rate.SetCounterControls({m->ErrTypeGroupDVBS, m->ErrTypeGroupDVBS2, m->NbrOfEventGrp, m->Error1Text, m->NbErr1Txt,
                             m->DemodStateTxt, t->DVBmodeRg, t->LowSRcheck});
    t->SetStreamRateControls(rateControls);
    stream_->SetPeers({m, p, settings_.get()});
    serviceTables_->SetPeers({p, settings_.get(), stream_.get(), m});
    settings_->SetPeers({t, m, p, expert_.get(), layout_.get(), reports_.get(), stations_.get(), serviceTables_.get(),
                         stream_.get()});
    t->SetReconfigButton(startup_->ReconfigBtn);
    t->SetPeers({m, p, expert_.get(), layout_.get(), settings_.get(), &stream_->intake(), serviceTables_.get(),
                 stations_.get()});
    m->SetStreamRateControls(rateControls);
    m->SetPeers({p, expert_.get(), layout_.get(), reports_.get(), settings_.get(), startup_.get(), serviceTables_.get()});
    playback_->control().SetProgram1Click = [this] { serviceTables_->SetProgram1Click(); };
    m->BindStreamCounters(&stream_->intake(), &stream_->pids(), &stream_->ring());
    m->SetTuningChoices([t] { return t->measurementChoices(); });
    m->attachLockMonitor(lockMonitor_.get());
    expert_->carrier().ShowDelineatorStatus = [m] { m->AfficheDelineatorStatus(); };
    // "Auto" of the baseband gain and its bar both set the tuner's gain.
    connect(m->CboxBBgain, &controls::TzcCheckBox::OnClick, this, [x = expert_.get()] { x->setBaseBandGain(); });
    ReportsContext rc;
    rc.calls = &mainThreadCalls();
    rc.webThread = &WebThread;
    rc.SaveOnOffBtn = stream_->SaveOnOffBtn;
    rc.TimerPhoto = TimerPhoto;
    rc.measurementLogOpen = &state_.MeasurementLogOpen;
    rc.log = [this](const std::string& line) { log(line); };
    rc.values = [this, m, t] {
        vortle::report::ReportValues v = GatherReportValues(state_, *m, *t, *expert_);
        // The last I/Q batch of the constellation (scaled and clamped).
        const auto& batch = layout_->Ring.LastIQBatch();
        for (std::size_t n = 0; n < batch.size() && n < v.Constellation.size(); ++n)
            v.Constellation[n] = {batch[n].i, batch[n].q};
        return v;
    };
    rc.programDir = [this] { return QString::fromStdString(state_.ProgramDirectory); };
    rc.pictureValues = [this, m, p] {
        PictureValues v;
        v.GraphOn = p->GraphLampOn();
        v.PlayerOn = p->PlayerLampOn();
        v.BytesArriving = m->LedBytesReceived->Tag() == 1;
        v.PlayerChosen = p->RendererItem() == 1;
        v.PlayerExists = p->PlayerExists();
        v.OpenedMedia = p->VlcInstanceCount;
        v.RgFormat = p->RgFormat->ItemIndex();
        v.LargeurTxt = p->largeurTxt->text();
        v.HauteurTxt = p->hauteurTxt->text();
        v.PidVideo = p->mskVideoPid->text();
        const int codec = serviceTables_->ChoixCodecVideo->ItemIndex();
        v.VideoCodec = codec == 1 ? "H264" : codec == 2 ? "H265" : "Mpeg2";
        v.RcvStationId = serviceTables_->ProgramRcvTxt->text();
        v.RcvStationQth = QString::fromStdString(state_.InfoProgramTxt);
        return v;
    };
    rc.graphImage = [p] {
        MediaGraph* g = p->graph();
        return g ? g->GetDirectShowCurrentImage() : QImage();
    };
    rc.playerSnapshot = [p](const QString& path) { return p->TakePlayerSnapshot(path); };
    rc.videoPanelPixel = [p] { return static_cast<int>(p->VideoPanelPixel(100, 100)); };
    rc.couleurTxt = m->couleurTxt;
    rc.is_playingTxt = p->is_playingTxt;
    rc.PanelCommandesTuner = PanelCommandesTuner;
    rc.PanelDecodage = PanelDecodage;
    reports_->SetContext(std::move(rc));
    reports_->SetPresetReader([this] {
        const int k = state_.LastFreqPreset;
        if (k < 1 || k > 8) return Reports::Preset{};
        const auto& preset = settings_->Values().freqPresets[static_cast<std::size_t>(k - 1)];
        return Reports::Preset{k, QString::fromStdString(preset.value), QString::fromStdString(preset.text)};
    });
    if (!lockMonitor_) return;
    vortle::session::LockMonitor::Events& e = lockMonitor_->events;
    e.watchdog = [this](bool armed) {
        if (armed) enable(TimerLedTS_OK);
        else TimerLedTS_OK->stop();
    };
    e.deviationTarget = [t](std::int32_t kHz) { t->ShowDeviationTarget(kHz); };
    e.coldLockSeen = [t] { t->ShowColdWarm(true); };
    e.reSearch = [t] { t->OnesearchClick(); };
    e.coldReset = [t] { t->ResetColdBtnClick(); };
    e.releaseStreamThread = [this] {
        if (!GetTSThread) return false;
        if (GetTSThread->Suspended()) GetTSThread->Resume();
        return true;
    };
    e.holdStreamThread = [this] {
        if (!GetTSThread) return false;
        if (!GetTSThread->Suspended()) GetTSThread->Suspend();
        return true;
    };
    e.streamReleased = [this, p] { p->PlayWhenStreamReady(state_.UdpOutputOn); };
    e.streamLockLost = [p] { p->StopForLostStream(); };
    e.streamHeld = [p] { p->RearmAutoPidAfterLostStream(); };
    e.streamThreadChanged = [this, m, t](bool running) {
        if (!running) m->StreamStoppedTexts();
        stream_->SetTSLeds(false, running);
        t->StreamThreadTone(running);
    };
}

TfrmMain::~TfrmMain() {
    if (handlers.OnDestroy) startup_->FormDestroy();
    // No thread outlives the window's state.
    ConstellThread.reset();
    WebThread.reset();
    GetTSThread.reset();
    if (startup_->notice()) startup_->CloseMessageHint(startup_->notice());
}

TfrmMain::StartResult TfrmMain::FormCreate() {
    if (!handlers.OnCreate) return StartResult::Quit;
    if (!startup_->FormCreate()) return StartResult::Quit;
    // Channel B held by another program: said now, not by the stream thread later.
    if (boxLink_ && !hardware_->i2c.channelOpen(hw::Channel::B)) boxLink_->ChannelBUnavailable();
    return StartResult::Running;
}

void TfrmMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (handlers.OnShow && !state_.WindowShown && !e->spontaneous()) startup_->FormShow();
}

void TfrmMain::log(const std::string& line) { Memo1->Lines().Add(QString::fromStdString(line)); }

std::vector<std::string> TfrmMain::memoLines() const {
    std::vector<std::string> out;
    for (const QString& s : Memo1->Lines().Strings()) out.push_back(s.toStdString());
    return out;
}

bool TfrmMain::debugPanelVisible() const { return PanelDebug->isVisibleTo(const_cast<TfrmMain*>(this)); }

QTimer* TfrmMain::makeTimer(const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    return t;
}

}  // namespace receiver
