#include "common/report/ReportPoster.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <variant>

namespace vortle::report {

namespace {

PostResult socketFailure(int number, const char* text) {
    return {false, 0, QString("Socket Error # %1\r\n%2").arg(number).arg(QString::fromLatin1(text))};
}

PostResult timedOut() { return socketFailure(ErrTimedOut, "Connection timed out."); }
PostResult abandonedPost() { return socketFailure(ErrAbandoned, "Post abandoned."); }

PostResult fromSocketError(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::HostNotFoundError: return socketFailure(ErrHostNotFound, "Host not found.");
    case QAbstractSocket::ConnectionRefusedError: return socketFailure(ErrConnectionRefused, "Connection refused.");
    case QAbstractSocket::SocketTimeoutError: return timedOut();
    default: return socketFailure(ErrConnectionReset, "Connection reset by peer.");
    }
}

int remaining(const QDeadlineTimer& d) { return static_cast<int>(std::max<qint64>(0, d.remainingTime())); }

bool abandoned(const PostTarget& t) { return t.Abandon && t.Abandon->load(); }

// One wait on the service: at most kAbandonSliceMs, and no longer than the deadline.
int slice(const QDeadlineTimer& d) { return std::min(kAbandonSliceMs, remaining(d)); }

enum class Wait { Done, Closed, TimedOut, Abandoned };

// Waits in slices, until `step` (one wait of the socket for at most the given ms) succeeds, the
// socket closes, the deadline passes or the post is abandoned.
template <class Step>
Wait waitInSlices(QTcpSocket& socket, const QDeadlineTimer& deadline, const PostTarget& t, Step step) {
    for (;;) {
        if (abandoned(t)) return Wait::Abandoned;
        if (deadline.hasExpired()) return Wait::TimedOut;
        if (step(slice(deadline))) return Wait::Done;
        // A wait that ended without its event on an open socket is a slice over; anything else
        // closed the socket (what came with the close is still taken).
        if (socket.state() != QAbstractSocket::ConnectedState) return step(0) ? Wait::Done : Wait::Closed;
    }
}

// Connects to the host's addresses in turn, waiting in slices (a connection under way cannot be
// given up through the socket class's own wait). The connected socket, or the failure.
std::variant<int, PostResult> connectTo(const QString& host, quint16 port, const QDeadlineTimer& deadline,
                                        const PostTarget& t) {
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        return socketFailure(ErrHostNotFound, "Host not found.");
    bool refused = false;
    for (const QHostAddress& a : info.addresses()) {
        sockaddr_storage address{};
        socklen_t length = 0;
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            auto* in = reinterpret_cast<sockaddr_in*>(&address);
            in->sin_family = AF_INET;
            in->sin_port = htons(port);
            in->sin_addr.s_addr = htonl(a.toIPv4Address());
            length = sizeof(sockaddr_in);
        } else if (a.protocol() == QAbstractSocket::IPv6Protocol) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(port);
            const Q_IPV6ADDR v6 = a.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &v6, sizeof v6);
            in6->sin6_scope_id = a.scopeId().toUInt();
            length = sizeof(sockaddr_in6);
        } else {
            continue;
        }
        const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
        while (error == EINPROGRESS || error == EINTR) {
            if (abandoned(t) || deadline.hasExpired()) {
                ::close(fd);
                return abandoned(t) ? abandonedPost() : timedOut();
            }
            pollfd p{fd, POLLOUT, 0};
            const int n = ::poll(&p, 1, slice(deadline));
            if (n < 0 && errno != EINTR) {
                error = errno;
            } else if (n > 0) {
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            }
        }
        if (error == 0) return fd;
        ::close(fd);
        refused = refused || error == ECONNREFUSED;
    }
    return refused ? socketFailure(ErrConnectionRefused, "Connection refused.") : timedOut();
}

