/*
 * Builds and drives the tuner panel's QO-100 frequency-digit buttons, four memory slots and the
 * station-message memo, connecting each control's click to a handler on context_. A memory write
 * snapshots the tuning, lock, measurement and playback state into memories_, and a recall replays
 * it through TuningCore and the playback choices. Station messages arrive as datagrams on
 * listener_, which a QSocketNotifier watches on the window's thread. messages_ checks each
 * datagram's HMAC signature and sequence number, the memo shows the accepted ones, and the Apply
 * button or sendMessageTimer applies the pending one. SetUDPClientmulticast must run before any
 * datagram is read: it loads the shared key, restores the last sequence number applied from
 * sequenceFile_, and only then opens the socket.
 */
#include "receiver/Stations.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageAuthenticationCode>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include "common/settings/Numbers.h"
#include "common/session/LockMonitor.h"
#include "common/settings/ProfileFile.h"
#include "receiver/Measurement.h"
#include "receiver/Playback.h"
#include "receiver/StreamIntake.h"
#include "receiver/ServiceTables.h"
#include "receiver/Tuning.h"

namespace receiver {

namespace st = vortle::stations;
using vortle::settings::FormatZeroPadded;
using vortle::settings::ParseWholeNumber;

namespace {

// End colours of the QO-100 panel's buttons (0x00BBGGRR): the one selected in its row, the others.
constexpr gdi::TColor kSelectedEndColour = 0x00008000;    // red 0, green 128, blue 0
constexpr gdi::TColor kUnselectedEndColour = 0x00A4A0A0;  // red 160, green 160, blue 164

// Lowest value a QO-100 button may produce; pressRow drops any candidate below it or above
// kQo100HighKHz without touching the tuner.
constexpr std::int32_t kQo100LowKHz = 10491500;
// The digits the QO-100 panel's MHz buttons follow (FreqEnteteTxt shows them).
constexpr const char* kQo100HeadDigits = "1049";
constexpr std::int32_t kQo100HighKHz = 10499500;

// Captions of the FL row, appended as the last three digits of the frequency; the ninth button's
// caption repeats the first one's "000".
const char* const kFLCaptions[9] = {"000", "125", "250", "375", "500", "625", "750", "875", "000"};

// The shared file the key of the station messages is read from, with the other UDP settings.
constexpr const char* kSharedFile = "MinivortleConfig.ini";

// Why the listener refused a datagram, as the log says it.
std::string RefusalText(st::Refusal why) {
    // Returns an empty string for a value outside the three listed cases.
    switch (why) {
    case st::Refusal::Oversized:
        return "longer than " + std::to_string(st::kMaxDatagramBytes) + " bytes";
    case st::Refusal::Control:
        return "control characters in the text (a line end such as CR LF, say)";
    case st::Refusal::Foreign:
        return "sent from outside the network of the interface";
    }
    return {};
}

// Memo lines are built with latin1, one byte per character; qs reads its bytes as UTF-8 for labels
// and tool tips.
QString latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The signer handed to messages_: the lowercase hex of HMAC-SHA256 over the text, keyed by the
// shared key, which is always 64 characters.
std::string HmacSha256Hex(const std::string& key, const std::string& text) {
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(text),
                                                            QByteArray::fromStdString(key), QCryptographicHash::Sha256);
    return mac.toHex().toStdString();
}

// A right-button release on a memory's write button.
class RightReleaseFilter : public QObject {
public:
    // Parented to the constructor's context object, so the filter is deleted together with the
    // connections.
    RightReleaseFilter(QObject* parent, std::function<void()> onRelease)
        : QObject(parent), onRelease_(std::move(onRelease)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton)
            onRelease_();
        // The filter never consumes the release, so the button still handles it as usual.
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> onRelease_;
};

}  // namespace

