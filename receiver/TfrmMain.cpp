/*
 * Builds and runs the receiver's main window. The constructor makes the core from the given
 * services, filling in a default clock, main-thread call queue and message sink. It then creates
 * the panels, the log memo, seven stopped timers and each concern in turn, handing each one the
 * core, timers and callbacks into its peers. placeControls, wireConcerns (with wireTuning and
 * wireMeasurement) and wireBoxLink then place shared controls and connect the core's signals and
 * hooks to the concerns. The remaining methods implement what the start-up and shut-down ask of
 * the window: starting and stopping timers and threads in order, and telling the core which panels
 * are shown.
 */
#include "receiver/TfrmMain.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/box/BoxLink.h"
#include "common/session/LockMonitor.h"
#include "common/stations/CodecNames.h"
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
#include "common/display/StreamStatistics.h"
#include "common/receiver/MeasurementCore.h"

namespace receiver {

// Construction order matters: every concern takes *core_, so core_ comes first. Several context
// lambdas reach concerns made later (playback's calls serviceTables_ and layout_, detection's
// calls stream_, playback_ and layout_), so none of them may run before the constructor has made
// all concerns.
TfrmMain::TfrmMain(ReceiverServices services, std::vector<std::string> params, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), params_(std::move(params)) {
    setObjectName("frmMain");
    setWindowTitle("MiniVortle");
    // Each missing service gets a default, so later code can dereference clock, mainThreadCalls
    // and messages without checks.
    if (!services_.clock) services_.clock = &platform::systemClock();
    if (!services_.mainThreadCalls) services_.mainThreadCalls = &vortle::MainThreadCalls::instance();
    // Static, so it outlives the window and is shared by every window built without a sink of its
    // own.
    static platform::RecordingMessageSink fallbackSink;
    if (!services_.messages) services_.messages = &fallbackSink;
    // The wrapper must read the caller's sink before services_.messages is pointed at the wrapper;
    // from then on the core and every concern receive the wrapper.
    messages_ = std::make_unique<QuitAwareMessages>(*services_.messages);
    services_.messages = messages_.get();
    // The core gets copies of the pointers it needs; the window keeps its own services_ for the
    // concerns.
    rx::CoreServices cs;
    cs.ftdi = services_.ftdi;
    cs.clock = services_.clock;
    cs.messages = services_.messages;
    cs.processes = services_.processes;
    cs.localAddresses = services_.localAddresses;
    cs.mainThreadCalls = services_.mainThreadCalls;
    cs.executablePath = services_.executablePath;
    core_ = std::make_unique<ReceiverCore>(std::move(cs));

    // Panels of the window, placed by the layout; controls flow in columns of each panel's height.
    PanelCommandesTuner = makePanel(this, "PanelCommandesTuner", new PanelFlowLayout(558));
    PanelReglages = makePanel(this, "PanelReglages", new PanelFlowLayout(558));
    PanelDecodage = makePanel(this, "PanelDecodage", new PanelFlowLayout(558));
    PanelInstruments = makePanel(this, "PanelInstruments", new PanelFlowLayout(180));
    PanelDebug = makePanel(this, "PanelDebug", new PanelFlowLayout(260));
    // Both start hidden; the event filter installed below reports every later show or hide to the
    // core.
    PanelReglages->setVisible(false);
    PanelDebug->setVisible(false);
    Memo1 = new controls::TzcMemo(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    // The framed log as the forms set it: a 2-pixel black border, a vertical scroll bar.
    Memo1->setFrameStyle(controls::TzcMemo::zcetAlwaysFlatThickFrame);
    Memo1->setScrollBars(controls::TzcMemo::ssVertical);
    // Lines written through log() go to the core first and reach Memo1 only through this signal.
    core_->logged.connect([this](const std::string& line) { Memo1->Lines().Add(QString::fromStdString(line)); });
    // Only these three panels are watched, because panelsChanged reads only their visibility (plus
    // the extra panel, watched once the layout exists).
    for (QWidget* p : {PanelDebug, PanelReglages, PanelDecodage}) p->installEventFilter(this);


    // QTimer objects start stopped; each interval is in milliseconds, and start() is left to
    // enable() and the concerns.
    tmrUpdate = makeTimer("tmrUpdate", 200);
    TmrConstell = makeTimer("TmrConstell", Layout::kConstellSampleMs);
    TmrAnalyseDVB = makeTimer("TmrAnalyseDVB", 250);
    TimerSendMessage = makeTimer("TimerSendMessage", 500);
    TimerPhoto = makeTimer("TimerPhoto", 1000);
    TimerLedTS_OK = makeTimer("TimerLedTS_OK", 1000);
    TmrfaitMesureTSrate = makeTimer("TmrfaitMesureTSrate", 333);

    // The start-up sees the window only through the StartupWindow interface, a private base, so
    // the cast is made here inside the class.
    startup_ = std::make_unique<StartupShutdown>(*core_, static_cast<StartupWindow&>(*this), PanelCommandesTuner, PanelDebug);
    tuning_ = std::make_unique<Tuning>(*core_, PanelCommandesTuner);
    settings_ = std::make_unique<SettingsPresets>(
        SettingsPresetsContext{*core_, state(), hardware(), *services_.clock, *services_.messages, this,
                               [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); }},
        PanelCommandesTuner);
    // The expert panel takes tuning's LNA gain caption, so tuning_ must already exist.
    expert_ = std::make_unique<ExpertPanel>(*core_, PanelReglages, tuning_->LNAgainTxt);
    expert_->SetFecPanel(std::make_unique<ExpertFecPanel>(*core_, PanelReglages, tuning_->AllFECPanel));
    // While the core is held for bus-thread work, the hold works on these timers together; its
    // held and quit events are forwarded to the start-up.
    CoreHold::Context hc{*core_};
    // Every timer of the window works on the core (its measurement tick, constellation, analysis,
    // station messages, pictures, stream lamps and rate).
    hc.coreTimers = {tmrUpdate, TmrConstell, TmrAnalyseDVB, TimerSendMessage, TimerPhoto, TimerLedTS_OK,
                     TmrfaitMesureTSrate};
    hc.coreHeld = [this](bool held) { startup_->CoreHeld(held); };
    hc.quitAsked = [this] { startup_->QuitAsked(); };
    coreHold_ = std::make_unique<CoreHold>(std::move(hc));
    DemodDetectionContext dc{*core_};
    // Read at call time, so it sees a constellation thread started after construction.
    dc.busThread = [this]() -> vortle::BusWorker* { return ConstellThread.get(); };
    dc.hold = coreHold_.get();
    dc.stopBusThread = [this] { stopConstellationThread(); };
    dc.endStreamThread = [this](const vortle::stream::StreamThreadControl::Place& place) {
        stream_->StopGetTSThread(false, place);
    };
    dc.enableTick = [this] { enable(tmrUpdate); };
    // After the hand-over the four configure handlers run in this fixed order.
    dc.applySettings = [this](const DemodDetectionContext::Hand& hand) {
        SettingsPresets& s = *settings_;
        s.FullInitialisationHandedOver(hand, s.programFolder());
        s.btnConfigureSR3Click();
        s.btnConfigureF3Click();
        s.btnConfigureSR1Click();
        s.btnConfigureF1Click();
    };
    dc.restartWorkers = [this] {
        startConstellationThread();
        playback_->ApplyApplicationVolume();
    };
    dc.showLayout = [this] {
        layout_->SetAffichage();
        update();
    };
    detection_ = std::make_unique<DemodDetection>(std::move(dc), PanelReglages);
    // The message sink is chosen once here: the box link's channel B sink when a box link exists,
    // otherwise the window's messages.
    stream_ = std::make_unique<StreamIntake>(
        StreamIntakeContext{*core_, state(), hardware(), *services_.clock,
                            boxLink() ? boxLink()->ChannelBSink() : *services_.messages, *services_.mainThreadCalls,
                            GetTSThread, TmrAnalyseDVB, TmrfaitMesureTSrate,
                            [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); },
                            services_.localAddresses, [this]() -> vortle::BusWorker* { return ConstellThread.get(); }},
        PanelDecodage);
    playback_ = std::make_unique<Playback>(
        PlaybackContext{*core_, services_, *stream_, PanelDebug, [this](const std::string& line) { log(line); },
                        [this] { return debugPanelVisible(); }, [this] { serviceTables_->ButtonGetPidSwitched(); },
                        [this] { layout_->SetAffichage(); }, [this] { return serviceTables_->ProgramToPlay(); }},
        PanelDecodage);
    // Its measurement peer is null here; wireConcerns sets the peers again with the measurement
    // concern.
    serviceTables_ = std::make_unique<ServiceTables>(
        ServiceTablesContext{*core_, state(), stream_->ring(), TmrAnalyseDVB, PanelDebug,
                             [this](const std::string& line) { log(line); }, [this] { return debugPanelVisible(); },
                             [mon = lockMonitor()](vortle::session::Lamp l) { return mon && mon->lamp(l); }},
        ServiceTablesPeers{playback_.get(), stream_.get(), nullptr}, PanelDecodage);
    reports_ = std::make_unique<Reports>(PanelDecodage);
    box_ = std::make_unique<BoxIdentification>(*core_, PanelInstruments, PanelDebug);
    measurement_ = std::make_unique<Measurement>(
        MeasurementContext{*core_, *this, PanelDebug, tmrUpdate, TimerLedTS_OK, TmrfaitMesureTSrate, ConstellThread,
                           PanelReglages},
        PanelInstruments);
    // Made after measurement_, whose noise caption it shows.
    expert_->SetNoiseCaption(measurement_->StNoise);
    // Values that change later (the panel tag, the layout area, the key handler flags) are passed
    // as lambdas, so detachHandlers and setting changes take effect without rebuilding the layout.
    LayoutContext lc{*core_,
                     this,
                     panels(),
                     Memo1,
                     tmrUpdate,
                     TmrConstell,
                     ConstellThread,
                     *playback_,
                     *measurement_,
                     expert_->ExpertOnOff,
                     settings_->OscarPanel2,
                     [this] { return settings_->oscarPanelTag == 1; },
                     [this] { settings_->ToggleOscarPanel(); },
                     [this] { return QSize(settings_->layoutArea.width, settings_->layoutArea.height); },
                     [this] { return handlers.OnKeyDown; },
                     [this] { return handlers.OnKeyPress; },
                     [this] { return ColourScheme(panelViews()); },
                     [this] { EnglishCaptions(panelViews()); },
                     reports_->PanelPhoto};
    layout_ = std::make_unique<Layout>(std::move(lc));
    // The tick reads the extra panel's registers while that panel is shown.
    layout_->ExtraPanel->installEventFilter(this);
    // Made last, because its peers include nearly every other concern.
    stations_ = std::make_unique<Stations>(
        StationsContext{core_->tuning(), core_->measurement(), settings_->settingsStore(), state(), lockMonitor(), TimerSendMessage, [this](const std::string& line) { log(line); },
                        [this] { return debugPanelVisible(); }, services_.localAddresses, services_.stateFolder},
        StationsPeers{tuning_.get(), measurement_.get(), playback_.get(), settings_.get(), serviceTables_.get(),
                      stream_.get()},
        layout_->ExternalPanel, settings_->OscarPanel2);
    // placeControls needs layout_ and stations_; wiring follows once every control stands where it
    // will stay.
    placeControls();
    startup_->setViews({settings_.get(), stream_.get(), playback_.get(), serviceTables_.get(), reports_.get(),
                        layout_.get(), measurement_.get()});
    wireConcerns();
    wireBoxLink();
}