// The status of a status line "HTTP/x.y nnn reason": three digits from 100 to 599.
std::optional<int> StatusOf(const QByteArray& statusLine) {
    if (!statusLine.startsWith("HTTP/")) return std::nullopt;
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() < 2 || parts[1].size() != 3) return std::nullopt;
    for (char c : parts[1])
        if (c < '0' || c > '9') return std::nullopt;
    const int status = parts[1].toInt();
    if (status < 100 || status > 599) return std::nullopt;
    return status;
}

}  // namespace

PostResult PostReport(const PostTarget& target, const QByteArray& body) {
    const QString host = target.Host.trimmed();
    if (host.isEmpty()) return socketFailure(ErrHostNotFound, "Host not found.");
    if (abandoned(target)) return abandonedPost();

    QDeadlineTimer deadline(target.TimeoutMs);
    const std::variant<int, PostResult> connected = connectTo(host, target.Port, deadline, target);
    if (const PostResult* failure = std::get_if<PostResult>(&connected)) return *failure;
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(std::get<int>(connected))) {
        ::close(std::get<int>(connected));
        return fromSocketError(socket.error());
    }

    QByteArray request;
    request += "POST " + target.Path.toUtf8() + " HTTP/1.1\r\n";
    request += "Host: " + host.toUtf8() + (target.Port != 80 ? ":" + QByteArray::number(target.Port) : QByteArray()) + "\r\n";
    request += "Content-Type: multipart/form-data\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "Connection: close\r\n\r\n";
    request += body;
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        switch (waitInSlices(socket, deadline, target, [&](int ms) { return socket.waitForBytesWritten(ms); })) {
        case Wait::Done: break;
        case Wait::Closed: return fromSocketError(socket.error());
        case Wait::TimedOut: return timedOut();
        case Wait::Abandoned: return abandonedPost();
        }
    }
    // Bytes to read: already there, or waited for.
    const auto readable = [&] {
        return waitInSlices(socket, deadline, target,
                            [&](int ms) { return socket.bytesAvailable() > 0 || socket.waitForReadyRead(ms); });
    };

    // Read the head of the final answer (interim 1xx answers are passed over), then its body
    // (read and dropped) until its length or the close.
    QByteArray head;
    qsizetype headEnd = -1;
    int status = 0;
    QByteArray statusLine;
    for (;;) {
        while ((headEnd = head.indexOf("\r\n\r\n")) < 0) {
            switch (readable()) {
            case Wait::Done: break;
            case Wait::Closed: return socketFailure(ErrConnectionReset, "Connection closed gracefully.");
            case Wait::TimedOut: return timedOut();
            case Wait::Abandoned: return abandonedPost();
            }
            head += socket.readAll();
            if (head.size() > 65536) return socketFailure(ErrConnectionReset, "Connection reset by peer.");
        }
        statusLine = head.left(head.indexOf("\r\n"));
        const std::optional<int> code = StatusOf(statusLine);
        if (!code) return {false, 0, "Invalid HTTP response."};
        status = *code;
        if (status >= 200) break;
        // An interim answer: the final one follows it (or the server closes, a failure above).
        head.remove(0, headEnd + 4);
    }

    qint64 length = -1;
    for (const QByteArray& line : head.left(headEnd).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:")) length = l.mid(15).trimmed().toLongLong();
    }
    // The answer is known: its body is read for the service's sake, until its end, the close, the
    // deadline or an abandon.
    qint64 got = head.size() - (headEnd + 4);
    while ((length < 0 || got < length) && readable() == Wait::Done) got += socket.readAll().size();
    socket.abort();

    if (status < 300) return {true, status, {}};
    // Refused, or a redirect, which is not followed (the report carries a password): the status
    // line says which.
    return {false, status, QString::fromLatin1(statusLine)};
}

ReportHost ParseReportHost(const QString& setting) {
    const QString host = setting.trimmed();
    const qsizetype colon = host.lastIndexOf(':');
    bool portOk = false;
    const uint port = colon > 0 ? host.mid(colon + 1).toUInt(&portOk) : 0;
    if (portOk && port > 0 && port <= 65535) return {host.left(colon), static_cast<quint16>(port)};
    return {host, 80};
}

}  // namespace vortle::report
