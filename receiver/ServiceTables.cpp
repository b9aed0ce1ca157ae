#include "receiver/ServiceTables.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPalette>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>

#include "common/receiver/settings/ReceiverSettings.h"
#include "common/stations/CodecNames.h"
#include "common/stream/AnalysisRing.h"
#include "controls/Gdi.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/PlaybackControl.h"
#include "receiver/StreamIntake.h"

namespace receiver {

namespace psi = vortle::psi;

namespace {

constexpr std::size_t kBlock = 1316;
constexpr std::size_t kPacket = 188;

// The integer a PID field or a program-table PID holds: decimal digits, blanks around them
// allowed; false for anything else (an empty text included).
bool ReadInt(const std::string& text, int& value) {
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    if (first != last && *first == '+') ++first;
    int v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;
    value = v;
    return true;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

class EventHook final : public QObject {
public:
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> f) : QObject(parent), f_(std::move(f)) {}
    bool eventFilter(QObject* o, QEvent* e) override { return f_(o, e); }

private:
    std::function<bool(QObject*, QEvent*)> f_;
};

}  // namespace

ServiceTables::ServiceTables(ServiceTablesContext context, const ServiceTablesPeers& peers, QWidget* panel)
    : VideoPidColor(gdi::clWindow), AudioPidColor(gdi::clWindow), ctx_(std::move(context)), peers_(peers) {
    Memo2 = named(new controls::TzcMemo(panel), "Memo2");
    Memo2->setReadOnly(true);
    MemoBuffer = named(new controls::TzcMemo(ctx_.debugPanel), "MemoBuffer");
    MemoBuffer->setReadOnly(true);
    MemoBuffer->setVisible(false);
    VoirBufferDVBtableBtn = makeButton(ctx_.debugPanel, "VoirBufferDVBtableBtn", "voir buffer DVB table");
    static const char* const kButtonNames[] = {"program1Btn", "program2Btn", "program3btn",
                                                "program4btn", "program5btn", "program6btn"};
    for (std::size_t i = 0; i < ProgramButtons.size(); ++i)
        ProgramButtons[i] = makeButton(panel, kButtonNames[i], QString("Prog %1").arg(i + 1));
    GetInfoIni = makeButton(panel, "GetInfoIni", "Pid du .ini");
    ProgramRcvTxt = makeLabel(panel, "ProgramRcvTxt");
    ProviderTxt = makeLabel(panel, "ProviderTxt", "- - - - -");
    Playback& p = *peers_.playback;
    PlaybackControl& codecs = p.control();
    V_CodecTxt = codecs.V_CodecTxt;
    A_CodecTxt = codecs.A_CodecTxt;
    ChoixCodecVideo = codecs.ChoixCodecVideo;
    ChoixCodecAudio = codecs.ChoixCodecAudio;
    pnlVideoCaption = new QLabel(p.pnlVideo);
    pnlVideoCaption->setObjectName("pnlVideoCaption");
    pnlVideoCaption->setAutoFillBackground(true);
    // Capture is on from the start: the first analysis needs no switch.
    ctx_.ring.SetCapture(true);

    hook_ = std::make_unique<EventHook>(nullptr, [this](QObject* o, QEvent* e) {
        Playback& pb = *peers_.playback;
        if (o == pb.AutoPIDbtn) {
            if (e->type() == QEvent::MouseButtonRelease) BasculeAutoPID();
            return false;
        }
        // The PID fields: leaving one (OnExit) or Enter (OnKeyPress) applies them.
        if (e->type() == QEvent::FocusOut) mskPidChange();
        else if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            return mskPidKeyPress(key == Qt::Key_Return || key == Qt::Key_Enter ? 13 : key);
        }
        return false;
    });
    QObject* ctx = hook_.get();
    if (ctx_.analysisTimer) QObject::connect(ctx_.analysisTimer, &QTimer::timeout, ctx, [this] { TmrAnalyseDVBTimer(); });
    for (std::size_t i = 0; i < ProgramButtons.size(); ++i)
        QObject::connect(ProgramButtons[i], &controls::TzGradBtn::OnClick, ctx,
                         [this, i] { SetProgramClick(static_cast<int>(i) + 1); });
    QObject::connect(GetInfoIni, &controls::TzGradBtn::OnClick, ctx, [this] { PidFromIni(); });
    QObject::connect(VoirBufferDVBtableBtn, &controls::TzGradBtn::OnClick, ctx, [this] { VoirBufferDVBtableBtnClick(); });
    QObject::connect(p.mskVideoPid, &QLineEdit::textChanged, ctx, [this] { mskVideoPidPrepareChange(); });
    QObject::connect(p.mskAudioPid, &QLineEdit::textChanged, ctx, [this] { mskAudioPidPrepareChange(); });
    p.mskVideoPid->installEventFilter(hook_.get());
    p.mskAudioPid->installEventFilter(hook_.get());
    p.AutoPIDbtn->installEventFilter(hook_.get());
}

