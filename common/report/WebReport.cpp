/*
 * Builds the status report document once per pass, appends a log line when saving is on, writes a
 * copy without the forum password to "test.xml" in the working folder when asked, and posts the
 * report when the Web is on. A failed post goes through CountFailedPost, which increments a
 * counter that is held by reference and so can be shared beyond this object. display_ lives across
 * passes, so its texts keep the last failure's values until a later failure replaces them.
 */
#include "common/report/WebReport.h"

#include <QDir>
#include <QSaveFile>

namespace vortle::report {

PostFailure CountFailedPost(std::atomic<std::uint16_t>& failures, const QString& digits) {
    PostFailure f;
    // fetch_add returns the value before the increment, so adding 1 gives the count including this
    // failure; a previous 4 gives Count 5, and the 16-bit counter wraps after 65535.
    f.Count = static_cast<std::uint16_t>(failures.fetch_add(1) + 1);
    f.Number = digits.isEmpty() ? std::nullopt : NumberOf(digits);
    // The count covers every failure, not only those with these digits, so "11001" on the fifth
    // failure of any kind turns the Web off.
    f.SwitchWebOff = digits == "11001" && f.Count > 4;
    return f;
}

WebReportCycle::WebReportCycle(MeasurementLog& log, std::atomic<std::uint16_t>& failures, QString dir,
                               PostFunction post)
    : log_(log), failures_(failures), dir_(std::move(dir)), post_(std::move(post)) {}

ReportDisplay WebReportCycle::Run(const GatheredReport& g, const QTime& now) {
    const QByteArray xml = StatusReportXml(g.Station, g.Values);
    if (g.Values.SaveOn) log_.Append(MeasurementLogLine(g.Station.OmId, now, g.Values));
    if (g.SaveXmlData) {
        // The copy on disk carries no password.
        StationValues station = g.Station;
        station.ForumPassword.clear();
        // QSaveFile writes to a temporary file and replaces "test.xml" only on commit; a failed
        // open skips the copy without notice.
        QSaveFile f(QDir(dir_).filePath("test.xml"));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(StatusReportXml(station, g.Values));
            f.commit();
        }
    }
    // Only this flag is reset each pass, so one failure's request to switch off is not repeated on
    // the next pass.
    display_.SwitchWebOff = false;
    if (g.Values.WebOn) {
        // The size shown is that of the posted document, which still carries the password.
        display_.SizeTxt = QString::number(xml.size());
        const PostResult r = post_(g.Target, xml);
        if (!r.Ok) {
            const PostFailure f = CountFailedPost(failures_, ErrorDigitsFromMessage(r.Message));
            display_.NbErrTxt = QString::number(f.Count);
            if (f.Number) display_.NumErrTxt = QString::number(*f.Number);
            display_.SwitchWebOff = f.SwitchWebOff;
        }
    }
    return display_;
}

}  // namespace vortle::report