// Every connection uses context_ as its context object, so they are all cut when that object is
// destroyed with this instance.
Stations::Stations(StationsContext context, const StationsPeers& peers, QWidget* tunerPanel, QFrame* oscarPanel)
    : ctx_(std::move(context)), peers_(peers), context_(std::make_unique<QObject>()), messages_(HmacSha256Hex) {
    QObject* ctx = context_.get();
    // Without a state folder there is no sequence file, and restoreSequence and keepSequence then
    // do nothing.
    if (!ctx_.stateFolder.empty()) sequenceFile_.emplace(ctx_.stateFolder / "station-message-sequence");
    Oscar100Btn = makeButton(tunerPanel, "Oscar100Btn", "Oscar 100");
    QObject::connect(Oscar100Btn, &controls::TzGradBtn::OnClick, ctx, [this] { Oscar100BtnClick(); });

    FreqEnteteTxt = makeLabel(oscarPanel, "FreqEnteteTxt", kQo100HeadDigits);
    for (int n = 1; n <= 9; ++n) {
        auto i = static_cast<std::size_t>(n - 1);
        OscarFHBtn[i] = makeButton(oscarPanel, "OscarFH" + QString::number(n) + "Btn", QString::number(n));
        OscarFLBtn[i] = makeButton(oscarPanel, "OscarFL" + QString::number(n) + "Btn", kFLCaptions[i]);
        // A press gives the button the focus before its click.
        QObject::connect(OscarFHBtn[i], &controls::TzGradBtn::OnClick, ctx, [this, n, i] {
            // lastFH_ is only a fallback: pressRow takes the pressed button from whichever button
            // in the row has the focus.
            lastFH_ = n;
            OscarFHBtn[i]->setFocus();
            btnConfigureFreqHOscarClick();
        });
        QObject::connect(OscarFLBtn[i], &controls::TzGradBtn::OnClick, ctx, [this, n, i] {
            lastFL_ = n;
            OscarFLBtn[i]->setFocus();
            btnConfigureFreqLOscarClick();
        });
    }
    CloseOscar100Btn = makeButton(oscarPanel, "CloseOscar100Btn", "X");
    QObject::connect(CloseOscar100Btn, &controls::TzGradBtn::OnClick, ctx, [this] { CloseOscar100BtnClick(); });

    for (int n = 1; n <= 4; ++n) {
        auto i = static_cast<std::size_t>(n - 1);
        MwriteBtn[i] = makeButton(tunerPanel, "M" + QString::number(n) + "writeBtn", "M" + QString::number(n));
        MsetupBtn[i] = makeButton(tunerPanel, "M" + QString::number(n) + "setupBtn", "M" + QString::number(n));
        // A recall stays disabled until its slot has been written by MwriteBtnClick.
        MsetupBtn[i]->setEnabled(false);
        QObject::connect(MwriteBtn[i], &controls::TzGradBtn::OnClick, ctx, [this, n] { MwriteBtnClick(n); });
        QObject::connect(MsetupBtn[i], &controls::TzGradBtn::OnClick, ctx, [this, n] { MsetupBtnClick(n); });
        // A right-button release on M1 to M3 disables that slot's recall; see
        // MwriteBtnRightRelease.
        MwriteBtn[i]->installEventFilter(new RightReleaseFilter(ctx, [this, n] { MwriteBtnRightRelease(n); }));
    }

    MemoStation = new controls::TzcMemo(tunerPanel);
    named(MemoStation, "MemoStation");
    MemoStation->setReadOnly(true);
    NblignesStation = makeLabel(tunerPanel, "NblignesStation", "0");
    ConfigStationBtn = makeButton(tunerPanel, "ConfigStationBtn", "Apply");
    QObject::connect(ConfigStationBtn, &controls::TzGradBtn::OnClick, ctx, [this] { ConfigStationBtnClick(); });
    RXMulticastGroupTxt = makeLabel(tunerPanel, "RXMulticastGroupTxt");

    // Without a timer, messages are applied only through the Apply button.
    if (ctx_.sendMessageTimer) QObject::connect(ctx_.sendMessageTimer, &QTimer::timeout, ctx, [this] { TimerSendMessageTimer(); });
}