// A no-op when no thread runs.
void TfrmMain::stopConstellationThread() {
    if (!ConstellThread) return;
    // Samples still queued are dropped; the one under way ends first.
    ConstellThread->Stop();
    ConstellThread.reset();
    // With the thread gone, paceConstellation puts TmrConstell back to its own sampling interval.
    paceConstellation();
}

void TfrmMain::startConstellationThread() {
    // Starts nothing when a thread already runs or the constellation is switched off in the
    // measurement choices.
    if (ConstellThread || !core_->measurement().choices().constellationOn) return;
    ConstellThread = std::make_unique<TConstellThread>(mainThreadCalls(), services_.busThread);
    ConstellThread->start(false);
    paceConstellation();
}

void TfrmMain::paceConstellation() {
    // With a bus thread the samples are read there, one every 20 ms, and the timer takes them once
    // per measurement tick; without one the timer reads each sample itself.
    const bool bus = ConstellThread && ConstellThread->Threaded();
    // With a threaded bus and tmrUpdate at 200 ms, TmrConstell also runs every 200 ms; otherwise
    // it runs every Layout::kConstellSampleMs.
    const int interval = bus ? tmrUpdate->interval() : Layout::kConstellSampleMs;
    // Setting the interval of a running QTimer restarts it, so it is set only when it differs,
    // keeping the timer's phase.
    if (TmrConstell->interval() != interval) TmrConstell->setInterval(interval);
}

