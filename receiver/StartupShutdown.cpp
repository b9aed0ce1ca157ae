#include "receiver/StartupShutdown.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <csignal>
#include <string>

#include "receiver/ExpertPanel.h"
#include "receiver/Layout.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/Reports.h"
#include "receiver/SettingsPresets.h"
#include "receiver/StartupLogic.h"
#include "receiver/StreamIntake.h"
#include "receiver/ServiceTables.h"
#include "receiver/TfrmMain.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace {
constexpr const char* kBlankLine = "                    ";
}

StartupShutdown::StartupShutdown(TfrmMain& frm, QWidget* panel, QWidget* debugPanel) : frm_(frm), core_(frm.core()) {
    BtnQuitter = makeButton(panel, "BtnQuitter", "Quit");
    ReconfigBtn = makeButton(debugPanel, "ReconfigBtn", "reconfig");
    ReconfigBtn->setVisible(false);
    QObject::connect(BtnQuitter, &controls::TzGradBtn::OnClick, [this] { btnExitClick(); });
    QObject::connect(ReconfigBtn, &controls::TzGradBtn::OnClick, [this] { btnReconfigureClick(); });
}

QWidget* StartupShutdown::ShowMessageHint(const std::string& text) {
    auto* hint = new QLabel(QString::fromStdString(text), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    hint->setObjectName("MessageHint");
    hint->setAutoFillBackground(true);
    hint->setStyleSheet("background: white; color: black;");
    QFont f = frm_.font();
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 2);
    hint->setFont(f);
    hint->setWordWrap(false);
    hint->setMaximumWidth(std::max(1, frm_.width()));
    hint->adjustSize();
    const int x = frm_.x() + (frm_.width() - hint->width()) / 2;
    const int y = frm_.y() + (frm_.height() - hint->height()) / 2;
    hint->move(x, y);
    hint->show();
    hint->repaint();
    notice_ = hint;
    noticeText_ = text;
    return hint;
}

void StartupShutdown::CloseMessageHint(QWidget* notice) {
    if (!notice) return;
    notice->hide();
    delete notice;
}

void StartupShutdown::quit(const std::string& message, bool alsoInMemo, bool disablePhoto) {
    frm_.resize(0, 0);
    frm_.hide();
    frm_.handlers = TfrmMain::Handlers{false, false, false, false, false};
    if (alsoInMemo) frm_.log(message);
    frm_.messages().show(message, platform::MessageKind::Error);
    QCoreApplication::quit();
    frm_.close();
    if (disablePhoto) frm_.reports().ClickPhoto->setEnabled(false);
    CloseMessageHint(notice_);
}