ServiceTables::~ServiceTables() = default;

void ServiceTables::memo2(const std::string& line) { Memo2->Lines().Add(Q(line)); }

void ServiceTables::stopAnalysisTimer() {
    if (ctx_.analysisTimer) ctx_.analysisTimer->stop();
}

bool ServiceTables::french() const { return ctx_.core.setting("Langue") == vortle::settings::kFrench; }

bool ServiceTables::autoPidSetting() const { return ctx_.core.setting("AutoPID") != "no"; }

void ServiceTables::setPidFieldColor(QWidget* field, std::uint32_t& store, std::uint32_t c) {
    store = c;
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, gdi::ToQColor(c));
    field->setPalette(pal);
}

// ---- service-table analysis ----

void ServiceTables::TabloBtnStationCreate() {
    for (controls::TzGradBtn* b : ProgramButtons) {
        b->setEnabled(false);
        b->setEndColor(psi::kColourEmptySlot);
    }
}

// Only the blocks below the count are ever read, so emptying the ring is setting the count to 0;
// the stream thread may be filling the slot at the count meanwhile and is left alone.
void ServiceTables::InitAnalyseBuffer() { ctx_.ring.Reset(); }

void ServiceTables::DestroyDvbTables() { analysis_.DestroyDvbTables(); }

void ServiceTables::ResetDvbTables() { analysis_.ResetDvbTables(); }

void ServiceTables::InitAnalyseTS() {
    InitAnalyseBuffer();
    ResetDvbTables();
    programsListed_ = false;
    ctx_.ring.SetAnalysisDone(false);
    ctx_.state.AnalysisDone = false;
    ctx_.state.AnalysisResetRequest = false;
}

void ServiceTables::AnalyseTS() {
    const vortle::stream::AnalysisRing& ring = ctx_.ring;
    const std::uint16_t count = ring.Count();
    if (count > 0) analysis_.AnalyseTS(ring.Block(0), count);
}

