// Receive-path switches (sweep pause, measurement, recording, UDP, expert, crossed stream outputs,
// timing-lock thresholds, search-state text) and the debug panel's register read-backs.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/BusWorker.h"
#include "controls/MovablePanel.h"
#include "controls/RadioGroup.h"
#include "controls/zcMemo.h"
#include "hwaccess/StvDemod.h"
#include "hwaccess/nim/NimProfile.h"
#include "hwaccess/regfields/RegisterField.h"
#include "hwaccess/regfields/StatusReadout.h"
#include "scanner/CountedHold.h"
#include "scanner/ReceiveControls.h"
#include "scanner/ReceiveMeasurement.h"

namespace scanner {

// A receive-path register's address for the box's chip: path 2 of the STV0910 map for NIM types 5
// to 7, the single-path map otherwise; chip-wide registers by their own name.
std::optional<std::uint16_t> ReceiveRegisterAddress(hw::NimType nimType, const char* name, bool global);

// Frequency (kHz) of the carrier found on the receive path: the found IF (offset + tuner read-back
// - calibration correction of the asked IF) moved by the LNB offset with the shown sign.
long long FoundFrequencyKHz(std::int32_t carrierOffset, std::uint32_t tunerRead, std::uint64_t askedIF, double ppm,
                            long long lnbOffset, bool minusSign);
// The LNB offset that puts the found carrier on the asked frequency: magnitude and sign ("-" for
// a result of zero or more).
struct AdaptedOffset {
    long long magnitude = 0;
    bool minus = true;
};
AdaptedOffset AdaptLnbOffset(std::uint32_t receiveFrequency, std::uint64_t askedIF, double ppm, std::int32_t carrierOffset,
                             std::uint32_t tunerRead);

// The search-state text of a DMDISTATE search code; empty for codes not shown.
std::string SearchStateText(std::uint8_t code);

// The switches of the receive path and the sweep.
class SwitchPanel : public QFrame {
    Q_OBJECT
public:
    struct Wiring {
        QTimer* ScanTimerScan = nullptr;
        QTimer* AfficheMesuresTmr = nullptr;
        QPushButton* ScanPauseBtn = nullptr;
        QCheckBox* StopAfficheMesuresChk = nullptr;
        QCheckBox* scanDetectAllChk = nullptr;
        std::function<void(const std::string&)> log;  // ScanMemo1
        std::function<bool()> debugVisible;           // PanelDebug
    };
    // What the stream thread and the player offer (each may stay unset).
    struct Hooks {
        // Arms or disarms the recording and the UDP output of the stream thread.
        std::function<void(bool)> recordRequested;
        std::function<void(bool)> udpSendEnabled;
        // Closes the open recording file; the stream thread owns it and does the closing.
        std::function<void()> closeRecording;
        std::function<bool()> playerExists;
        std::function<void()> playerStop;
        std::function<bool()> playerPlaying;
        // The player panel's file buttons (all off; on: OuvrirBtn only) / VLCMuteBtn ... off.
        std::function<void(bool)> fileButtonsEnabled;
        std::function<void()> playerControlsDisabled;
        // Waits the given milliseconds (bounded polling of the player).
        std::function<void(int)> sleepMs;
    };
    explicit SwitchPanel(const Wiring& w, QWidget* parent = nullptr);
    void setDemod(hw::StvDemod* demod) { demod_ = demod; }
    // The program's bus thread: the handlers' register work runs there, in the order asked, and
    // what it read is shown here after (none: in place).
    void SetBus(vortle::BusWorker* bus) { bus_ = bus; }
    // While one is held, the handlers make their register work in place: within register work
    // the window's thread (or the bus thread) makes itself, in its order.
    class InPlace : CountedHold<std::atomic<int>> {
    public:
        explicit InPlace(SwitchPanel& o) : CountedHold(o.inPlace_) {}
    };
    Hooks hooks;

    // Read by the stream thread.
    std::atomic<bool> RecordRequested{false};
    std::atomic<bool> UDPSendEnabled{false};
    bool TSCrossed = false;
    bool ExpertOn() const { return expert_; }
    bool RecordOn() const { return record_; }

