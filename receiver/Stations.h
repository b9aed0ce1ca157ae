// The QO-100 panel's frequency digits, the four memories and the station messages: the window's
// side. The messages' decisions (pieces, layout, memory record, pending state, signature) live in
// vortle::stations; the listener socket is watched on the main thread, so every datagram is
// handled there.
#pragma once

#include <QLabel>
#include <QObject>
#include <QTimer>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings/SettingsStore.h"
#include "common/stations/StationListener.h"
#include "common/stations/SequenceFile.h"
#include "common/stations/StationMessage.h"
#include "common/session/LockMonitor.h"
#include "controls/zcMemo.h"
#include "receiver/Core.h"
#include "receiver/WidgetFactory.h"

class QSocketNotifier;

namespace receiver {

class Tuning;
class Measurement;
class Playback;
class ServiceTables;
class StreamIntake;

// What the stations' side works with.
struct StationsContext {
    rx::TuningCore& tuning;
    rx::MeasurementCore& measurement;
    vortle::settings::SettingsStore& settings;  // the settings in force
    ReceiverState& state;
    const vortle::session::LockMonitor* lock = nullptr;  // null without hardware access
    QTimer* sendMessageTimer = nullptr;                  // TimerSendMessage
    std::function<void(const std::string&)> log;
    std::function<bool()> debugShown;  // the debug panel is shown
    // The machine's addresses (none: the system's list).
    std::function<std::vector<std::string>()> localAddresses;
    // Where the last station message applied is kept between runs (empty: nowhere).
    std::filesystem::path stateFolder;
};

// What the stations ask of the settings side: its QO-100 panel, the automatic set-up option and
// the folder the shared files are looked up in. The settings' values are read from their store.
class StationSettings {
public:
    virtual void UnmarkQo100SrButtons() = 0;
    virtual void ToggleOscarPanel() = 0;
    virtual void HideOscarPanel() = 0;
    virtual std::filesystem::path programFolder() const = 0;

protected:
    ~StationSettings() = default;
};

// The other concerns whose operations and controls the stations' side uses (all made before it).
struct StationsPeers {
    Tuning* tuning = nullptr;
    Measurement* measurement = nullptr;
    Playback* playback = nullptr;
    StationSettings* settings = nullptr;
    ServiceTables* serviceTables = nullptr;
    StreamIntake* stream = nullptr;
};

class Stations {
public:
    // tunerPanel: where the panel's switch and the memories go; oscarPanel: the QO-100 panel.
    Stations(StationsContext context, const StationsPeers& peers, QWidget* tunerPanel, QFrame* oscarPanel);
    ~Stations();

    // ---- the QO-100 panel ----
    controls::TzGradBtn* Oscar100Btn;
    QLabel* FreqEnteteTxt;  // "1049"
    std::array<controls::TzGradBtn*, 9> OscarFHBtn{};  // OscarFH1Btn .. OscarFH9Btn (MHz digit)
    std::array<controls::TzGradBtn*, 9> OscarFLBtn{};  // OscarFL1Btn .. OscarFL9Btn (kHz digits)
    controls::TzGradBtn* CloseOscar100Btn;

    // ---- memories ----
    std::array<controls::TzGradBtn*, 4> MwriteBtn{};  // M1writeBtn .. M4writeBtn
    std::array<controls::TzGradBtn*, 4> MsetupBtn{};  // M1setupBtn .. M4setupBtn

    // ---- station messages ----
    controls::TzcMemo* MemoStation;  // "Extern. Request"
    QLabel* NblignesStation;
    controls::TzGradBtn* ConfigStationBtn;  // "Apply"
    QLabel* RXMulticastGroupTxt;

    // ---- handlers: QO-100 panel ----
    void btnConfigureFreqHOscarClick();
    void btnConfigureFreqLOscarClick();
    void Oscar100BtnClick();
    void CloseOscar100BtnClick();
    void disableQO100FrqBtn();
    void enableQO100FrqBtn();

    // ---- handlers: memories ----
    void MwriteBtnClick(int n);
    void MwriteBtnRightRelease(int n);
    void MsetupBtnClick(int n) { ConfigureSoloSetup(n); }
    void MemoriseSoloSetup(int slot);
    void ConfigureSoloSetup(int slot);
    const vortle::stations::SoloSetup& Memory(int slot) const { return memories_[static_cast<std::size_t>(slot - 1)]; }

    // ---- handlers: station messages ----
    // One datagram's text, as the listener hands it over.
    void IdIPMCastClient1IPMCastRead(const std::string& datagram);
    void TimerSendMessageTimer();
    void ConfigStationBtnClick();
    void ConfigureGlobalStation(const vortle::stations::GlobalSetup& g);
    // Sets up and starts the listener (start-up, after the UDP output).
    void SetUDPClientmulticast();
    // The FEC mode group's click: the listed pieces and the memo go.
    void ClearStationMessageFields();
    // The full initialisation drops a waiting message.
    void DropPendingStationMessage() { messages_.DropPending(); }
    // The station list of the start-up: the memories start empty and their recall disabled.
    void StationList();

    const vortle::stations::StationMessages& messages() const { return messages_; }
    const vortle::stations::StationListener& listener() const { return listener_; }
    const std::string& listenerStatus() const { return listenerStatus_; }
    // Reads what the listener has waiting (the socket notifier does this by itself).
    void ReadListener();

private:
    void pressRow(std::array<controls::TzGradBtn*, 9>& row, int pressed, bool mhz);
    void markRow(std::array<controls::TzGradBtn*, 9>& row, int selected);
    void showLineCount();
    bool debugShown() const { return ctx_.debugShown && ctx_.debugShown(); }
    void openListener(const std::string& group, int port, const std::string& local);
    // A datagram that changes nothing (refused by the listener or for its signature).
    void datagramRefused(const std::string& why);
    // The key's last sequence number kept from an earlier run taken, and the one of a message
    // just applied kept (a failure said once).
    void restoreSequence();
    void keepSequence();

    StationsContext ctx_;
    StationsPeers peers_;
    std::unique_ptr<QObject> context_;
    std::array<vortle::stations::SoloSetup, 4> memories_{};
    vortle::stations::StationMessages messages_;
    vortle::stations::StationListener listener_;
    // Where the last sequence number applied is kept (none without a state folder).
    std::optional<vortle::stations::SequenceFile> sequenceFile_;
    bool sequenceNotKeptSaid_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string listenerStatus_;
    // Datagrams refused since the last one accepted (signatures and the listener's refusals).
    std::uint64_t refusedInRun_ = 0;
    int lastFH_ = 1;
    int lastFL_ = 1;
};

}  // namespace receiver
