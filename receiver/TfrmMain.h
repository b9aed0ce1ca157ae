// The receiver's main window. Its state and controls are split by concern into classes of their
// own (start-up and shut-down, box identification, demodulator detection, tuning, measurement,
// stream intake, playback, settings and presets, reports, layout, expert panel); each concern
// creates its controls (object names as the receiver uses them) on one of the window's panels
// and holds their handlers. The shared receiver state is one plain struct.
#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/zcMemo.h"
#include "receiver/PanelArrangement.h"
#include "receiver/QuitAwareMessages.h"
#include "receiver/ReceiverHardware.h"
#include "receiver/ReceiverServices.h"
#include "receiver/Core.h"
#include "common/stream/StreamThreadControl.h"
#include "receiver/CoreHold.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/StartupWindow.h"

class QFrame;

namespace vortle::session {
class LockMonitor;
}
namespace vortle::box {
class BoxLink;
}

namespace receiver {

class StartupShutdown;
class BoxIdentification;
class DemodDetection;
class Tuning;
class Measurement;
class StreamIntake;
class Playback;
class ServiceTables;
class SettingsPresets;
class Reports;
class Layout;
class ExpertPanel;
class Stations;

class TfrmMain : public QWidget, private StartupWindow {
    Q_OBJECT
public:
    // params: the command-line parameters without the program name.
    TfrmMain(ReceiverServices services, std::vector<std::string> params, QWidget* parent = nullptr);
    ~TfrmMain() override;

    enum class StartResult { Running, Quit };
    // The start-up (OnCreate), begun: `done` gets its result (Quit: the program ends without
    // showing the window). With the bus thread, the box is brought up off the window's thread
    // and `done` comes from the window's thread's calls once it is up; without, before the return.
    void StartUp(std::function<void(StartResult)> done);
    // The start-up, waited for (the window's thread serving the start-up's calls meanwhile).
    StartResult FormCreate();

    // ---- concerns ----
    StartupShutdown& startup() { return *startup_; }
    BoxIdentification& box() { return *box_; }
    DemodDetection& detection() { return *detection_; }
    Tuning& tuning() { return *tuning_; }
    Measurement& measurement() { return *measurement_; }
    StreamIntake& stream() { return *stream_; }
    Playback& playback() { return *playback_; }
    ServiceTables& serviceTables() { return *serviceTables_; }
    SettingsPresets& settings() { return *settings_; }
    Reports& reports() { return *reports_; }
    Layout& layout() { return *layout_; }
    ExpertPanel& expert() { return *expert_; }
    Stations& stations() { return *stations_; }

    // ---- the core and what it shares ----
    ReceiverCore& core() { return *core_; }
    ReceiverState& state() { return core_->state(); }
    const ReceiverServices& services() const { return services_; }
    platform::Clock& clock() { return *services_.clock; }
    platform::MessageSink& messages() { return *services_.messages; }
    // Null when the FTDI library could not be created.
    ReceiverHardware* hardware() { return core_->hardware(); }
    // The lock logic of the measurement tick (null when there is no hardware access).
    vortle::session::LockMonitor* lockMonitor() { return core_->lockMonitor(); }
    // The watch on the link to the box (null when there is no hardware access).
    vortle::box::BoxLink* boxLink() { return core_->boxLink(); }
    // A lost box is opened again and brought up (chips, a held stream thread); true when the box
    // answers now (or was never lost). With the bus thread running it is made there, holding the
    // core (false: under way).
    bool RecoverBox();
    // The restart button's work: a lost box recovered, then the stream thread replaced. With the
    // bus thread running both are made there, holding the core, its waits off this thread.
    void RestartStreamThread();
    // The window's hold of the core for work on the bus thread (a NIM reset, a lost box's recovery).
    CoreHold& coreHold() { return *coreHold_; }
    const std::vector<std::string>& params() const { return params_; }
    // Appends a line to Memo1.
    void log(const std::string& line);
    std::vector<std::string> memoLines() const;

    // Handler attachment (a start-up quit detaches them all; Quit detaches OnDestroy).
    struct Handlers {
        bool OnCreate = true;
        bool OnShow = true;
        bool OnDestroy = true;
        bool OnKeyDown = true;
        bool OnKeyPress = true;
    } handlers;

    // ---- panels and shared controls ----
    QFrame* PanelCommandesTuner = nullptr;
    QFrame* PanelReglages = nullptr;
    QFrame* PanelDecodage = nullptr;
    QFrame* PanelInstruments = nullptr;
    QFrame* PanelDebug = nullptr;
    controls::TzcMemo* Memo1 = nullptr;