    // ---- handlers ----
    void MetEnPause();
    void StopAfficheMesuresChkClick();
    void RecordOnOffBtnClick();
    void imgRecordClick();
    // The recording switched itself off (the stream thread could not create or write its file): the
    // switch and its lamp show it; the log has said why.
    void RecordingFailed();
    void UDPswitch();
    void ExpertOnOffswitch();
    void SetTScroise();
    // Their register work as read here, for bus work made elsewhere (their displays kept there as
    // ShownAfter keeps them); none without a chip.
    std::function<void()> SetTScroiseWork();
    std::function<void()> GetTimingLockDetectLevelP2Work();
    void AfficheDemodModeP1() { afficheDemodMode(0, SearchModeShownP1); }
    void AfficheDemodModeP2() { afficheDemodMode(0x200, SearchModeShownP2); }
    void ShowDemodModeP2(std::uint8_t code) { if (code != SearchModeShownP2 && !SearchStateText(code).empty()) SearchAlgo->setText(QString::fromStdString(SearchStateText(code))); SearchModeShownP2 = code; }
    void SetTimingLockDetectLevelP2();
    void GetTimingLockDetectLevelP2();

    // ---- controls ----
    controls::TRadioGroup* ScanFreqModeRg = nullptr;  // "Freq mode": "scan", "fixed"
    QPushButton* RecordOnOffBtn = nullptr;
    QLabel* LedRecord = nullptr;
    QPushButton* UDPOnOff = nullptr;
    QLabel* LedUDP = nullptr;
    QPushButton* ExpertOnOff = nullptr;
    QPushButton* TScroiseBtn = nullptr;
    QCheckBox* DebugViewChk = nullptr;
    QPushButton* CopyFreqBtn = nullptr;
    QPushButton* CorrectLNBFreqBtn = nullptr;  // shows the debug panel and the demodulator settings
    QLabel* SearchAlgo = nullptr;
    QSlider* TrackBarThRise = nullptr;
    QSlider* TrackBarThFall = nullptr;
    QLabel* TmgRiseTxt = nullptr;
    QLabel* TmgFallTxt = nullptr;
    QLabel* TSGENERALtxt = nullptr;

private:
    void afficheDemodMode(std::uint16_t pathOffset, std::uint8_t& shown);
    void log(const std::string& s) {
        if (w_.log) w_.log(s);
    }
    bool debug() const { return w_.debugVisible && w_.debugVisible(); }
    static void lamp(QLabel* led, bool on);

    // Register work on the bus thread in its turn (in place without one); see ShownAfter.
    void onBus(std::function<void()> work);

    Wiring w_;
    hw::StvDemod* demod_ = nullptr;
    vortle::BusWorker* bus_ = nullptr;
    std::atomic<int> inPlace_{0};
    bool sweepRunning_ = false;
    bool record_ = false, udp_ = false, expert_ = false, crossed_ = false;
    std::uint8_t SearchModeShownP1 = 0, SearchModeShownP2 = 0;
};

// PanelDebug: delineator and carrier-loop registers, Viterbi status and stream speed of the
// receive path, and Memo2, the memo of the receive path's debug lines.
// The debug panel: a panel the operator may drag elsewhere in the debug view.
class DebugPanel : public controls::MovablePanel {
    Q_OBJECT
signals:
    // The DVB-S2 loop coefficients of the last read-back (the PLL-correction bars show them).
    void s2LoopsRead(const S2LoopReadback& read);
    // The operator moved a bar of an ACLC2 or (beta) BCLC2 register of modulation `index`
    // (0 QPSK .. 3 32APSK): its mantissa and exponent bars' positions.
    void s2LoopBarMoved(int index, bool beta, int m, int e);

public:
    explicit DebugPanel(QWidget* parent = nullptr);
    void setDemod(hw::StvDemod* demod, hw::NimType nimType);
    // The program's bus thread (none: the read-outs read in place).
    void SetBus(vortle::BusWorker* bus) { bus_ = bus; }

    // The measurement timer's read-outs (delineator, Viterbi status, stream speed): one job on the
    // bus thread, shown here after. A job still pending drops this one: a slow bus skips a tick's
    // read-outs rather than piling them up. False when dropped.
    static constexpr vortle::BusWorker::Kind kDebugReadoutsJob = 5;
    bool AfficheDebugReadoutsP2();