void TfrmMain::placeControls() {
    Layout& l = *layout_;
    // The log and its buttons in the memo panel.
    if (auto* box = qobject_cast<QBoxLayout*>(l.PanelMemo1->layout())) box->insertWidget(0, Memo1);
    // Quit, web, save and expert switches.
    QLayout* quit = l.PanelQuit->layout();
    // The quit button as wide as its caption needs (in bold, as focus draws it): the panel stays
    // as narrow as its switches, and the meters' row with it fits a 1366 screen.
    startup_->BtnQuitter->FitCaption(36, 200);
    // Added in this order, so the quit button comes first, before the expert, web and save
    // switches.
    quit->addWidget(startup_->BtnQuitter);
    quit->addWidget(expert_->ExpertOnOff);
    quit->addWidget(reports_->WebOnOffBtn);
    quit->addWidget(stream_->SaveOnOffBtn);
    // The video areas belong to the window; the QO-100 panel lies over the instruments, the photo
    // panel wherever the operator drags it.
    for (QWidget* w : {static_cast<QWidget*>(playback_->pnlVideo), static_cast<QWidget*>(playback_->Panel_video),
                       static_cast<QWidget*>(settings_->OscarPanel2), static_cast<QWidget*>(reports_->PanelPhoto)}) {
        // Changing a widget's parent hides it in Qt, so its hidden flag is read first and restored
        // afterwards.
        const bool hidden = w->isHidden();
        // Taken out of its former layout first, so that layout keeps no item for a widget it no
        // longer holds.
        if (QLayout* from = w->parentWidget() ? w->parentWidget()->layout() : nullptr) from->removeWidget(w);
        w->setParent(this);
        w->setVisible(!hidden);
    }
    // The station settings are in the external panel, its QO-100 button with the tuning commands;
    // the I/Q group and the equaliser group in the extra panel.
    PanelCommandesTuner->layout()->addWidget(stations_->Oscar100Btn);
    // Groups the expert panel did not create are skipped.
    for (QWidget* group : {static_cast<QWidget*>(expert_->IqPanel), static_cast<QWidget*>(expert_->EqualizerTsPanel)})
        if (group) l.ExtraPanel->layout()->addWidget(group);
    // The choices of the error counters and of the refresh in the extra panel.
    for (QWidget* w : {static_cast<QWidget*>(measurement_->RefreshTimingRg),
                       static_cast<QWidget*>(measurement_->ErrTypeGroupDVBS),
                       static_cast<QWidget*>(measurement_->ErrTypeGroupDVBS2),
                       static_cast<QWidget*>(measurement_->NbrOfEventGrp)})
        l.ExtraPanel->layout()->addWidget(w);
    // The carrier-loop panel shows with the debug panel.
    if (QWidget* carrier = expert_->carrier().DebugCarrierPanel) PanelDebug->layout()->addWidget(carrier);
    // Each panel a grid of captioned groups, in pages where it holds more than fits.
    ArrangePanels(panelViews());
    l.InstallKeyFilter();
    // The layout object is the connection's context, so the connection ends with the layout.
    connect(TmrConstell, &QTimer::timeout, &l, [&l] { l.rempli_16val_TabloConstellations(); });
    // The constellation is drawn as each tick's reading has been shown.
    core_->measurement().constellationDrawOpened.connect([&l] { l.DrawConstellationWhenWanted(); });
    // Shown last, once controls, key filter and constellation links are in place.
    l.SetAffichage();
}