void ServiceTables::AnalyseDVBTimer() {
    ReceiverState& st = ctx_.state;
    Measurement& m = *peers_.measurement;
    vortle::stream::AnalysisRing& ring = ctx_.ring;
    // No stream or no lock: the ring starts again.
    if (!lampLit(vortle::session::Lamp::StreamThread) || !st.TSLocked) {
        InitAnalyseBuffer();
        return;
    }
    // A reset request starts a new analysis.
    if (st.AnalysisResetRequest) {
        InitAnalyseTS();
        m.txtPacketCount->setText("0");
    }
    // The blocks in the ring analysed while the tables are still being read.
    const std::uint16_t count = ring.Count();
    const std::uint16_t target = ring.TargetCount();
    bool done = ring.AnalysisDone();
    if (lampLit(vortle::session::Lamp::ViterbiOrLdpc) && count > 1 && (count <= target || WaitCounter <= 20) && !done) AnalyseTS();
    for (const std::string& note : analysis_.TakeNotes()) memo2(note);
    // The programs listed once enough was read or waited for.
    if (!done && analysis_.ListingDue(count >= target, WaitCounter)) {
        ring.SetAnalysisDone(true);
        st.AnalysisDone = true;
        done = true;
        listPrograms();
    }
    bool finished = false;
    if (analysis_.ProgramsFound() >= 1 && done) {
        // Program 1 selected when it is another program than the one in use.
        selectProgram1IfChanged();
        finished = true;
    } else {
        // Nothing found yet: wait a little longer, then give up.
        ++WaitCounter;
        if (WaitCounter <= 21) {
            memo2("waiting for PAT or PMT ....");
        } else {
            memo2("We don't have found all programs");
            finished = true;
        }
    }
    // The analysis ends; the player plays the program chosen of those listed.
    if (done || finished) finishAnalysis();
    if (done) peers_.playback->FollowProgramToPlay();
}

void ServiceTables::listPrograms() {
    const psi::ProgramListing l = analysis_.ListPrograms(french());
    for (const std::string& line : l.lines) memo2(line);
    for (std::size_t k = 0; k < l.slotList.size(); ++k) {
        setButtonCaption(ProgramButtons[k], Q(l.slotList[k].caption));
        ProgramButtons[k]->setEndColor(l.slotList[k].colour);
        ProgramTable[k] = l.slotList[k].entry;
    }
    foundSlots_ = l.slotList.size();
    programsListed_ = true;
    if (!l.slotList.empty()) {
        slot1VideoIndex_ = l.slot1VideoIndex;
        slot1AudioIndex_ = l.slot1AudioIndex;
    }
}

bool ServiceTables::selectProgram1IfChanged() {
    const psi::ProgramEntry& e = ProgramTable[0];
    const vortle::rx::PlaybackChoices& codecs = ctx_.core.state().Playback;
    int fieldV = 0, fieldA = 0, entryV = 0, entryA = 0;
    if (!ReadInt(codecs.videoPidText(), fieldV) || !ReadInt(codecs.audioPidText(), fieldA) || !ReadInt(e.videoPid, entryV) ||
        !ReadInt(e.audioPid, entryA))
        return false;
    // Program 1 already in use: nothing changes (no graph rebuild).
    if (fieldV == entryV && fieldA == entryA && codecs.videoCodec() == slot1VideoIndex_ &&
        codecs.audioCodec() == slot1AudioIndex_ && programInUse_.name == e.name &&
        programInUse_.provider == e.provider) {
        // No graph rebuild, but a retune cleared the names: they are shown again.
        showProgramNames(1, e);
        enableListedSlots();
        return false;
    }
    SetProgram1Click();
    if (ctx_.debugShown && ctx_.debugShown()) ctx_.log("set Program1 click fait ");
    enableListedSlots();
    GetInfoIni->setEnabled(true);
    return true;
}

void ServiceTables::enableListedSlots() {
    // Program 1's button once a program was found; those of programs 2 to 6 in any case: their
    // entries, found now or kept from the settings file or an earlier analysis, stay choosable.
    if (foundSlots_ > 0) ProgramButtons[0]->setEnabled(true);
    for (std::size_t i = 1; i < ProgramButtons.size(); ++i) ProgramButtons[i]->setEnabled(true);
}

QString ServiceTables::showProgramNames(int n, const psi::ProgramEntry& e) {
    const QString name = e.name.empty() ? QString("Station%1").arg(n) : Q(e.name).left(n == 1 ? 17 : 12);
    const QString provider = e.provider.empty() ? QString("- - - - - ") : Q(e.provider).left(n == 1 ? 17 : 18);
    if (n == 1) showProvider(provider);
    showProgramName(name);
    ctx_.core.measurement().ShowStationChart(name.toStdString());
    if (n != 1) showProvider(provider);
    return name;
}

