// Web report, measurement log, photos and picture report: the two report switches, the report
// thread's start and stop, the log file, the antenna values the report carries, the timed
// pictures of the photo panel and their report, and the photo files.
#pragma once

#include <QImage>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "common/receiver/PlaybackChoices.h"
#include "common/receiver/ReportChoices.h"
#include "common/report/MeasurementLog.h"
#include "common/report/ReportPoster.h"
#include "common/report/ReportText.h"
#include "common/report/WebReport.h"
#include "controls/zMovePanel.h"
#include "receiver/ImageSwitch.h"
#include "receiver/ReceiverThreads.h"
#include "receiver/WidgetFactory.h"

class QFrame;
namespace vortle::rx {
class ReceiverCore;
}
class QLineEdit;

namespace receiver {

// The report's values from the core: the measurement snapshot, the frequency as typed and the DVB
// mode chosen (main thread).
vortle::report::ReportValues GatherReportValues(vortle::rx::ReceiverCore& core);

// What the picture side reads from the window when it makes a picture.
struct PictureValues {
    bool GraphOn = false;          // LedGraphe
    bool PlayerOn = false;         // LedVLC
    bool BytesArriving = false;    // LedBytesReceived's tag is 1
    bool PlayerChosen = false;     // RendererTypeRg on the media player
    bool PlayerExists = false;     // a media player was made
    int OpenedMedia = 0;           // media opened in the player
    int RgFormat = 0;              // "4/3", "16/9", "1/1", "auto"
    QString LargeurTxt;
    QString HauteurTxt;
    QString RcvStationId;          // ProgramRcvTxt
    QString RcvStationQth;         // InfoProgramTxt
    QString PidVideo;              // mskVideoPid's edit text
    QString VideoCodec;            // "Mpeg2", "H264" or "H265"
    QString AudioCodec;
};

// The collaborators the reports need; each function is provided by the window.
struct ReportsContext {
    vortle::MainThreadCalls* calls = nullptr;
    std::unique_ptr<TWebThread>* webThread = nullptr;
    TImageSwitch* SaveOnOffBtn = nullptr;
    QTimer* TimerPhoto = nullptr;
    bool* measurementLogOpen = nullptr;                      // the window's flag, kept in step
    std::function<void(const std::string&)> log;             // Memo1
    std::function<vortle::report::ReportValues()> values;    // the displayed values (main thread)
    std::function<PictureValues()> pictureValues;
    std::function<QImage()> graphImage;                      // the renderer's current image; null: none
    // Has the player write its snapshot to the file at the video panel's size; `written` then hears
    // on the window's thread whether the file was written (the player writes it on its own thread).
    std::function<void(const QString& path, std::function<void(bool)> written)> playerSnapshot;
    std::function<int()> videoPanelPixel;                    // colour of (100, 100) of the video panel
    std::function<QString()> workDir;                        // working directory (current when empty)
    std::function<QString()> programDir;                     // the program's folder
    QLabel* couleurTxt = nullptr;                            // debug texts of other concerns
    QLabel* is_playingTxt = nullptr;
    QWidget* PanelCommandesTuner = nullptr;                   // where the photo panel is placed
    QWidget* PanelDecodage = nullptr;
    vortle::report::PostFunction post = vortle::report::PostReport;
    vortle::rx::PlaybackChoices* choices = nullptr;          // the picture choices (the core's)
    vortle::rx::ReportChoices* switches = nullptr;           // the report switches (the core's)
};

class Reports : public QObject {
    Q_OBJECT
public:
    explicit Reports(QWidget* panel);
    ~Reports() override;

    // Called once by the window with its collaborators.
    void SetContext(ReportsContext ctx);

    // ---- controls ----
    controls::TzGradBtn* ClickPhoto;
    TImageSwitch* WebOnOffBtn;
    TImageSwitch* SaveXMLdata;
    TImageSwitch* SavePictureXML;
    QLabel* SizeMemStream;
    QLabel* NbWebErrTxt;
    QLabel* TxtErrorNumber;
    QLabel* SizeString;
    // The station's identity as the settings give it (shown, sent with the reports).
    QLabel* Station_IDTxt;
    QLabel* LocatorTxt;
    QLabel* VilleTxt;
    QLabel* StaticText42;  // Station_IDTxt's caption
    QLineEdit* DirAntenne;
    QLineEdit* GainAntenne;
    QLineEdit* GainPreampli;
    controls::TRadioGroup* ChoixImage;
    QLineEdit* VitesseCaptureTxt;
    // The photo panel, which the operator drags anywhere in the window (the window holds it).
    controls::TzMovePanel* PanelPhoto;
    QLabel* Image1;
    QLabel* Image2;
    controls::TzcCheckBox* VoirPhoto;

    // The photo button usable while bytes arrive.
    void EnablePhoto(bool on) { ClickPhoto->setEnabled(on); }