void TfrmMain::wireConcerns() {
    Tuning* t = tuning_.get();
    Measurement* m = measurement_.get();
    Playback* p = playback_.get();
    StreamRate& rate = stream_->rate();
    // Gathered from the stream's rate controls and handed to the measurement concern below.
    const StreamRateControls rateControls{rate.TSdisplayModeRg, rate.TSbitrateTxt, rate.ComputedTSBitrateTxt,
                                          rate.zScopeTSbitrate};
    stream_->SetPeers({[p] { p->StopPlayerForUdpOff(); }, [p] { return p->graph(); }});
    // The player does not follow a jump of the stream's clock (it waits for a time that comes
    // late or never): it starts again from the new clock. The media graph follows by itself.
    stream_->ClockJumped = [p] {
        if (p->PlayerExists()) p->RestartPlayer();
    };
    // Replaces the peers given at construction, now including the measurement concern.
    serviceTables_->SetPeers({p, stream_.get(), m});
    settings_->SetPeers({t, m, p, expert_.get(), layout_.get(), reports_.get(), stations_.get(), serviceTables_.get(),
                         stream_.get()});
    t->SetReconfigButton(startup_->ReconfigBtn);
    wireTuning();
    m->SetStreamRateControls(rateControls);
    playback_->control().SetProgram1Click = [this] { serviceTables_->SetProgram1Click(); };
    wireMeasurement();
    ReportsContext rc;
    rc.calls = &mainThreadCalls();
    rc.webThread = &WebThread;
    rc.SaveOnOffBtn = stream_->SaveOnOffBtn;
    rc.TimerPhoto = TimerPhoto;
    rc.choices = &state().Playback;
    rc.switches = &state().Reporting;
    rc.measurementLogOpen = &state().MeasurementLogOpen;
    rc.log = [this](const std::string& line) { log(line); };
    rc.values = [this, m, t] {
        vortle::report::ReportValues v = GatherReportValues(*core_);
        // The last I/Q batch of the constellation (scaled and clamped).
        const auto& batch = core_->constellation().ring().LastIQBatch();
        // Copies only as many points as both hold: a 300-point batch into 256 slots copies 256;
        // with a shorter batch the remaining slots keep what GatherReportValues put there.
        for (std::size_t n = 0; n < batch.size() && n < v.Constellation.size(); ++n)
            v.Constellation[n] = {batch[n].i, batch[n].q};
        return v;
    };
    rc.programDir = [this] { return QString::fromStdString(state().ProgramDirectory); };
    rc.pictureValues = [this, m, p] {
        PictureValues v;
        v.GraphOn = p->GraphLampOn();
        v.PlayerOn = p->PlayerLampOn();
        v.BytesArriving = core_->measurement().snapshot().bytesLamp;
        v.PlayerChosen = p->RendererItem() == 1;
        v.PlayerExists = p->PlayerExists();
        v.OpenedMedia = p->VlcInstanceCount;
        v.RgFormat = state().Playback.pictureFormat();
        v.LargeurTxt = p->PictureWidthText();
        v.HauteurTxt = p->PictureHeightText();
        v.PidVideo = QString::fromStdString(state().Playback.videoPidText());
        // No video codec chosen is reported as the first.
        v.VideoCodec = vortle::stations::VideoCodecName(std::max(state().Playback.videoCodec(), 0));
        v.AudioCodec = QString::fromStdString(state().AudioCodec);
        v.RcvStationId = QString::fromStdString(serviceTables_->ShownProgramName());
        v.RcvStationQth = QString::fromStdString(state().InfoProgramTxt);
        return v;
    };
    rc.graphImage = [p] {
        MediaGraph* g = p->graph();
        return g ? g->GetDirectShowCurrentImage() : QImage();
    };
    rc.playerSnapshot = [p](const QString& path, std::function<void(bool)> written) {
        p->TakePlayerSnapshot(path, std::move(written));
    };
    // Reads the video panel's pixel at (100, 100).
    rc.videoPanelPixel = [p] { return static_cast<int>(p->VideoPanelPixel(100, 100)); };
    rc.couleurTxt = m->couleurTxt;
    rc.is_playingTxt = p->is_playingTxt;
    rc.PanelCommandesTuner = PanelCommandesTuner;
    rc.PanelDecodage = PanelDecodage;
    reports_->SetContext(std::move(rc));
    reports_->SetPresetReader([this] {
        const int k = state().LastFreqPreset;
        // Valid presets are numbered 1 to 8: preset 3 reads freqPresets[2]; 0, 9 or any other
        // number gives an empty Preset.
        if (k < 1 || k > 8) return Reports::Preset{};
        const auto& preset = settings_->Values().freqPresets[static_cast<std::size_t>(k - 1)];
        return Reports::Preset{k, QString::fromStdString(preset.value), QString::fromStdString(preset.text)};
    });
    // Without a lock monitor there are no lock events to wire.
    if (!lockMonitor()) return;
    vortle::session::LockMonitor::Events& e = lockMonitor()->events;
    // False when there is no stream thread; otherwise it resumes the thread only if suspended and
    // reports true, so repeated calls do not resume twice.
    e.releaseStreamThread = [this] {
        if (!GetTSThread) return false;
        if (GetTSThread->Suspended()) GetTSThread->Resume();
        return true;
    };
    // The mirror of the release: suspends only a running thread, true whenever a thread exists.
    e.holdStreamThread = [this] {
        if (!GetTSThread) return false;
        if (!GetTSThread->Suspended()) GetTSThread->Suspend();
        return true;
    };
}

