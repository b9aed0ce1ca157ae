/*
 * Tests PostReport against LocalHttpServer on loopback. It checks the request actually sent, which
 * answers count as success, and the failure messages whose error numbers ErrorNumberFromMessage
 * reads back. It also checks the timeout, abandoning a post from another thread, the
 * CountFailedPost threshold and ParseReportHost. Each test builds its own servers, and their
 * destructors join their threads when the scope ends.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/report/ReportPoster.h"
#include "common/report/ReportText.h"
#include "common/report/WebReport.h"
#include "LocalHttpServer.h"

using namespace vortle::report;

namespace {

PostTarget local(quint16 port, int timeoutMs = 5000) {
    PostTarget t;
    t.Host = "127.0.0.1";
    t.Port = port;
    t.TimeoutMs = timeoutMs;
    return t;
}

// Binds port 0 to get a free port and closes it at once, so a later connection there is expected
// to be refused.
quint16 refusedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

}  // namespace

TEST(ReportPost, SendsTheReportAsItsBodyWithTheFixedPathAndContentType) {
    LocalHttpServer server(HttpReply(200, "OK"));
    const QByteArray body = "<?xml version=\"1.0\"?><VortleReport><OM_ID>F1ABC</OM_ID></VortleReport>";
    const PostResult r = PostReport(local(server.port()), body);
    EXPECT_TRUE(r.Ok) << r.Message.toStdString();
    EXPECT_EQ(r.Status, 200);
    const auto reqs = server.requests();
    // ASSERT stops the test before reqs[0] is read when nothing arrived.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].Line, "POST /tuvortle-ihm/tuvortle-set.php HTTP/1.1");
    // The header is matched with its CRLF, so no parameter may follow the content type.
    EXPECT_TRUE(reqs[0].Headers.contains("Content-Type: multipart/form-data\r\n"));
    EXPECT_TRUE(reqs[0].Headers.contains("Content-Length: " + QByteArray::number(body.size())));
    EXPECT_EQ(reqs[0].Body, body);
}

TEST(ReportPost, FailuresCarryTheNumbersTheReportShows) {
    // An empty host is a host not found: the rule that switches Web off reads 11001.
    PostTarget none;
    // A default PostTarget has an empty host.
    const PostResult empty = PostReport(none, "x");
    EXPECT_FALSE(empty.Ok);
    EXPECT_EQ(ErrorNumberFromMessage(empty.Message), 11001);
    // Both readers of the message must agree on the same number.
    EXPECT_EQ(ErrorDigitsAt16(empty.Message), "11001");

    const PostResult refused = PostReport(local(refusedPort()), "x");
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(ErrorNumberFromMessage(refused.Message), 10061);
}

// Only a final answer of 2xx is a success; interim answers are passed over; a redirect is never
// followed and says its status.
TEST(ReportPost, OnlyAFinal2xxAnswerIsASuccess) {
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
        int status;
        const char* message;  // the failure text
    } cases[] = {
        {"200", HttpReply(200, "OK"), true, 200, ""},
        {"204", HttpReply(204, "No Content"), true, 204, ""},
        {"100 then 200", "HTTP/1.1 100 Continue\r\n\r\n" + HttpReply(200, "OK"), true, 200, ""},
        {"100 then close", "HTTP/1.1 100 Continue\r\n\r\n", false, 0,
         "Socket Error # 10054\r\nConnection closed gracefully."},
        {"099", "HTTP/1.1 099 Odd\r\nContent-Length: 0\r\n\r\n", false, 0, "Invalid HTTP response."},
        {"two digits", "HTTP/1.1 20 OK\r\nContent-Length: 0\r\n\r\n", false, 0, "Invalid HTTP response."},
        {"500", HttpReply(500, "Internal Server Error"), false, 500, "HTTP/1.1 500 Internal Server Error"},
        {"302", HttpReply(302, "Found", "Location: http://127.0.0.1:1/x\r\n"), false, 302,
         "HTTP/1.1 302 Found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case makes requests() count only this case's request.
        LocalHttpServer server(c.reply);
        const PostResult r = PostReport(local(server.port()), "<ForumPassword>pw</ForumPassword>");
        EXPECT_EQ(r.Ok, c.ok) << r.Message.toStdString();
        EXPECT_EQ(r.Status, c.status);
        EXPECT_EQ(r.Message.toStdString(), c.message);
        // Exactly one request per case: the 302 is not retried, and the 100 does not cause a
        // second send.
        EXPECT_EQ(server.requests().size(), 1u);
    }

    // The redirect's target would receive the password: it is never asked.
    LocalHttpServer target(HttpReply(200, "OK"));
    // target is declared first because its port goes into the Location header, so it also outlives
    // moving.
    LocalHttpServer moving(HttpReply(302, "Found",
                                     "Location: http://127.0.0.1:" + QByteArray::number(target.port()) + "/x\r\n"));
    EXPECT_FALSE(PostReport(local(moving.port()), "<ForumPassword>pw</ForumPassword>").Ok);
    EXPECT_TRUE(target.requests().empty());
}

TEST(ReportPost, AServerThatNeverAnswersTimesOut) {
    // An empty reply makes the server read the request and then hold the connection without
    // answering.
    LocalHttpServer silent{QByteArray()};
    QElapsedTimer t;
    t.start();
    const PostResult r = PostReport(local(silent.port(), 600), "x");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(ErrorNumberFromMessage(r.Message), 10060);
    // These bounds bracket the 600 ms timeout given to this target.
    EXPECT_GE(t.elapsed(), 500);
    EXPECT_LT(t.elapsed(), 3000);
}

// A post abandoned from another thread (the program shuts down) ends at once, whatever the
// service does: one that accepts and never answers, one that sends a head without a length and
// keeps the connection open. An abandoned target starts no post.
TEST(ReportPost, AnAbandonedPostEndsAtOnce) {
    const struct {
        const char* name;
        QByteArray reply;
        bool ok;  // the answer was known before the abandon
    } cases[] = {
        {"never answers", QByteArray(), false},
        {"head without a length", "HTTP/1.1 200 OK\r\n\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // keepOpen holds the connection after the reply. With an empty reply the server never
        // answers.
        LocalHttpServer server(c.reply, /*keepOpen=*/true);
        // The flag is shared between this thread and the copy held by the PostTarget.
        auto abandon = std::make_shared<std::atomic<bool>>(false);
        PostTarget t = local(server.port(), 20000);
        t.Abandon = abandon;
        std::atomic<bool> done{false};
        PostResult r;
        // The post runs on its own thread so this thread can raise the flag. r is read only after
        // join.
        std::thread post([&] {
            r = PostReport(t, "x");
            done = true;
        });
        // The request reached the service, which holds the connection.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits up to 10 s for the request to be recorded, so the abandon lands while the post is
        // waiting on the service.
        while (server.requests().empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(server.requests().size(), 1u);
        // The post is still running here. The short end measured below therefore comes from the
        // abandon, not from the 20000 ms timeout.
        EXPECT_FALSE(done.load());
        QElapsedTimer since;
        since.start();
        abandon->store(true);
        post.join();
        EXPECT_LT(since.elapsed(), 1000);
        // With a head and no length the status is known, so the post succeeds even though it was
        // abandoned while reading the body.
        EXPECT_EQ(r.Ok, c.ok) << r.Message.toStdString();
        if (!c.ok) {
            EXPECT_EQ(ErrorNumberFromMessage(r.Message), ErrAbandoned);
        }
    }
    LocalHttpServer server(HttpReply(200, "OK"));
    PostTarget t = local(server.port());
    // The flag is already set before the call: no connection is made and the server records
    // nothing.
    t.Abandon = std::make_shared<std::atomic<bool>>(true);
    EXPECT_EQ(ErrorNumberFromMessage(PostReport(t, "x").Message), ErrAbandoned);
    EXPECT_TRUE(server.requests().empty());
}