    // Each reads its registers, then shows what it read (later, when made within bus work).
    void AfficheDelineatorStatusP2();
    // What the delineator read-backs read (a readout bound to nothing), on which chip map and
    // path; none without a box. Their registers read elsewhere, shown.
    std::optional<DelineatorReads> delineatorReads();
    void showDelineatorStatus(const hw::regfields::RegisterBytes& bytes);
    void AfficheViterbiStatusP2();
    void AfficheTsSpeedP2();
    // DSTATUS3 of the receive path into DSTATUS3txt ("$%x").
    void AfficheDstatus3P2();

    // Hex read-backs in table order (PdelStatus1Txt .. GENCFGtxt).
    struct HexReadout {
        const char* name;    // register, without path prefix
        const char* label;   // the label's object name
        bool global;         // chip-wide register
        bool dualOnly;       // STV0910 only
        std::uint8_t mask;
        QLabel* text = nullptr;
    };
    // A loop coefficient: mantissa bits 5..4, exponent bits 3..0.
    struct LoopReadout {
        const char* name;
        bool dualOnly;
        int s2Index = -1;    // DVB-S2 modulation (0 QPSK .. 3 32APSK) of an ACLC2/BCLC2 register
        bool beta = false;   // BCLC2 rather than ACLC2
        QSlider* mbar = nullptr;
        QSlider* ebar = nullptr;
        QLabel* mTxt = nullptr;
        QLabel* eTxt = nullptr;
    };
    std::vector<HexReadout> hex;
    std::vector<LoopReadout> loops;
    QSlider* DelinThreshUnlockbar = nullptr;
    QSlider* DelinThreshLockbar = nullptr;
    QLabel* DelinThreshUnLockTxt = nullptr;
    QLabel* DelinThreshLockTxt = nullptr;
    QSlider* RTCS2alphabar = nullptr;
    QSlider* RTCS2betabar = nullptr;
    QLabel* RTCS2alphaTxt = nullptr;
    QLabel* RTCS2betaTxt = nullptr;
    QSlider* CorrelMantBar = nullptr;
    // GENCFG (last of the hex read-backs); the start-up shows it here too.
    QLabel* GENCFGtxt = nullptr;
    QLabel* ViterbiStatusTxt = nullptr;
    QLabel* TSspeedTxt = nullptr;
    // The tick's debug read-outs of the receive path: lock and stream status, the timing-lock
    // value, the AGC figures, DSTATUS3 and the stream intake's counters.
    QLabel* TimingstatusTxt = nullptr;
    QLabel* TSstatusTxt = nullptr;
    QLabel* TimingLockTxt = nullptr;
    QLabel* StGainAGC1 = nullptr;
    QLabel* StAGC2Unit = nullptr;
    QLabel* DSTATUS3txt = nullptr;
    QLabel* Compteur_mal_alignTxt = nullptr;
    QLabel* Compteur_trop_courtTxt = nullptr;
    QLabel* Compteur_trop_trop_courtTxt = nullptr;
    QLabel* PacketInAnalyzeBufferTxt = nullptr;
    QLabel* NbpacketsWithoutPayloadTxt = nullptr;
    // The box's high GPIO byte ("$%.2x"), as the start-up read it with the box's model.
    QLabel* MasterAC_GPIOtxt = nullptr;
    // What the stream intake counted, shown on its labels.
    struct StreamCounters {
        unsigned misaligned = 0, tooShort = 0, readsTooShort = 0;  // the three block-alignment counters
        std::uint32_t ringBlocks = 0;                              // blocks in the analysis ring
        unsigned withoutPayload = 0;                               // packets without payload
    };
    void ShowStreamCounters(const StreamCounters& c);
    controls::TzcMemo* Memo2 = nullptr;

    // The register's address for the box's chip (path 2 on the STV0910); none when unknown.
    std::optional<std::uint16_t> Address(const char* name, bool global) const;

private:
    bool read(const char* name, bool global, std::uint8_t& v) const;
    // The read-backs' controls bound to `readout` (live: shown on them; else bound to nothing).
    void bindDelineator(hw::regfields::StatusReadout& readout, bool live);
    // Shows what `read` gives for the read-backs, then the DVB-S2 loop coefficients.
    void showDelineator(const hw::regfields::StatusReadout::Read& read);

    hw::StvDemod* demod_ = nullptr;
    vortle::BusWorker* bus_ = nullptr;
    hw::NimType nimType_{};
    bool dual_ = false;
};

}  // namespace scanner