void TfrmMain::wireTuning() {
    Tuning* t = tuning_.get();
    Playback* p = playback_.get();
    rx::TuningCore& tc = core_->tuning();
    t->focusAfterEntry = [p] { p->FocusAutoPid(); };
    // Clears the intake's sync-error, incomplete-block and short-read counters when the tuning
    // core asks.
    tc.hooks.resetPacketCounters = [this] {
        vortle::stream::IntakeState& intake = stream_->intake();
        intake.SyncErrorCount = 0;
        intake.IncompleteBlockCount = 0;
        intake.ShortReadCount = 0;
    };
    tc.playerStopWanted.connect([p] { p->VLC_btnStopClick(); });
    tc.videoCodecChangeWanted.connect([p] { p->ChangeVideoCodec(); });
    tc.autoPidRearmWanted.connect([p] { p->RearmAutoPid(); });
    tc.inputRateCleared.connect([p] { p->ShowNoInputRate(); });
    tc.traceShown.connect([this](bool shown) { layout_->ShowTrace(shown); });
    tc.programTextsCleared.connect([this] { serviceTables_->ClearProgramTexts(); });
    tc.stationFieldsCleared.connect([this] { stations_->ClearStationMessageFields(); });
    tc.qo100FrequenciesEnabled.connect([this] { settings_->enableQO100FrqBtn(); });
}

