// A one-request-at-a-time HTTP server on 127.0.0.1 for the report tests: records each request's
// line, headers and body, and answers with a chosen reply or not at all.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Line is the request line without its CRLF. Headers is the text between that line and the blank
// line, without the final CRLFCRLF. Body is everything after the blank line.
struct RecordedRequest {
    QByteArray Line;
    QByteArray Headers;
    QByteArray Body;
};

// Qt's network classes want the application object of the process.
inline void EnsureApplication() {
    // The statics give argv storage that outlives the single QCoreApplication; later calls see the
    // instance and create nothing.
    static int argc = 1;
    static char name[] = "test_report";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class LocalHttpServer {
public:
    // reply: the whole response to send; empty = never answer (the connection stays open).
    // keepOpen: the connection stays open after the reply too.
    explicit LocalHttpServer(QByteArray reply, bool keepOpen = false) : reply_(std::move(reply)), keepOpen_(keepOpen) {
        EnsureApplication();
        ready_.store(false);
        // The constructor spins until run() has bound a port, so port() is valid as soon as
        // construction returns.
        thread_ = std::thread([this] { run(); });
        while (!ready_.load()) std::this_thread::yield();
    }
    // Every wait in run() is bounded (50 ms, or 1000 ms for writing and disconnecting), so join
    // returns soon after stop_ is seen.
    ~LocalHttpServer() {
        stop_.store(true);
        thread_.join();
    }
    quint16 port() const { return port_.load(); }
    // Returns a copy taken under the mutex, because the server thread may append at the same time.
    std::vector<RecordedRequest> requests() {
        std::lock_guard l(m_);
        return requests_;
    }

private:
    // The server and its sockets live on this thread. One connection is served to its end before
    // the next is accepted.
    void run() {
        QTcpServer server;
        // Port 0 lets the system pick a free port.
        server.listen(QHostAddress::LocalHost, 0);
        port_.store(server.serverPort());
        ready_.store(true);
        while (!stop_.load()) {
            if (!server.waitForNewConnection(50)) continue;
            QTcpSocket* s = server.nextPendingConnection();
            QByteArray in;
            qsizetype headEnd = -1;
            qint64 length = 0;
            while (!stop_.load()) {
                // The head is searched for until found once. The Content-Length match ignores
                // case, and trimmed() drops the '\r' left by splitting on '\n'. Example:
                // "Content-Length: 5" gives mid(15) = " 5" and length 5. Without the header,
                // length stays 0.
                if (headEnd < 0 && (headEnd = in.indexOf("\r\n\r\n")) >= 0) {
                    for (const QByteArray& l : in.left(headEnd).split('\n'))
                        if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
                }
                // The body is complete when the bytes after the 4-byte blank line reach length.
                // For example, headEnd 40 and length 5 need in.size() of at least 49.
                if (headEnd >= 0 && in.size() - headEnd - 4 >= length) break;
                if (s->waitForReadyRead(50)) in += s->readAll();
            }
            // A connection that closes or is stopped before a full head records nothing.
            if (headEnd >= 0) {
                RecordedRequest r;
                r.Line = in.left(in.indexOf("\r\n"));
                r.Headers = in.mid(r.Line.size() + 2, headEnd - r.Line.size() - 2);
                r.Body = in.mid(headEnd + 4);
                std::lock_guard l(m_);
                requests_.push_back(r);
            }
            // With an empty reply, or keepOpen, the connection is held until the peer disconnects
            // or stop_ is set.
            if (reply_.isEmpty() || keepOpen_) {
                if (!reply_.isEmpty()) {
                    s->write(reply_);
                    s->waitForBytesWritten(1000);
                }
                while (!stop_.load() && s->state() == QAbstractSocket::ConnectedState) s->waitForReadyRead(50);
            } else {
                // Otherwise the reply is written and the server closes its end, waiting up to 1000
                // ms for each step.
                s->write(reply_);
                s->waitForBytesWritten(1000);
                s->disconnectFromHost();
                if (s->state() != QAbstractSocket::UnconnectedState) s->waitForDisconnected(1000);
            }
            delete s;
        }
    }

    QByteArray reply_;
    bool keepOpen_ = false;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::atomic<quint16> port_{0};
    std::mutex m_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// The body is always "ok", with Content-Length 2 and Connection: close. Each extraHeaders line
// must end in CRLF, since it is joined directly before Content-Length.
inline QByteArray HttpReply(int status, const char* reason, const QByteArray& extraHeaders = {}) {
    const QByteArray body = "ok";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" + extraHeaders +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
