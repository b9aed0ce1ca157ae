/*
 * Runs the report panel. The constructor builds its controls; SetContext wires them to the shared
 * choice and switch state, so each control follows changes made anywhere. The web and log switches
 * start or replace the web report thread through XMLClick. Pictures come from the photo timer or
 * the photo button: a QSL picture, the graph image or a player snapshot is scaled and
 * JPEG-encoded, then wrapped into an image report that may be saved and posted. Picture posts run
 * one at a time on std::async, are polled by a 50 ms timer, and queue any later documents.
 */
#include "receiver/Reports.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>

#include "common/report/PictureSizes.h"
#include "controls/MovablePanel.h"
#include "receiver/ReportPictures.h"

namespace receiver {

using namespace vortle::report;

namespace {
// The picture names a switch shows when on and when off; every switch starts on the off picture.
const char* const kOn = "BoutonOrangeIn";
const char* const kOff = "BoutonOrangeOut";

void show(TImageSwitch* s, bool on) { s->setSwitch(on, kOn, kOff); }

// QSaveFile writes to a temporary file and replaces path only on commit, so a failed save leaves
// any earlier file in place; the result is false when open or commit fails.
bool saveFile(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(data);
    return f.commit();
}
}  // namespace

Reports::Reports(QWidget* panel) {
    ClickPhoto = makeButton(panel, "ClickPhoto", "photo");
    WebOnOffBtn = makeSwitch(panel, "WebOnOffBtn");
    WebOnOffBtn->showPicture(kOff);
    SaveXMLdata = makeSwitch(panel, "SaveXMLdata");
    SaveXMLdata->showPicture(kOff);
    SavePictureXML = makeSwitch(panel, "SavePictureXML");
    SavePictureXML->showPicture(kOff);
    SizeMemStream = makeLabel(panel, "SizeMemStream");
    NbWebErrTxt = makeLabel(panel, "NbWebErrTxt", "0");
    TxtErrorNumber = makeLabel(panel, "TxtErrorNumber");
    SizeString = makeLabel(panel, "SizeString");
    StaticText42 = makeLabel(panel, "StaticText42", "Web Station ID:");
    Station_IDTxt = makeLabel(panel, "Station_IDTxt");
    LocatorTxt = makeLabel(panel, "LocatorTxt");
    VilleTxt = makeLabel(panel, "VilleTxt", "City");
    DirAntenne = makeEdit(panel, "DirAntenne", "Omni");
    GainAntenne = makeEdit(panel, "GainAntenne", "12");
    GainAntenne->setInputMask("99");
    GainAntenne->setText("12");
    GainPreampli = makeEdit(panel, "GainPreampli", "20");
    GainPreampli->setInputMask("99");
    GainPreampli->setText("20");
    ChoixImage = makeRadio(panel, "ChoixImage", {"Video", "QSL", "Auto", "Stop"});
    ChoixImage->setCaption("Image");
    // The picture choice starts on Stop, the fourth item.
    ChoixImage->setItemIndex(vortle::rx::kReportPictureStop);
    VitesseCaptureTxt = makeEdit(panel, "VitesseCaptureTxt", "3");
    VitesseCaptureTxt->setInputMask("9");
    VitesseCaptureTxt->setText("3");
    PanelPhoto = new controls::MovablePanel(panel);
    PanelPhoto->setObjectName("PanelPhoto");
    PanelPhoto->setFrameShape(QFrame::StyledPanel);
    PanelPhoto->hide();
    // As large as a 16/9 picture needs until the first picture sets its size.
    PanelPhoto->resize(349, 220);
    Image1 = makeLabel(PanelPhoto, "Image1");
    Image2 = makeLabel(PanelPhoto, "Image2");
    Image2->setGeometry(4, 20, 341, 192);
    VoirPhoto = makeCheck(panel, "VoirPhoto", "Voir images Web");
    VoirPhoto->hide();
    // Copies of the target, including those taken by posts in flight, see this same flag, so
    // AbandonPosts reaches them.
    target_.Abandon = abandon_;
    picturePoll_ = new QTimer(this);
    // Polling starts only when a picture post starts, and stops once it ends.
    picturePoll_->setInterval(50);

    QObject::connect(ClickPhoto, &controls::TzGradBtn::OnClick, this, [this] { AskPhoto(); });
    QObject::connect(DirAntenne, &QLineEdit::textChanged, this, [this] { DirAntenneChange(); });
    QObject::connect(GainAntenne, &QLineEdit::textChanged, this, [this] { GainAntenneChange(); });
    QObject::connect(GainPreampli, &QLineEdit::textChanged, this, [this] { GainPreampliChange(); });
    QObject::connect(ChoixImage, &controls::TRadioGroup::OnClick, this, [this] { ButtonChoixImageClick(); });
    QObject::connect(VitesseCaptureTxt, &QLineEdit::textChanged, this, [this] { VitesseCaptureTxtChange(); });
    QObject::connect(VoirPhoto, &controls::TzcCheckBox::OnClick, this, [this] { VoirPhotos(); });
    QObject::connect(picturePoll_, &QTimer::timeout, this, [this] { pollPicturePost(); });
    // These switches get their clicks through eventFilter below.
    for (TImageSwitch* s : {WebOnOffBtn, SaveXMLdata, SavePictureXML}) s->installEventFilter(this);
}

// A left-button release on a watched switch runs its click handler and consumes the event. The
// save switch comes from the context and may be null, so it is checked before comparing. Any other
// event goes to the base filter.
bool Reports::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == WebOnOffBtn) {
            WebOnOffBtnClick();
            return true;
        }
        if (ctx_.SaveOnOffBtn && watched == ctx_.SaveOnOffBtn) {
            SaveOnOffBtnClick();
            return true;
        }
        if (watched == SaveXMLdata) {
            SaveXMLdataClick();
            return true;
        }
        if (watched == SavePictureXML) {
            SavePictureXMLClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Posts are abandoned and the queue cleared first. Then every web thread is stopped and joined,
// and finally the post in flight is waited for; with the queue empty, no further post can start.
Reports::~Reports() {
    AbandonPosts();
    stopThread();
    joinStoppedThreads(true);
    FinishPicturePost();
}

void Reports::SetContext(ReportsContext ctx) {
    // The filter moves from the previous save switch to the new one, so a second SetContext leaves
    // no stale filter.
    if (ctx_.SaveOnOffBtn) ctx_.SaveOnOffBtn->removeEventFilter(this);
    ctx_ = std::move(ctx);
    if (ctx_.SaveOnOffBtn) ctx_.SaveOnOffBtn->installEventFilter(this);
    // The old timer connection is dropped before a new one is made, so each tick runs
    // tmrUpdatePhoto once.
    QObject::disconnect(photoTimerConnection_);
    if (ctx_.TimerPhoto)
        photoTimerConnection_ = QObject::connect(ctx_.TimerPhoto, &QTimer::timeout, this, [this] { tmrUpdatePhoto(); });
    // The picture controls show the choices, whoever made them (a control's change runs its click).
    shown_ = std::make_unique<vortle::rx::ChoiceListeners>();
    vortle::rx::PlaybackChoices& c = choices();
    shown_->listen(c.reportPictureChanged, [this, &c] { ChoixImage->setItemIndex(c.reportPicture()); });
    shown_->listen(c.webPicturesShownChanged, [this, &c] { VoirPhoto->setChecked(c.webPicturesShown()); });
    ChoixImage->setItemIndex(c.reportPicture());
    VoirPhoto->setChecked(c.webPicturesShown());
    // The report switches show theirs the same way.
    vortle::rx::ReportChoices& r = switches();
    const std::pair<vortle::rx::Signal<>*, std::function<void()>> shownSwitches[] = {
        {&r.webOnChanged, [this, &r] { show(WebOnOffBtn, r.webOn()); }},
        {&r.measurementLogOnChanged,
         [this, &r] {
             if (ctx_.SaveOnOffBtn) show(ctx_.SaveOnOffBtn, r.measurementLogOn());
         }},
        {&r.saveStatusReportChanged, [this, &r] { show(SaveXMLdata, r.saveStatusReport()); }},
        {&r.savePictureReportChanged, [this, &r] { show(SavePictureXML, r.savePictureReport()); }},
    };
    // Each switch listener is registered and then run once, so every switch picture shows the
    // current state.
    for (const auto& [signal, shows] : shownSwitches) {
        shown_->listen(*signal, shows);
        shows();
    }
}

void Reports::SetReportHost(const QString& host, quint16 port) {
    target_.Host = host;
    target_.Port = port;
}

QString Reports::workDir() const {
    // An absent provider or empty text falls back to the process's current directory; programDir
    // falls back to this in turn.
    const QString d = ctx_.workDir ? ctx_.workDir() : QString();
    return d.isEmpty() ? QDir::currentPath() : d;
}

QString Reports::programDir() const {
    const QString d = ctx_.programDir ? ctx_.programDir() : QString();
    return d.isEmpty() ? workDir() : d;
}

// ---- web report and measurement log ----

void Reports::stopThread() {
    // The thread slot is the context's when it gives one, otherwise this object's own. Terminate
    // plus Resume lets a held thread reach its gate. The thread is moved to stoppedThreads_
    // instead of being joined, which leaves the slot empty.
    std::unique_ptr<TWebThread>& ref = ctx_.webThread ? *ctx_.webThread : ownThread_;
    if (ref) {
        ref->Terminate();
        ref->Resume();
        stoppedThreads_.push_back(std::move(ref));
    }
    joinStoppedThreads(false);
}

void Reports::joinStoppedThreads(bool all) {
    // With all false, only finished threads are dropped. Their destructors (Terminate, Resume,
    // WaitFor) then return at once. With all true, each destructor waits for its thread.
    std::erase_if(stoppedThreads_, [all](const std::unique_ptr<TWebThread>& t) { return all || t->Finished(); });
}

// Every call replaces the running thread with a new one, so it always uses the current workDir,
// post function and calls. The log opens only when saving is wanted and it is not already open,
// under a name built from the station id and the current time. With no thread wanted, the size
// text shows dashes. The log is closed whenever saving is off.
void Reports::XMLClick() {
    const bool save = switches().measurementLogOn();
    if (switches().reportThreadWanted()) {
        stopThread();
        std::unique_ptr<TWebThread>& ref = ctx_.webThread ? *ctx_.webThread : ownThread_;
        vortle::MainThreadCalls& calls = ctx_.calls ? *ctx_.calls : vortle::MainThreadCalls::instance();
        ref = std::make_unique<TWebThread>(
            calls, log_, failures_, [this] { return gather(); }, [this](const ReportDisplay& d) { showDisplay(d); },
            workDir(), ctx_.post ? ctx_.post : PostFunction(PostReport));
        ref->start(false);
        if (save && !log_.IsOpen()) {
            log_.Open(QDir(workDir()).filePath(MeasurementLogName(station_.OmId, QDateTime::currentDateTime())));
            if (ctx_.measurementLogOpen) *ctx_.measurementLogOpen = true;
        }
    } else {
        stopThread();
        SizeMemStream->setText("----------");
    }
    if (!save && log_.IsOpen()) CloseMeasurementLog();
}

void Reports::WebOnOffBtnClick() {
    switches().setWebOn(!switches().webOn());
    // The failure count restarts at 0 each time the web switch toggles.
    failures_.store(0);
    XMLClick();
}

void Reports::SaveOnOffBtnClick() {
    switches().setMeasurementLogOn(!switches().measurementLogOn());
    XMLClick();
}

void Reports::SaveXMLdataClick() { switches().setSaveStatusReport(!switches().saveStatusReport()); }

void Reports::SavePictureXMLClick() { switches().setSavePictureReport(!switches().savePictureReport()); }

// The report thread reads the station values from its copy made on the main thread.
void Reports::DirAntenneChange() { station_.DirAntenne = DirAntenne->text(); }
void Reports::GainAntenneChange() { station_.GainAntenne = GainAntenne->text(); }
void Reports::GainPreampliChange() { station_.GainPreampli = GainPreampli->text(); }

void Reports::MarkMeasurementLogClosed() {
    if (ctx_.measurementLogOpen) *ctx_.measurementLogOpen = false;
}

void Reports::CloseMeasurementLog() {
    log_.Close();
    MarkMeasurementLogClosed();
}

// Runs on the main thread through the web thread's Synchronize. The station, displayed values,
// switches and target are copied into one value, so the thread reads no live state. Without a
// preset provider, an empty Preset feeds the frequency text.
GatheredReport Reports::gather() {
    GatheredReport g;
    g.Station = station_;
    if (ctx_.values) g.Values = ctx_.values();
    g.Values.WebOn = switches().webOn();
    g.Values.SaveOn = switches().measurementLogOn();
    const Preset p = preset_ ? preset_() : Preset{};
    g.Values.FreqElement = FreqReportText(p.Index, p.Value, p.Caption, g.Values.Val1, g.Values.FreqTxt);
    g.SaveXmlData = switches().saveStatusReport();
    g.Target = target_;
    return g;
}

// When the thread's cycle asks for it, the web switch is turned off here and webSwitchedOff is
// emitted; the thread itself is left running.
void Reports::showDisplay(const ReportDisplay& d) {
    SizeMemStream->setText(d.SizeTxt);
    NbWebErrTxt->setText(d.NbErrTxt);
    TxtErrorNumber->setText(d.NumErrTxt);
    if (d.SwitchWebOff) {
        switches().setWebOn(false);
        emit webSwitchedOff();
    }
}

// ---- pictures ----

void Reports::ButtonChoixImageClick() {
    // The photo timer runs only while pictures are sent and the web switch is on; otherwise it
    // stops and the size text resets to "00000".
    choices().chooseReportPicture(ChoixImage->ItemIndex());
    if (!ctx_.TimerPhoto) return;
    if (choices().reportPictureSent() && switches().webOn()) {
        if (!ctx_.TimerPhoto->isActive()) ctx_.TimerPhoto->start();
    } else {
        ctx_.TimerPhoto->stop();
        SizeString->setText("00000");
    }
}

void Reports::VitesseCaptureTxtChange() {
    choices().setCaptureIntervalMs(CaptureIntervalMs(VitesseCaptureTxt->text()));
    setVitesseCapture();
}

// The interval is shown in whole seconds, e.g. 2500 ms shows "2". The text is rewritten only when
// it differs, so it does not needlessly set its own field and feed textChanged back into
// VitesseCaptureTxtChange.
void Reports::setVitesseCapture() {
    const int interval = choices().captureIntervalMs();
    if (ctx_.TimerPhoto && ctx_.TimerPhoto->interval() != interval) ctx_.TimerPhoto->setInterval(interval);
    const QString shown = QString::number(interval / 1000);
    if (VitesseCaptureTxt->text() != shown) VitesseCaptureTxt->setText(shown);
}

void Reports::tmrUpdatePhoto() {
    // Each tick reapplies the interval before a picture is taken, and takes one only while
    // pictures are sent.
    setVitesseCapture();
    if (choices().reportPictureSent()) btnSnapshotClick();
}

void Reports::btnSnapshotClick() {
    const PictureValues pv = ctx_.pictureValues ? ctx_.pictureValues() : PictureValues{};
    lastPicture_ = pv;
    // Choice 0 gives mode 0 and choice 1 gives mode 1. Choice 2 (Auto) gives mode 0 when bytes are
    // arriving and the graph or the player is on, otherwise mode 1. Any other choice gives mode 3.
    switch (choices().reportPicture()) {
    case 0: pictureMode_ = 0; break;
    case 1: pictureMode_ = 1; break;
    case 2: pictureMode_ = pv.BytesArriving && (pv.GraphOn || pv.PlayerOn) ? 0 : 1; break;
    default: pictureMode_ = 3; break;
    }
    // A picture report is built when it is saved to disk or when the web switch is on.
    const bool report = switches().savePictureReport() || switches().webOn();
    if (pictureMode_ == 1) {
        // Mode 1 draws a 341×192 black canvas. VortleQSL.jpg from the working folder is stretched
        // onto it, or Image2's current picture when that file is missing or unreadable. The canvas
        // stays black when neither is available.
        QImage bitmap(341, 192, QImage::Format_RGB32);
        bitmap.fill(Qt::black);
        PanelPhoto->resize(349, 220);
        Image1->setGeometry(4, 20, 341, 192);
        QImage source;
        const QString qsl = QDir(workDir()).filePath("VortleQSL.jpg");
        if (QFileInfo::exists(qsl)) source.load(qsl, "jpeg");
        if (source.isNull()) source = Image2->pixmap().toImage();
        if (!source.isNull()) {
            QPainter painter(&bitmap);
            painter.drawImage(bitmap.rect(), source);
        }
        const QByteArray jpeg = EncodeJpeg(bitmap, 80);
        Image1->setPixmap(QPixmap::fromImage(bitmap));
        if (report) XMLImageMsgCreate(jpeg);
        return;
    }
    if (pv.GraphOn) {
        const QImage image = ctx_.graphImage ? ctx_.graphImage() : QImage();
        // A missing graph image logs and returns, which also skips the player picture below.
        if (image.isNull()) {
            if (ctx_.log) ctx_.log("PB photo!");
            return;
        }
        const QByteArray jpeg = PictureStep(image);
        if (report) XMLImageMsgCreate(jpeg);
    }
    if (pv.PlayerOn && ctx_.playerSnapshot) {
        const QString path = QDir(programDir()).filePath("VortlePhoto.png");
        // The snapshot is read only once the player has written it whole.
        ctx_.playerSnapshot(path, [this, path, report](bool written) {
            if (!written) return;
            const QImage image = BMPdePNG(path);
            if (image.isNull()) return;
            const QByteArray jpeg = PictureStep(image);
            if (report) XMLImageMsgCreate(jpeg);
        });
    }
}

QByteArray Reports::PictureStep(const QImage& source) {
    // The size comes from the last picture values, so the panel, label and bitmap all follow the
    // chosen format; the source is stretched to fill with smooth scaling.
    const PictureGeometry g = TimedPictureGeometry(lastPicture_.RgFormat, lastPicture_.LargeurTxt, lastPicture_.HauteurTxt);
    PanelPhoto->resize(g.PanelWidth, g.PanelHeight);
    Image1->setGeometry(4, 20, g.Width, g.Height);
    QImage bitmap(g.Width, g.Height, QImage::Format_RGB32);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(bitmap.rect(), source);
    }
    const QByteArray jpeg = EncodeJpeg(bitmap, 80);
    Image1->setPixmap(QPixmap::fromImage(bitmap));
    return jpeg;
}

