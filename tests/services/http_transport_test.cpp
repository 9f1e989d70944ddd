#include "services/http/http_transport.h"
#include "services/http/http_transport_notifier.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace tolvik {

namespace {

using TestServer = test::HttpTestServer;

std::optional<TransportError> transportFailureOf(QCoro::Task<HttpResponse> task)
{
    try {
        const HttpResponse response = test::waitForTask(std::move(task));
        ADD_FAILURE() << "answered " << response.status << " instead of failing";
    } catch (const TransportError& error) {
        return error;
    }
    return std::nullopt;
}

// Lets the real sockets move while virtual time stands still.
void pumpTransportEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

HttpRequest requestTo(const QUrl& url, const QByteArray& method = "GET")
{
    HttpRequest request;
    request.url = url;
    request.method = method;
    return request;
}

} // namespace

class HttpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HttpTransport::setUserAgent(QString());
        HttpTransport::setTrustedHosts({});
    }
    void TearDown() override { SetUp(); }

    HttpTransport transport;
    TestServer server;
};

TEST_F(HttpTransportTest, AnyStatusIsAResponseWithBodyAndHeaders)
{
    server.setHandler([](const TestServer::Request& request) {
        const int status = request.path().mid(QByteArrayLiteral("/status/").size()).toInt();
        TestServer::Reply reply = TestServer::Reply::text(status, status == 204 ? QByteArray() : request.method + ':' + request.body);
        reply.headers.append({"X-Echo-Method", request.method});
        return reply;
    });
    struct Case
    {
        QByteArray method;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"GET", 200, {}},
        {"POST", 201, R"({"a":1})"},
        {"PUT", 404, "x"},
        {"DELETE", 500, {}},
        {"PATCH", 204, "patch"},
        {"POST", 401, "creds"},
        {"GET", 400, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.status));
        HttpRequest request = requestTo(server.url(QStringLiteral("/status/%1").arg(c.status)), c.method);
        request.body = c.body;
        if (!c.body.isEmpty())
            request.setHeader("Content-Type", "application/json");
        const HttpResponse response = test::waitForTask(transport.send(request));
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.status == 204 ? QByteArray() : c.method + ':' + c.body);
        EXPECT_EQ(response.header("x-echo-method"), c.method);
        EXPECT_EQ(response.header("X-ECHO-METHOD"), c.method);
        EXPECT_FALSE(response.hasHeader("X-Missing"));
        EXPECT_EQ(response.url, request.url);
        const TestServer::Request& seen = server.requests().constLast();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body);
    }
}

TEST_F(HttpTransportTest, UserAgentPrefixLeadsEveryRequest)
{
    HttpTransport::setUserAgent(QStringLiteral("Tolvik/1.2.0 (macos)"));
    test::waitForTask(transport.send(requestTo(server.url(QStringLiteral("/plain")))));
    HttpRequest own = requestTo(server.url(QStringLiteral("/own")));
    own.setHeader("User-Agent", "Uploader/3");
    test::waitForTask(transport.send(own));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Tolvik/1.2.0 (macos)");
    EXPECT_EQ(server.requests()[1].header("User-Agent"), "Tolvik/1.2.0 (macos) Uploader/3");
}

