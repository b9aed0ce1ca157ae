// Sound-card mixer and wave volume.
//
// TzcMMMixer opens the mixer of one sound card, finds its lines and their
// volume, mute, peak, bass and treble controls, keeps their values in tables
// and refreshes them when the card reports a change. TzcCustomMMMixerLine is
// the base of panels that show one line of a mixer. TzcWaveVolume reads and
// writes the program's own output volume (ApplicationVolume), never the
// card's.
#pragma once

#include "controls/Gdi.h"
#include "controls/mixer/ApplicationVolume.h"
#include "controls/mixer/MixerBackend.h"

#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace controls {

enum zcMMErrorType {
    zcMMOK,
    zcMMCloseError,
    zcMMOpenMixerError,
    zcMMOpenLineInfoError,
    zcMMControlError,
    zcMMCantGetValue,
    zcMMCantSetValue,
};

// Mixer device index, 0 to 7.
using zcMMSoundCardType = int;

enum zcMMMixKindType {
    zc_DST_DIGITAL,
    zc_DST_HEADPHONES,
    zc_DST_LINE,
    zc_DST_MONITOR,
    zc_DST_SPEAKERS,
    zc_DST_TELEPHONE,
    zc_DST_UNDEFINED,
    zc_DST_VOICEIN,
    zc_DST_WAVEIN,
    zc_SRC_ANALOG,
    zc_SRC_AUXILIARY,
    zc_SRC_COMPACTDISC,
    zc_SRC_DIGITAL,
    zc_SRC_LINE,
    zc_SRC_MICROPHONE,
    zc_SRC_PCSPEAKER,
    zc_SRC_SYNTHESIZER,
    zc_SRC_TELEPHONE,
    zc_SRC_UNDEFINED,
    zc_SRC_WAVEOUT,
};

constexpr int zcMMKindCount = 20;
constexpr int zcMMMaxLines = 100;

// The line component type of each kind.
std::uint32_t zcMMComponentType(zcMMMixKindType kind);

class TzcCustomMMMixerLine;

class TzcMMMixer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int LastError READ LastErrorValue)
    Q_PROPERTY(int SoundCard READ SoundCard WRITE setSoundCard)