bool StartupShutdown::FormCreate() {
    ReceiverState& st = frm_.state();
    // The command line.
    const CommandLineResult cl = ParseCommandLine(frm_.params());
    st.SettingsFileName = cl.SettingsFileName;
    if (cl.Message) frm_.messages().show(*cl.Message, platform::MessageKind::Plain);

    // The window's place and size.
    frm_.move(0, 0);
    int height = frm_.PanelDecodage->height() + frm_.PanelInstruments->height() + 40;
    if (frm_.debugPanelVisible()) height += frm_.PanelDebug->height();
    frm_.resize(frm_.PanelCommandesTuner->width() + frm_.PanelReglages->width() + frm_.PanelDecodage->width() + 16,
                height);

    // Display colours, thread state, counters.
    core_.measurement().SetMeasureColours(0x00007FFF, 0x0000B400);
    st.TSThreadRunning = false;
    frm_.GetTSThread.reset();
    frm_.ConstellThread.reset();
    frm_.WebThread.reset();
    frm_.reports().MarkMeasurementLogClosed();
    frm_.layout().ApplyColourScheme();
    st.SearchCounter = 0;
    st.DisplayCounter1 = 0;
    st.DisplayCounter2 = 0;

    // The program directory. Its case is kept: file names are case-sensitive here, so a
    // lower-cased folder would name another (usually missing) folder.
    if (!frm_.services().executablePath.empty()) {
        std::string dir = QFileInfo(QString::fromStdString(frm_.services().executablePath))
                              .absolutePath()
                              .toStdString();
        if (dir.empty() || dir.back() != '/') dir += '/';
        st.ProgramDirectory = dir;
    }

    // The log emptied; no channel is held yet.
    frm_.Memo1->Lines().Clear();
    frm_.log(Line70x());
    st.ChannelsReleased = true;

    // The FTDI library.
    if (!core_.box().CheckLibrary()) {
        frm_.resize(0, 0);
        frm_.hide();
        frm_.messages().show("Driver FTDI or DLL not found", platform::MessageKind::Error);
        FormDestroy();
        return false;
    }
    frm_.update();

    // The USB channels.
    frm_.log(Line70x());
    frm_.log(std::string(kBlankLine) + "USB channels detection                                ");
    frm_.log(Repeat('-', 70));
    switch (core_.box().ListDevices()) {
    case vortle::box::ChannelSelection::Listing::NoDevice:
        quit("No USB device", true, false);
        return false;
    case vortle::box::ChannelSelection::Listing::NoChannelA:
        quit("Device already used, No Handle for the device, we quit", false, true);
        return false;
    case vortle::box::ChannelSelection::Listing::Ok:
        break;
    }
    frm_.update();

    // The I2C bus.
    frm_.log(Line70x());
    frm_.log(std::string(kBlankLine) + "I2C initialisation                                ");
    frm_.log(Repeat('-', 70));
    if (!core_.box().InitI2C()) {
        quit("I2C controler INIT FAILED", false, false);
        return false;
    }
    // The MPSSE queue checked empty.
    core_.box().CheckMpsseQueue();
    // The box model and the running instances.
    core_.box().ReadBoxModel();
    core_.box().CountInstances();
    // The demodulator detected (a failed bus is told from a missing NIM).
    st.NimState = hw::NimType::None;
    if (ReceiverHardware* hw = frm_.hardware()) hw->ft.clearLastFailure();
    if (!core_.box().DetectDemodulateur()) {
        // A bus that failed is no missing NIM: the log names the call that failed.
        if (ReceiverHardware* hw = frm_.hardware(); hw && !hw->ft.lastFailure().empty())
            frm_.log("NIM not detected: " + hw->ft.lastFailure());
        quit("NIM not detected, we quit", false, true);
        return false;
    }
    // The NIM report: its log line, captions and LNB choices; incompatible hardware quits.
    const NimReport report = core_.box().ReportNim();
    if (report.HardwareIncompatible) {
        frm_.handlers = TfrmMain::Handlers{false, false, false, false, false};
        frm_.messages().show("Hardware incompatible, we quit", platform::MessageKind::Error);
        frm_.close();
        QCoreApplication::quit();
        CloseMessageHint(notice_);
        return false;
    }
    // The NIM's notice.
    ShowMessageHint("\n\r" + report.Notice + "\n" + "\r");
    // The screens.
    st.MonitorCount = static_cast<int>(QGuiApplication::screens().size());
    frm_.log("Monitor Number: " + std::to_string(st.MonitorCount));
    // The chips brought up in the start-up's order.
    core_.box().StartupChipSequence();
    // The author's mark.
    frm_.layout().StartAuthorAnimation();
    // The batch size and the start symbol rate.
    frm_.stream().ShowBatchSize(QString::number(1316 * st.Totalbuffers) + " bytes");
    st.SymbolRate = 4000000;
    // The full initialisation from the settings (announced in the debug log).
    if (frm_.debugPanelVisible()) {
        frm_.log(Line70x());
        frm_.log("lancement FULL INITIALISATION");
    }
    frm_.settings().FullInitialisation();
    // The station list, the DVB mode shown, the program buttons and the multicast client.
    frm_.settings().StationList();
    core_.measurement().AfficheDemodMode();
    frm_.serviceTables().TabloBtnStationCreate();
    // The front panel's displays.
    InitFrontPanelDisplays();
    // The UDP output.
    frm_.stream().InitTS_UDP();
    // The UDP switch: on by the setting or with a renderer that reads the UDP stream.
    const bool udpOn = frm_.settings().Setting("udp_switch") == "1" || frm_.playback().RendererTypeRg->ItemIndex() > 0;
    frm_.stream().SetUdpSwitch(udpOn);
    st.UdpOutputOn = udpOn;
    // The station messages' multicast group.
    frm_.settings().SetUDPClientmulticast();
    // The display state and the codecs before any program is chosen.
    st.DisplayState = -1;
    st.VideoCodecChanged = true;
    st.AudioCodecChanged = true;
    st.VideoCodec = "Mpeg2";
    st.AudioCodec = "MPA";
    st.GraphFileName = "decod " + st.VideoCodec + st.AudioCodec + ".grf";
    // A new analysis of the service tables, and the settings' program list in the slots.
    st.AnalysisResetRequest = true;
    frm_.serviceTables().PidFromIni();
    // The constellation thread (when chosen) and the player's volume.
    frm_.stopConstellationThread();
    frm_.startConstellationThread();
    frm_.playback().ApplyApplicationVolume();
    st.DerotTraceReady = false;
    // No picture click before the window is shown; the notice closed.
    frm_.reports().ClickPhoto->setEnabled(false);
    CloseMessageHint(notice_);
    return true;
}