    // ---- station values and the service's host (settings) ----
    vortle::report::StationValues& station() { return station_; }
    void SetReportHost(const QString& host, quint16 port = 80);
    // The time-out of a post (5 s unless changed).
    void SetReportTimeout(int ms) { target_.TimeoutMs = ms; }
    // The failed-post counter, shared by the report thread and the picture report.
    std::atomic<std::uint16_t>& failures() { return failures_; }
    vortle::report::MeasurementLog& measurementLog() { return log_; }
    // The last chosen frequency preset (1..8; 0 none) with its value and caption, read by the report.
    struct Preset {
        int Index = 0;
        QString Value;
        QString Caption;
    };
    void SetPresetReader(std::function<Preset()> f) { preset_ = std::move(f); }

    // ---- web report and measurement log ----
    void XMLClick();
    void WebOnOffBtnClick();
    void SaveOnOffBtnClick();
    // The debug panel's switches: a copy of each status report, of each picture report.
    void SaveXMLdataClick();
    void SavePictureXMLClick();
    void DirAntenneChange();
    void GainAntenneChange();
    void GainPreampliChange();
    // The log's flag cleared (start-up state), and the log closed (shut-down).
    void MarkMeasurementLogClosed();
    void CloseMeasurementLog();

    // ---- pictures ----
    void ButtonChoixImageClick();
    // The capture-speed field typed: its whole seconds become the photo interval.
    void VitesseCaptureTxtChange();
    // The photo interval chosen applied to the photo timer and shown in the field.
    void setVitesseCapture();
    void tmrUpdatePhoto();
    void btnSnapshotClick();
    void AskPhoto();
    void AskVLCPhoto();
    void VoirPhotos();
    void XMLImageMsgCreate(const QByteArray& jpeg);
    void SendPOstPhoto(const QByteArray& document);
    // The picture mode of the last timed picture: 0 video, 1 QSL, 3 stop.
    int PictureMode() const { return pictureMode_; }
    // Whether a picture report is being posted.
    bool PicturePostInFlight() const { return picturePost_.valid(); }
    // Picture reports waiting for the post in flight (those of one tick: the graph's and the
    // player's); when more come, the oldest waiting one is dropped.
    static constexpr std::size_t kMaxWaitingPictures = 2;
    std::size_t PicturesWaiting() const { return picturesWaiting_.size(); }
    // Waits (bounded) for the picture posts in flight and waiting and shows their outcomes; for the
    // shut-down and tests.
    bool FinishPicturePost(int maxMs = 6000);
    // The shut-down: every post under way (the report thread's, the pictures') gives up at once,
    // whatever the service does, the pictures waiting are dropped, and no post starts again.
    void AbandonPosts();

    // The picture step of a timed picture; returns the quality-80 JPEG shown in Image1.
    QByteArray PictureStep(const QImage& source);
    // The picture report built by the last XMLImageMsgCreate.
    const QByteArray& LastImageReport() const { return lastImageReport_; }

protected:
    // A click on a report switch runs its handler.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The report thread's switch-off of Web, and a finished picture post.
    void webSwitchedOff();
    void picturePostDone(bool ok);

private:
    // Asks the report thread to end and lets it go without waiting: a post in progress finishes
    // (within its time-out) on its own, and the thread is joined once it has ended.
    void stopThread();
    // Joins the let-go threads that have ended; all of them when `all` (waiting for their posts).
    void joinStoppedThreads(bool all);
    void showDisplay(const vortle::report::ReportDisplay& d);
    vortle::report::GatheredReport gather();
    QString workDir() const;
    QString programDir() const;
    void pollPicturePost();
    void startPicturePost(const QByteArray& document);
    void picturePostFinished(const vortle::report::PostResult& r);

    ReportsContext ctx_;
    vortle::report::StationValues station_;
    vortle::report::PostTarget target_;
    // Set by AbandonPosts; every post made from target_ looks at it.
    std::shared_ptr<std::atomic<bool>> abandon_ = std::make_shared<std::atomic<bool>>(false);
    vortle::report::MeasurementLog log_;
    std::atomic<std::uint16_t> failures_{0};
    std::function<Preset()> preset_;
    int pictureMode_ = 3;
    // The picture choices when the window gives none.
    vortle::rx::PlaybackChoices ownChoices_;
    vortle::rx::PlaybackChoices& choices() { return ctx_.choices ? *ctx_.choices : ownChoices_; }
    // The report switches when the window gives none.
    vortle::rx::ReportChoices ownSwitches_;
    vortle::rx::ReportChoices& switches() { return ctx_.switches ? *ctx_.switches : ownSwitches_; }
    PictureValues lastPicture_;
    QByteArray lastImageReport_;
    std::future<vortle::report::PostResult> picturePost_;
    std::deque<QByteArray> picturesWaiting_;
    std::unique_ptr<TWebThread> ownThread_;
    std::vector<std::unique_ptr<TWebThread>> stoppedThreads_;
    QTimer* picturePoll_;
    QMetaObject::Connection photoTimerConnection_;
    std::unique_ptr<vortle::rx::ChoiceListeners> shown_;  // the picture controls and switches show the choices
};

}  // namespace receiver