void TfrmMain::wireMeasurement() {
    Measurement* m = measurement_.get();
    Playback* p = playback_.get();
    Layout* l = layout_.get();
    rx::MeasurementCore& mc = core_->measurement();
    // The measurement core reads the intake's counters, PID table and ring through these bindings.
    mc.BindStreamCounters(&stream_->intake(), &stream_->pids(), &stream_->ring());
    rx::MeasurementCore::Hooks& h = mc.hooks;
    // With no player instance there is no rate to read (nullopt); otherwise the player's
    // statistics are refreshed, its size read again when size or format is unknown, and the
    // input-rate text returned.
    h.playerInputRate = [p]() -> std::optional<std::string> {
        if (p->VlcInstanceCount <= 0) return std::nullopt;
        p->VLC_GetStatsBtnClick();
        if (p->SizeUnknown() || p->FormatUnknown()) p->VLC_GetSizeBtnClick();
        return p->InputRateText().toStdString();
    };
    h.packetsWithoutPayload = [this] { return serviceTables_->analysis().NoPayloadCount(); };
    // The picture probe reports the format found back into the measurement concern's format choice
    // text and item.
    m->SetPictureProbe(p->pictureProbe(
        [l] { return l->VideoGlassShown(); },
        [m](const std::string& format, int item) {
            m->FormatChoiceText = format;
            m->FormatChoiceItem = item;
        }));
    mc.streamReleased.connect([this, p] { p->PlayWhenStreamReady(state().UdpOutputOn); });
    mc.streamLockLost.connect([p] { p->StopForLostStream(); });
    mc.streamHeld.connect([p] { p->RearmAutoPidAfterLostStream(); });
    // A stopped stream thread shows the no-bitrate text; the stream lamps follow the running flag
    // either way.
    mc.streamThreadChanged.connect([this, p](bool running) {
        if (!running) p->ShowInputRate(vortle::display::kNoBitrateText);
        stream_->SetTSLeds(false, running);
    });
    // Arriving bytes enable picture capture and drop the video glass fill; when they stop, the
    // picture texts are cleared and the no-input text shown.
    mc.bytesArriving.connect([this, p, l](bool on) {
        reports_->EnablePhoto(on);
        if (on) {
            l->DropVideoGlassFill();
        } else {
            p->ClearPictureTexts();
            p->ShowInputRate(vortle::display::kNoInputRateText);
        }
    });
    mc.decoderResetWanted.connect([p] { p->control().ReapplyVideoCodec(); });
    // The core has set the trace up or stepped it; the picture follows.
    mc.derotatorTraceWanted.connect([l](bool init) { l->ShowTraceDerot(init); });
    mc.statisticsReset.connect([this, p] {
        p->ShowInputRate(vortle::display::kNoBitrateText);
        serviceTables_->ForceAnalyseDVBTimer();
        // Focus moves to the PID choice only once the window has been shown and the decoding panel
        // is visible.
        if (state().WindowShown && PanelDecodage->isVisibleTo(this)) p->FocusAutoPid();
    });
    mc.published.connect([p](const rx::MeasurementSnapshot& s, bool tick) {
        // The MER tone follows the noise meter only on publications from the tick.
        if (tick) p->control().MerTone(s.noiseMeter.position);
    });
}