void StartupShutdown::InitFrontPanelDisplays() {
    const rx::TuningPanel& t = core_.tuning().panel();
    core_.frontPanel().InitFrontPanelDisplays(t.rfInput.item == 0, t.frequencyText, t.symbolRateText,
                                                    frm_.state().NimName);
}

void StartupShutdown::FormShow() {
    ReceiverState& st = frm_.state();
    SettingsPresets& s = frm_.settings();
    Playback& p = frm_.playback();
    // The window is shown.
    st.WindowShown = true;
    // The QO-100 panel takes the focus when shown.
    if (s.OscarPanel2->isVisibleTo(&frm_)) {
        s.QO100SR1Btn->setFocus();
        s.btnConfigureSROscarClick();
    } else {
        s.btnConfigureSR1Click();
    }
    // The derotator's algorithm and the NIM's default modulation.
    core_.tuning().chooseDerotatorAlgorithm(0);
    st.ModulationDefault = hw::ProfileOf(st.NimState).modulationDefault;
    // The measurement and constellation timers.
    TfrmMain::enable(frm_.tmrUpdate);
    TfrmMain::enable(frm_.TmrConstell);
    // The layout.
    frm_.layout().SetAffichage();
    // The stream thread.
    frm_.stream().StartGetTSThread();
    // The player's library (quits without it).
    if (!p.VLC_LibraryInit()) {
        btnExitClick();
        return;
    }
    p.ApplyMuteState();
    // The pie chart's radius follows the display scale.
    frm_.measurement().ApplyPieChartRadius(frm_.layout().DisplayScale());
    // The grey video background.
    Layout& l = frm_.layout();
    l.FondVideoGris = QImage(16, 16, QImage::Format_RGB32);
    l.FondVideoGris.fill(QColor(128, 128, 128));
    // The external panel beside the extra panel when debugging.
    if (frm_.debugPanelVisible()) {
        l.ExternalPanel->move(l.ExtraPanel->x() + l.ExtraPanel->width(), l.ExtraPanel->y());
        l.ExternalPanel->show();
    } else {
        l.ExternalPanel->hide();
        l.ExternalPanel->move(frm_.PanelCommandesTuner->width() + l.TracePanel->x() + l.TracePanel->width() -
                                  l.ExternalPanel->width(),
                              l.ExternalPanel->y());
    }
    // The glass panel's background.
    if (!l.VideoGlassPanel->isVisibleTo(&frm_)) {
        l.VideoGlassBackground = QImage(std::max(1, l.VideoGlassPanel->width()), std::max(1, l.VideoGlassPanel->height()),
                                        QImage::Format_RGB32);
        l.VideoGlassBackground.fill(QColor(160, 160, 164));
        l.VideoGlassPanel->show();
    }
    // The graph renderer, when chosen.
    const std::string renderer = s.Setting("Renderer");
    if (renderer == "G" || renderer == "GV") {
        p.RendererTypeRg->setItemIndex(0);
        st.GraphStartCount = 0;
        st.VideoCodecChanged = false;
        st.AudioCodecChanged = false;
        if (p.RendererTypeRg->ItemIndex() != 1 && !p.LedGraphe->Lit() && st.GraphStartCount == 0) {
            if (!p.CreateDirectShowGraph(st.GraphFileName)) {
                p.LedGraphe->setLit(false);
                st.GraphRunning = false;
            } else {
                p.graph()->UniversalSourceSetBuffer(static_cast<std::size_t>(1316 * st.Totalbuffers));
                if (frm_.debugPanelVisible()) frm_.log("Graph started");
                p.LedGraphe->setLit(true);
                st.GraphRunning = true;
                ++st.GraphStartCount;
                p.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
                p.ChangeVideoCodec();
                if (s.Setting("AutoPID") == "no") {
                    p.AutoPIDbtn->setSwitch(false, "BoutonOrangeInCyan", "BoutonOrangeOutCyan");
                } else {
                    p.AutoPIDbtn->setSwitch(true, "BoutonOrangeInCyan", "BoutonOrangeOutCyan");
                    if (frm_.debugPanelVisible()) frm_.log("autoPID mis en route");
                }
                frm_.serviceTables().ButtonGetPidSwitched();
            }
        }
        if (renderer == "G") p.RendererTypeRg->setEnabled(false);
    }
    // The player renderer, when chosen.
    if (renderer == "VG" || renderer == "V") {
        p.LedGraphe->setLit(false);
        st.GraphRunning = false;
        st.GraphFeedOn = false;
        frm_.clock().sleepMicros(200000);
        if (st.GraphStartCount > 0) {
            p.FreeDirectShowGraph();
            --st.GraphStartCount;
            p.NbGraphStartTxt->setText(QString::number(st.GraphStartCount));
        }
        p.RendererTypeRg->setItemIndex(1);
        if (renderer == "V") p.RendererTypeRg->setEnabled(false);
    }
    // The focus, and the window drawn.
    p.AutoPIDbtn->setFocus();
    frm_.update();
}

