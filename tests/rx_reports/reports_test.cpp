/*
 * Tests of the receiver's reporting: web status reports posted to a local HTTP server, picture
 * reports, the measurement log file, the copy switches and the picture helpers. ReportsWindow
 * builds a ReportsContext whose hooks return fixed report values and the fixture's own picture
 * values, graph image and temporary folder, and hands it to the window's Reports with SetContext.
 * Tests click buttons or call the Reports methods, then pump the main thread's queued calls and Qt
 * events until the server's recorded requests or the labels show the outcome. A test that changes
 * a context hook calls SetContext again before starting the reports.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QImageReader>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <atomic>
#include <future>
#include <thread>

#include "../receiver/ReceiverTestSupport.h"
#include "../rx_measure/MeasureSupport.h"
#include "../report/LocalHttpServer.h"
#include "receiver/ReportPictures.h"
#include "receiver/ExpertPanel.h"
#include "receiver/Measurement.h"
#include "receiver/Reports.h"
#include "receiver/SettingsPresets.h"
#include "receiver/Tuning.h"
#include "receiver/StreamIntake.h"

using receiver::PictureValues;
using receiver::Reports;

namespace {

// The window with its reports working in a temporary folder and posting to 127.0.0.1.
struct ReportsWindow : rcvtest::Window {
    // Serves as both the work folder and the program folder, so log files, report copies, photos
    // and the settings file all land here and are removed with the fixture.
    QTemporaryDir dir;
    // Read through ctx.pictureValues on each call, so a test can change it after construction and
    // the next picture sees the change.
    PictureValues picture;
    // Null until a test sets it; a null graph image is the missing-picture case of
    // PhotoFileAndMissingImage.
    QImage graphImage;
    // Kept as a member so a test can replace one hook, such as post or playerSnapshot, and pass
    // the whole context again through SetContext.
    receiver::ReportsContext ctx;

    ReportsWindow() {
        // The context points at the window's own main-thread call queue, web thread, buttons,
        // timer and state, so the reports act on the same objects the tests inspect.
        ctx.calls = &frm->mainThreadCalls();
        ctx.webThread = &frm->WebThread;
        ctx.SaveOnOffBtn = frm->stream().SaveOnOffBtn;
        ctx.TimerPhoto = frm->TimerPhoto;
        ctx.measurementLogOpen = &frm->state().MeasurementLogOpen;
        ctx.switches = &frm->state().Reporting;
        ctx.log = [this](const std::string& l) { frm->log(l); };
        // Fixed values: WebOnPostsTheReportAndShowsItsSize expects them back as "10491500 kHz" and
        // "1500 kS" in the posted body.
        ctx.values = [] {
            vortle::report::ReportValues v;
            v.FreqTxt = "10491500";
            v.Val1 = 10491500;
            v.SymbolRateKs = 1500;
            return v;
        };
        ctx.pictureValues = [this] { return picture; };
        ctx.graphImage = [this] { return graphImage; };
        ctx.workDir = [this] { return dir.path(); };
        ctx.programDir = [this] { return dir.path(); };
        r().SetContext(ctx);
        // The station identifier starts the log file names and fills OM_ID; the password is
        // expected in posted picture reports but not in the saved copy.
        r().station().OmId = "F1ABC";
        r().station().ForumPassword = "secret";
    }
    ~ReportsWindow() {
        // The picture posts are finished before the web thread is reset, in this order.
        r().FinishPicturePost();
        frm->WebThread.reset();
    }
    Reports& r() { return frm->reports(); }

    // Runs the main thread's queued calls and events until the condition holds or the time passes.
    bool pumpUntil(const std::function<bool()>& done, int maxMs, qint64* longestGapMs = nullptr) {
        // t bounds the whole wait; gap times each loop turn, so longestGapMs holds the longest
        // single turn, which the silent-server test keeps under 300 ms.
        QElapsedTimer t, gap;
        t.start();
        gap.start();
        // The condition is checked before each turn, so true returns at once when it already
        // holds, and false comes only after maxMs.
        while (!done()) {
            if (t.elapsed() > maxMs) return false;
            // Calls queued for the main thread run first, then Qt events are processed for at most
            // 5 ms.
            frm->mainThreadCalls().serve();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // restart gives the time since the previous restart, which covers the last waitForWork
            // and this turn's serve and processEvents.
            if (longestGapMs) *longestGapMs = std::max(*longestGapMs, gap.restart());
            frm->mainThreadCalls().waitForWork(5000);
        }
        return true;
    }
    // Returns bare file names, not paths, of the files in the fixture's folder that match the
    // wildcard.
    QStringList files(const QString& pattern) const { return QDir(dir.path()).entryList({pattern}, QDir::Files); }
};

// Press and release are delivered synchronously with sendEvent at point (2, 2), so the click's
// handler has run when this returns; the release carries no held buttons.
void click(QWidget* w) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QCoreApplication::sendEvent(w, &release);
}

// Returns the text of the first element with that name anywhere in the document; a missing
// element, an empty one and unparsable XML all give an empty string, since atEnd also turns true
// on a parse error.
QString elementText(const QByteArray& xml, const QString& name) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == name) return r.readElementText();
    }
    return {};
}

// The picture report's Data element holds base64 image bytes; the format must read as JPEG, and an
// unreadable picture comes back as a null QImage.
QImage decodedPicture(const QByteArray& imageReport) {
    const QByteArray jpeg = QByteArray::fromBase64(elementText(imageReport, "Data").toLatin1());
    QBuffer b;
    b.setData(jpeg);
    QImageReader reader(&b);
    EXPECT_EQ(reader.format(), "jpeg");
    return reader.read();
}

}  // namespace

TEST(WebReport, WebOnPostsTheReportAndShowsItsSize) {
    LocalHttpServer server(HttpReply(200, "OK"));
    ReportsWindow w;
    w.r().SetReportHost("127.0.0.1", server.port());
    w.r().GainAntenne->setText("17");
    click(w.r().WebOnOffBtn);
    EXPECT_EQ(w.r().WebOnOffBtn->Picture(), "BoutonOrangeIn");
    // Waits for both the first recorded request and the size label, which is filled only after a
    // post.
    ASSERT_TRUE(w.pumpUntil([&] { return !server.requests().empty() && w.r().SizeMemStream->text() != ""; }, 5000));
    const RecordedRequest req = server.requests().front();
    EXPECT_EQ(req.Line, "POST /tuvortle-ihm/tuvortle-set.php HTTP/1.1");
    EXPECT_EQ(elementText(req.Body, "OM_ID"), "F1ABC");
    EXPECT_EQ(elementText(req.Body, "GainAntenne"), "17");
    EXPECT_EQ(elementText(req.Body, "Freq"), "10491500 kHz");
    EXPECT_EQ(elementText(req.Body, "SR"), "1500 kS");
    // The size shown is the byte count of the body the server received.
    EXPECT_EQ(w.r().SizeMemStream->text(), QString::number(req.Body.size()));
    EXPECT_EQ(w.r().NbWebErrTxt->text(), "0");

    // A second toggle turns the web report off: the thread is gone and the size label shows
    // dashes.
    w.r().WebOnOffBtnClick();  // off: thread stopped
    EXPECT_FALSE(w.frm->WebThread);
    EXPECT_EQ(w.r().SizeMemStream->text(), "----------");
}

namespace {

// The control right of a caption on its row, as the Web tab shows them (null: none).
QLabel* ShownRightOf(const QString& caption, QWidget* window) {
    // When several labels carry the caption, the last one found wins.
    QLabel* label = nullptr;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->text() == caption) label = l;
    if (!label) return nullptr;
    // The tab page that holds it shown, and laid out.
    for (QWidget* w = label; w; w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(w) >= 0) tabs->setCurrentWidget(w);
    // Applies pending layouts now, so the geometries compared below are final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QWidget* row = label->parentWidget();
    const QRect c = label->geometry();
    QLabel* best = nullptr;
    // Among the caption's direct sibling labels, keeps those visible, starting no further left
    // than the caption's right edge and overlapping it vertically, and picks the leftmost.
    // Example: a caption at x 10 to 60, y 5 to 20 passes a label at x 70, y 8 to 22, rejects one
    // at x 40, and of labels at x 70 and 120 returns the one at 70.
    for (QLabel* l : row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = l->geometry();
        if (l == label || !l->isVisibleTo(window) || g.left() < c.right() || g.bottom() < c.top() || g.top() > c.bottom())
            continue;
        if (!best || g.left() < best->x()) best = l;
    }
    return best;
}

}  // namespace

// "Lg Msg" stands before the size of the last status report, "Lg Pic" before that of the last
// picture report.
TEST(WebReport, web_tab_sizes_under_their_captions) {
    LocalHttpServer server(HttpReply(200, "OK"));
    ReportsWindow w;
    // Shown so that isVisibleTo and the layouts are real for ShownRightOf.
    w.frm->show();
    w.r().SetReportHost("127.0.0.1", server.port());
    click(w.r().WebOnOffBtn);
    const QByteArray picture = "<VortleReport><Image/></VortleReport>";
    w.r().SendPOstPhoto(picture);
    // At least two requests: the picture just sent and a status report from the running thread.
    ASSERT_TRUE(w.pumpUntil([&] { return server.requests().size() >= 2 && w.r().SizeMemStream->text() != ""; }, 5000));
    // Waits for the picture post to finish, so the picture size label is filled.
    ASSERT_TRUE(w.pumpUntil([&] { return !w.r().PicturePostInFlight(); }, 5000));

    QLabel* msg = ShownRightOf("Lg Msg", w.frm.get());
    QLabel* pic = ShownRightOf("Lg Pic", w.frm.get());
    ASSERT_TRUE(msg && pic);
    EXPECT_EQ(pic->text().toStdString(), std::to_string(picture.size()));
    // (The report thread goes on posting meanwhile: the size shown is that of one of its reports.)
    QStringList statusSizes;
    for (const RecordedRequest& r : server.requests())
        if (r.Body != picture) statusSizes << QString::number(r.Body.size());
    ASSERT_FALSE(statusSizes.isEmpty());
    EXPECT_TRUE(statusSizes.contains(msg->text())) << msg->text().toStdString() << " not among "
                                                    << statusSizes.join(' ').toStdString();
}

// The window's own gathering: the report of a locked carrier carries the C/N as the display
// shows it and the error counters shown, and the log line its C/N in tenths.
TEST(WebReport, LockedCarrierReportCarriesTheDisplayedSignalQuality) {
    LocalHttpServer server(HttpReply(200, "OK"));
    rxmtest::MeasureWindow w(rxmtest::kSignalBox);
    w.start();
    w.tuneAndSearch(1255000, 1500);
    // Ticks of 2 until the stream data lamp is green and the stream thread lamp is on, at most 400
    // ticks.
    for (int t = 0; t < 400 && !(w.tsDataGreen() && w.m().LedGetTSthreadON->Tag() == 1); ++t) w.tick(2);
    ASSERT_EQ(w.m().LedLockDefinitif->Tag(), 1);
    for (int t = 0; t < 3; ++t) w.tick(50);
    receiver::Measurement& m = w.m();
    // 120 tenths is the 12.0 dB the display shows and the report must carry.
    ASSERT_EQ(w.frm->core().measurement().snapshot().cnrTenths, 120);
    ASSERT_EQ(m.StNoise->text(), "12.0dB");

    Reports& r = w.frm->reports();
    r.SetReportHost("127.0.0.1", server.port());
    click(r.WebOnOffBtn);
    QElapsedTimer t;
    t.start();
    // Pumps by hand with 20 ms waits until the first request arrives or 5 s pass.
    while (server.requests().empty() && t.elapsed() < 5000) {
        w.frm->mainThreadCalls().serve();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        w.frm->mainThreadCalls().waitForWork(20);
    }
    ASSERT_FALSE(server.requests().empty());
    const QByteArray body = server.requests().front().Body;
    // Switched off at once so only the first body is examined.
    click(r.WebOnOffBtn);
    w.frm->WebThread.reset();

    EXPECT_EQ(elementText(body, "MER"), "12.0dB");
    EXPECT_EQ(elementText(body, "BBgain"), w.frm->expert().BaseBandGainTxt->text());
    EXPECT_EQ(elementText(body, "VitErr"), m.NbErr1Txt->text());
    EXPECT_EQ(elementText(body, "RSErr"), m.NbErr2Txt->text());
    EXPECT_FALSE(elementText(body, "VitErr").isEmpty());

    const vortle::report::ReportValues v = receiver::GatherReportValues(w.frm->core());
    EXPECT_EQ(v.CnrTenths, 120);
    // The stream-OK flag is "1" exactly when the shown second error count is "0".
    EXPECT_EQ(v.TsOkTxt, m.NbErr2Txt->text() == "0" ? "1" : "0");
}

// The baseband gain goes into the report on every NIM type but the one whose demodulator at 0xD4
// reports "0".
TEST(WebReport, BaseBandGainIsReportedOnEveryNimTypeButType3) {
    rcvtest::CoreOnBox c(rcvtest::kProBox, false);
    // The gain is set as shown text, so the report's "7" comes from the display.
    c.core->expert().controls().showText("BaseBandGainTxt", "7");
    for (int n = 0; n < hw::kNimTypeCount; ++n) {
        SCOPED_TRACE(n);
        // Every NIM type number below kNimTypeCount is tried; SCOPED_TRACE names the failing one.
        c.st().NimState = *hw::NimTypeFromNumber(n);
        EXPECT_EQ(receiver::GatherReportValues(*c.core).BBGainTxt, n == 3 ? "0" : "7");
    }
}

TEST(WebReport, FiveUnknownHostFailuresSwitchWebOff) {
    // With no host each post fails with error number 11001.
    ReportsWindow w;  // no host set
    w.r().WebOnOffBtnClick();
    // Five failures may take some seconds; the button going out marks web off.
    ASSERT_TRUE(w.pumpUntil([&] { return !w.r().WebOnOffBtn->On(); }, 8000));
    EXPECT_FALSE(w.frm->state().Reporting.webOn());
    EXPECT_EQ(w.r().NbWebErrTxt->text(), "5");
    EXPECT_EQ(w.r().TxtErrorNumber->text(), "11001");
    EXPECT_EQ(w.r().WebOnOffBtn->Picture(), "BoutonOrangeOut");
    EXPECT_TRUE(w.frm->WebThread);  // the thread keeps running until the next switch change

    // Toggling Web resets the count: the next failure shows 1.
    w.r().WebOnOffBtnClick();
    // After the toggle the count starts again from zero, so the first failure shows "1".
    ASSERT_TRUE(w.pumpUntil([&] { return w.r().NbWebErrTxt->text() == "1"; }, 3000));
}

TEST(WebReport, ARefusedConnectionNeverSwitchesWebOff) {
    quint16 port;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        port = s.serverPort();
    }
    ReportsWindow w;
    w.r().SetReportHost("127.0.0.1", port);
    w.r().WebOnOffBtnClick();
    // Six failures pass the limit of five that switches web off for unknown hosts, yet the button
    // stays on.
    ASSERT_TRUE(w.pumpUntil([&] { return w.r().NbWebErrTxt->text() == "6"; }, 8000));
    EXPECT_TRUE(w.r().WebOnOffBtn->On());
    EXPECT_EQ(w.r().TxtErrorNumber->text(), "10061");
}

TEST(WebReport, ASilentServerTimesOutWhileTheWindowStaysResponsive) {
    // An empty reply: the server accepts the connection but never answers.
    LocalHttpServer silent{QByteArray()};
    ReportsWindow w;
    w.r().SetReportHost("127.0.0.1", silent.port());
    // The first failure, error 10060, comes after this 1500 ms time-out.
    w.r().SetReportTimeout(1500);
    w.r().WebOnOffBtnClick();
    qint64 longest = 0;
    ASSERT_TRUE(w.pumpUntil([&] { return w.r().NbWebErrTxt->text() == "1"; }, 6000, &longest));
    EXPECT_EQ(w.r().TxtErrorNumber->text(), "10060");
    EXPECT_LT(longest, 300);  // the main thread was never held by the post
    EXPECT_TRUE(w.r().WebOnOffBtn->On());
    // Stopping the thread during a post waits no longer than the post's time-out.
    QElapsedTimer t;
    t.start();
    w.r().WebOnOffBtnClick();
    // 2500 ms leaves the 1500 ms time-out plus a margin.
    EXPECT_LT(t.elapsed(), 2500);
}

// Switching the web report off while a post hangs returns at once; the post ends on its own and
// what it brings is no longer shown.
TEST(WebReport, SwitchingOffDuringAHangingPostLeavesTheWindowFree) {
    ReportsWindow w;
    std::atomic<bool> inPost{false}, postReturned{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook blocks on the shared future until released and marks entering and returning, so the
    // test sees whether the window waited for it.
    w.ctx.post = [&](const vortle::report::PostTarget&, const QByteArray&) {
        inPost = true;
        released.wait();
        postReturned = true;
        vortle::report::PostResult r;
        r.Message = "Error 10060";
        return r;
    };
    w.r().SetContext(w.ctx);
    w.r().WebOnOffBtnClick();
    // Waits until the post is inside the hook before switching off.
    ASSERT_TRUE(w.pumpUntil([&] { return inPost.load(); }, 5000));
    // The post is let go after three seconds whatever happens, so a window that waits for it
    // comes back, but only after the post has returned.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        release.set_value();
    });
    // Runs while the hook still blocks; postReturned still false afterwards shows the switch did
    // not wait for the post.
    w.r().WebOnOffBtnClick();
    EXPECT_FALSE(postReturned.load());
    EXPECT_FALSE(w.r().WebOnOffBtn->On());
    EXPECT_FALSE(w.frm->WebThread);
    EXPECT_EQ(w.r().SizeMemStream->text(), "----------");
    releaser.join();
    // Once released, the post returns its error result off the window's thread.
    ASSERT_TRUE(w.pumpUntil([&] { return postReturned.load(); }, 5000));
    // Twenty short pumps of about 10 ms each give a late result time to reach the labels; the
    // count staying "0" shows it was dropped.
    for (int i = 0; i < 20; ++i) w.pumpUntil([] { return false; }, 10);
    EXPECT_EQ(w.r().NbWebErrTxt->text(), "0");
}

TEST(MeasurementLog, SaveOnlyLogsLinesAndSaveOffEndsTheFile) {
    ReportsWindow w;
    // Starting the log opens one file named after the station with a digit stamp of the form
    // dd_dd_dddd_ddhddmnddss.
    click(w.frm->stream().SaveOnOffBtn);
    EXPECT_EQ(w.frm->stream().SaveOnOffBtn->Picture(), "BoutonOrangeIn");
    EXPECT_TRUE(w.frm->state().MeasurementLogOpen);
    const QStringList logs = w.files("F1ABC_VortleData_*.txt");
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^F1ABC_VortleData_\d\d_\d\d_\d{4}_\d\dh\d\dmn\d\ds\.txt$)")
                    .match(logs[0])
                    .hasMatch());
    const QString path = QDir(w.dir.path()).filePath(logs[0]);
    // Waits until more than 60 bytes are written, enough for a first full line.
    ASSERT_TRUE(w.pumpUntil([&] { return QFile(path).size() > 0 && QFile(path).size() > 60; }, 3000));
    // Switching the log off also stops the web thread and clears the size label.
    click(w.frm->stream().SaveOnOffBtn);
    EXPECT_FALSE(w.frm->WebThread);
    EXPECT_FALSE(w.frm->state().MeasurementLogOpen);
    EXPECT_EQ(w.r().SizeMemStream->text(), "----------");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Split at '\n', the first line has 11 comma-separated fields starting with the station; the
    // file ends in "\r\n\r\n", giving a lone "\r" and then an empty piece.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].count(','), 10);
    EXPECT_TRUE(lines[0].startsWith("F1ABC,"));
    EXPECT_EQ(lines[lines.size() - 2], "\r");  // the empty line at the end
    EXPECT_TRUE(lines.last().isEmpty());
}

// The debug panel's switches: a click turns each on or off, and what it asks is then done: each
// status report saved as "test.xml", each timed picture's report built and saved as "image.xml"
// with the web report off (and then not posted).
TEST(ReportSwitches, TheCopySwitchesSaveTheReports) {
    ReportsWindow w;
    vortle::rx::ReportChoices& c = w.frm->state().Reporting;
    const QString statusCopy = QDir(w.dir.path()).filePath("test.xml");
    const QString pictureCopy = QDir(w.dir.path()).filePath("image.xml");

    // Turning the status copy on only sets the choice; no thread starts until the log is switched
    // on.
    click(w.r().SaveXMLdata);
    EXPECT_TRUE(c.saveStatusReport());
    EXPECT_EQ(w.r().SaveXMLdata->Picture(), "BoutonOrangeIn");
    EXPECT_FALSE(w.frm->WebThread);  // the copy alone runs no report
    click(w.frm->stream().SaveOnOffBtn);
    // Starting the log runs the reports, and the first status report is saved as test.xml.
    ASSERT_TRUE(w.pumpUntil([&] { return QFile::exists(statusCopy); }, 8000));
    QFile saved(statusCopy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(elementText(saved.readAll(), "OM_ID"), "F1ABC");
    // Both the log and the copy switch are turned off before the picture part.
    click(w.frm->stream().SaveOnOffBtn);
    click(w.r().SaveXMLdata);
    EXPECT_FALSE(c.saveStatusReport());
    EXPECT_EQ(w.r().SaveXMLdata->Picture(), "BoutonOrangeOut");

    w.graphImage = QImage(64, 48, QImage::Format_RGB32);
    w.picture.GraphOn = true;
    // Web off, so the timed picture is built and possibly copied but not posted.
    c.setWebOn(false);
    w.r().ChoixImage->setItemIndex(0);
    for (bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        // The copy is removed on each pass so its existence reflects that pass alone.
        QFile::remove(pictureCopy);
        // Each click toggles the switch: on in the first pass, off in the second.
        click(w.r().SavePictureXML);
        EXPECT_EQ(c.savePictureReport(), copy);
        EXPECT_EQ(w.r().SavePictureXML->Picture(), copy ? "BoutonOrangeIn" : "BoutonOrangeOut");
        w.r().btnSnapshotClick();
        EXPECT_EQ(QFile::exists(pictureCopy), copy);
        EXPECT_FALSE(w.r().PicturePostInFlight());
    }
}

// The settings' switches land in the core's state, which the switches show and the report obeys;
// a re-initialisation from a file without them switches both off again.
TEST(ReportSwitches, TheSettingsSetTheSwitchesAndReInitClearsThem) {
    ReportsWindow w;
    // Writes the settings file into the fixture's folder, which is then made the program folder
    // before FormCreate reads it.
    const auto writeSettings = [&](const char* text) {
        QFile f(QDir(w.dir.path()).filePath("minivortleConfig.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    // These buttons settings turn on both the web report and the measurement log, and put the
    // picture choice at index 3.
    writeSettings("[WebMonitoring]\nOM_ID=F1ABC\n[buttons]\nweb_switch=3\ndsave_switch=1\n");
    w.frm->settings().setProgramFolder(w.dir.path().toStdString());
    ASSERT_EQ(w.frm->FormCreate(), receiver::TfrmMain::StartResult::Running);
    const vortle::rx::ReportChoices& c = w.frm->state().Reporting;
    EXPECT_TRUE(c.webOn());
    EXPECT_TRUE(c.measurementLogOn());
    EXPECT_EQ(w.r().WebOnOffBtn->Picture(), "BoutonOrangeIn");
    EXPECT_EQ(w.frm->stream().SaveOnOffBtn->Picture(), "BoutonOrangeIn");
    EXPECT_EQ(w.r().ChoixImage->ItemIndex(), 3);
    EXPECT_TRUE(w.frm->WebThread);
    EXPECT_TRUE(w.frm->state().MeasurementLogOpen);
    EXPECT_EQ(w.files("F1ABC_VortleData_*.txt").size(), 1);

    writeSettings("[WebMonitoring]\nOM_ID=F1ABC\n");
    // The ReInit button re-reads the rewritten file, which has no buttons section, so both
    // switches go off, the thread stops and the log closes.
    w.find<controls::TzGradBtn>("zGradBtn2")->OnClick();  // "ReInit"
    EXPECT_FALSE(c.webOn());
    EXPECT_FALSE(c.measurementLogOn());
    EXPECT_EQ(w.r().WebOnOffBtn->Picture(), "BoutonOrangeOut");
    EXPECT_EQ(w.frm->stream().SaveOnOffBtn->Picture(), "BoutonOrangeOut");
    EXPECT_FALSE(w.frm->WebThread);
    EXPECT_FALSE(w.frm->state().MeasurementLogOpen);
}

TEST(Pictures, TimedPictureSizesAndTheirReport) {
    LocalHttpServer server(HttpReply(200, "OK"));
    ReportsWindow w;
    w.r().SetReportHost("127.0.0.1", server.port());
    w.graphImage = QImage(720, 576, QImage::Format_RGB32);
    w.graphImage.fill(Qt::red);
    w.picture.GraphOn = true;
    w.picture.LargeurTxt = "720";
    w.picture.HauteurTxt = "576";
    w.picture.VideoCodec = "H264";
    w.picture.AudioCodec = "mp2";
    w.frm->state().Reporting.setWebOn(true);
    // Choosing index 0 starts the picture timer.
    w.r().ChoixImage->setItemIndex(0);
    EXPECT_TRUE(w.frm->TimerPhoto->isActive());

    struct Case {
        int format;
        int width;
        const char* formatText;
    };
    // Every picture is 192 high; 192 × 16/9 = 341.3 gives 341 for format 1 and 192 × 4/3 gives 256
    // for format 0, while format 2 gives 240.
    for (const Case& c : {Case{1, 341, "16:9"}, Case{0, 256, "4:3"}, Case{2, 240, "16:9"}}) {
        w.picture.RgFormat = c.format;
        const size_t before = server.requests().size();
        w.r().btnSnapshotClick();
        // FinishPicturePost returns true here, and exactly one request is added per snapshot.
        ASSERT_TRUE(w.r().FinishPicturePost());
        ASSERT_EQ(server.requests().size(), before + 1);
        const QByteArray report = server.requests().back().Body;
        EXPECT_EQ(elementText(report, "Format"), c.formatText);
        EXPECT_EQ(elementText(report, "CodageVideo"), "H264+mp2");
        EXPECT_EQ(decodedPicture(report).size(), QSize(c.width, 192)) << c.format;
        EXPECT_EQ(w.r().Image1->pixmap().size(), QSize(c.width, 192));
        // The photo panel is 8 pixels wider than the picture it holds.
        EXPECT_EQ(w.r().PanelPhoto->width(), c.width + 8);
        EXPECT_EQ(w.r().SizeString->text(), QString::number(report.size()));
    }

    // QSL mode: 341 × 192 and "16:9" whatever the format.
    w.r().ChoixImage->setItemIndex(1);
    w.frm->state().Reporting.setSavePictureReport(true);
    w.r().btnSnapshotClick();
    ASSERT_TRUE(w.r().FinishPicturePost());
    QFile saved(QDir(w.dir.path()).filePath("image.xml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray copy = saved.readAll();
    EXPECT_EQ(elementText(copy, "OM_ID"), "F1ABC");
    EXPECT_FALSE(copy.contains("secret"));  // the posted report has it, the file does not
    EXPECT_EQ(elementText(server.requests().back().Body, "ForumPassword"), "secret");
    EXPECT_EQ(w.r().PictureMode(), 1);
    EXPECT_EQ(elementText(w.r().LastImageReport(), "Format"), "16:9");
    EXPECT_EQ(decodedPicture(w.r().LastImageReport()).size(), QSize(341, 192));

    // "Stop" stops the timer and shows "00000".
    w.r().ChoixImage->setItemIndex(3);
    EXPECT_FALSE(w.frm->TimerPhoto->isActive());
    EXPECT_EQ(w.r().SizeString->text(), "00000");
}

// "Video" with the graph and the player both on: a picture of each, and both reports posted, one
// after the other, off the window's thread.
TEST(Pictures, TheGraphsAndThePlayersPicturesOfOneTickAreBothPosted) {
    LocalHttpServer server(HttpReply(200, "OK"));
    ReportsWindow w;
    w.r().SetReportHost("127.0.0.1", server.port());
    w.graphImage = QImage(720, 576, QImage::Format_RGB32);
    w.graphImage.fill(Qt::red);
    // The player hook writes a blue 720 × 576 PNG to the given path and reports success through
    // the callback.
    w.ctx.playerSnapshot = [](const QString& path, std::function<void(bool)> written) {
        QImage snapshot(720, 576, QImage::Format_RGB32);
        snapshot.fill(Qt::blue);
        written(snapshot.save(path, "PNG"));
    };
    w.r().SetContext(w.ctx);
    w.picture.GraphOn = true;
    w.picture.PlayerOn = true;
    w.picture.RgFormat = 1;
    w.frm->state().Reporting.setWebOn(true);
    w.r().ChoixImage->setItemIndex(0);
    const std::size_t before = server.requests().size();
    w.r().btnSnapshotClick();
    // After one click the graph's post is running and the player's picture waits behind it.
    EXPECT_TRUE(w.r().PicturePostInFlight());
    EXPECT_EQ(w.r().PicturesWaiting(), 1u);
    ASSERT_TRUE(w.r().FinishPicturePost());
    ASSERT_EQ(server.requests().size(), before + 2);
    const QImage first = decodedPicture(server.requests()[before].Body);
    const QImage second = decodedPicture(server.requests()[before + 1].Body);
    ASSERT_FALSE(first.isNull() || second.isNull());
    // JPEG shifts colours, hence the threshold instead of exact values; red first and blue second
    // prove the graph's picture is posted before the player's.
    EXPECT_GT(qRed(first.pixel(10, 10)), 200);    // the graph's
    EXPECT_GT(qBlue(second.pixel(10, 10)), 200);  // the player's
}

TEST(Pictures, FailedPicturePostsStopThePicturesAfterFiveUnknownHosts) {
    ReportsWindow w;  // no host
    w.graphImage = QImage(64, 48, QImage::Format_RGB32);
    w.picture.GraphOn = true;
    w.frm->state().Reporting.setWebOn(true);
    w.r().ChoixImage->setItemIndex(0);
    // Each snapshot's post fails as unknown host, and the count rises by one per snapshot.
    for (int i = 1; i <= 5; ++i) {
        w.r().btnSnapshotClick();
        ASSERT_TRUE(w.r().FinishPicturePost());
        EXPECT_EQ(w.r().NbWebErrTxt->text(), QString::number(i));
    }
    EXPECT_EQ(w.r().TxtErrorNumber->text(), "11001");
    // After the fifth failure the choice moves to "Stop" and the timer stops.
    EXPECT_EQ(w.r().ChoixImage->ItemIndex(), 3);
    EXPECT_FALSE(w.frm->TimerPhoto->isActive());
}

TEST(Pictures, PhotoFileAndMissingImage) {
    ReportsWindow w;
    // With the null graph image, AskPhoto logs "PB photo!" to the memo and writes no file.
    w.r().AskPhoto();
    const auto memo = w.memo();
    EXPECT_NE(std::find(memo.begin(), memo.end(), "PB photo!"), memo.end());
    EXPECT_TRUE(w.files("photoT*.JPG").isEmpty());

    w.graphImage = QImage(720, 576, QImage::Format_RGB32);
    w.graphImage.fill(Qt::blue);
    w.picture.HauteurTxt = "576";
    w.picture.RgFormat = 0;
    w.r().AskPhoto();
    const QStringList photos = w.files("photoT*.JPG");
    ASSERT_EQ(photos.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^photoT\d{6}\.JPG$)").match(photos[0]).hasMatch());
    QImageReader reader(QDir(w.dir.path()).filePath(photos[0]));
    EXPECT_EQ(reader.format(), "jpeg");
    // 576 × 4/3 = 768: the photo is widened to format 0's 4:3 at full height.
    EXPECT_EQ(reader.size(), QSize(768, 576));
}

TEST(Pictures, CapturePeriodFollowsTheEdit) {
    ReportsWindow w;
    // The edit sets the timer in seconds: "5" gives 5000 ms.
    w.r().VitesseCaptureTxt->setText("5");
    EXPECT_EQ(w.frm->TimerPhoto->interval(), 5000);
    // "0" is raised to 1 s and the edit rewritten to "1"; an empty edit gives 3 s and "3".
    w.r().VitesseCaptureTxt->setText("0");
    EXPECT_EQ(w.frm->TimerPhoto->interval(), 1000);
    EXPECT_EQ(w.r().VitesseCaptureTxt->text(), "1");
    w.r().VitesseCaptureTxt->setText("");
    EXPECT_EQ(w.frm->TimerPhoto->interval(), 3000);
    EXPECT_EQ(w.r().VitesseCaptureTxt->text(), "3");
}

TEST(Pictures, PngKeepsItsAlphaAndTheResizeIsBilinear) {
    QTemporaryDir dir;
    QImage withAlpha(4, 3, QImage::Format_ARGB32);
    withAlpha.fill(qRgba(10, 20, 30, 77));
    const QString a = QDir(dir.path()).filePath("a.png");
    ASSERT_TRUE(withAlpha.save(a, "png"));
    const QImage readA = receiver::BMPdePNG(a);
    EXPECT_TRUE(readA.hasAlphaChannel());
    // The alpha of 77 survives reading the PNG; a missing file gives a null image.
    EXPECT_EQ(qAlpha(readA.pixel(1, 1)), 77);
    EXPECT_TRUE(receiver::BMPdePNG(QDir(dir.path()).filePath("missing.png")).isNull());

    // 2 × 2 black/white columns to 4 × 2: x scale 4, so targets at 0, 1/4, 1/2, 3/4 of the way.
    QImage pic(2, 2, QImage::Format_RGB32);
    pic.setPixel(0, 0, qRgb(0, 0, 0));
    pic.setPixel(0, 1, qRgb(0, 0, 0));
    pic.setPixel(1, 0, qRgb(200, 200, 200));
    pic.setPixel(1, 1, qRgb(200, 200, 200));
    receiver::SmoothResize(pic, 4, 2);
    ASSERT_EQ(pic.size(), QSize(4, 2));
    EXPECT_EQ(qRed(pic.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(pic.pixel(1, 0)), 50);
    EXPECT_EQ(qRed(pic.pixel(2, 0)), 100);
    // Both source rows are alike, so the last row must match the first: 150 at three quarters of
    // the way from 0 to 200.
    EXPECT_EQ(qRed(pic.pixel(3, 1)), 150);

    QImage thin(1, 5, QImage::Format_RGB32);
    // A one-pixel-wide source keeps its size rather than being stretched to 10 × 10.
    receiver::SmoothResize(thin, 10, 10);
    EXPECT_EQ(thin.size(), QSize(1, 5));
}