WindowPanels TfrmMain::panels() const {
    return {PanelCommandesTuner, PanelReglages, PanelDecodage, PanelInstruments, PanelDebug};
}

PanelViews TfrmMain::panelViews() {
    return {this,           panels(),       *box_,     *detection_, *tuning_, *measurement_, *stream_,
            *playback_,     *serviceTables_, *settings_, *reports_, *layout_, *expert_,      *stations_,
            startup_->ReconfigBtn};
}

// Ends in order: any start-up or held work first, then the form's destroy handler if still
// attached, the player library, the three threads, and the notice last.
TfrmMain::~TfrmMain() {
    // A start-up or work holding the core (a NIM reset, a lost box's recovery) ends first.
    startup_->AbandonStartUp();
    coreHold_->Wait();
    if (handlers.OnDestroy) startup_->FormDestroy();
    // No thread outlives the window's state (the player's ends before the views its answers show
    // on go).
    playback_->UnloadPlayerLibrary();
    ConstellThread.reset();
    WebThread.reset();
    GetTSThread.reset();
    if (startup_->notice()) startup_->CloseMessageHint(startup_->notice());
}

// With OnCreate detached, done reports Quit at once, before the return.
void TfrmMain::StartUp(std::function<void(StartResult)> done) {
    if (!handlers.OnCreate) {
        done(StartResult::Quit);
        return;
    }
    startup_->StartUp([this, done = std::move(done)](bool running) {
        if (!running) {
            done(StartResult::Quit);
            return;
        }
        // Channel B held by another program: said now, not by the stream thread later.
        if (boxLink() && !hardware()->i2c.channelOpen(hw::Channel::B)) boxLink()->ChannelBUnavailable();
        done(StartResult::Running);
    });
}

// The result stays Quit unless done has reported Running by the time WaitForStartUp returns.
TfrmMain::StartResult TfrmMain::FormCreate() {
    StartResult result = StartResult::Quit;
    StartUp([&result](StartResult r) { result = r; });
    startup_->WaitForStartUp();
    return result;
}

void TfrmMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // FormShow runs only while the window has not yet been shown, and only for a show the program
    // makes, not one the window system sends.
    if (handlers.OnShow && !state().WindowShown && !e->spontaneous()) startup_->FormShow();
}

void TfrmMain::log(const std::string& line) { core_->log(line); }