TEST(ReportPost, ErrorNumbersAreReadAfterEitherMarker) {
    struct Case {
        const char* message;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"Socket Error # 11001\r\nHost not found.", 11001},
        {"Erreur de socket n\u00b0 10061\r\nConnexion refus\u00e9e.", 10061},
        {"n\u00b0 10060 then # 11001", 10060},  // the degree sign wins
        {"HTTP/1.1 404 Not Found", std::nullopt},
        {"Socket Error # abcde", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorNumberFromMessage(QString::fromUtf8(c.message)), c.number) << c.message;
}

TEST(ReportPost, FailedPostsSwitchWebOffOnlyAfterFiveHostNotFound) {
    // The counter persists across calls. Tests reset it to 0, as toggling the Web switch would.
    std::atomic<std::uint16_t> failures{0};
    for (int i = 1; i <= 5; ++i) {
        const PostFailure f = CountFailedPost(failures, "11001");
        EXPECT_EQ(f.Count, i);
        EXPECT_EQ(f.Number, 11001);
        // Only the fifth consecutive 11001 raises SwitchWebOff.
        EXPECT_EQ(f.SwitchWebOff, i == 5);
    }
    failures = 0;
    // Other numbers never switch Web off, even past five failures.
    for (int i = 1; i <= 8; ++i) EXPECT_FALSE(CountFailedPost(failures, "10061").SwitchWebOff);
}

TEST(ReportHostSetting, NameOrNameAndPort) {
    struct Case {
        const char* setting;
        const char* host;
        quint16 port;
    };
    // The setting is trimmed. A port of 0, 65536 or a non-number, or an empty name before the
    // colon, keeps the whole setting as the host with port 80.
    const Case cases[] = {
        {"", "", 80},
        {"  monitor.example  ", "monitor.example", 80},
        {"monitor.example:8080", "monitor.example", 8080},
        {"monitor.example:0", "monitor.example:0", 80},
        {"monitor.example:65536", "monitor.example:65536", 80},
        {"monitor.example:http", "monitor.example:http", 80},
        {":8080", ":8080", 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const vortle::report::ReportHost h = vortle::report::ParseReportHost(QString::fromLatin1(c.setting));
        EXPECT_EQ(h.Host.toStdString(), c.host);
        EXPECT_EQ(h.Port, c.port);
    }
}
