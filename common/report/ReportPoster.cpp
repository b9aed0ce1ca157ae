#include "common/report/ReportPoster.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <optional>

namespace vortle::report {

namespace {

PostResult socketFailure(int number, const char* text) {
    return {false, 0, QString("Socket Error # %1\r\n%2").arg(number).arg(QString::fromLatin1(text))};
}

PostResult fromSocketError(QAbstractSocket::SocketError e) {
    switch (e) {
    case QAbstractSocket::HostNotFoundError: return socketFailure(ErrHostNotFound, "Host not found.");
    case QAbstractSocket::ConnectionRefusedError: return socketFailure(ErrConnectionRefused, "Connection refused.");
    case QAbstractSocket::SocketTimeoutError: return socketFailure(ErrTimedOut, "Connection timed out.");
    default: return socketFailure(ErrConnectionReset, "Connection reset by peer.");
    }
}

int remaining(const QDeadlineTimer& d) { return static_cast<int>(std::max<qint64>(0, d.remainingTime())); }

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

    QDeadlineTimer deadline(target.TimeoutMs);
    QTcpSocket socket;
    socket.connectToHost(host, target.Port);
    if (!socket.waitForConnected(remaining(deadline))) {
        switch (socket.error()) {
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::ConnectionRefusedError: return fromSocketError(socket.error());
        default: return socketFailure(ErrTimedOut, "Connection timed out.");
        }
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
        if (deadline.hasExpired() || !socket.waitForBytesWritten(remaining(deadline))) {
            if (deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
                return socketFailure(ErrTimedOut, "Connection timed out.");
            return fromSocketError(socket.error());
        }
    }

    // Read the head of the final answer (interim 1xx answers are passed over), then its body
    // (read and dropped) until its length or the close.
    QByteArray head;
    qsizetype headEnd = -1;
    int status = 0;
    QByteArray statusLine;
    for (;;) {
        while ((headEnd = head.indexOf("\r\n\r\n")) < 0) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining(deadline))) {
                if (deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError)
                    return socketFailure(ErrTimedOut, "Connection timed out.");
                return socketFailure(ErrConnectionReset, "Connection closed gracefully.");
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
    qint64 got = head.size() - (headEnd + 4);
    while ((length < 0 || got < length) && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remaining(deadline))) break;
        got += socket.readAll().size();
    }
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