void Reports::XMLImageMsgCreate(const QByteArray& jpeg) {
    ImageReportValues v;
    v.RcvStationId = lastPicture_.RcvStationId;
    v.RcvStationQth = lastPicture_.RcvStationQth;
    v.Width = lastPicture_.LargeurTxt;
    v.Height = lastPicture_.HauteurTxt;
    v.Format = PictureFormatText(pictureMode_, lastPicture_.RgFormat);
    v.PidVideo = lastPicture_.PidVideo;
    v.CodageVideo = VideoCodingText(lastPicture_.VideoCodec, lastPicture_.AudioCodec);
    v.Jpeg = jpeg;
    // The kept report carries the full station values and is what gets posted; only the copy saved
    // to image.xml has its password cleared.
    lastImageReport_ = ImageReportXml(station_, v);
    if (switches().savePictureReport()) {
        // The copy on disk carries no password.
        StationValues station = station_;
        station.ForumPassword.clear();
        saveFile(QDir(workDir()).filePath("image.xml"), ImageReportXml(station, v));
    }
    if (choices().reportPictureSent() && switches().webOn()) SendPOstPhoto(lastImageReport_);
}

void Reports::SendPOstPhoto(const QByteArray& document) {
    // The size text shows the document's byte count before it is posted or queued.
    SizeString->setText(QString::number(document.size()));
    // One picture post at a time, off this thread; a picture made meanwhile (the player's after the
    // graph's in the same tick) waits for it.
    if (picturePost_.valid()) {
        picturesWaiting_.push_back(document);
        // The queue is bounded: once it holds more than kMaxWaitingPictures, the oldest document
        // is dropped.
        if (picturesWaiting_.size() > kMaxWaitingPictures) picturesWaiting_.pop_front();
        return;
    }
    startPicturePost(document);
}