public:
    // Without a back-end the card is reached through ALSA.
    explicit TzcMMMixer(QObject* parent = nullptr, std::unique_ptr<MixerBackend> backend = {});
    ~TzcMMMixer() override;

    // A component being designed counts as open but touches no device.
    void setDesigning(bool d) { fDesigning = d; }
    bool Designing() const { return fDesigning; }

    // Called once the properties are set, as after loading a form: opens the mixer.
    void Loaded();

    zcMMErrorType LastError() const { return fLastError; }
    int LastErrorValue() const { return fLastError; }
    zcMMSoundCardType SoundCard() const { return fCard; }
    // A different card reopens the mixer; values outside 0..7 are ignored.
    void setSoundCard(zcMMSoundCardType card);
    bool Started() const { return fStarted; }

    void OpenMixer();
    void CloseMixer();
    void ClearError() { fLastError = zcMMOK; }

    bool IsSupportedVol(zcMMMixKindType Wich) const;
    bool IsSupportedMute(zcMMMixKindType Wich) const;
    bool IsSupportedAdvVol(quint32 LineNum, zcMMMixKindType Wich) const;
    bool IsSupportedAdvMute(quint32 LineNum, zcMMMixKindType Wich) const;
    bool IsSupportedAdvPeak(quint32 LineNum, zcMMMixKindType Wich) const;
    bool IsSupportedBas() const { return fBasSup; }
    bool IsSupportedTreble() const { return fTreSup; }

    qint32 GetLeftVol(zcMMMixKindType Wich) const;
    qint32 GetRightVol(zcMMMixKindType Wich) const;
    bool GetMute(zcMMMixKindType Wich) const;
    qint32 GetLeftAdvVol(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetRightAdvVol(quint32 LineNum, zcMMMixKindType Wich) const;
    bool GetAdvMute(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetBas() const { return fBasVal; }
    qint32 GetTreble() const { return fTreVal; }

    qint32 GetMaxVal(zcMMMixKindType Wich) const;
    qint32 GetMinVal(zcMMMixKindType Wich) const;
    qint32 GetAdvMaxVal(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetAdvMinVal(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetAdvMaxPeakVal(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetAdvMinPeakVal(quint32 LineNum, zcMMMixKindType Wich) const;
    qint32 GetMaxValBas() const { return fBasSup ? fBas.maximum : 0; }
    qint32 GetMinValBas() const { return fBasSup ? fBas.minimum : 0; }
    qint32 GetMaxValTreble() const { return fTreSup ? fTreble.maximum : 0; }
    qint32 GetMinValTreble() const { return fTreSup ? fTreble.minimum : 0; }
    int GetAdvVolChannels(quint32 LineNum, zcMMMixKindType Wich) const;

    quint32 NumberOfLines() const { return fAdvNumberofLines; }
    QString ShortTargetName(quint32 LineNum) const;
    QString LongTargetName(quint32 LineNum) const;
    QString ShortAdvName(quint32 LineNum, zcMMMixKindType Wich) const;
    QString LongAdvName(quint32 LineNum, zcMMMixKindType Wich) const;

    // Reads the line's peak meter from the card; both 0 without one.
    void GetAdvPeak(quint32 LineNum, zcMMMixKindType Wich, qint32& Left, qint32& Right);

    // Each stores and writes a value only when the mixer is open, not being
    // designed, has the control and the value differs from the stored one.
    void SetLeftVol(zcMMMixKindType Wich, qint32 Value);
    void SetRightVol(zcMMMixKindType Wich, qint32 Value);
    void SetLeftAdvVol(quint32 LineNum, zcMMMixKindType Wich, qint32 Value);
    void SetRightAdvVol(quint32 LineNum, zcMMMixKindType Wich, qint32 Value);
    void SetMute(zcMMMixKindType Wich, bool Value);
    void SetAdvMute(quint32 LineNum, zcMMMixKindType Wich, bool Value);
    void SetBas(qint32 Value);
    void SetTreble(qint32 Value);

    // The card's notifications: a control or a line changed.
    void MixerControlChange(qint32 id);
    void MixerLineChange(qint32 id) { MixerControlChange(id); }

    // Panels attached to this mixer.
    void AttachLine(TzcCustomMMMixerLine* line);
    void DetachLine(TzcCustomMMMixerLine* line);

signals:
    void OnError();
    void OnUpdate();
    void OnVolumeChange(zcMMMixKindType Wich);
    void OnAdvVolumeChange(quint32 LineNum, zcMMMixKindType Wich);
    void OnAdvMuteChange(quint32 LineNum, zcMMMixKindType Wich);
    void OnMuteChange();
    void OnBasChange();
    void OnTrebleChange();

private:
    struct LineKind {
        bool support = false, muteSup = false, peakSup = false;
        qint32 left = 0, right = 0;
        bool mute = false;
        MixerControl control, controlMute, controlPeak;
    };
    struct Kind {
        bool support = false, muteSup = false;
        qint32 left = 0, right = 0;
        bool mute = false;
        MixerControl control, controlMute;
    };

    void ClearTables();
    bool FindControl(const MixerLine& line, std::uint32_t type, MixerControl& control);
    bool ReadValues(const MixerControl& c, std::uint32_t channels, qint32& first, qint32& second);
    static std::uint32_t VolumeChannels(const MixerControl& c) { return c.uniform() ? 1 : 2; }
    void AfterRead();
    void ReadVolume(int kind);
    void ReadAdvVolume(quint32 line, int kind);
    void ReadMuteOf(int kind);
    void ReadAdvMuteOf(quint32 line, int kind);
    void ReadBas();
    void ReadTreble();
    void WriteValues(const MixerControl& c, std::uint32_t channels, qint32 v0, qint32 v1, bool mute);
    bool SetterAllowed() const { return fStarted && !fDesigning; }
    const LineKind* Adv(quint32 line, zcMMMixKindType kind) const;
    void WatchNotifications();
    void StopWatching();
    void OnDescriptorReady();

    std::unique_ptr<MixerBackend> fBackend;
    QList<QPointer<TzcCustomMMMixerLine>> fLines;
    zcMMSoundCardType fCard = 0;
    bool fStarted = false;
    bool fDesigning = false;
    zcMMErrorType fLastError = zcMMOK;
    std::vector<QSocketNotifier*> fNotifiers;

    MixerControl fBas, fTreble;
    qint32 fBasVal = 0, fTreVal = 0;
    bool fBasSup = false, fTreSup = false;

    quint32 fAdvNumberofLines = 0;
    std::vector<QString> fAdvLineName, fAdvLineShortName;
    std::vector<std::array<LineKind, zcMMKindCount>> fAdv;
    std::array<Kind, zcMMKindCount> fKind;

    bool fOpening = false;
    zcMMErrorType fOpenError = zcMMOK;

    bool Dontcallback = false;
    bool DontCallBackMute = false;
};

// Base of the panels that show one line of a mixer; its hooks do nothing here.
class TzcCustomMMMixerLine : public QFrame {
    Q_OBJECT

public:
    enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

    explicit TzcCustomMMMixerLine(QWidget* parent = nullptr);
    ~TzcCustomMMMixerLine() override;

    TBevelCut BevelInner() const { return fBevelInner; }
    void setBevelInner(TBevelCut b) { fBevelInner = b; }
    TBevelCut BevelOuter() const { return fBevelOuter; }
    void setBevelOuter(TBevelCut b) { fBevelOuter = b; }
    int BorderWidth() const { return 2; }
    gdi::TColor Color() const { return fColor; }
    void setColor(gdi::TColor c);
    bool SteelLook() const { return fSteel; }
    void setSteelLook(bool s);

    TzcMMMixer* Mixer() const { return fMixer; }
    // Attaches the panel to the mixer (and leaves the one before).
    void setMixer(TzcMMMixer* m);
    quint32 Channel() const { return fLine; }
    void setChannel(quint32 line);
    zcMMMixKindType Line() const { return fWich; }
    void setLine(zcMMMixKindType kind);

    // Hooks the mixer calls after reading a line's volume or mute.
    virtual void AdvVolumeChanged(QObject* Sender, quint32 LineNum, zcMMMixKindType Wich);
    virtual void AdvMuteChanged(QObject* Sender, quint32 LineNum, zcMMMixKindType Wich);
    void DoUpdate() { UpdateLine(); }

protected:
    virtual void ColorChanged() {}
    virtual void SteelLookChanged() {}
    virtual void SettingsChanged() {}
    virtual void UpdateLine() {}

    qint32 foldLeft = 0;
    qint32 fOldRight = 0;

private:
    TBevelCut fBevelInner = bvLowered;
    TBevelCut fBevelOuter = bvRaised;
    gdi::TColor fColor = gdi::clBtnFace;
    bool fSteel = false;
    QPointer<TzcMMMixer> fMixer;
    quint32 fLine = 0;
    zcMMMixKindType fWich = zc_DST_DIGITAL;
};

// The program's wave-output volume: LeftVolume and RightVolume (0..65535)
// read from and written to an ApplicationVolume.
class TzcWaveVolume : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint16 LeftVolume READ LeftVolume WRITE setLeftVolume)
    Q_PROPERTY(quint16 RightVolume READ RightVolume WRITE setRightVolume)

public:
    // Without a volume object (nullptr) the wave volume is not supported.
    explicit TzcWaveVolume(QObject* parent = nullptr, ApplicationVolume* volume = &ApplicationVolume::process());

    quint16 LeftVolume() const { return fSetLeft; }
    void setLeftVolume(quint16 v) { fSetLeft = v; }
    quint16 RightVolume() const { return fSetRight; }
    void setRightVolume(quint16 v) { fSetRight = v; }

    bool IsSupported() const { return fVolume != nullptr; }
    // Reads the volume into LeftVolume and RightVolume (both 0 when unsupported).
    void GetData();
    // Writes LeftVolume and RightVolume; false when unsupported.
    bool SetData();

private:
    QPointer<ApplicationVolume> fVolume;
    quint16 fSetLeft = 0;
    quint16 fSetRight = 0;
};

}  // namespace controls