void ServiceTables::finishAnalysis() {
    ctx_.core.state().Playback.setAutoPid(false);
    ButtonGetPidSwitched();
    stopAnalysisTimer();
}

void ServiceTables::ForceAnalyseDVBTimer() {
    peers_.stream->FocusUdpSwitch();
    InitAnalyseTS();
    ctx_.ring.SetCapture(true);
}

void ServiceTables::VoirBufferDVBtableBtnClick() {
    MemoBuffer->Lines().Clear();
    MemoBuffer->setVisible(true);
    const vortle::stream::AnalysisRing& ring = ctx_.ring;
    const std::uint16_t count = ring.Count();
    std::string line;
    for (std::size_t b = 0; b < count; ++b) {
        const std::uint8_t* block = ring.Block(b);
        for (std::size_t k = 0; k < kBlock / kPacket; ++k) {
            const std::uint8_t* pk = block + k * kPacket;
            if (pk[5] == 2) MemoBuffer->Lines().Add("****************PMT");
            else if (pk[5] == 0x42) MemoBuffer->Lines().Add("****************SDT");
            if (((pk[1] & 0x1F) << 8 | pk[2]) == 0) MemoBuffer->Lines().Add(">>>>>>>>>>>>>>>>PAT<<<<<<<<<<<<<<<<<<<");
            line.clear();
            char hex[8];
            for (std::size_t i = 0; i < kPacket; ++i) {
                std::snprintf(hex, sizeof hex, "$%.2x ", pk[i]);
                line += hex;
            }
            MemoBuffer->Lines().Add(Q(line));
        }
    }
}

// ---- program choice ----

void ServiceTables::SetProgramClick(int n) {
    if (n < 1 || n > static_cast<int>(ProgramTable.size())) return;
    ReceiverState& st = ctx_.state;
    Playback& p = *peers_.playback;
    const psi::ProgramEntry& e = ProgramTable[static_cast<std::size_t>(n - 1)];
    // The program's name and provider, and the chart's title.
    programInUse_ = ProgramInUse{e.name, e.provider};
    programChosen_ = true;
    showProgramNames(n, e);
    // The entry's PIDs become the chosen pair and are applied through the PID fields.
    int v = 0, a = 0;
    const bool vOk = ReadInt(e.videoPid, v);
    const bool aOk = ReadInt(e.audioPid, a);
    ctx_.core.measurement().chooseProgramPids(static_cast<std::uint16_t>(vOk ? v : 0),
                                              static_cast<std::uint16_t>(aOk ? a : 0));
    if (vOk && aOk) {
        st.Playback.showPidTexts(QString("%1").arg(v, 5, 10, QChar('0')).toStdString(),
                                 QString("%1").arg(a, 5, 10, QChar('0')).toStdString());
        mskPidChange();
    }
    // The codec names.
    st.VideoCodec = e.videoCodec.substr(0, 5);
    st.AudioCodec = e.audioCodec.substr(0, 3);
    V_CodecTxt->setText(Q("S_" + st.VideoCodec));
    A_CodecTxt->setText(Q(st.AudioCodec));
    // The audio codec chosen.
    // The player's selection-in-progress flag: the audio choice below leaves the graph alone.
    p.control().SelectionInProgress = true;
    // A name the choice does not have is taken as its first item, and named so.
    const int audioIndex = vortle::stations::AudioCodecItem(st.AudioCodec).value_or(0);
    st.AudioCodec = vortle::stations::AudioCodecName(audioIndex);
    vortle::rx::PlaybackChoices& choices = ctx_.core.state().Playback;
    choices.chooseAudioCodec(audioIndex);
    st.AudioCodecChanged = false;
    // The video codec, named by its first four characters (any other name is the first item): a
    // changed index rebuilds through the group's handler, an unchanged one directly.
    const int videoIndex = vortle::stations::VideoCodecItem(std::string_view(st.VideoCodec).substr(0, 4)).value_or(0);
    RendererCodecHandOver(st.VideoCodec, st.AudioCodec);
    if (choices.videoCodec() != videoIndex) choices.chooseVideoCodec(videoIndex);
    else p.ChangeVideoCodec();
    // The selection ends and the picture format returns to "auto".
    p.control().SelectionInProgress = false;
    ctx_.core.state().Playback.choosePictureFormat(vortle::rx::kPictureFormatAuto);
}