// Only observes: every event is passed on, never consumed.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::ShowToParent || t == QEvent::HideToParent) panelsChanged();
    return QWidget::eventFilter(watched, event);
}

// layout_ is checked because the panels' filter is installed before the layout exists, so events
// can arrive during construction.
void TfrmMain::panelsChanged() {
    rx::PanelsShown& p = core_->panels;
    p.debug = debugPanelVisible();
    p.settings = PanelReglages->isVisibleTo(this);
    p.decoding = PanelDecodage->isVisibleTo(this);
    if (layout_) p.extra = layout_->ExtraShown();
}

std::vector<std::string> TfrmMain::memoLines() const {
    std::vector<std::string> out;
    for (const QString& s : Memo1->Lines().Strings()) out.push_back(s.toStdString());
    return out;
}

QSize TfrmMain::startSize() const {
    // With a decoding panel 558 high and instruments 180, the height is 778; a shown debug panel
    // 260 high makes it 1038. The width is the sum of three panel widths plus 16.
    int height = PanelDecodage->height() + PanelInstruments->height() + 40;
    if (debugPanelVisible()) height += PanelDebug->height();
    return {PanelCommandesTuner->width() + PanelReglages->width() + PanelDecodage->width() + 16, height};
}

int TfrmMain::tunerPanelWidth() const { return PanelCommandesTuner->width(); }

void TfrmMain::detachHandlers(bool all) {
    // All: every handler flag off; otherwise only OnDestroy, so the destructor skips FormDestroy.
    if (all) handlers = Handlers{false, false, false, false, false};
    else handlers.OnDestroy = false;
}

void TfrmMain::clearLog() { Memo1->Lines().Clear(); }

// Releases the three thread objects (stream, constellation, web) without the stop steps the other
// shut-down methods take first.
void TfrmMain::forgetThreads() {
    GetTSThread.reset();
    ConstellThread.reset();
    WebThread.reset();
}

// Asks without waiting: timers stop, the constellation thread is asked to stop, and the web thread
// is told to terminate and then resumed.
void TfrmMain::askThreadsToEnd() {
    TmrAnalyseDVB->stop();
    tmrUpdate->stop();
    TmrConstell->stop();
    if (ConstellThread) ConstellThread->RequestStop();
    // The report thread's post under way, and a picture's, are not waited for.
    reports_->AbandonPosts();
    if (ShellThread* t = WebThread.get()) {
        t->Terminate();
        t->Resume();
    }
}

// Unlike askThreadsToEnd, this one waits: the constellation thread is stopped and joined, and the
// web thread is waited for before its reference is cleared.
void TfrmMain::endThreads() {
    stopConstellationThread();
    // The report thread's post under way, and a picture's, are not waited for.
    reports_->AbandonPosts();
    if (ShellThread* t = WebThread.get()) {
        t->Terminate();
        t->Resume();
        t->WaitFor();
    }
    WebThread.reset();
}

// A restart starts nothing when the constellation is switched off.
void TfrmMain::restartConstellationThread() {
    stopConstellationThread();
    startConstellationThread();
}

// Leaves either timer alone if it is already running.
void TfrmMain::startTimers() {
    enable(tmrUpdate);
    enable(TmrConstell);
}

void TfrmMain::stopTimers() {
    TmrAnalyseDVB->stop();
    tmrUpdate->stop();
    TmrConstell->stop();
    // The bus thread ends before anything else talks to the box.
    stopConstellationThread();
}

void TfrmMain::stopPhotoTimer() { TimerPhoto->stop(); }

// Null without a bus thread; otherwise the window's main-thread call queue.
vortle::MainThreadCalls* TfrmMain::handOverCalls() { return services_.busThread ? &mainThreadCalls() : nullptr; }

bool TfrmMain::debugPanelVisible() const { return PanelDebug->isVisibleTo(const_cast<TfrmMain*>(this)); }

// Parented to the window, so Qt deletes them with it; created stopped.
QTimer* TfrmMain::makeTimer(const char* name, int ms) {
    auto* t = new QTimer(this);
    t->setObjectName(name);
    t->setInterval(ms);
    return t;
}

}  // namespace receiver