Stations::~Stations() {
    // The notifier is destroyed before the socket closes, so it never watches a closed descriptor.
    notifier_.reset();
    listener_.Close();
}

// ---------------------------------------------------------------------------------------------
// The QO-100 panel

void Stations::markRow(std::array<controls::TzGradBtn*, 9>& row, int selected) {
    // Buttons are numbered from 1, so selected = 0 unmarks the whole row.
    for (int i = 0; i < 9; ++i) {
        const bool on = i + 1 == selected;
        row[static_cast<std::size_t>(i)]->setTag(on ? 1 : 0);
        row[static_cast<std::size_t>(i)]->setEndColor(on ? kSelectedEndColour : kUnselectedEndColour);
    }
}

// The row's marking and the state flags are changed before the range check, so an out-of-range
// candidate still leaves the pressed button marked.
void Stations::pressRow(std::array<controls::TzGradBtn*, 9>& row, int pressed, bool mhz) {
    ReceiverState& s = ctx_.state;
    s.NewTuningFlag = true;
    s.LastFreqPreset = 1;
    markRow(row, 0);
    for (int i = 0; i < 9; ++i)
        if (row[static_cast<std::size_t>(i)]->hasFocus()) pressed = i + 1;
    rx::TuningCore& t = ctx_.tuning;
    // The field's text without trailing blanks laid over "00000000", a blank counting as "0".
    QString typed = QString::fromStdString(t.panel().frequencyText);
    while (!typed.isEmpty() && typed.back() == ' ') typed.chop(1);
    QString digits = "00000000";
    // Text beyond eight characters is ignored, and a field shorter than eight characters keeps
    // zeros at its end, so "1049" gives "10490000".
    for (int i = 0; i < 8 && i < typed.size(); ++i) digits[i] = typed[i] == ' ' ? QChar('0') : typed[i];
    controls::TzGradBtn* b = row[static_cast<std::size_t>(pressed - 1)];
    b->setTag(1);
    b->setEndColor(kSelectedEndColour);
    const QString candidate =
        mhz ? QString(kQo100HeadDigits) + b->Caption() + digits.right(3) : digits.left(5) + b->Caption();
    const auto v = ParseWholeNumber(candidate.toStdString());
    // A candidate that does not parse, such as one containing a letter typed in the field, is
    // dropped just like one out of range.
    if (!v || *v < kQo100LowKHz || *v > kQo100HighKHz) return;
    t.showFrequency(candidate.toStdString(), t.panel().offsetText);
    t.mskFrequencyChange();
}

void Stations::btnConfigureFreqHOscarClick() { pressRow(OscarFHBtn, lastFH_, true); }

void Stations::btnConfigureFreqLOscarClick() { pressRow(OscarFLBtn, lastFL_, false); }

void Stations::Oscar100BtnClick() {
    // Both rows are unmarked before the panel is toggled, so a reopened panel shows no selection.
    markRow(OscarFHBtn, 0);
    markRow(OscarFLBtn, 0);
    peers_.settings->UnmarkQo100SrButtons();
    peers_.settings->ToggleOscarPanel();
}

void Stations::CloseOscar100BtnClick() {
    peers_.settings->HideOscarPanel();
}

void Stations::disableQO100FrqBtn() {
    // Covers all eighteen digit buttons; the close button and the panel switch keep their state.
    for (auto* row : {&OscarFHBtn, &OscarFLBtn})
        for (controls::TzGradBtn* b : *row) b->setEnabled(false);
}