void ServiceTables::mskPidChange() {
    ReceiverState& st = ctx_.state;
    Playback& p = *peers_.playback;
    int v = 0, a = 0;
    rx::MeasurementCore& m = ctx_.core.measurement();
    // Each field that holds a number of 16 bits becomes the chosen PID and returns to the window
    // colour; one that does not stops here.
    const vortle::rx::PlaybackChoices& typed = st.Playback;
    const auto readPid = [](const std::string& text, int& pid) { return ReadInt(text, pid) && pid >= 0 && pid <= 0xFFFF; };
    if (!readPid(typed.videoPidText(), v)) return;
    m.chooseProgramPids(static_cast<std::uint16_t>(v), st.ChosenAudioPid);
    setPidFieldColor(p.mskVideoPid, VideoPidColor, gdi::clWindow);
    if (!readPid(typed.audioPidText(), a)) return;
    // An audio PID of 0 stands for the current PMT's PID.
    m.chooseProgramPids(st.ChosenVideoPid, a == 0 ? analysis_.CurrentPmtPid : static_cast<std::uint16_t>(a));
    setPidFieldColor(p.mskAudioPid, AudioPidColor, gdi::clWindow);
    // The video panel's waiting colour.
    QPalette pal = p.pnlVideo->palette();
    pal.setColor(QPalette::Window, gdi::ToQColor(psi::kColourEmptySlot));
    p.pnlVideo->setAutoFillBackground(true);
    p.pnlVideo->setPalette(pal);
    // The pair to the running graph's demultiplexer, and the picture format back to "auto".
    RendererPidHandOver(st.ChosenVideoPid, st.ChosenAudioPid);
    ctx_.core.state().Playback.choosePictureFormat(vortle::rx::kPictureFormatAuto);
}

bool ServiceTables::mskPidKeyPress(int key) {
    if (key != 13) return false;
    mskPidChange();
    return true;
}

void ServiceTables::RendererPidHandOver(int videoPid, int audioPid) {
    handOver_.videoPid = videoPid;
    handOver_.audioPid = audioPid;
    ++handOver_.count;
    Playback& p = *peers_.playback;
    p.FollowProgramToPlay();
    // The pair to the graph running when the hand-over's turn comes (a graph being rebuilt takes
    // the chosen pair when it is built); 160 ms later it is the pair applied. A later choice's
    // pair replaces this one meanwhile.
    p.handOvers().post(PlaybackHandOver::Kind::Pids, [this, videoPid, audioPid](PlaybackHandOver::Steps& s) {
        MediaGraph* graph = peers_.playback->graph();
        if (!ctx_.state.GraphRunning || !graph) return;  // stored; the graph takes them when it is built
        graph->Mpeg2DemultiplexerSetNewPids(videoPid, audioPid);
        s.afterUnlessReplaced(160, [this, videoPid, audioPid](PlaybackHandOver::Steps&) {
            LastAppliedVideoPid = videoPid;
            LastAppliedAudioPid = audioPid;
        });
    });
}

void ServiceTables::RendererCodecHandOver(const std::string& videoCodec, const std::string& audioCodec) {
    handOver_.videoCodec = videoCodec;
    handOver_.audioCodec = audioCodec;
}

void ServiceTables::mskVideoPidPrepareChange() {
    setPidFieldColor(peers_.playback->mskVideoPid, VideoPidColor, gdi::clSilver);
}