TEST_F(HttpTransportTest, BearerGoesOnlyToTrustedHostsOverHttpsOrLoopback)
{
    HttpTransport::setTrustedHosts({QStringLiteral("https://api.tolvik.example/api/v1"), QStringLiteral("127.0.0.1"),
                                    QStringLiteral("LOCALHOST"), QStringLiteral("::1"),
                                    QStringLiteral("plain.tolvik.example")});
    struct Case
    {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://api.tolvik.example/api/v1/me", true},
        {"https://API.Tolvik.Example:443/x", true},
        {"https://api.tolvik.example:8443/x", false}, // another port of the backend's host
        {"http://api.tolvik.example/api/v1/me", false}, // plain http off loopback
        {"http://plain.tolvik.example/", false},
        {"https://plain.tolvik.example/", true},
        {"https://evil.example/", false},
        {"https://api.tolvik.example.evil.example/", false},
        {"http://127.0.0.1:8787/api", true},
        {"http://localhost:8787/api", true},
        {"http://[::1]:8787/api", true},
        {"http://127.0.0.2:8787/api", false}, // loopback, but not registered
        {"ftp://127.0.0.1/file", false},
        {"/relative/path", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpTransport::bearerAllowedFor(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;

    // A backend named by its URL: its scheme, host and port, nothing else of that host.
    HttpTransport::setTrustedHosts({QStringLiteral("http://127.0.0.1:8787")});
    const Case bound[] = {
        {"http://127.0.0.1:8787/api/v1/me", true},
        {"http://127.0.0.1:8788/mail/attachment", false},
        {"http://127.0.0.1/", false},
        {"https://127.0.0.1:8787/", false},
    };
    for (const Case& c : bound)
        EXPECT_EQ(HttpTransport::bearerAllowedFor(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST_F(HttpTransportTest, BearerHeaderIsSentOrDroppedByHost)
{
    HttpRequest request = requestTo(server.url(QStringLiteral("/me")));
    request.bearerToken = QStringLiteral("tok-123");

    HttpTransport::setTrustedHosts({QStringLiteral("api.tolvik.example")});
    EXPECT_EQ(test::waitForTask(transport.send(request)).status, 200); // dropped, not an error
    HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    test::waitForTask(transport.send(request));
    // A token that would break the header line is never sent.
    request.bearerToken = QStringLiteral("tok\r\nX-Injected: 1");
    test::waitForTask(transport.send(request));

    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer tok-123");
    EXPECT_FALSE(server.requests()[2].hasHeader("Authorization"));
    EXPECT_FALSE(server.requests()[2].hasHeader("X-Injected"));
}

TEST_F(HttpTransportTest, RedirectsKeepTheBearerOnlyOnTheOrigin)
{
    TestServer other;
    HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    server.setHandler([&other](const TestServer::Request& request) {
        if (request.path() == "/same")
            return TestServer::Reply::redirect(302, "/target?x=1");
        if (request.path() == "/away")
            return TestServer::Reply::redirect(307, other.url(QStringLiteral("/landing")).toEncoded());
        if (request.path() == "/see-other")
            return TestServer::Reply::redirect(303, "/target");
        if (request.path() == "/back")
            return TestServer::Reply::redirect(302, other.url(QStringLiteral("/bounce")).toEncoded());
        return TestServer::Reply::text(200, "at " + request.target);
    });
    other.setHandler([this](const TestServer::Request& request) {
        if (request.path() == "/bounce")
            return TestServer::Reply::redirect(302, server.url(QStringLiteral("/home")).toEncoded());
        return TestServer::Reply::text(200, "other " + request.method + ' ' + request.body);
    });

    HttpRequest same = requestTo(server.url(QStringLiteral("/same")));
    same.bearerToken = QStringLiteral("tok");
    const HttpResponse sameResponse = test::waitForTask(transport.send(same));
    EXPECT_EQ(sameResponse.body, "at /target?x=1");
    EXPECT_EQ(sameResponse.url, server.url(QStringLiteral("/target?x=1")));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer tok");

    // 307 keeps method and body, but not the credentials, on another origin.
    HttpRequest away = requestTo(server.url(QStringLiteral("/away")), "POST");
    away.bearerToken = QStringLiteral("tok");
    away.setHeader("Authorization", "Bearer caller-set");
    away.setHeader("Content-Type", "text/plain");
    away.body = "payload";
    const HttpResponse awayResponse = test::waitForTask(transport.send(away));
    EXPECT_EQ(awayResponse.body, "other POST payload");
    EXPECT_EQ(awayResponse.url, other.url(QStringLiteral("/landing")));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_FALSE(other.requests()[0].hasHeader("Authorization"));

    // 303 turns a POST into a GET without a body.
    HttpRequest seeOther = requestTo(server.url(QStringLiteral("/see-other")), "POST");
    seeOther.body = "form";
    seeOther.setHeader("Content-Type", "text/plain");
    EXPECT_EQ(test::waitForTask(transport.send(seeOther)).body, "at /target");
    const TestServer::Request& followed = server.requests().constLast();
    EXPECT_EQ(followed.method, "GET");
    EXPECT_TRUE(followed.body.isEmpty());
    EXPECT_FALSE(followed.hasHeader("Content-Type"));

    // Coming back to the origin after leaving it does not bring the token back.
    HttpRequest roundTrip = requestTo(server.url(QStringLiteral("/back")));
    roundTrip.bearerToken = QStringLiteral("tok");
    EXPECT_EQ(test::waitForTask(transport.send(roundTrip)).body, "at /home");
    EXPECT_FALSE(server.requests().constLast().hasHeader("Authorization"));
}

TEST_F(HttpTransportTest, RedirectLoopsEndAndUnfollowedRedirectsAreAnswers)
{
    server.setHandler([](const TestServer::Request& request) {
        if (request.path() == "/loop")
            return TestServer::Reply::redirect(302, "/loop");
        return TestServer::Reply::redirect(301, "/elsewhere");
    });
    HttpRequest loop = requestTo(server.url(QStringLiteral("/loop")));
    loop.maxRedirects = 3;
    const auto error = transportFailureOf(transport.send(loop));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportErrorKind::TooManyRedirects);
    EXPECT_EQ(server.requests().size(), 4);

    HttpRequest manual = requestTo(server.url(QStringLiteral("/moved")));
    manual.followRedirects = false;
    const HttpResponse response = test::waitForTask(transport.send(manual));
    EXPECT_EQ(response.status, 301);
    EXPECT_EQ(response.header("Location"), "/elsewhere");
}

TEST_F(HttpTransportTest, SilenceAfterSendingTimesOutButTricklingDataDoesNot)
{
    test::FakeClock clock;
    server.setHandler([](const TestServer::Request& request) {
        if (request.path() == "/slow")
            return TestServer::Reply{200, {}, "start-", TestServer::Behaviour::PartialThenHold};
        return TestServer::Reply::neverAnswer();
    });

    HttpRequest silent = requestTo(server.url(QStringLiteral("/silent")));
    silent.receiveTimeoutMs = 30000;
    auto silentTask = transport.send(silent);
    ASSERT_TRUE(server.waitForRequests(1));
    pumpTransportEvents(50);
    clock.advanceMs(29000);
    pumpTransportEvents(50);
    EXPECT_FALSE(silentTask.isReady());
    clock.advanceMs(1000);
    const auto timeout = transportFailureOf(std::move(silentTask));
    ASSERT_TRUE(timeout);
    EXPECT_EQ(timeout->kind(), TransportErrorKind::Timeout);
    EXPECT_FALSE(timeout->failedBeforeSending());

    // Each arrival restarts the silence limit: 20 s + 20 s of trickle is fine.
    auto slowTask = transport.send(requestTo(server.url(QStringLiteral("/slow"))));
    ASSERT_TRUE(server.waitForRequests(2));
    pumpTransportEvents(50);
    clock.advanceMs(20000);
    server.writeToLastConnection(QByteArray(500, 'a'));
    pumpTransportEvents(100);
    clock.advanceMs(20000);
    EXPECT_FALSE(slowTask.isReady());
    server.writeToLastConnection(QByteArray(500, 'b'));
    const HttpResponse slow = test::waitForTask(std::move(slowTask));
    EXPECT_EQ(slow.status, 200);
    EXPECT_EQ(slow.body, "start-" + QByteArray(500, 'a') + QByteArray(500, 'b'));
}

TEST_F(HttpTransportTest, OverallTimeLimitEndsAnExchange)
{
    test::FakeClock clock;
    server.setHandler([](const TestServer::Request&) { return TestServer::Reply::neverAnswer(); });
    HttpRequest request = requestTo(server.url(QStringLiteral("/hang")));
    request.timeoutMs = 500;
    auto task = transport.send(request);
    ASSERT_TRUE(server.waitForRequests(1));
    clock.advanceMs(500);
    const auto error = transportFailureOf(std::move(task));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportErrorKind::Timeout);
}

TEST_F(HttpTransportTest, CancellationStopsTheExchange)
{
    server.setHandler([](const TestServer::Request&) { return TestServer::Reply::neverAnswer(); });

    HttpRequest running = requestTo(server.url(QStringLiteral("/hang")));
    auto task = transport.send(running);
    ASSERT_TRUE(server.waitForRequests(1));
    running.cancellation.cancel(); // copies share the token
    const auto cancelled = transportFailureOf(std::move(task));
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->kind(), TransportErrorKind::Cancelled);
    EXPECT_FALSE(cancelled->failedBeforeSending());

    HttpRequest early = requestTo(server.url(QStringLiteral("/never-sent")));
    early.cancellation.cancel();
    const auto before = transportFailureOf(transport.send(early));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->kind(), TransportErrorKind::Cancelled);
    EXPECT_TRUE(before->failedBeforeSending());
    pumpTransportEvents(50);
    EXPECT_EQ(server.requests().size(), 1);
}

// Qt starts a reply that carries a body, or has a scheme other than http, on
// a queued call; a cancel or time-out in the same turn as the send must still
// stop it: nothing goes out and the exchange ends once.
TEST_F(HttpTransportTest, StoppingAReplyBeforeQtStartsItSendsNothingAndEndsOnce)
{
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("clip.bin"));
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'c'));
    }
    enum class Body { Bytes, File, Multipart, None };
    enum class Stop { Cancel, Deadline, ConnectTimeout };
    struct Case
    {
        const char* name;
        Body body;
        Stop stop;
        bool toServer; // false: an address Qt has no HTTP reply for
        TransportErrorKind kind;
    };
    const Case cases[] = {
        {"bytes, cancelled", Body::Bytes, Stop::Cancel, true, TransportErrorKind::Cancelled},
        {"file, cancelled", Body::File, Stop::Cancel, true, TransportErrorKind::Cancelled},
        {"multipart, cancelled", Body::Multipart, Stop::Cancel, true, TransportErrorKind::Cancelled},
        {"bytes, past the deadline", Body::Bytes, Stop::Deadline, true, TransportErrorKind::Timeout},
        {"multipart, connect time-out", Body::Multipart, Stop::ConnectTimeout, true, TransportErrorKind::Timeout},
        {"no http reply, cancelled", Body::None, Stop::Cancel, false, TransportErrorKind::Cancelled},
        {"no http reply with a body, time-out", Body::Bytes, Stop::ConnectTimeout, false, TransportErrorKind::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        const qsizetype before = server.requests().size();
        HttpRequest request = requestTo(c.toServer ? server.url(QStringLiteral("/early"))
                                                   : QUrl(QStringLiteral("tolvik-none://host/early")),
                                        c.body == Body::None ? "GET" : "PUT");
        if (c.body == Body::Bytes)
            request.body = QByteArray(2048, 'b');
        else if (c.body == Body::File)
            request.bodyFilePath = filePath;
        else if (c.body == Body::Multipart)
            request.multipart = {{QStringLiteral("file"), QStringLiteral("clip.bin"), {}, {}, filePath}};
        request.timeoutMs = c.stop == Stop::Deadline ? 100 : 0;
        request.connectTimeoutMs = 1000;

        auto task = transport.send(request);
        if (c.stop == Stop::Cancel)
            request.cancellation.cancel();
        else
            clock.advanceMs(c.stop == Stop::Deadline ? 100 : 1000);
        const auto error = transportFailureOf(std::move(task));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        pumpTransportEvents(200);
        EXPECT_EQ(server.requests().size(), before) << "the stopped request went out anyway";
        // The reply's end is told on a later turn; a loaded machine can take longer than the pump above.
        EXPECT_TRUE(test::pumpUntil([] { return HttpTransport::requestsInFlight() == 0; }, 10000))
            << HttpTransport::requestsInFlight();
    }
}