void Reports::startPicturePost(const QByteArray& document) {
    const PostFunction post = ctx_.post ? ctx_.post : PostFunction(PostReport);
    // The task captures the post function, a copy of the target and the document by value, so it
    // reads no Reports members while it runs.
    picturePost_ = std::async(std::launch::async, [post, target = target_, document] { return post(target, document); });
    picturePoll_->start();
}

void Reports::pollPicturePost() {
    if (!picturePost_.valid()) {
        picturePoll_->stop();
        return;
    }
    // The zero wait only checks for readiness. get() then leaves the future invalid, which lets
    // picturePostFinished start the next document.
    if (picturePost_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    picturePoll_->stop();
    picturePostFinished(picturePost_.get());
}

// This loops because picturePostFinished may start the next waiting post. It returns false when
// the deadline passes with a post still pending, leaving that post running.
bool Reports::FinishPicturePost(int maxMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (picturePost_.valid()) {
        if (picturePost_.wait_until(end) != std::future_status::ready) return false;
        picturePoll_->stop();
        picturePostFinished(picturePost_.get());
    }
    return true;
}

void Reports::AbandonPosts() {
    abandon_->store(true);
    picturesWaiting_.clear();
}

// A failed post updates the failure count and, when the failure gives one, the error number. When
// CountFailedPost asks to switch off, pictures go to Stop and the queue is emptied.
void Reports::picturePostFinished(const PostResult& r) {
    if (!r.Ok) {
        const PostFailure f = CountFailedPost(failures_, ErrorDigitsAt16(r.Message));
        NbWebErrTxt->setText(QString::number(f.Count));
        if (f.Number) TxtErrorNumber->setText(QString::number(*f.Number));
        if (f.SwitchWebOff) {
            choices().chooseReportPicture(vortle::rx::kReportPictureStop);
            picturesWaiting_.clear();
        }
    }
    emit picturePostDone(r.Ok);
    // The next picture waiting, unless the pictures were stopped meanwhile.
    if (picturePost_.valid() || picturesWaiting_.empty()) return;
    const QByteArray next = picturesWaiting_.front();
    picturesWaiting_.pop_front();
    startPicturePost(next);
}

void Reports::AskPhoto() {
    const PictureValues pv = ctx_.pictureValues ? ctx_.pictureValues() : PictureValues{};
    // With the player chosen and playing, the photo is a player snapshot; otherwise it is the
    // graph image.
    if (pv.PlayerChosen && pv.PlayerOn) {
        AskVLCPhoto();
        return;
    }
    const QImage image = ctx_.graphImage ? ctx_.graphImage() : QImage();
    if (image.isNull()) {
        if (ctx_.log) ctx_.log("PB photo!");
        return;
    }
    const PictureSize s = PhotoFileSize(pv.RgFormat, pv.LargeurTxt, pv.HauteurTxt, {image.width(), image.height()});
    // The image is scaled only when PhotoFileSize gives a different size. It is saved at quality
    // 100 as, e.g., photoT140307.JPG for 14:03:07, in the program folder.
    const QImage out = (s.Width == image.width() && s.Height == image.height())
                           ? image
                           : image.scaled(s.Width, s.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString name = "photoT" + QTime::currentTime().toString("HHmmss") + ".JPG";
    saveFile(QDir(programDir()).filePath(name), EncodeJpeg(out, 100));
}

void Reports::AskVLCPhoto() {
    const PictureValues pv = ctx_.pictureValues ? ctx_.pictureValues() : PictureValues{};
    if (!pv.PlayerExists) {
        if (ctx_.is_playingTxt) ctx_.is_playingTxt->setText("No media");
        return;
    }
    if (ctx_.videoPanelPixel && ctx_.couleurTxt) ctx_.couleurTxt->setText(QString::number(ctx_.videoPanelPixel()));
    // Without opened media or a snapshot hook nothing is taken, though the pixel value has already
    // been shown.
    if (pv.OpenedMedia <= 0 || !ctx_.playerSnapshot) return;
    const QDateTime now = QDateTime::currentDateTime();
    // The time part of the name for 14:03:07 reads 14h03_07, after the day, month and year.
    const QString path = QDir(programDir()).filePath("photo_" + now.toString("dd_MM_yyyy") + "_" +
                                                     now.toString("HH'h'mm_ss") + ".png");
    ctx_.playerSnapshot(path, [this, path](bool written) {
        // The preview is drawn only if web pictures are still shown when the snapshot completes,
        // resized to Image2's current size.
        if (!written || !choices().webPicturesShown()) return;
        QImage preview = BMPdePNG(path);
        if (preview.isNull()) return;
        SmoothResize(preview, Image2->width(), Image2->height());
        Image2->setPixmap(QPixmap::fromImage(preview));
    });
}

void Reports::VoirPhotos() {
    choices().showWebPictures(VoirPhoto->Checked());
    if (choices().webPicturesShown()) {
        if (ctx_.PanelCommandesTuner && ctx_.PanelDecodage) {
            const QWidget* t = ctx_.PanelCommandesTuner;
            const QWidget* d = ctx_.PanelDecodage;
            // The panel sits 1 pixel right of the tuner panel, with its bottom aligned to the
            // decoding panel's bottom. For example, a tuner panel at x 10 and width 300 gives x
            // 311; a decoding panel at y 400 and height 200, with this panel 220 high, gives y
            // 380.
            PanelPhoto->move(t->x() + t->width() + 1, d->y() + d->height() - PanelPhoto->height());
        }
        PanelPhoto->show();
        PanelPhoto->raise();
    } else {
        PanelPhoto->hide();
    }
}

}  // namespace receiver