void StartupShutdown::btnExitClick() { shutdown(true); }

void StartupShutdown::FormDestroy() { shutdown(false); }

void StartupShutdown::shutdown(bool byQuit) {
    ++shutdowns_;
    ReceiverState& st = frm_.state();
    StreamIntake& stream = frm_.stream();
    Playback& p = frm_.playback();
    // The graph is no longer fed; a moment for the feed to stop.
    st.GraphFeedOn = false;
    frm_.clock().sleepMicros(200000);
    // The timers stopped.
    frm_.TmrAnalyseDVB->stop();
    frm_.tmrUpdate->stop();
    frm_.TmrConstell->stop();
    // The bus thread ends before anything else talks to the box.
    frm_.stopConstellationThread();
    // The stream thread stopped.
    stream.StopGetTSThread(byQuit);
    // The graph, the player and the UDP output released.
    if (byQuit) st.AnalysisResetRequest = false;
    p.FreeDirectShowGraph();
    p.VLC_btnStopClick();
    stream.ReleaseUdpSendBuffer();
    stream.DisconnectUdpOutput();
    // A recording in progress is closed and said.
    if (stream.RecordingOpen()) {
        stream.RecordOnOffBtn->showPicture("BoutonOrangeOut");
        st.RecordArmed = false;
        stream.LedRecord->setLit(false);
        frm_.clock().sleepMicros(500000);
        stream.CloseRecordingFile();
        frm_.log("Recording stopped.");
    }
    auto step6 = [&] {
        frm_.TimerPhoto->stop();
        frm_.reports().ClickPhoto->setEnabled(false);
        stream.UDPOnOff->showPicture("BoutonOrangeOut");
        if (byQuit) {
            stream.UDPOnOff->setTag(0);
            st.UdpOutputOn = false;
        }
        stream.RecordOnOffBtn->showPicture("BoutonOrangeOut");
        stream.SaveOnOffBtn->showPicture("BoutonOrangeOut");
    };
    // A released box is not touched again.
    rx::BoxCore& box = core_.box();
    const bool boxHeld = box.held();
    auto step7 = [&] { box.switchOutputsOff(); };
    if (byQuit) {
        step6();
        step7();
    } else {
        step7();
        step6();
    }
    // The report thread ended.
    if (ShellThread* t = frm_.WebThread.get()) {
        t->Terminate();
        t->Resume();
        t->WaitFor();
    }
    frm_.WebThread.reset();
    // The box's channels released (and the NIM reset) unless a quit finds them unchosen.
    if (boxHeld && (!byQuit || st.ChannelAChosen)) box.releaseChannels(!byQuit);
    if (!byQuit) st.AnalysisResetRequest = false;
    // The measurement log closed.
    frm_.reports().CloseMeasurementLog();
    // The service tables and the video backgrounds freed.
    frm_.serviceTables().DestroyDvbTables();
    frm_.layout().FondVideoGris = QImage();
    p.UnloadPlayerLibrary();
    // A quit closes the window; a destroy ends the program.
    if (byQuit) {
        frm_.handlers.OnDestroy = false;
        frm_.close();
    } else {
        QCoreApplication::quit();
    }
}