void ServiceTables::mskAudioPidPrepareChange() {
    setPidFieldColor(peers_.playback->mskAudioPid, AudioPidColor, gdi::clSilver);
}

void ServiceTables::BasculeAutoPID() {
    ctx_.core.state().Playback.setAutoPid(!ctx_.core.state().Playback.autoPid());
    ButtonGetPidSwitched();
}

void ServiceTables::ButtonGetPidSwitched() {
    ReceiverState& st = ctx_.state;
    vortle::stream::AnalysisRing& ring = ctx_.ring;
    if (!st.Playback.autoPid()) {
        ring.SetCapture(false);
        stopAnalysisTimer();
        GetInfoIni->setEnabled(true);
        return;
    }
    stopAnalysisTimer();
    st.TSLocked = false;
    WaitCounter = 0;
    ring.Reset();
    Memo2->Lines().Clear();
    st.VideoCodec.clear();
    InitAnalyseTS();
    showNoVideoCaption();
    ring.SetCapture(true);
    GetInfoIni->setEnabled(false);
}

void ServiceTables::showNoVideoCaption() {
    noVideoCaption_ = true;
    pnlVideoCaption->setText(french() ? QString::fromUtf8("Pas de vidéo ou mauvais PID/codec")
                                      : QString("No Video or bad codec/PID"));
    pnlVideoCaption->adjustSize();
}

void ServiceTables::FollowLanguage() {
    if (noVideoCaption_) showNoVideoCaption();
}

void ServiceTables::PidFromIni() {
    const auto& programs = ctx_.core.fullInitialisation().settings().programs;
    const std::size_t n = std::min(programs.size(), ProgramTable.size());
    for (std::size_t i = 0; i < n; ++i) {
        const vortle::settings::IniProgramEntry& e = programs[i];
        controls::TzGradBtn* b = ProgramButtons[i];
        b->setEnabled(true);
        b->setEndColor(psi::SlotColour(e.videoCodec));
        const std::size_t at = e.name.find('@');
        b->setCaption(Q(at != std::string::npos ? e.name.substr(0, at) : e.name.substr(0, 10)));
        ProgramTable[i] = psi::ProgramEntry{e.name, e.videoPid, e.audioPid, e.videoCodec, e.audioCodec, "init"};
    }
}

std::string ServiceTables::ProgramName() const {
    return programChosen_ ? programInUse_.name : shown_.name;
}

std::string ServiceTables::ProviderName() const {
    return programChosen_ ? programInUse_.provider : shown_.provider;
}

void ServiceTables::showProgramName(const QString& name) {
    shown_.name = name.toStdString();
    ProgramRcvTxt->setText(name);
}

void ServiceTables::showProvider(const QString& provider) {
    shown_.provider = provider.toStdString();
    ProviderTxt->setText(provider);
}

void ServiceTables::ClearProgramTexts() {
    showProvider("- - - - -");
    showProgramName({});
    programsListed_ = false;
}

std::optional<int> ServiceTables::ProgramToPlay() const {
    if (!programsListed_ || analysis_.ProgramsInPat() < 2) return std::nullopt;
    const int program = psi::ProgramOfPids(analysis_, ctx_.state.ChosenVideoPid, ctx_.state.ChosenAudioPid);
    if (program == psi::kAnyProgram || program == psi::kNoProgramYet) return std::nullopt;
    return program;
}

void ServiceTables::SetProgram1(const psi::ProgramEntry& e) {
    ProgramTable[0] = e;
    programInUse_ = ProgramInUse{e.name, e.provider};
    programChosen_ = true;
    controls::TzGradBtn* b = ProgramButtons[0];
    b->setCaption(Q(e.name));
    showProgramName(Q(e.name));
    showProvider(Q(e.provider));
    const auto& programs = ctx_.core.fullInitialisation().settings().programs;
    b->setEndColor(psi::SlotColour(programs.empty() ? std::string() : programs.front().videoCodec));
}

}  // namespace receiver
