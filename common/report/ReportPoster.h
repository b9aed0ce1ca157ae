// Posts a report to the web monitoring service over plain HTTP: one blocking request on the
// calling thread, bounded by a time-out, never following a redirect (the report carries a
// password). A failure comes back as a message in the form the report reads its error number
// from ("Socket Error # 11001" and a text), or the status line of a refused request. Only a final
// answer of 2xx is a success; interim 1xx answers are passed over, and a server that closes after
// one has not answered. A post can be abandoned from another thread (the program shuts down):
// it then ends within about kAbandonSliceMs, whatever the service does.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace vortle::report {

struct PostTarget {
    QString Host;  // no built-in host: empty fails as host not found
    quint16 Port = 80;
    QString Path = "/tuvortle-ihm/tuvortle-set.php";
    int TimeoutMs = 5000;
    // Set (by any thread): a post under way gives up, and a new one does not start. None: the
    // post runs to its answer or its time-out.
    std::shared_ptr<const std::atomic<bool>> Abandon;
};

// How often a post looks whether it is abandoned while it waits for the service.
inline constexpr int kAbandonSliceMs = 50;

struct PostResult {
    bool Ok = false;
    int Status = 0;    // HTTP status when a response came
    QString Message;   // failure text; never holds the request body
};

// Error numbers of the socket failures, as the report shows them.
enum : int {
    ErrHostNotFound = 11001,
    ErrConnectionRefused = 10061,
    ErrTimedOut = 10060,
    ErrConnectionReset = 10054,
    ErrAbandoned = 10004,  // the post was abandoned (an interrupted call)
};

PostResult PostReport(const PostTarget& target, const QByteArray& body);

// The monitoring service's host from its setting, "name" or "name:port" (trimmed). A port that is
// not a number from 1 to 65535 leaves the whole text as the host and the port at 80.
struct ReportHost {
    QString Host;
    quint16 Port = 80;
};
ReportHost ParseReportHost(const QString& setting);

}  // namespace vortle::report