void Stations::enableQO100FrqBtn() {
    for (auto* row : {&OscarFHBtn, &OscarFLBtn})
        for (controls::TzGradBtn* b : *row) b->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Memories

void Stations::StationList() {
    // Empties all four records and their recall buttons, so Memory() then returns default records.
    for (std::size_t i = 0; i < 4; ++i) {
        memories_[i] = {};
        MsetupBtn[i]->setEnabled(false);
        MsetupBtn[i]->setToolTip({});
    }
}

void Stations::MwriteBtnClick(int n) {
    if (n < 1 || n > 4) return;
    MemoriseSoloSetup(n);
    controls::TzGradBtn* b = MsetupBtn[static_cast<std::size_t>(n - 1)];
    b->setEnabled(true);
    // The tool tip shows the program name at the time of writing and is not updated afterwards.
    b->setToolTip(qs(peers_.serviceTables->ProgramName()));
}

void Stations::MwriteBtnRightRelease(int n) {
    // M4 keeps its recall: the fourth memory is the one a right click cannot lose by accident.
    if (n < 1 || n > 3) return;
    controls::TzGradBtn* b = MsetupBtn[static_cast<std::size_t>(n - 1)];
    b->setEnabled(false);
    b->setToolTip({});
}

void Stations::MemoriseSoloSetup(int slot) {
    if (slot < 1 || slot > 4) return;
    const rx::TuningPanel& t = ctx_.tuning.panel();
    const ServiceTables& tables = *peers_.serviceTables;
    st::SetupSnapshot s;
    s.programName = tables.ProgramName();
    s.provider = tables.ProviderName();
    s.frequencyText = t.frequencyText;
    s.offsetText = t.offsetText;
    s.doppler = t.doppler;
    s.symbolRateText = t.symbolRateText;
    s.wideScan = t.wideScan;
    const vortle::session::LockMonitor* lock = ctx_.lock;
    // Without a lock monitor, timing is recorded as unlocked and the demodulator text keeps its
    // default.
    s.timingLocked = lock && lock->lamp(vortle::session::Lamp::Timing);
    s.requestedSymbolRate = ctx_.state.SymbolRate;
    s.symbolRateDeviation = ctx_.state.SymbolRateDeviation;
    s.lowSR = t.lowSymbolRate.checked;
    s.dvbModeItem = t.dvbMode;
    // The standard the demodulator state shows.
    if (lock && lock->standard() == vortle::session::Standard::DvbS) s.demodStateText = "DVB-S";
    if (lock && lock->standard() == vortle::session::Standard::DvbS2) s.demodStateText = "DVB-S2";
    // The code rate as shown, or its unknown placeholder.
    s.fecText = ctx_.measurement.snapshot().codeRate;
    s.fplugItem = t.rfInput.item;
    s.lnbItem = t.lnb.item;
    s.toneItem = t.tone.item;
    s.pidVideo = ctx_.state.Playback.videoPidText();
    s.pidAudio = ctx_.state.Playback.audioPidText();
    s.videoCodecItem = ctx_.state.Playback.videoCodec();
    s.audioCodecItem = ctx_.state.Playback.audioCodec();
    s.formatItem = ctx_.state.Playback.pictureFormat();
    st::SoloSetup& mem = memories_[static_cast<std::size_t>(slot - 1)];
    // MemoriseSetup turns the snapshot into the stored record whose fields (NomStation, Freq, SR
    // and so on) the recall reads back.
    st::MemoriseSetup(mem, s);
    if (debugShown()) {
        ctx_.log("***** mémorisation ************");
        for (const std::string* f : {&mem.NomStation, &mem.Provider, &mem.Freq, &mem.offset, &mem.SR}) ctx_.log(*f);
    }
}

void Stations::ConfigureSoloSetup(int slot) {
    if (slot < 1 || slot > 4) return;
    // The record is taken by value, so the recall works from a copy of the slot.
    const st::SoloSetup mem = memories_[static_cast<std::size_t>(slot - 1)];
    rx::TuningCore& t = ctx_.tuning;
    vortle::settings::SettingsStore& store = ctx_.settings;
    // The automatic program choice off while the memory applies (the setting restored at the end).
    const std::string autoPid = ctx_.settings.Text("AutoPID");
    // The option is forced off so that the PID and codec changes below are not replaced by an
    // automatic choice; the original text is put back at the end.
    store.Set("AutoPID", "no");
    ctx_.state.Playback.setAutoPid(false);
    peers_.serviceTables->PidFromIni();
    // The RF input, the LNB supply and the tone.
    if (auto i = st::FplugItem(mem.Fplug)) t.chooseRfInput(*i);
    if (t.panel().lnb.enabled)
        if (auto i = st::VoltItem(mem.Volt)) t.chooseLnbSupply(*i);
    if (auto i = st::ToneItem(mem.F22kHz, t.panel().lnb.item)) t.chooseTone(*i);
    // The DVB mode, through no item first so that its work runs for the final item.
    if (auto i = st::DvbModeItem(mem.DVBmode)) {
        t.chooseDvbMode(-1);
        t.chooseDvbMode(*i);
        // The stored FEC applies only to DVB mode item 0; for other modes it is not applied.
        if (*i == 0)
            if (auto f = st::DvbsFecItem(mem.FEC)) t.chooseDvbsRate(*f);
    }
    // The scan width, the low-rate mode and Doppler.
    t.setWideScan(mem.widescan == "yes");
    t.setLowSymbolRate(mem.lowSR == "yes");
    // Doppler accepts either "yes" or "1"; the other flags accept only "yes".
    t.setDoppler(mem.Doppler == "yes" || mem.Doppler == "1");
    // The memory's PIDs into the fields.
    ctx_.state.Playback.showPidTexts(mem.PIDvideo, mem.PIDaudio);
    ServiceTables& tables = *peers_.serviceTables;
    vortle::rx::PlaybackChoices& codecs = ctx_.state.Playback;
    if (auto i = st::VideoCodecItem(mem.CodecVideo)) codecs.chooseVideoCodec(*i);
    if (auto i = st::AudioCodecItem(mem.CodecAudio)) codecs.chooseAudioCodec(*i);
    tables.mskPidChange();
    // The picture format.
    if (auto i = st::FormatItem(mem.VideoFormat)) ctx_.state.Playback.choosePictureFormat(*i);
    // The frequency and the symbol rate tuned.
    t.showFrequency(mem.Freq, mem.offset);
    // showFrequency only fills the fields; the msk call that follows applies them, and the symbol
    // rate follows the same pairing.
    t.mskFrequencyChange();
    t.showSymbolRate(mem.SR);
    t.mskSymbolRateChange();
    // The memory's program as program 1, and the chart titled with its name.
    tables.SetProgram1({mem.NomStation, mem.PIDvideo, mem.PIDaudio, mem.CodecVideo, mem.CodecAudio, mem.Provider});
    ctx_.measurement.ShowStationChart(mem.NomStation);
    // The automatic program choice setting restored.
    store.Set("AutoPID", autoPid);
}

// ---------------------------------------------------------------------------------------------
// Station messages

void Stations::showLineCount() { NblignesStation->setText(QString::number(MemoStation->Lines().Count())); }

void Stations::ClearStationMessageFields() {
    messages_.ClearListed();
    // The listed pieces and the memo are cleared together, and the count label is refreshed to
    // match.
    MemoStation->Lines().Clear();
    showLineCount();
}

void Stations::IdIPMCastClient1IPMCastRead(const std::string& datagram) {
    rx::TuningCore& t = ctx_.tuning;
    // The second argument tells Receive whether the FEC mode group is on item 1.
    st::Reception r = messages_.Receive(datagram, t.panel().fecMode == 1);
    // A refused datagram touches nothing of the receiver.
    if (r.kind == st::Reception::Kind::Refused) {
        // Every refusal, whether from the listener or from the signature and sequence check, ends
        // up in datagramRefused, which counts it.
        datagramRefused("no valid signature or an old sequence number");
        return;
    }
    if (debugShown())
        ctx_.log("message UDP reçu avec mode: " + r.message.Tag());
    // A dropped message is logged in debug mode, but it neither resets the refusal run nor changes
    // the memo.
    if (r.kind == st::Reception::Kind::Dropped) return;
    // The first refusal of a run was already logged, so only the rest are counted here: three
    // refusals then an acceptance log "2 more station messages were refused".
    if (refusedInRun_ > 1) ctx_.log(std::to_string(refusedInRun_ - 1) + " more station messages were refused");
    refusedInRun_ = 0;
    // Selecting "Auto" empties the memo and the listed pieces; the message is kept after it.
    if (r.selectAutoFecMode) t.chooseFecMode(0);
    for (const std::string& line : r.lines) MemoStation->Lines().Add(latin1(line));
    messages_.Accept(r);
    showLineCount();
    // A running timer is not restarted, so its countdown keeps running from the first message;
    // when it fires, the message is applied only if autoApplyMessages allows it.
    if (ctx_.sendMessageTimer && !ctx_.sendMessageTimer->isActive()) ctx_.sendMessageTimer->start();
}

void Stations::TimerSendMessageTimer() {
    if (ctx_.state.Stations.autoApplyMessages()) ConfigStationBtnClick();
}

void Stations::ConfigStationBtnClick() {
    // Comparing the last sequence before and after TakePending shows whether this take advanced
    // it, and only then is it written to the file.
    const std::uint64_t appliedBefore = messages_.LastSequence();
    const auto plan = messages_.TakePending();
    // With nothing pending, nothing happens and the timer keeps running.
    if (!plan) return;
    if (messages_.LastSequence() != appliedBefore) keepSequence();
    if (plan->notGlobal) ctx_.log("not Global message");
    if (plan->global) ConfigureGlobalStation(*plan->global);
    // The timer stops only once a pending message has been taken.
    if (ctx_.sendMessageTimer) ctx_.sendMessageTimer->stop();
}

void Stations::ConfigureGlobalStation(const st::GlobalSetup& g) {
    rx::TuningCore& t = ctx_.tuning;
    // The RF input, the LNB, the DVB mode, the scan width, the low-rate mode and Doppler.
    if (auto i = st::FplugItem(g.Fplug)) t.chooseRfInput(*i);
    // As in a memory recall, the LNB supply is chosen only while its control is enabled.
    if (t.panel().lnb.enabled)
        if (auto i = st::VoltItem(g.Volt)) t.chooseLnbSupply(*i);
    if (auto i = st::ToneItem(g.F22kHz, t.panel().lnb.item)) t.chooseTone(*i);
    if (auto i = st::DvbModeItem(g.DVBmode)) {
        t.chooseDvbMode(-1);
        t.chooseDvbMode(*i);
    }
    t.setWideScan(g.widescan);
    t.setLowSymbolRate(g.lowSR);
    t.setDoppler(g.Doppler);
    // The frequency and the LNB offset given.
    t.showFrequency(g.Freq ? FormatZeroPadded(*g.Freq, 8) : t.panel().frequencyText,
                    g.offset ? FormatZeroPadded(*g.offset, 8) : t.panel().offsetText);
    t.mskFrequencyChange();
    // The symbol rate given.
    if (g.SR) t.showSymbolRate(FormatZeroPadded(*g.SR, 5));
    // The symbol-rate change is sent even when the message gave no rate, in which case the shown
    // text is re-applied.
    t.mskSymbolRateChange();
    // The message said applied (the line count stays that of the message's lines).
    MemoStation->Lines().Add("***  message applied  ***");
}

void Stations::SetUDPClientmulticast() {
    const auto& listed = ctx_.localAddresses;
    const std::vector<std::string> addresses = listed ? listed() : std::vector<std::string>{};
    // An empty or missing address list, or loopback listed first, is treated as having no network
    // interface, and no socket is opened.
    if (!addresses.empty() && addresses.front() != "127.0.0.1") {
        const std::string group = ctx_.settings.Text("Conf_AddrUDP");
        const std::string portText = ctx_.settings.Text("Conf_Port");
        const std::string local = peers_.stream->UdpLocalInterface();
        // A port that does not read counts as a socket that cannot be set up.
        const auto port = ParseWholeNumber(portText);
        // A port text that does not parse is passed as 0.
        openListener(group, port ? *port : 0, local);
        if (listener_.IsOpen()) {
            ctx_.log("Interface address used by UDP Client: " + local);
            RXMulticastGroupTxt->setText(qs("Msg IP:" + group + ":" + std::to_string(*port) + " "));
            listenerStatus_ = " Config_Messages UDP RX Multicast set OK";
        } else {
            listenerStatus_ = "no Socket, Config_Messages UDP RX Multicast is Impossible!";
        }
    } else {
        listenerStatus_ = "No Config_Messages IP Interface found!";
        RXMulticastGroupTxt->setText(">>No Net Interface<<");
    }
    ctx_.log(listenerStatus_);
}

void Stations::openListener(const std::string& group, int port, const std::string& local) {
    // The old notifier goes first, so a reopened listener is never watched through a stale
    // descriptor.
    notifier_.reset();
    // The shared key (optional) comes from the shared settings file; it is never shown.
    std::string key;
    if (const auto path = vortle::settings::FindFileInFolder(peers_.settings->programFolder(), kSharedFile))
        key = vortle::settings::ProfileFile::Load(*path).ReadString("UDP", "Conf_SharedKey", "");
    // The key is set before restoreSequence, because the restore is keyed by its fingerprint and
    // is skipped when there is no key.
    messages_.SetKey(key);
    restoreSequence();
    st::ListenerConfig c;
    c.group = group;
    c.port = port;
    c.interfaceAddress = local;
    if (!listener_.Open(c)) return;
    // The notifier delivers readiness on this object's thread, so datagrams are handled on the
    // window's thread.
    notifier_ = std::make_unique<QSocketNotifier>(listener_.Fd(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { ReadListener(); });
}

void Stations::restoreSequence() {
    // Without a key there is no fingerprint to look up, so the run starts with the sequence state
    // messages_ already holds.
    if (!sequenceFile_ || !messages_.HasKey()) return;
    messages_.RestoreLastSequence(sequenceFile_->Load(messages_.KeyFingerprint()));
    if (!sequenceFile_->Error().empty())
        ctx_.log("station messages: the last sequence number applied could not be read from " +
                 sequenceFile_->Path().string() + " (" + sequenceFile_->Error() +
                 "): a message applied before this run may be applied again");
}

void Stations::keepSequence() {
    if (!sequenceFile_) return;
    // The fingerprint is stored with the number, so the number restored later belongs to the same
    // key.
    if (sequenceFile_->Save(messages_.KeyFingerprint(), messages_.LastSequence())) {
        sequenceNotKeptSaid_ = false;
        return;
    }
    // A failure is logged once until a save succeeds, which re-arms the message.
    if (sequenceNotKeptSaid_) return;
    sequenceNotKeptSaid_ = true;
    ctx_.log("station messages: the sequence number applied could not be kept in " + sequenceFile_->Path().string() +
             " (" + sequenceFile_->Error() + "): after a restart, messages up to it could be applied again");
}

void Stations::ReadListener() {
    // Accepted texts go to IdIPMCastClient1IPMCastRead and refusals to datagramRefused, each in
    // the order the datagrams are read.
    listener_.ReadPending([this](const std::string& text) { IdIPMCastClient1IPMCastRead(text); },
                          [this](st::Refusal why) { datagramRefused(RefusalText(why)); });
}

// Counted on the group's label (its tool tip); only the first of a run (until a message is taken
// again) is written out, with why.
void Stations::datagramRefused(const std::string& why) {
    // The post-increment logs only when the run was at zero; an accepted message resets the run.
    if (refusedInRun_++ == 0) ctx_.log("station message refused: " + why);
    const st::ListenerCounts& c = listener_.Counts();
    const std::uint64_t signature = messages_.Refused();
    // The total adds the signature and sequence refusals held by messages_ to the listener's three
    // counts.
    RXMulticastGroupTxt->setToolTip(
        QString("Station messages refused: %1 (signature or sequence %2, too long %3, control characters %4, "
                "other network %5)")
            .arg(signature + c.oversized + c.control + c.foreign)
            .arg(signature)
            .arg(c.oversized)
            .arg(c.control)
            .arg(c.foreign));
}

}  // namespace receiver
