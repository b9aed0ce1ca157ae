// The checker window's media, sound and network tests.
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QUdpSocket>

#include <gst/gst.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/VlcLibrary.h"
#include "controls/mixer/SoundOutputs.h"
#include "controls/mixer/zMM.h"
#include "tools/checker/GraphElements.h"
#include "tools/checker/TestStream.h"
#include "tools/checker/TestStreamFeed.h"
#include "tools/checker/TfrmMain.h"

namespace checker {

using S = StatusLamp::State;

// One test-stream play: the file under the working folder, the text shown when it is absent, the
// graph name handed to CreateDirectShowGraph, and member pointers to three lamps that LoadAndPlay
// turns red first and green once the feed starts. showsTimes decides whether the duration and
// position labels are filled.
struct TfrmMain::PlayMember {
    const char* file;
    const char* missingText;
    const char* graphName;  // codec keys of the receiver's graph
    StatusLamp* TfrmMain::*play;
    StatusLamp* TfrmMain::*audio;
    StatusLamp* TfrmMain::*video;
    bool showsTimes;
};

// With no working directory the bare name is returned and resolves against the process's current
// directory; with "/opt/v", "H264AAC.TS" becomes "/opt/v/H264AAC.TS".
std::string TfrmMain::pathOf(const std::string& file) const {
    if (services_.workingDirectory.empty()) return file;
    return (std::filesystem::path(services_.workingDirectory) / file).string();
}

void TfrmMain::setPlayButtons(bool enabled) {
    PlayMpeg2Btn->setEnabled(enabled);
    PlayH264Btn->setEnabled(enabled);
    PlayH265Btn->setEnabled(enabled);
}

// The lamps go red before the tests so that only what passes turns them green. filtersOK_ starts
// true, and detectSoundCard and detectDirectshowfilters clear it on any failure.
void TfrmMain::TestDirectshowBtnClick() {
    for (StatusLamp* l : {LedAudioCard, USRCled, DemuxLed, LedQSL, LavLed}) l->setState(S::Red);
    Image7->show();
    repaintNow();
    filtersOK_ = true;
    const bool sound = detectSoundCard();
    detectDirectshowfilters();
    // The play buttons are only turned on here, and only when the filters passed and all three are
    // off; a failing run leaves them as they were.
    if (filtersOK_ && !PlayMpeg2Btn->isEnabled() && !PlayH264Btn->isEnabled() && !PlayH265Btn->isEnabled())
        setPlayButtons(true);
    // The play buttons left disabled for want of a sound output: say so where the operator reads.
    if (!sound && !PlayMpeg2Btn->isEnabled())
        log("the play tests need a sound output: Play Mpeg2+Mpa, Play H264+AAC and Play H265+AC3 stay disabled");
    // The QSL picture must exist and load as a JPEG; it is then scaled into Image5 keeping its
    // aspect ratio, the placeholder Image7 is hidden and LedQSL turns green.
    const QString qsl = QString::fromStdString(pathOf("VortleQSL.jpg"));
    QPixmap picture;
    if (QFile::exists(qsl) && picture.load(qsl, "JPEG")) {
        Image5->setPixmap(picture.scaled(Image5->size(), Qt::KeepAspectRatio));
        Image7->hide();
        LedQSL->setState(S::Green);
    } else {
        Image7->show();
        // Why the lamp stays red, and where the picture is looked for.
        std::error_code ec;
        // The folder is only for the log line; errors go to ec, so a failing current_path or
        // absolute gives a shorter text instead of an exception.
        const std::filesystem::path dir = services_.workingDirectory.empty() ? std::filesystem::current_path(ec)
                                                                             : std::filesystem::path(services_.workingDirectory);
        const std::string folder = std::filesystem::absolute(dir, ec).lexically_normal().string();
        // Tells a file that is present but does not load as a JPEG apart from one that is absent.
        if (QFile::exists(qsl))
            log("\"VortleQSL.jpg\" in the working folder " + folder + " is not a JPEG picture");
        else
            log("\"VortleQSL.jpg\" is missing from the working folder " + folder);
    }
    repaintNow();
}

// With no sound output this returns false and clears filtersOK_, so the play buttons stay off.
// Otherwise it logs each output's product name, cut to 32 characters, then sets and writes a
// middle volume.
bool TfrmMain::detectSoundCard() {
    xRule();
    log("------ Audio output detection ------");
    if (!controls::HasSoundOutput(*sound_)) {
        log("no Sound output/card/driver not found ");
        AudioLevelBar->setEnabled(false);
        filtersOK_ = false;
        return false;
    }
    const int n = sound_->count();
    log(std::to_string(n) + " Sound output(s) found");
    LedAudioCard->setState(S::Green);
    controls::SoundOutputCaps caps;
    for (int i = 0; i < n; ++i) {
        if (!sound_->caps(i, caps)) log("error searching product name");
        else log("product name :" + caps.productName.substr(0, 32));
    }
    // caps is reused across the loop, so the channel count and volume support reported are those
    // of the last output read; counts other than 1 or 2 log nothing.
    if (caps.channels == 1) log("Mono");
    else if (caps.channels == 2) log("Stereo");
    if (caps.volumeControl && zcWaveVolume1->IsSupported()) {
        zcWaveVolume1->GetData();
        char line[96];
        std::snprintf(line, sizeof line, "left volume = %d , right volume = %d", zcWaveVolume1->LeftVolume(),
                      zcWaveVolume1->RightVolume());
        log(line);
    }
    // Both sides are set to 0x8000 and written whether or not the current volume could be read
    // above.
    zcWaveVolume1->setLeftVolume(0x8000);
    zcWaveVolume1->setRightVolume(0x8000);
    zcWaveVolume1->SetData();
    AudioLevelBar->setEnabled(true);
    return true;
}

namespace {

// The checker's graph holder: a pipeline and the elements it made, freed with it.
struct CheckerGraph {
    // Owns the pipeline: every return path, exceptions included, unrefs it and with it the
    // elements added to its bin.
    GstElement* FGraphBuilder = nullptr;
    ~CheckerGraph() {
        if (FGraphBuilder) gst_object_unref(FGraphBuilder);
    }
};

}  // namespace

// Builds a throwaway pipeline only to learn which elements can be made. Each failure logs a line
// and clears filtersOK_; the lamps show the source, the demultiplexer and the splitter and
// decoders.
void TfrmMain::detectDirectshowfilters() {
    xRule();
    log("------ Search for Directshow filters and codecs ------");
    try {
        auto fail = [this](const std::string& text) {
            log(text);
            filtersOK_ = false;
        };
        CheckerGraph graph;
        // GstStart must succeed before any pipeline is made; the short-circuit skips
        // gst_pipeline_new when it fails.
        if (!GstStart() || !(graph.FGraphBuilder = gst_pipeline_new("checker"))) {
            fail("Filter graph creation error.");
            return;
        }
        // Takes the floating reference, so the unref in ~CheckerGraph balances it.
        gst_object_ref_sink(graph.FGraphBuilder);
        log("Filter graph creation success.");
        GstBin* bin = GST_BIN(graph.FGraphBuilder);
        // Creates every element of a group; logs each missing one with its package.
        auto group = [&](ElementGroup g, bool add) {
            bool all = true;
            for (const GraphElementNeed& need : ReceiverGraphElements()) {
                if (need.group != g) continue;
                GstElement* e = nullptr;
                for (const std::string& name : need.elements)
                    if (!e) e = gst_element_factory_make(name.c_str(), nullptr);
                if (!e) {
                    log(MissingElementText(need));
                    all = false;
                    continue;
                }
                if (add) gst_bin_add(bin, e);
                else gst_object_unref(gst_object_ref_sink(e));
            }
            return all;
        };
        // The in-process stream source.
        GstElement* src = gst_element_factory_make("appsrc", "Universal Source");
        if (!src) {
            fail("***>> Cannot find the \"Universal Source\" filter.");
            // The source's missing-package text comes from the first entry of
            // ReceiverGraphElements, the demultiplexer's from the second.
            log(MissingElementText(ReceiverGraphElements()[0]));
        } else {
            log("OK :\"Universal Source\" filter found.");
            if (!gst_bin_add(bin, src)) {
                fail(">> cannot add \"Universal Source\" filter.");
            } else {
                log("OK : \"Universal Source\" filter added.");
                USRCled->setState(S::Green);
            }
        }
        GstElement* demux = gst_element_factory_make("tsdemux", "MPEG-2 Demultiplexer");
        if (!demux) {
            fail("Cannot use the MPEG-2 Demultiplexer filter.");
            log(MissingElementText(ReceiverGraphElements()[1]));
        }
        // A missing demultiplexer logs both the use and the add line and skips the splitter and
        // decoder checks, so LavLed stays red.
        if (!demux || !gst_bin_add(bin, demux)) {
            fail("Cannot add the \"MPEG-2 Demultiplexer\" filter.");
        } else {
            log("OK :\"MPEG-2 Demultiplexer\" filter added.");
            DemuxLed->setState(S::Green);
            // The splitter: the queues and parsers of the graph's branches.
            if (!group(ElementGroup::Splitter, false)) {
                fail("***>> Cannot find the \"LAV splitter Source\" filter.");
                LavLed->setState(S::Red);
            } else {
                log("OK :\"LAV splitter Source\" filter found.");
                if (!group(ElementGroup::Splitter, true)) {
                    fail(">> Cannot add \"LAV splitter Source\" filter.");
                    LavLed->setState(S::Red);
                } else {
                    log("OK :\"LAV splitter Source\" filter added.");
                    LavLed->setState(S::Green);
                }
            }
            // The decoders are only probed, never added; a failure turns LavLed red even after the
            // splitter turned it green.
            if (!group(ElementGroup::VideoDecoder, false)) {
                fail("***>> Cannot find the \"LAV video decoder\" filter.");
                LavLed->setState(S::Red);
            } else {
                log("OK :\"LAV video decoder\" filter found.");
            }
            if (!group(ElementGroup::AudioDecoder, false)) {
                fail("***>> Cannot find the \"LAV audio decoder\" filter.");
                LavLed->setState(S::Red);
            } else {
                log("OK :\"LAV audio decoder\" filter found.");
            }
        }
        // The player library of the receiver.
        vortle::VlcLibrary vlc;
        // An empty missing() after a failed load means the library itself could not be opened;
        // otherwise it opened but lacked the named entry point.
        if (vlc.load(services_.playerLibrary)) {
            log("OK : player library " + services_.playerLibrary + " loaded, " +
                std::to_string(vortle::VlcLibrary::entryNames().size()) + " entry points bound.");
        } else if (!vlc.missing().empty()) {
            fail("***>> player library " + services_.playerLibrary + ": entry point " + vlc.missing().front() +
                 " missing.");
        } else {
            fail("***>> Cannot load the player library " + services_.playerLibrary + " (Debian package libvlc5).");
        }
    } catch (...) {
        // Any exception from the probes counts as a failed filter test.
        log("directshow issue");
        filtersOK_ = false;
    }
}

// The play buttons are turned off first and come back only through StopGraph or
// TestDirectshowBtnClick, so a missing or unreadable file leaves them off with the lamps red.
void TfrmMain::LoadAndPlay(const PlayMember& m) {
    setPlayButtons(false);
    for (auto lampOf : {m.play, m.audio, m.video}) (this->*lampOf)->setState(S::Red);
    repaintNow();
    const std::string path = pathOf(m.file);
    if (!std::filesystem::exists(path)) {
        services_.messages->show(m.missingText, platform::MessageKind::Information);
        return;
    }
    std::vector<std::uint8_t> data;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        // The whole stream is read into memory; ScanTestStream then gives the PIDs and the
        // duration that the demultiplexer and the feed use.
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const TestStreamInfo info = ScanTestStream(data);
    std::string error;
    // The previous play's timer and feed are stopped before the graph is made again.
    Timer1->stop();
    if (feed_) feed_->stop();
    feed_.reset();
    graph_->CreateDirectShowGraph(VideoWindow1, false, false, m.graphName, false, error);
    // HasGraph is checked after each graph call because either can leave no graph; the error text
    // is not shown.
    if (!graph_->HasGraph()) return;
    graph_->Mpeg2DemultiplexerSetNewPids(info.videoPid, info.audioPid);
    if (!graph_->HasGraph()) return;
    // The feed takes the stream data by move, so data is empty from here on.
    feed_ = std::make_unique<TestStreamFeed>(*graph_, std::move(data), info.durationMs);
    Timer1->start();
    DSTrackBar1Timer->start();
    StopTSbtn->setEnabled(true);
    if (m.showsTimes) {
        durationTxt->setText(QString::number(feed_->durationMs()));
        positionVideotxt->setText(QString::number(feed_->positionMs()));
    }
    feed_->start();
    // Green here means the feed started, not that decoding was seen.
    for (auto lampOf : {m.play, m.audio, m.video}) (this->*lampOf)->setState(S::Green);
}

void TfrmMain::LoadAndPlayMpeg2() {
    LoadAndPlay({"QAZLO_TEST.TS", "File \"QAZLO_TEST.TS\" not found, we cannot test it", "decod MPEG2MPA.grf",
                 &TfrmMain::LedPlayMpeg2, &TfrmMain::LedMpegAudio, &TfrmMain::LedMpegVideo, true});
}

void TfrmMain::LoadAndPlayH264() {
    LoadAndPlay({"H264AAC.TS", "File \"H264AAC.TS\" not found, we cannot test it", "decod H264AAC.grf",
                 &TfrmMain::LedPlayH264, &TfrmMain::LedAACaudio, &TfrmMain::LedH264video, false});
}

void TfrmMain::LoadAndPlayH265() {
    LoadAndPlay({"H265AC3.TS", "File \"H265AC3.TS\" not found, we cannot test it", "decod H265AC3.grf",
                 &TfrmMain::LedPlayH265, &TfrmMain::LedAC3audio, &TfrmMain::LedH265video, false});
}

// Loops the stream: within 50 ms of the end it rewinds; with a 10000 ms duration, any position
// past 9950 rewinds.
void TfrmMain::GetVideoPos() {
    if (!graph_->HasGraph() || !feed_) return;
    positionVideotxt->setText(QString::number(feed_->positionMs()));
    if (feed_->positionMs() > feed_->durationMs() - 50) feed_->rewind();
}

void TfrmMain::trackBarTimer() {
    // The handle stays where the operator holds it.
    if (!graph_->HasGraph() || !feed_ || DSTrackBar1->isSliderDown()) return;
    // The duration is at least 1 so the division never divides by zero, and the position is capped
    // at it so the value stays within the maximum. Position 2500 of 10000 with maximum 100 gives
    // 25; multiplying first keeps the precision.
    const std::int64_t duration = std::max<std::int64_t>(1, feed_->durationMs());
    DSTrackBar1->setValue(static_cast<int>(std::min<std::int64_t>(feed_->positionMs(), duration) *
                                           DSTrackBar1->maximum() / duration));
}

void TfrmMain::trackBarSeek(int position) {
    if (!graph_->HasGraph() || !feed_) return;
    // The inverse mapping: 25 of a maximum of 100 with a 10000 ms duration seeks to 2500.
    feed_->seek(feed_->durationMs() * position / DSTrackBar1->maximum());
    positionVideotxt->setText(QString::number(feed_->positionMs()));
}

// The timers stop first so no tick reaches the feed being freed, and the feed stops before the
// graph is freed. The buttons return only if the last filter test passed.
void TfrmMain::StopGraph() {
    Timer1->stop();
    DSTrackBar1Timer->stop();
    if (feed_) feed_->stop();
    feed_.reset();
    graph_->FreeDirectShowGraph();
    if (filtersOK_) setPlayButtons(true);
}

void TfrmMain::setAudioLevel() {
    // The slider value is taken as 16 bits and applied to both channels; a failed write is only
    // logged.
    const auto v = static_cast<quint16>(AudioLevelBar->value());
    zcWaveVolume1->setLeftVolume(v);
    zcWaveVolume1->setRightVolume(v);
    if (!zcWaveVolume1->SetData()) log("audio level change error");
}

// The lamps go red, then the UDP test runs; the web test's result arrives later on the window's
// thread.
void TfrmMain::TestNetworkBtnClick() {
    LedWeb->setState(S::Red);
    LedUDP->setState(S::Red);
    repaintNow();
    testUDP();
    repaintNow();
    testXMLtoWeb();
    repaintNow();
}

void TfrmMain::testUDP() {
    xRule();
    log("------ IP and UDP detection ------");
    // The interface shown when the machine has no address.
    QString iface = "0.0.0.0";
    // The machine's own network interfaces: a loopback address reaches no other station.
    std::vector<std::string> addresses;
    if (services_.localAddresses) {
        addresses = services_.localAddresses();
    } else {
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) addresses.push_back(a.toString().toStdString());
    }
    // At most 255 addresses are listed, numbered from 1; the first is the one used.
    const int count = static_cast<int>(std::min<std::size_t>(addresses.size(), 255));
    for (int i = 0; i < count; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "IP n\xC2\xB0 %d = %s", i + 1, addresses[static_cast<std::size_t>(i)].c_str());
        log(line);
    }
    if (count > 0) iface = QString::fromStdString(addresses[0]);
    const QString host = "230.0.0.1";
    const QString portText = "1234";
    std::string result = "UDP address : " + host.toStdString() + " port : " + portText.toStdString() +
                         " using IP interface : " + iface.toStdString();
    // With no address no socket is tried and LedUDP stays red. Binding to port 0 lets the system
    // pick a port; a successful bind is the only green case. The group and port are only logged.
    if (count > 0) {
        QUdpSocket socket;
        // Opened on the interface, nothing sent.
        if (socket.bind(QHostAddress(iface), 0)) LedUDP->setState(S::Green);
        else result += "pas de Socket, UDP Impossible!";
    }
    log(result);
}