void StartupShutdown::QuitRequested(int signalNumber) {
    if (shutdowns_ > 0) return;
    if (!quitPending_) frm_.log("Signal " + std::to_string(signalNumber) + " received: quitting");
    quitPending_ = true;
    if (!windowRunning_) {
        // A dialog of the start-up is answered as if closed; the start-up then runs to its end and
        // WindowRunning quits.
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        return;
    }
    // A dialog waiting for the operator runs its own event loop inside some handler: close it,
    // let that handler return, and quit from the main loop.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, &frm_, [this, signalNumber] { QuitRequested(signalNumber); });
        return;
    }
    btnExitClick();
    QCoreApplication::exit(0);
}

void StartupShutdown::WindowRunning() {
    windowRunning_ = true;
    if (quitPending_) QTimer::singleShot(0, &frm_, [this] { QuitRequested(SIGTERM); });
}

void StartupShutdown::btnReconfigureClick() {
    ReceiverState& st = frm_.state();
    rx::ExpertCore& x = core_.expert();
    frm_.measurement().setOscilloScale();
    core_.tuning().mskSymbolRateChange();
    x.setSTV0903AGC1betaAndPwm();
    x.setSTV0903AGC1REf();
    x.setSTV0903AGC2Coef();
    x.setAgc1Speed();
    x.setDcOffsetCompensation();
    if (!frm_.clock().waitMicroseconds(20000)) return;
    core_.tuning().mskFrequencyChange();
    x.getBaseBandGainOfNim();
    if (hw::ProfileOf(st.NimState).dualPath) x.SetTScroise();
    frm_.measurement().SetErrorTypeControl();
    st.ChosenVideoPid = 0xFFFF;
    st.ChosenAudioPid = 0xFFFF;
    frm_.playback().mskVideoPid->setText("65535");
    frm_.playback().mskAudioPid->setText("65535");
    frm_.serviceTables().mskPidChange();
}

}  // namespace receiver
