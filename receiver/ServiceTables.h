// The service-table analysis and the program choice of the receiver's window: the analysis memo,
// the six program buttons and their program table, the codec choice, the settings' program list
// and the automatic choice switch. The tables themselves are the GUI-free engine of
// common/psi; this concern runs it from the analysis timer over the stream's analysis ring and
// shows what it found.
#pragma once

#include <QLabel>
#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/psi/ServiceAnalysis.h"
#include "common/session/LockMonitor.h"
#include "common/stream/AnalysisRing.h"
#include "receiver/Core.h"
#include "controls/zcMemo.h"
#include "receiver/WidgetFactory.h"

namespace receiver {

class Measurement;
class Playback;
class StreamIntake;

// What the service tables work with.
struct ServiceTablesContext {
    ReceiverCore& core;
    ReceiverState& state;
    vortle::stream::AnalysisRing& ring;  // the stream's analysis ring
    QTimer* analysisTimer = nullptr;     // TmrAnalyseDVB
    QWidget* debugPanel = nullptr;       // the buffer view's panel
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
    // The lock lamps' states (none: dark).
    std::function<bool(vortle::session::Lamp)> lampLit;
};

// The other concerns whose operations and controls the service tables use. Playback and stream
// exist when this concern is made; the measurement is added when the window is put together,
// before any handler runs. The settings are read from the core.
struct ServiceTablesPeers {
    Playback* playback = nullptr;
    StreamIntake* stream = nullptr;
    Measurement* measurement = nullptr;
};

class ServiceTables {
public:
    ServiceTables(ServiceTablesContext context, const ServiceTablesPeers& peers, QWidget* panel);
    void SetPeers(const ServiceTablesPeers& peers) { peers_ = peers; }
    ~ServiceTables();

    // ---- controls ----
    controls::TzcMemo* Memo2;
    controls::TzcMemo* MemoBuffer;
    controls::TzGradBtn* VoirBufferDVBtableBtn;
    std::array<controls::TzGradBtn*, vortle::psi::kProgramSlots> ProgramButtons{};  // program1Btn .. program6btn
    controls::TzGradBtn* GetInfoIni;
    QLabel* ProgramRcvTxt;
    QLabel* ProviderTxt;
    // The player's codec choices and texts (the player owns them; a program choice sets them).
    QLabel* V_CodecTxt;
    QLabel* A_CodecTxt;
    controls::TRadioGroup* ChoixCodecVideo;
    controls::TRadioGroup* ChoixCodecAudio;

    vortle::psi::ServiceAnalysis& analysis() { return analysis_; }
    // Entries 1 to 6 of the program table (index 0 is entry 1).
    std::array<vortle::psi::ProgramEntry, vortle::psi::kProgramSlots> ProgramTable;

    // ---- service-table analysis ----
    void TabloBtnStationCreate();
    void InitAnalyseBuffer();
    void DestroyDvbTables();
    void ResetDvbTables();
    void InitAnalyseTS();
    void AnalyseTS();
    // OnTimer of TmrAnalyseDVB: the analysis tick.
    void AnalyseDVBTimer();
    void TmrAnalyseDVBTimer() { AnalyseDVBTimer(); }
    void ForceAnalyseDVBTimer();
    void VoirBufferDVBtableBtnClick();