// The posts wait for the network up to their time-out each: they run on a thread of their own (see
// WebPosts), and the window's thread only shows what they report.
void TfrmMain::testXMLtoWeb() {
    xRule();
    log("------ testing XML to Web ------");
    // The service asked is the settings file's: why it holds none, where the file could not be read.
    for (const std::string& line : services_.settingsLines) log(line);
    // One run at a time: a run under way reports for this request too.
    if (webPosts_ && !webPosts_->done) return;
    // Destroying the old run sets stop and joins its thread, which has already ended here.
    webPosts_.reset();
    webPosts_ = std::make_unique<WebPosts>();
    WebPosts* run = webPosts_.get();
    // The thread keeps run, not webPosts_, and its own copy of the target. It makes up to four
    // posts of the same body and checks stop between them; each failure is logged through a queued
    // call on the window's thread, and the end is reported only when not stopped.
    run->thread = std::thread([this, run, target = services_.report] {
        const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<VortleReport/>\r\n";
        int errors = 0;
        for (int i = 0; i < 4 && !run->stop; ++i) {
            const vortle::report::PostResult r = vortle::report::PostReport(target, body);
            if (r.Ok) continue;
            ++errors;
            QMetaObject::invokeMethod(this, [this, text = r.Message.toStdString()] { log(text); }, Qt::QueuedConnection);
        }
        if (!run->stop) QMetaObject::invokeMethod(this, [this, errors] { webPostsEnded(errors); }, Qt::QueuedConnection);
        run->done = true;
    });
}

// Green only when all four posts succeeded; otherwise the lamp stays red, the failures having been
// logged already.
void TfrmMain::webPostsEnded(int errors) {
    if (errors != 0) return;
    LedWeb->setState(S::Green);
    log("XML to Web OK ");
}

}  // namespace checker
