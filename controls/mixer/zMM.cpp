/*
 * Drives the mixer component over a MixerBackend. OpenMixer walks every destination and its
 * sources. For each destination and kind, it records the first volume, mute and peak control it
 * finds in a per-line table. For each kind across all lines, it records the first volume and mute
 * in a per-kind table, along with the speakers' bass and treble, reading each value as it goes.
 * Setters write through the backend with a callback flag raised. Backend notifications, watched
 * with QSocketNotifier, come back through MixerControlChange, which rereads every cached control
 * with that id, emits signals and tells attached panels.
 */
#include "controls/mixer/zMM.h"

#include "controls/mixer/AlsaMixerBackend.h"

#include <QSocketNotifier>

namespace controls {

namespace {

// Position i holds the component type of kind i. The 20 entries are distinct, so a source line
// matches at most one kind.
constexpr std::uint32_t kComponentTypes[zcMMKindCount] = {
    mixerline::DstDigital,     mixerline::DstHeadphones,  mixerline::DstLine,        mixerline::DstMonitor,
    mixerline::DstSpeakers,    mixerline::DstTelephone,   mixerline::DstUndefined,   mixerline::DstVoiceIn,
    mixerline::DstWaveIn,      mixerline::SrcAnalog,      mixerline::SrcAuxiliary,   mixerline::SrcCompactDisc,
    mixerline::SrcDigital,     mixerline::SrcLine,        mixerline::SrcMicrophone,  mixerline::SrcPcSpeaker,
    mixerline::SrcSynthesizer, mixerline::SrcTelephone,   mixerline::SrcUndefined,   mixerline::SrcWaveOut,
};

// Every accessor taking a kind checks it here before indexing the tables.
bool validKind(zcMMMixKindType k) { return k >= 0 && k < zcMMKindCount; }

// Truncates to max characters; callers pass 64 for long names and 16 for short ones.
QString text(const std::string& s, int max) { return QString::fromStdString(s).left(max); }

}  // namespace

// An out-of-range kind gives 0, which is also DstUndefined.
std::uint32_t zcMMComponentType(zcMMMixKindType kind) { return validKind(kind) ? kComponentTypes[kind] : 0; }

// ---------------------------------------------------------------------------
// TzcMMMixer

TzcMMMixer::TzcMMMixer(QObject* parent, std::unique_ptr<MixerBackend> backend)
    : QObject(parent), fBackend(backend ? std::move(backend) : std::make_unique<AlsaMixerBackend>()) {
    // With no backend given, the ALSA one is used; this sink routes the backend's change reports
    // into MixerControlChange.
    fBackend->setControlChangeSink([this](std::int32_t id) { MixerControlChange(id); });
    // Sizes the per-line vectors to zcMMMaxLines before anything indexes them.
    ClearTables();
}

TzcMMMixer::~TzcMMMixer() {
    if (fStarted) CloseMixer();
    // Iterates over a copy because setMixer(nullptr) calls DetachLine, which removes entries from
    // fLines.
    const auto panels = fLines;
    for (auto& l : panels)
        if (l) l->setMixer(nullptr);
    // The sink captures this, so it is cleared before the members, including the backend, are
    // destroyed.
    fBackend->setControlChangeSink({});
}

void TzcMMMixer::Loaded() { OpenMixer(); }

void TzcMMMixer::setSoundCard(zcMMSoundCardType card) {
    // Cards outside 0..7 and the current card are ignored; any other card reopens the mixer at
    // once.
    if (card < 0 || card > 7 || card == fCard) return;
    fCard = card;
    OpenMixer();
}

void TzcMMMixer::ClearTables() {
    // A count of zero makes MixerControlChange skip the per-line tables until the next open fills
    // them.
    fAdvNumberofLines = 0;
    fAdvLineName.assign(zcMMMaxLines, QString());
    fAdvLineShortName.assign(zcMMMaxLines, QString());
    fAdv.assign(zcMMMaxLines, {});
    fKind = {};
    fBas = {};
    fTreble = {};
    fBasVal = fTreVal = 0;
    fBasSup = fTreSup = false;
}

bool TzcMMMixer::FindControl(const MixerLine& line, std::uint32_t type, MixerControl& control) {
    return fBackend->lineControl(line.lineId, type, control);
}

void TzcMMMixer::OpenMixer() {
    // Closing first stops the notifiers and releases the backend before the tables are rebuilt.
    if (fStarted) CloseMixer();
    ClearTables();
    // While fDesigning is set, no device is opened: the mixer counts as started, with empty
    // tables.
    if (fDesigning) {
        fStarted = true;
        fLastError = zcMMOK;
        return;
    }
    // A new open starts clean: an error left by an earlier attempt is not this one's.
    fLastError = zcMMOK;
    if (!fBackend->open(fCard)) {
        fStarted = false;
        fLastError = zcMMOpenMixerError;
    } else {
        // The first failure while opening is the one reported, whatever the
        // reads after it leave in LastError.
        fOpening = true;
        fOpenError = zcMMOK;
        // Destinations beyond zcMMMaxLines are dropped, so d always indexes inside the per-line
        // tables.
        const quint32 count = std::min<quint32>(fBackend->destinationCount(), zcMMMaxLines);
        fAdvNumberofLines = count;
        for (quint32 d = 0; d < count; ++d) {
            MixerLine dest;
            // An unreadable destination keeps empty names and entries; the loop goes on and only
            // the first such failure is kept.
            if (!fBackend->destinationLine(d, dest)) {
                if (fOpenError == zcMMOK) fOpenError = zcMMOpenLineInfoError;
                continue;
            }
            // Only the speakers destination contributes its own controls to the per-kind table and
            // to bass and treble.
            if (dest.componentType == mixerline::DstSpeakers) {
                Kind& k = fKind[zc_DST_SPEAKERS];
                // The assignment records whether the control was found, and the value is read only
                // then. fStarted is still false, so these reads emit no signals.
                if (!k.support && (k.support = FindControl(dest, mixercontrol::Volume, k.control)))
                    ReadVolume(zc_DST_SPEAKERS);
                if (!k.muteSup && (k.muteSup = FindControl(dest, mixercontrol::Mute, k.controlMute)))
                    ReadMuteOf(zc_DST_SPEAKERS);
                if (!fBasSup && (fBasSup = FindControl(dest, mixercontrol::Bass, fBas))) ReadBas();
                if (!fTreSup && (fTreSup = FindControl(dest, mixercontrol::Treble, fTreble))) ReadTreble();
            }
            fAdvLineName[d] = text(dest.name, 64);
            fAdvLineShortName[d] = text(dest.shortName, 16);
            // Sources are numbered 0..connections-1 within the destination; an unreadable source
            // is skipped without recording an error.
            for (quint32 s = 0; s < dest.connections; ++s) {
                MixerLine src;
                if (!fBackend->sourceLine(d, s, src)) continue;
                for (int i = 0; i < zcMMKindCount; ++i) {
                    if (kComponentTypes[i] != src.componentType) continue;
                    // The per-line entry keeps the first source of this kind on destination d;
                    // later ones of the same kind are not looked up.
                    LineKind& a = fAdv[d][i];
                    if (!a.support && (a.support = FindControl(src, mixercontrol::Volume, a.control)))
                        ReadAdvVolume(d, i);
                    if (!a.muteSup && (a.muteSup = FindControl(src, mixercontrol::Mute, a.controlMute)))
                        ReadAdvMuteOf(d, i);
                    // Peak meters are recorded only per line and are not read at open; GetAdvPeak
                    // reads them on demand.
                    if (!a.peakSup) a.peakSup = FindControl(src, mixercontrol::PeakMeter, a.controlPeak);
                    Kind& k = fKind[i];
                    // The per-kind entry takes the first matching source over all destinations in
                    // order, so a wave-out source on destination 0 wins over one on destination 2.
                    if (!k.support && (k.support = FindControl(src, mixercontrol::Volume, k.control))) ReadVolume(i);
                    if (!k.muteSup && (k.muteSup = FindControl(src, mixercontrol::Mute, k.controlMute)))
                        ReadMuteOf(i);
                }
            }
        }
        fOpening = false;
        // LastError now holds the first failure during opening, not the result of the last read.
        fLastError = fOpenError;
        fStarted = true;
        // Watching starts only after the tables are complete, so a notification never meets
        // half-filled tables.
        WatchNotifications();
    }
    // This is the one OnError for the whole open, since reads during opening emitted none.
    if (fLastError != zcMMOK) emit OnError();
}

void TzcMMMixer::CloseMixer() {
    // Notifiers stop before the backend closes, so no readiness is handled on a closed descriptor.
    StopWatching();
    if (!fDesigning && fStarted)
        fLastError = fBackend->close() ? zcMMOK : zcMMCloseError;
    else
        fLastError = zcMMOK;
    fStarted = false;
    ClearTables();
}

void TzcMMMixer::WatchNotifications() {
    StopWatching();
    for (int fd : fBackend->notificationDescriptors()) {
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(n, &QSocketNotifier::activated, this, &TzcMMMixer::OnDescriptorReady);
        fNotifiers.push_back(n);
    }
}

void TzcMMMixer::StopWatching() {
    for (auto* n : fNotifiers) {
        // Disabled at once and deleted later, because StopWatching can run inside a notifier's own
        // activated handler via OnDescriptorReady.
        n->setEnabled(false);
        n->deleteLater();
    }
    fNotifiers.clear();
}

void TzcMMMixer::OnDescriptorReady() {
    // A card that went away leaves its descriptors readable for ever: stop
    // watching them rather than spin.
    if (!fBackend->processNotifications()) StopWatching();
}

// ---------------------------------------------------------------------------
// Reading and writing controls

bool TzcMMMixer::ReadValues(const MixerControl& c, std::uint32_t channels, qint32& first, qint32& second) {
    std::int32_t v[2] = {0, 0};
    if (!fBackend->getDetails(c.id, channels, v)) {
        fLastError = zcMMCantGetValue;
        return false;
    }
    first = v[0];
    // A one-channel read of {40} gives first = second = 40.
    second = channels >= 2 ? v[1] : v[0];
    fLastError = zcMMOK;
    return true;
}

void TzcMMMixer::AfterRead() {
    // While opening, only the first failing read is kept in fOpenError.
    if (fOpening && fOpenError == zcMMOK) fOpenError = fLastError;
    if (fLastError != zcMMOK && fStarted) emit OnError();
}

void TzcMMMixer::ReadVolume(int kind) {
    Kind& k = fKind[kind];
    // A failed read leaves both channels at 0.
    if (!ReadValues(k.control, VolumeChannels(k.control), k.left, k.right)) k.left = k.right = 0;
    AfterRead();
    // Dontcallback is raised by WriteValues, so the report of our own write is not signalled.
    if (fStarted && !Dontcallback) {
        emit OnUpdate();
        emit OnVolumeChange(static_cast<zcMMMixKindType>(kind));
    }
}

void TzcMMMixer::ReadAdvVolume(quint32 line, int kind) {
    LineKind& a = fAdv[line][kind];
    if (!ReadValues(a.control, VolumeChannels(a.control), a.left, a.right)) a.left = a.right = 0;
    AfterRead();
    if (fStarted && !Dontcallback) {
        const auto w = static_cast<zcMMMixKindType>(kind);
        emit OnUpdate();
        emit OnAdvVolumeChange(line, w);
        // The copy keeps the loop intact if a panel attaches or detaches during the call.
        const auto panels = fLines;
        for (auto& p : panels)
            if (p) p->AdvVolumeChanged(this, line, w);
    }
}

void TzcMMMixer::ReadMuteOf(int kind) {
    Kind& k = fKind[kind];
    qint32 v = 0, unused = 0;
    // A failed mute read counts as muted.
    k.mute = ReadValues(k.controlMute, 1, v, unused) ? v != 0 : true;
    AfterRead();
    if (fStarted && !DontCallBackMute) {
        emit OnUpdate();
        emit OnMuteChange();
    }
}

void TzcMMMixer::ReadAdvMuteOf(quint32 line, int kind) {
    LineKind& a = fAdv[line][kind];
    qint32 v = 0, unused = 0;
    a.mute = ReadValues(a.controlMute, 1, v, unused) ? v != 0 : true;
    AfterRead();
    if (fStarted && !DontCallBackMute) {
        const auto w = static_cast<zcMMMixKindType>(kind);
        emit OnUpdate();
        emit OnAdvMuteChange(line, w);
        const auto panels = fLines;
        for (auto& p : panels)
            if (p) p->AdvMuteChanged(this, line, w);
    }
}

void TzcMMMixer::ReadBas() {
    qint32 unused = 0;
    // Bass and treble are read as a single channel.
    if (!ReadValues(fBas, 1, fBasVal, unused)) fBasVal = 0;
    AfterRead();
    if (fStarted && !Dontcallback) {
        emit OnUpdate();
        emit OnBasChange();
    }
}

void TzcMMMixer::ReadTreble() {
    qint32 unused = 0;
    if (!ReadValues(fTreble, 1, fTreVal, unused)) fTreVal = 0;
    AfterRead();
    if (fStarted && !Dontcallback) {
        emit OnUpdate();
        emit OnTrebleChange();
    }
}

void TzcMMMixer::WriteValues(const MixerControl& c, std::uint32_t channels, qint32 v0, qint32 v1, bool mute) {
    // Volume, bass and treble writes raise Dontcallback, which makes MixerControlChange drop the
    // echoed report entirely. Mute writes raise DontCallBackMute, so the mute is reread but not
    // signalled.
    bool& suppress = mute ? DontCallBackMute : Dontcallback;
    suppress = true;
    const std::int32_t v[2] = {v0, v1};
    const bool ok = fBackend->setDetails(c.id, channels, v);
    fLastError = ok ? zcMMOK : zcMMCantSetValue;
    if (!ok && fStarted) emit OnError();
    // The card reports our own write back to us: take that report now, while
    // it is suppressed.
    if (!fBackend->processNotifications()) StopWatching();
    // The flag is lowered only after the echoed report has been processed.
    suppress = false;
}

// ---------------------------------------------------------------------------
// Setters

void TzcMMMixer::SetLeftVol(zcMMMixKindType Wich, qint32 Value) {
    if (!SetterAllowed() || !validKind(Wich)) return;
    Kind& k = fKind[Wich];
    // Unsupported or unchanged values are not written; the other channel's cached value goes with
    // the new one, so left 50 with right cached at 80 writes {50, 80}.
    if (!k.support || k.left == Value) return;
    k.left = Value;
    WriteValues(k.control, VolumeChannels(k.control), k.left, k.right, false);
}

void TzcMMMixer::SetRightVol(zcMMMixKindType Wich, qint32 Value) {
    if (!SetterAllowed() || !validKind(Wich)) return;
    Kind& k = fKind[Wich];
    if (!k.support || k.right == Value) return;
    k.right = Value;
    WriteValues(k.control, VolumeChannels(k.control), k.left, k.right, false);
}

void TzcMMMixer::SetLeftAdvVol(quint32 LineNum, zcMMMixKindType Wich, qint32 Value) {
    // Adv serves here only as the range check on line and kind.
    if (!SetterAllowed() || !Adv(LineNum, Wich)) return;
    LineKind& a = fAdv[LineNum][Wich];
    if (!a.support || a.left == Value) return;
    a.left = Value;
    WriteValues(a.control, VolumeChannels(a.control), a.left, a.right, false);
}

void TzcMMMixer::SetRightAdvVol(quint32 LineNum, zcMMMixKindType Wich, qint32 Value) {
    if (!SetterAllowed() || !Adv(LineNum, Wich)) return;
    LineKind& a = fAdv[LineNum][Wich];
    if (!a.support || a.right == Value) return;
    a.right = Value;
    WriteValues(a.control, VolumeChannels(a.control), a.left, a.right, false);
}

void TzcMMMixer::SetMute(zcMMMixKindType Wich, bool Value) {
    if (!SetterAllowed() || !validKind(Wich)) return;
    Kind& k = fKind[Wich];
    if (!k.muteSup || k.mute == Value) return;
    k.mute = Value;
    // Mute is written as a single channel holding 0 or 1.
    WriteValues(k.controlMute, 1, Value ? 1 : 0, 0, true);
}

void TzcMMMixer::SetAdvMute(quint32 LineNum, zcMMMixKindType Wich, bool Value) {
    if (!SetterAllowed() || !Adv(LineNum, Wich)) return;
    LineKind& a = fAdv[LineNum][Wich];
    if (!a.muteSup || a.mute == Value) return;
    a.mute = Value;
    WriteValues(a.controlMute, 1, Value ? 1 : 0, 0, true);
}

void TzcMMMixer::SetBas(qint32 Value) {
    if (!SetterAllowed() || !fBasSup || fBasVal == Value) return;
    fBasVal = Value;
    // The same value goes to both channels.
    WriteValues(fBas, VolumeChannels(fBas), Value, Value, false);
}

void TzcMMMixer::SetTreble(qint32 Value) {
    if (!SetterAllowed() || !fTreSup || fTreVal == Value) return;
    fTreVal = Value;
    WriteValues(fTreble, VolumeChannels(fTreble), Value, Value, false);
}

// ---------------------------------------------------------------------------
// Table reads

const TzcMMMixer::LineKind* TzcMMMixer::Adv(quint32 line, zcMMMixKindType kind) const {
    // The check is against zcMMMaxLines, not the opened count, so lines past the count return
    // empty entries.
    if (line >= static_cast<quint32>(zcMMMaxLines) || !validKind(kind)) return nullptr;
    return &fAdv[line][kind];
}

bool TzcMMMixer::IsSupportedVol(zcMMMixKindType Wich) const { return validKind(Wich) && fKind[Wich].support; }
bool TzcMMMixer::IsSupportedMute(zcMMMixKindType Wich) const { return validKind(Wich) && fKind[Wich].muteSup; }
bool TzcMMMixer::IsSupportedAdvVol(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a && a->support;
}
bool TzcMMMixer::IsSupportedAdvMute(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a && a->muteSup;
}
bool TzcMMMixer::IsSupportedAdvPeak(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a && a->peakSup;
}

qint32 TzcMMMixer::GetLeftVol(zcMMMixKindType Wich) const { return validKind(Wich) ? fKind[Wich].left : 0; }
qint32 TzcMMMixer::GetRightVol(zcMMMixKindType Wich) const { return validKind(Wich) ? fKind[Wich].right : 0; }
bool TzcMMMixer::GetMute(zcMMMixKindType Wich) const { return validKind(Wich) && fKind[Wich].mute; }
qint32 TzcMMMixer::GetLeftAdvVol(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a ? a->left : 0;
}
qint32 TzcMMMixer::GetRightAdvVol(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a ? a->right : 0;
}
bool TzcMMMixer::GetAdvMute(quint32 LineNum, zcMMMixKindType Wich) const {
    const auto* a = Adv(LineNum, Wich);
    return a && a->mute;
}

qint32 TzcMMMixer::GetMaxVal(zcMMMixKindType Wich) const {
    return IsSupportedVol(Wich) ? fKind[Wich].control.maximum : 0;
}
qint32 TzcMMMixer::GetMinVal(zcMMMixKindType Wich) const {
    return IsSupportedVol(Wich) ? fKind[Wich].control.minimum : 0;
}
qint32 TzcMMMixer::GetAdvMaxVal(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvVol(LineNum, Wich) ? fAdv[LineNum][Wich].control.maximum : 0;
}
qint32 TzcMMMixer::GetAdvMinVal(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvVol(LineNum, Wich) ? fAdv[LineNum][Wich].control.minimum : 0;
}
qint32 TzcMMMixer::GetAdvMaxPeakVal(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvPeak(LineNum, Wich) ? fAdv[LineNum][Wich].controlPeak.maximum : 0;
}
qint32 TzcMMMixer::GetAdvMinPeakVal(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvPeak(LineNum, Wich) ? fAdv[LineNum][Wich].controlPeak.minimum : 0;
}

int TzcMMMixer::GetAdvVolChannels(quint32 LineNum, zcMMMixKindType Wich) const {
    if (!IsSupportedAdvVol(LineNum, Wich)) return 0;
    // A uniform control reports one channel; any other supported control reports two.
    return fAdv[LineNum][Wich].control.uniform() ? 1 : 2;
}

QString TzcMMMixer::ShortTargetName(quint32 LineNum) const {
    // Names past the opened count are empty, as ClearTables left them.
    return LineNum < static_cast<quint32>(zcMMMaxLines) ? fAdvLineShortName[LineNum] : QString();
}
QString TzcMMMixer::LongTargetName(quint32 LineNum) const {
    return LineNum < static_cast<quint32>(zcMMMaxLines) ? fAdvLineName[LineNum] : QString();
}
QString TzcMMMixer::ShortAdvName(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvVol(LineNum, Wich) ? text(fAdv[LineNum][Wich].control.shortName, 16) : QString();
}
QString TzcMMMixer::LongAdvName(quint32 LineNum, zcMMMixKindType Wich) const {
    return IsSupportedAdvVol(LineNum, Wich) ? text(fAdv[LineNum][Wich].control.name, 64) : QString();
}

void TzcMMMixer::GetAdvPeak(quint32 LineNum, zcMMMixKindType Wich, qint32& Left, qint32& Right) {
    // Zeroed first, so an unsupported meter, or a mixer that is not started, reads 0 and 0.
    Left = Right = 0;
    if (!fStarted) return;
    if (IsSupportedAdvPeak(LineNum, Wich)) {
        const MixerControl& c = fAdv[LineNum][Wich].controlPeak;
        if (!ReadValues(c, VolumeChannels(c), Left, Right)) Left = Right = 0;
    }
    if (fLastError != zcMMOK && fStarted) emit OnError();
}

// ---------------------------------------------------------------------------
// Notifications

void TzcMMMixer::MixerControlChange(qint32 id) {
    // Reports are dropped while a volume, bass or treble write is in progress, while designing,
    // before the mixer has started, and for negative ids.
    if (Dontcallback || fDesigning || !fStarted || id < 0) return;
    const auto cid = static_cast<std::uint32_t>(id);
    // A control can be both a kind's and a line's: every match is read.
    if (fBasSup && fBas.id == cid) ReadBas();
    if (fTreSup && fTreble.id == cid) ReadTreble();
    // The search stops at the first kind whose volume has this id.
    for (int i = 0; i < zcMMKindCount; ++i) {
        if (fKind[i].support && fKind[i].control.id == cid) {
            ReadVolume(i);
            break;
        }
    }
    // Returning from the lambda leaves both loops at the first matching line and kind.
    [&] {
        for (quint32 l = 0; l < fAdvNumberofLines; ++l)
            for (int i = 0; i < zcMMKindCount; ++i)
                if (fAdv[l][i].support && fAdv[l][i].control.id == cid) return ReadAdvVolume(l, i);
    }();
    // The same first-match search, for mute controls.
    for (int i = 0; i < zcMMKindCount; ++i) {
        if (fKind[i].muteSup && fKind[i].controlMute.id == cid) {
            ReadMuteOf(i);
            break;
        }
    }
    [&] {
        for (quint32 l = 0; l < fAdvNumberofLines; ++l)
            for (int i = 0; i < zcMMKindCount; ++i)
                if (fAdv[l][i].muteSup && fAdv[l][i].controlMute.id == cid) return ReadAdvMuteOf(l, i);
    }();
}

// ---------------------------------------------------------------------------
// Attached panels

void TzcMMMixer::AttachLine(TzcCustomMMMixerLine* line) {
    // Null panels and panels already in the list are ignored.
    if (line && !fLines.contains(line)) fLines.append(line);
}

void TzcMMMixer::DetachLine(TzcCustomMMMixerLine* line) {
    fLines.removeAll(line);
    // Also drops any null entries left in the list.
    fLines.removeAll(nullptr);
}

TzcCustomMMMixerLine::TzcCustomMMMixerLine(QWidget* parent) : QFrame(parent) {
    setFixedSize(71, 250);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
}

TzcCustomMMMixerLine::~TzcCustomMMMixerLine() {
    // Removes this panel from its mixer's list, so the mixer no longer reaches it.
    if (fMixer) fMixer->DetachLine(this);
}

void TzcCustomMMMixerLine::setColor(gdi::TColor c) {
    if (c == fColor) return;
    fColor = c;
    ColorChanged();
}

void TzcCustomMMMixerLine::setSteelLook(bool s) {
    if (s == fSteel) return;
    fSteel = s;
    SteelLookChanged();
}

void TzcCustomMMMixerLine::setMixer(TzcMMMixer* m) {
    // Moving to another mixer detaches from the old one first; setting the same mixer again only
    // repeats AttachLine, which ignores the duplicate.
    if (fMixer && fMixer != m) fMixer->DetachLine(this);
    fMixer = m;
    if (m) m->AttachLine(this);
    SettingsChanged();
}

void TzcCustomMMMixerLine::setChannel(quint32 line) {
    fLine = line;
    SettingsChanged();
}

void TzcCustomMMMixerLine::setLine(zcMMMixKindType kind) {
    fWich = kind;
    SettingsChanged();
}

// These do nothing by default; a panel overrides them to follow its line.
void TzcCustomMMMixerLine::AdvVolumeChanged(QObject*, quint32, zcMMMixKindType) {}
void TzcCustomMMMixerLine::AdvMuteChanged(QObject*, quint32, zcMMMixKindType) {}

// ---------------------------------------------------------------------------
// TzcWaveVolume

TzcWaveVolume::TzcWaveVolume(QObject* parent, ApplicationVolume* volume) : QObject(parent), fVolume(volume) {
    // Loads the current channels at construction.
    GetData();
}

void TzcWaveVolume::GetData() {
    // When IsSupported is false, both channels read 0.
    if (!IsSupported()) {
        fSetLeft = fSetRight = 0;
        return;
    }
    fSetLeft = fVolume->left();
    fSetRight = fVolume->right();
}

bool TzcWaveVolume::SetData() {
    if (!IsSupported()) return false;
    // Writes both channels as one packed value; ApplicationVolume emits changed only if that value
    // differs.
    fVolume->setVolume(fSetLeft, fSetRight);
    return true;
}

}  // namespace controls