    // ---- program choice ----
    void SetProgramClick(int n);
    void SetProgram1Click() { SetProgramClick(1); }
    void SetProgram2Click() { SetProgramClick(2); }
    void SetProgram3Click() { SetProgramClick(3); }
    void SetProgram4Click() { SetProgramClick(4); }
    void SetProgram5Click() { SetProgramClick(5); }
    void SetProgram6Click() { SetProgramClick(6); }
    void mskPidChange();
    // OnKeyPress of both PID fields: Enter (13) applies them. True when the key was taken.
    bool mskPidKeyPress(int key);
    void mskVideoPidPrepareChange();
    void mskAudioPidPrepareChange();
    void BasculeAutoPID();
    void ButtonGetPidSwitched();
    // The settings were (re)read: a no-video caption on the video panel takes their language
    // (the first one is shown by the start-up tuning, before the settings are read).
    void FollowLanguage();
    void PidFromIni();
    // The program being received, whole: the names held from the last choice, or the ones shown
    // before any program was chosen.
    std::string ProgramName() const;
    std::string ProviderName() const;
    // The programme's name as ProgramRcvTxt shows it (cut to its display length).
    const std::string& ShownProgramName() const { return shown_.name; }
    // Makes `e` entry 1 of the program list and shows it as the program received; the button's end
    // colour follows entry 1 of the settings file's program table.
    void SetProgram1(const vortle::psi::ProgramEntry& e);
    // A new tuning request: the provider and the programme received are forgotten, and so are the
    // programs the last analysis read (they are those of the stream before).
    void ClearProgramTexts();
    // The program of the stream that carries the chosen PIDs, for the player: known once this
    // tuning's analysis has listed the stream's programs and one of them carries the PIDs, and the
    // stream holds more than one (of a single program the player has no other to choose); none
    // otherwise.
    std::optional<int> ProgramToPlay() const;

    // What the renderer was last handed: the PID pair and the codec names of the choice. The
    // hand-over records them, and gives the pair to the running graph's demultiplexer in its turn
    // with the playback's other hand-overs (PlaybackHandOver).
    struct HandOver {
        int videoPid = -1;
        int audioPid = -1;
        std::string videoCodec;
        std::string audioCodec;
        int count = 0;
    };
    void RendererPidHandOver(int videoPid, int audioPid);
    void RendererCodecHandOver(const std::string& videoCodec, const std::string& audioCodec);
    const HandOver& handedOver() const { return handOver_; }

    // ---- state ----
    std::uint32_t WaitCounter = 0;
    // The pair last given to the demultiplexer (-1 before any).
    int LastAppliedVideoPid = -1;
    int LastAppliedAudioPid = -1;
    // The colours of the PID fields ($BBGGRR: clWindow, or silver until applied).
    std::uint32_t VideoPidColor;
    std::uint32_t AudioPidColor;
    // What pnlVideo shows.
    QLabel* pnlVideoCaption = nullptr;
    // What the window's settings choose (the automatic choice on).
    bool autoPidSetting() const;
    // Where the lock lamps' states come from (none: dark).
    void SetLampSource(std::function<bool(vortle::session::Lamp)> lit) { ctx_.lampLit = std::move(lit); }

private:
    void memo2(const std::string& line);
    void setPidFieldColor(QWidget* field, std::uint32_t& store, std::uint32_t c);
    bool french() const;
    void showNoVideoCaption();
    bool noVideoCaption_ = false;
    void finishAnalysis();
    void stopAnalysisTimer();
    void listPrograms();
    bool selectProgram1IfChanged();
    // Slot n's name and provider shown (the chart titled with the name); returns the name shown.
    QString showProgramNames(int n, const vortle::psi::ProgramEntry& e);
    // The slots holding a found program are choosable, the others are not.
    void enableListedSlots();
    bool lampLit(vortle::session::Lamp l) const { return ctx_.lampLit && ctx_.lampLit(l); }

    ServiceTablesContext ctx_;
    ServiceTablesPeers peers_;
    vortle::psi::ServiceAnalysis analysis_;
    HandOver handOver_;
    // The names of the program last chosen, whole (the displays cut them).
    struct ProgramInUse {
        std::string name;
        std::string provider;
    } programInUse_;
    bool programChosen_ = false;
    // The names ProgramRcvTxt and ProviderTxt show.
    struct {
        std::string name;
        std::string provider = "- - - - -";
    } shown_;
    void showProgramName(const QString& name);
    void showProvider(const QString& provider);
    // The codec indexes recorded for slot 1 by the last listing.
    int slot1VideoIndex_ = 0;
    int slot1AudioIndex_ = 0;
    // Slots filled by the last analysis.
    std::size_t foundSlots_ = 0;
    // The tables hold the programs an analysis of the stream now received listed.
    bool programsListed_ = false;
    // Event filter of the PID fields and the switch, and the context of every connection: the
    // window's controls outlive this concern.
    std::unique_ptr<QObject> hook_;
};

}  // namespace receiver