    // Timers (all created stopped; intervals as the window sets them).
    QTimer* tmrUpdate = nullptr;
    QTimer* TmrConstell = nullptr;
    QTimer* TmrAnalyseDVB = nullptr;
    QTimer* TimerSendMessage = nullptr;
    QTimer* TimerPhoto = nullptr;
    QTimer* TimerLedTS_OK = nullptr;
    QTimer* TmrfaitMesureTSrate = nullptr;
    // "Enable": starts a stopped timer, leaves a running one alone.
    static void enable(QTimer* t) {
        if (!t->isActive()) t->start();
    }

    // Thread references (null when there is none).
    std::unique_ptr<TGetTSThread> GetTSThread;
    std::unique_ptr<TConstellThread> ConstellThread;
    std::unique_ptr<TWebThread> WebThread;
    vortle::MainThreadCalls& mainThreadCalls() { return *services_.mainThreadCalls; }

    // The constellation thread (the bus thread of the constellation's samples) stopped and joined,
    // samples still queued dropped (its reference cleared); started when the constellation is
    // chosen and none runs.
    void stopConstellationThread();
    void startConstellationThread();
    // TmrConstell's interval for the bus thread there is (or is not).
    void paceConstellation();

    // Whether PanelDebug is shown (its own flag: the window may not be visible itself).
    bool debugPanelVisible() const;

signals:
    // A shut-down (Quit, or the window's destruction) is over: the program's event loop ends.
    void applicationEnded();

protected:
    void showEvent(QShowEvent* e) override;
    // The panels the core's decisions follow, as they are shown or hidden.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* makeTimer(const char* name, int ms);
    // The concerns' collaborators and the lock logic's events between concerns.
    void wireConcerns();
    // The measurement's and the tuning's word to the window's concerns.
    void wireMeasurement();
    void wireTuning();
    // The box link's events: losses said in the log and in one notice; recovery on the restart
    // button and on a new tuning request.
    void wireBoxLink();
    // Work holding the core on the bus thread, its window steps through `window`.
    void held(const CoreHold::Hand& window, const std::function<void()>& work);
    // The window steps of the work holding the core (the relay when it is another's), and where
    // the stream thread's steps are made from there.
    CoreHold::Hand heldWindow() const;
    vortle::stream::StreamThreadControl::Place heldPlace() const;
    // Controls that the window places itself (side panels, quit panel, video areas).
    void placeControls();

    WindowPanels panels() const;
    // The views whose controls stand on the panels (all made).
    PanelViews panelViews();

    // Tells the core which panels are shown.
    void panelsChanged();

    // What the start-up and the shut-down ask of the window.
    QWidget& widget() override { return *this; }
    QSize startSize() const override;
    int tunerPanelWidth() const override;
    void detachHandlers(bool all) override;
    void clearLog() override;
    void forgetThreads() override;
    void askThreadsToEnd() override;
    void endThreads() override;
    void restartConstellationThread() override;
    void startTimers() override;
    void stopTimers() override;
    void stopPhotoTimer() override;
    vortle::MainThreadCalls* handOverCalls() override;
    void programEnded() override { emit applicationEnded(); }
    void quitAsked() override { messages_->quitting(); }

    ReceiverServices services_;
    std::vector<std::string> params_;
    // The message boxes of the window and its core (the services' sink until a quit is asked).
    std::unique_ptr<QuitAwareMessages> messages_;
    std::unique_ptr<ReceiverCore> core_;

    std::unique_ptr<StartupShutdown> startup_;
    std::unique_ptr<CoreHold> coreHold_;
    // The window steps of the work holding the core on the bus thread (null otherwise).
    const CoreHold::Hand* heldWindow_ = nullptr;
    std::unique_ptr<BoxIdentification> box_;
    std::unique_ptr<DemodDetection> detection_;
    std::unique_ptr<Tuning> tuning_;
    std::unique_ptr<Measurement> measurement_;
    std::unique_ptr<StreamIntake> stream_;
    std::unique_ptr<Playback> playback_;
    std::unique_ptr<ServiceTables> serviceTables_;
    std::unique_ptr<SettingsPresets> settings_;
    std::unique_ptr<Reports> reports_;
    std::unique_ptr<Layout> layout_;
    std::unique_ptr<ExpertPanel> expert_;
    std::unique_ptr<Stations> stations_;
};

}  // namespace receiver
