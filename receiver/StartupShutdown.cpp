#include "receiver/StartupShutdown.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <atomic>
#include <cmath>
#include <csignal>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "controls/StartupProgress.h"
#include "controls/WindowPlacement.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Core.h"
#include "receiver/StartupLogic.h"
#include "receiver/StreamIntake.h"
#include "receiver/ServiceTables.h"
#include "receiver/Tuning.h"
#include "common/Threads.h"
#include "common/receiver/WindowRelay.h"

namespace receiver {

using vortle::rx::StartupResult;
using vortle::rx::WindowRelay;

// The window's steps of the start-up as the core's thread takes them: each runs on the window's
// thread, the core's thread waiting for it. The full initialisation's core part stays on the
// core's thread, its values shown step by step on the window's.
class StartupShutdown::HandedOverSide final : public vortle::rx::StartupSide {
public:
    HandedOverSide(StartupShutdown& window, std::filesystem::path programFolder)
        : w_(window), programFolder_(std::move(programFolder)) {}

    void stepDone() override { hand([&] { w_.stepDone(); }); }
    void nimReported(const vortle::box::NimReport& r) override { hand([&] { w_.nimReported(r); }); }
    int monitorCount() override {
        int n = 1;
        hand([&] { n = w_.monitorCount(); });
        return n;
    }
    void chipsUp() override { hand([&] { w_.chipsUp(); }); }
    bool fullInitialisation() override;
    void stationList() override { hand([&] { w_.stationList(); }); }
    void stationButtons() override { hand([&] { w_.stationButtons(); }); }
    void udpOutput() override { hand([&] { w_.udpOutput(); }); }
    bool rendererReadsUdp() override {
        bool reads = false;
        hand([&] { reads = w_.rendererReadsUdp(); });
        return reads;
    }
    void udpSwitch(bool on) override { hand([&] { w_.udpSwitch(on); }); }
    void multicastGroup() override { hand([&] { w_.multicastGroup(); }); }
    void programmes() override { hand([&] { w_.programmes(); }); }
    void workers() override { hand([&] { w_.workers(); }); }