TEST_F(HttpTransportTest, RefusedConnectionFailsBeforeSendingButADropMidAnswerDoesNot)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const auto refused = transportFailureOf(
        transport.send(requestTo(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)))));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), TransportErrorKind::ConnectionRefused);
    EXPECT_TRUE(refused->failedBeforeSending());
    EXPECT_EQ(refused->networkError(), int(QNetworkReply::ConnectionRefusedError));
    EXPECT_FALSE(refused->message().isEmpty());

    server.setHandler([](const TestServer::Request&) {
        return TestServer::Reply{200, {}, QByteArray(400, 'z'), TestServer::Behaviour::DropMidResponse};
    });
    const auto dropped = transportFailureOf(transport.send(requestTo(server.url(QStringLiteral("/drop")), "POST")));
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind(), TransportErrorKind::RemoteClosed);
    EXPECT_FALSE(dropped->failedBeforeSending());
}

TEST_F(HttpTransportTest, MultipartBodyCarriesFieldsBytesAndFiles)
{
    QTemporaryDir dir;
    const QString notesPath = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile notes(notesPath);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("line one\r\nline two\n");
    }
    HttpRequest request = requestTo(server.url(QStringLiteral("/upload")), "POST");
    request.multipart = {
        {QStringLiteral("caption"), {}, {}, "hello", {}},
        {QStringLiteral("photo"), QStringLiteral("my \"cat\"\r\n.png"), QStringLiteral("image/png"),
         QByteArray("\x89PNG\0\x01", 6), {}},
        {QStringLiteral("notes"), QStringLiteral("notes.txt"), QStringLiteral("text/plain"), {}, notesPath},
    };
    EXPECT_EQ(test::waitForTask(transport.send(request)).status, 200);
    ASSERT_EQ(server.requests().size(), 1);
    const TestServer::Request& seen = server.requests()[0];
    EXPECT_TRUE(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const auto parts = TestServer::parseMultipart(seen.header("Content-Type"), seen.body);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].name, "caption");
    EXPECT_TRUE(parts[0].fileName.isEmpty());
    EXPECT_EQ(parts[0].data, "hello");
    EXPECT_EQ(parts[1].name, "photo");
    // Quotes and line breaks in a file name are encoded, not spliced into the header.
    EXPECT_EQ(parts[1].fileName, "my %22cat%22%0D%0A.png");
    EXPECT_EQ(parts[1].contentType, "image/png");
    EXPECT_EQ(parts[1].data, QByteArray("\x89PNG\0\x01", 6));
    EXPECT_EQ(parts[2].fileName, "notes.txt");
    EXPECT_EQ(parts[2].data, "line one\r\nline two\n");

    // A file that cannot be read fails before anything goes out.
    HttpRequest missing = requestTo(server.url(QStringLiteral("/upload")), "POST");
    missing.multipart = {{QStringLiteral("f"), QStringLiteral("gone.bin"), {}, {}, dir.filePath(QStringLiteral("gone.bin"))}};
    const auto error = transportFailureOf(transport.send(missing));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TransportErrorKind::LocalFile);
    EXPECT_TRUE(error->failedBeforeSending());
    pumpTransportEvents(50);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(HttpTransportTest, UploadProgressRunsToTheFullSize)
{
    const QByteArray payload(3 * 1024 * 1024, 'p');
    HttpRequest request = requestTo(server.url(QStringLiteral("/big")), "PUT");
    request.body = payload;
    QList<QPair<qint64, qint64>> progress;
    request.onUploadProgress = [&](qint64 sent, qint64 total) { progress.append({sent, total}); };
    EXPECT_EQ(test::waitForTask(transport.send(request)).status, 200);
    ASSERT_FALSE(progress.isEmpty());
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_GE(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(progress.constLast(), qMakePair(qint64(payload.size()), qint64(payload.size())));
    EXPECT_EQ(server.requests().constLast().body.size(), payload.size());
}

TEST_F(HttpTransportTest, UpgradeRequiredIsAnnouncedAndStillAnswered)
{
    server.setHandler([](const TestServer::Request& request) {
        return TestServer::Reply::json(request.path() == "/old" ? 426 : 200, R"({"error":"upgrade"})");
    });
    QSignalSpy spy(&HttpTransport::notifier(), &HttpTransportNotifier::upgradeRequired);
    EXPECT_EQ(test::waitForTask(transport.send(requestTo(server.url(QStringLiteral("/fine"))))).status, 200);
    EXPECT_EQ(spy.count(), 0);
    const HttpResponse response = test::waitForTask(transport.send(requestTo(server.url(QStringLiteral("/old")))));
    EXPECT_EQ(response.status, 426);
    EXPECT_EQ(response.body, R"({"error":"upgrade"})");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toUrl(), server.url(QStringLiteral("/old")));
}

TEST_F(HttpTransportTest, WorksFromAWorkerThreadWithItsOwnManager)
{
    server.setHandler([](const TestServer::Request&) { return TestServer::Reply::text(200, "from worker"); });
    const QUrl url = server.url(QStringLiteral("/w"));
    HttpResponse answered;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        HttpTransport local;
        try {
            answered = test::waitForTask(local.send(requestTo(url)));
        } catch (const std::exception& error) {
            answered.body = error.what();
        }
    }));
    worker->start();
    QDeadlineTimer deadline(5000);
    while (!worker->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(worker->wait(1000));
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "from worker");
}

} // namespace tolvik
