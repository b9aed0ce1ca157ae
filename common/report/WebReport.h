// One pass of the web report after its values were gathered: the report document, the log line,
// the debug copy "test.xml" and the post, with the failed-post count and error number it shows.
#pragma once

#include <QTime>
#include <atomic>
#include <cstdint>
#include <functional>

#include "common/report/MeasurementLog.h"
#include "common/report/ReportPoster.h"
#include "common/report/ReportText.h"

namespace vortle::report {

// What a pass takes from the window, copied on the main thread.
struct GatheredReport {
    StationValues Station;
    ReportValues Values;
    bool SaveXmlData = false;
    PostTarget Target;
};

// The three texts a pass shows, and whether it asks for the Web switch to go off.
struct ReportDisplay {
    QString SizeTxt = "=======";
    QString NbErrTxt = "0";
    QString NumErrTxt = ".....";
    bool SwitchWebOff = false;
};

using PostFunction = std::function<PostResult(const PostTarget&, const QByteArray&)>;

// The outcome of a failed post on the shared counter: counts it, reads its error number and says
// whether the Web switch goes off (a host not found after more than four failures).
struct PostFailure {
    int Count = 0;
    std::optional<int> Number;
    bool SwitchWebOff = false;
};
PostFailure CountFailedPost(std::atomic<std::uint16_t>& failures, const QString& digits);

class WebReportCycle {
public:
    // dir: the working directory (the log's and "test.xml"'s folder).
    WebReportCycle(MeasurementLog& log, std::atomic<std::uint16_t>& failures, QString dir,
                   PostFunction post = PostReport);

    // Steps after the gather; returns the texts to show.
    ReportDisplay Run(const GatheredReport& g, const QTime& now);
    const ReportDisplay& Display() const { return display_; }

private:
    MeasurementLog& log_;
    std::atomic<std::uint16_t>& failures_;
    QString dir_;
    PostFunction post_;
    ReportDisplay display_;
};

}  // namespace vortle::report