    // On the window's thread, then the progress moves on.
    void hand(const std::function<void()>& step) {
        WindowRelay::run([&] {
            step();
            w_.thread_.stepPassed();
        });
    }

private:
    StartupShutdown& w_;
    const std::filesystem::path programFolder_;
};

bool StartupShutdown::HandedOverSide::fullInitialisation() {
    w_.v_.settings->FullInitialisationHandedOver([this](const std::function<void()>& step) { hand(step); }, programFolder_);
    return true;
}

StartupShutdown::~StartupShutdown() { AbandonStartUp(); }

StartupShutdown::StartupShutdown(vortle::rx::ReceiverCore& core, StartupWindow& window, QWidget* panel,
                                 QWidget* debugPanel)
    : window_(window), core_(core) {
    BtnQuitter = makeButton(panel, "BtnQuitter", "Quit");
    ReconfigBtn = makeButton(debugPanel, "ReconfigBtn", "reconfig");
    ReconfigBtn->setVisible(false);
    QObject::connect(BtnQuitter, &controls::TzGradBtn::OnClick, [this] { btnExitClick(); });
    QObject::connect(ReconfigBtn, &controls::TzGradBtn::OnClick, [this] { btnReconfigureClick(); });
}

QWidget* StartupShutdown::ShowMessageHint(const std::string& text) {
    QWidget& w = window_.widget();
    auto* hint = new QLabel(QString::fromStdString(text), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setObjectName("MessageHint");
    hint->setAutoFillBackground(true);
    hint->setStyleSheet("background: white; color: black;");
    QFont f = w.font();
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 2);
    hint->setFont(f);
    hint->setWordWrap(false);
    // Centred on the window as it will be shown once laid out (the window is not laid out yet at
    // the start-up), its width the limit.
    const QRect window = v_.layout ? v_.layout->LaidOutFrame() : w.frameGeometry();
    hint->setMaximumWidth(std::max(1, window.width()));
    hint->adjustSize();
    const QRect notice(window.x() + (window.width() - hint->width()) / 2,
                       window.y() + (window.height() - hint->height()) / 2, hint->width(), hint->height());
    hint->move(notice.topLeft());
    hint->show();
    hint->repaint();
    // The start-up's progress stays in sight: below the notice (above it where the screen has no
    // room below).
    if (StartupProgress* p = progress()) {
        const QRect box(p->pos(), p->size().grownBy(controls::FrameMarginsOrRoom(*p)));
        if (box.intersects(notice)) {
            const QScreen* screen = QGuiApplication::screenAt(notice.center());
            const QRect area = screen ? screen->availableGeometry() : window;
            const int gap = 8;
            QPoint at(notice.center().x() - box.width() / 2, notice.bottom() + 1 + gap);
            if (at.y() + box.height() > area.bottom() + 1) at.setY(notice.top() - gap - box.height());
            controls::PlaceWindow(*p, at);
        }
    }
    notice_ = hint;
    noticeText_ = text;
    return hint;
}

void StartupShutdown::CloseMessageHint(QWidget* notice) {
    if (!notice) return;
    notice->hide();
    delete notice;
}

void StartupShutdown::showError(const std::string& text) { core_.messages().show(text, platform::MessageKind::Error); }

void StartupShutdown::quit(const std::string& message, bool alsoInMemo, bool disablePhoto) {
    QWidget& w = window_.widget();
    w.resize(0, 0);
    w.hide();
    window_.detachHandlers(true);
    if (alsoInMemo) core_.log(message);
    showError(message);
    QCoreApplication::quit();
    w.close();
    if (disablePhoto) v_.reports->ClickPhoto->setEnabled(false);
    CloseMessageHint(notice_);
}

StartupProgress* StartupShutdown::progress() const { return thread_.progress(); }

void StartupShutdown::StartUp(std::function<void(bool running)> done) {
    beginStartUp();
    vortle::MainThreadCalls* calls = window_.handOverCalls();
    if (!calls) {
        const bool running = endStartUp(core_.StartUp(*this));
        done(running);
        return;
    }
    // The bring-up on a thread of its own; this thread shows its progress and takes its window
    // steps. The progress display is modal and the window is not shown before the end: no
    // operator's handler runs between the start-up's steps. Closing the display (or a quit
    // signal) asks for the quit, which comes once the start-up has ended.
    done_ = std::move(done);
    const int steps = 16 + static_cast<int>(vortle::settings::ReceiverFullInitialisation::Steps().size());
    auto progress = std::make_unique<StartupProgress>(QStringLiteral("MiniVortle"), steps, [this] { takeQuitRequest(); });
    // The step under way: the core's last log line that says something.
    logListener_ = core_.logged.connect([this](const std::string& line) {
        if (StartupProgress* p = thread_.progress()) p->showLogLine(line);
    });
    const std::filesystem::path folder = v_.settings->programFolder();
    auto result = std::make_shared<StartupResult>();
    thread_.Start(
        *calls, std::move(progress),
        [this, folder, result] {
            HandedOverSide side(*this, folder);
            *result = core_.StartUp(side);
        },
        [this, result](std::exception_ptr failure) {
            core_.logged.disconnect(logListener_);
            std::function<void(bool)> done = std::move(done_);
            done_ = nullptr;
            if (failure) std::rethrow_exception(failure);
            const bool running = endStartUp(*result);
            if (done) done(running);
        });
}

void StartupShutdown::AbandonStartUp() {
    done_ = nullptr;
    thread_.Wait();
}

void StartupShutdown::WaitForStartUp() { thread_.Wait(); }

void StartupShutdown::beginStartUp() {
    ReceiverState& st = core_.state();
    QWidget& w = window_.widget();
    // The command line.
    const CommandLineResult cl = ParseCommandLine(window_.params());
    st.SettingsFileName = cl.SettingsFileName;
    if (cl.Message) core_.messages().show(*cl.Message, platform::MessageKind::Plain);

    // The window's place and size.
    w.move(0, 0);
    w.resize(window_.startSize());

    // No thread yet, no measurement log, the colours; the log emptied.
    window_.forgetThreads();
    v_.reports->MarkMeasurementLogClosed();
    v_.layout->ApplyColourScheme();
    window_.clearLog();
}

bool StartupShutdown::endStartUp(const StartupResult& r) {
    QWidget& w = window_.widget();
    using vortle::rx::StartupQuit;
    switch (r.quit) {
    case StartupQuit::None:
        break;
    case StartupQuit::NoLibrary:
        w.resize(0, 0);
        w.hide();
        showError(r.message);
        FormDestroy();
        return false;
    case StartupQuit::NoDevice:
        quit(r.message, true, false);
        return false;
    case StartupQuit::ChannelInUse:
    case StartupQuit::NimNotDetected:
        // A bus that failed during the detection is said before the quit's own message.
        if (!r.cause.empty()) showError(r.cause);
        quit(r.message, false, true);
        return false;
    case StartupQuit::I2CFailed:
        quit(r.message, false, false);
        return false;
    case StartupQuit::HardwareIncompatible:
        window_.detachHandlers(true);
        if (!r.cause.empty()) showError(r.cause);
        showError(r.message);
        w.close();
        QCoreApplication::quit();
        CloseMessageHint(notice_);
        return false;
    }
    // No picture click before the window is shown; the notice closed.
    v_.reports->ClickPhoto->setEnabled(false);
    CloseMessageHint(notice_);
    return true;
}

// ---- the window's steps of the start-up ----

void StartupShutdown::stepDone() { window_.widget().update(); }

void StartupShutdown::nimReported(const vortle::box::NimReport& report) {
    ShowMessageHint("\n\r" + report.Notice + "\n" + "\r");
}

int StartupShutdown::monitorCount() { return static_cast<int>(QGuiApplication::screens().size()); }

void StartupShutdown::chipsUp() {
    v_.layout->StartAuthorAnimation();
    v_.stream->ShowBatchSize(QString::number(1316 * core_.state().Totalbuffers) + " bytes");
}

bool StartupShutdown::fullInitialisation() {
    v_.settings->FullInitialisation();
    return true;
}

void StartupShutdown::stationList() { v_.settings->StationList(); }
void StartupShutdown::stationButtons() { v_.serviceTables->TabloBtnStationCreate(); }
void StartupShutdown::udpOutput() { v_.stream->InitTS_UDP(); }
bool StartupShutdown::rendererReadsUdp() { return core_.state().Playback.renderer() > 0; }
void StartupShutdown::udpSwitch(bool on) { v_.stream->SetUdpSwitch(on); }
void StartupShutdown::multicastGroup() { v_.settings->SetUDPClientmulticast(); }
void StartupShutdown::programmes() { v_.serviceTables->PidFromIni(); }

void StartupShutdown::workers() {
    window_.restartConstellationThread();
    v_.playback->ApplyApplicationVolume();
}

void StartupShutdown::FormShow() {
    ReceiverState& st = core_.state();
    QWidget& w = window_.widget();
    SettingsPresets& s = *v_.settings;
    Playback& p = *v_.playback;
    Layout& l = *v_.layout;
    // The window is shown.
    st.WindowShown = true;
    // The QO-100 panel takes the focus when shown.
    if (s.OscarPanel2->isVisibleTo(&w)) {
        s.QO100SR1Btn->setFocus();
        s.btnConfigureSROscarClick();
    } else {
        s.btnConfigureSR1Click();
    }
    // The derotator's algorithm and the NIM's default modulation.
    core_.tuning().chooseDerotatorAlgorithm(0);
    st.ModulationDefault = hw::ProfileOf(st.NimState).modulationDefault;
    // The measurement and constellation timers.
    window_.startTimers();
    // The layout.
    l.SetAffichage();
    // The stream thread (its first wait on the bus thread when it runs: the window is not held).
    v_.stream->StartGetTSThreadApart();
    // The player's library (quits without it).
    if (!p.VLC_LibraryInit()) {
        btnExitClick();
        return;
    }
    p.ApplyMuteState();
    p.control().SayMissingSoundOutput();
    // The pie chart's radius follows the display scale.
    v_.measurement->ApplyPieChartRadius(l.DisplayScale());
    // The grey video background.
    l.FondVideoGris = QImage(16, 16, QImage::Format_RGB32);
    l.FondVideoGris.fill(QColor(128, 128, 128));
    // The external panel beside the extra panel when debugging.
    if (core_.debugShown()) {
        l.ExternalPanel->move(l.ExtraPanel->x() + l.ExtraPanel->width(), l.ExtraPanel->y());
        l.ExternalPanel->show();
    } else {
        l.ExternalPanel->hide();
        l.ExternalPanel->move(window_.tunerPanelWidth() + l.TracePanel->x() + l.TracePanel->width() -
                                  l.ExternalPanel->width(),
                              l.ExternalPanel->y());
    }
    // The glass panel's background.
    if (!l.VideoGlassPanel->isVisibleTo(&w)) {
        l.VideoGlassBackground = QImage(std::max(1, l.VideoGlassPanel->width()), std::max(1, l.VideoGlassPanel->height()),
                                        QImage::Format_RGB32);
        l.VideoGlassBackground.fill(QColor(160, 160, 164));
        l.VideoGlassPanel->show();
    }
    // The graph renderer, when chosen; also by the built-in value, which the window shows chosen,
    // where the program builds graphs.
    const vortle::settings::RendererChoice renderer = s.Values().renderer;
    if (renderer.renderer == vortle::settings::Renderer::Graph && (!renderer.builtIn || p.GraphBuilderPresent())) {
        st.Playback.chooseRenderer(vortle::rx::kRendererGraph);
        st.GraphStartCount = 0;
        st.VideoCodecChanged = false;
        st.AudioCodecChanged = false;
        if (!st.Playback.playerChosen() && !st.GraphRunning && st.GraphStartCount == 0) {
            if (!p.CreateDirectShowGraph(st.GraphFileName)) {
                p.LedGraphe->setLit(false);
                st.GraphRunning = false;
            } else {
                p.graph()->UniversalSourceSetBuffer(static_cast<std::size_t>(1316 * st.Totalbuffers));
                core_.debugLog("Graph started");
                p.LedGraphe->setLit(true);
                st.GraphRunning = true;
                ++st.GraphStartCount;
                p.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
                p.ChangeVideoCodec();
                if (s.Setting("AutoPID") == "no") {
                    st.Playback.setAutoPid(false);
                } else {
                    st.Playback.setAutoPid(true);
                    core_.debugLog("autoPID mis en route");
                }
                v_.serviceTables->ButtonGetPidSwitched();
            }
        }
        if (renderer.locked) p.RendererTypeRg->setEnabled(false);
    }
    // The player renderer, when chosen.
    if (renderer.renderer == vortle::settings::Renderer::MediaPlayer) {
        p.LedGraphe->setLit(false);
        st.GraphRunning = false;
        st.GraphFeedOn = false;
        core_.clock().sleepMicros(200000);
        if (st.GraphStartCount > 0) {
            p.FreeDirectShowGraph();
            --st.GraphStartCount;
            p.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
        }
        st.Playback.chooseRenderer(vortle::rx::kRendererPlayer);
        if (renderer.locked) p.RendererTypeRg->setEnabled(false);
    }
    // The focus, and the window drawn.
    p.AutoPIDbtn->setFocus();
    w.update();
}

void StartupShutdown::btnExitClick() { shutdown(true); }

void StartupShutdown::FormDestroy() { shutdown(false); }

void StartupShutdown::shutdown(bool byQuit) {
    ++shutdowns_;
    shuttingDown_ = true;
    // A hand-over of the graph or the player under way goes no further: the shut-down frees both.
    v_.playback->StopHandOvers();
    // A quit takes the window off the screen first: the shut-down's waits and its last transfers
    // to the box are not made under a window that no longer answers.
    if (byQuit) window_.widget().hide();
    core_.ShutDown(*this, byQuit);
    shuttingDown_ = false;
    // A quit closes the window; a destroy ends the program. Closing a window already hidden does
    // not end the event loop by itself, so both say that the program ends (also when the event
    // loop has not started yet: the player's library missing at the first showing).
    if (byQuit) {
        window_.detachHandlers(false);
        window_.widget().close();
    } else {
        QCoreApplication::quit();
    }
    window_.programEnded();
}

// ---- the window's steps of the shut-down ----

void StartupShutdown::askToEnd(bool) {
    window_.askThreadsToEnd();
    v_.stream->SyncGraphFeed();
    v_.stream->EndGetTSThreadSoon();
    // The player stops on its own thread meanwhile; the library is unloaded once it has.
    v_.playback->VLC_btnStopClick();
}

void StartupShutdown::stopTimersAndStream(bool byQuit) {
    // The bus thread ends first: the stream thread's waits after a release or a hold run there.
    window_.stopTimers();
    v_.stream->StopGetTSThread(byQuit);
}

void StartupShutdown::releaseOutputs() {
    // Nothing feeds the graph any more: the stream thread has ended.
    v_.playback->FreeDirectShowGraph();
    v_.playback->VLC_btnStopClick();
    v_.stream->ReleaseUdpSendBuffer();
    v_.stream->DisconnectUdpOutput();
}

bool StartupShutdown::recordingOpen() { return v_.stream->RecordingOpen(); }

void StartupShutdown::recordingSwitchOff() {
    v_.stream->RecordOnOffBtn->showPicture("BoutonOrangeOut");
    v_.stream->LedRecord->setLit(false);
}

void StartupShutdown::closeRecording() { v_.stream->CloseRecordingFile(); }

void StartupShutdown::switchesOff(bool byQuit) {
    StreamIntake& stream = *v_.stream;
    window_.stopPhotoTimer();
    v_.reports->ClickPhoto->setEnabled(false);
    stream.UDPOnOff->showPicture("BoutonOrangeOut");
    if (byQuit) stream.UDPOnOff->setTag(0);
    stream.RecordOnOffBtn->showPicture("BoutonOrangeOut");
    stream.SaveOnOffBtn->showPicture("BoutonOrangeOut");
}

void StartupShutdown::endThreads() { window_.endThreads(); }

void StartupShutdown::freeViews() {
    v_.reports->CloseMeasurementLog();
    v_.serviceTables->DestroyDvbTables();
    v_.layout->FondVideoGris = QImage();
    v_.playback->UnloadPlayerLibrary();
}

void StartupShutdown::QuitRequested(int signalNumber) {
    if (shutdowns_ > 0) {
        // The shut-down ran (or is under way, and says so at its end): the program ends, whatever
        // still holds its event loop.
        if (!shuttingDown_) window_.programEnded();
        return;
    }
    if (!quitPending_) core_.log("Signal " + std::to_string(signalNumber) + " received: quitting");
    takeQuitRequest();
    if (!windowRunning_ || coreHeld_) {
        // A dialog of the start-up, or of work holding the core, is answered as if closed; the
        // start-up (the work) then runs to its end and WindowRunning (CoreHeld) quits.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
    }
    // A dialog waiting for the operator runs its own event loop inside some handler: close it,
    // let that handler return, and quit from the main loop.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, &window_.widget(), [this, signalNumber] { QuitRequested(signalNumber); });
        return;
    }
    btnExitClick();
    QCoreApplication::exit(0);
}

void StartupShutdown::takeQuitRequest() {
    quitPending_ = true;
    window_.quitAsked();
}

void StartupShutdown::WindowRunning() {
    windowRunning_ = true;
    if (quitPending_) QTimer::singleShot(0, &window_.widget(), [this] { QuitRequested(SIGTERM); });
}

void StartupShutdown::CoreHeld(bool held) {
    coreHeld_ = held;
    if (!held && windowRunning_ && quitPending_)
        QTimer::singleShot(0, &window_.widget(), [this] { QuitRequested(SIGTERM); });
}

void StartupShutdown::btnReconfigureClick() {
    // The requests and the settings after them reach the chip in this order: with a bus thread as
    // one tuning job (its steps), else here.
    rx::TuningCore& t = core_.tuning();
    v_.measurement->setOscilloScale();
    t.handlerWork([this, &t] {
        ReceiverState& st = core_.state();
        rx::ExpertCore& x = core_.expert();
        t.mskSymbolRateChange();
        x.setSTV0903AGC1betaAndPwm();
        x.setSTV0903AGC1REf();
        x.setSTV0903AGC2Coef();
        x.setAgc1Speed();
        x.setDcOffsetCompensation();
        if (!t.busStep([&clock = core_.clock()](vortle::box::BoxHardware*) {
                return rx::BusStepDone{clock.waitMicroseconds(20000), {}};
            }))
            return;
        t.mskFrequencyChange();
        x.getBaseBandGainOfNim();
        if (hw::ProfileOf(st.NimState).dualPath) x.SetTScroise();
        v_.measurement->SetErrorTypeControl();
        // The programme's PIDs chosen anew once the settings went in.
        t.busStep(rx::DisplayStep([this](bool) {
            ReceiverState& now = core_.state();
            now.ChosenVideoPid = 0xFFFF;
            now.ChosenAudioPid = 0xFFFF;
            now.Playback.showPidTexts("65535", "65535");
            v_.serviceTables->mskPidChange();
        }));
    });
}

}  // namespace receiver
