#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

namespace tolvik::test {
namespace {

using devbackend::ScriptedAnswer;

class HooksTest : public ::testing::Test
{
protected:
    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount alice = server.createAccount(QStringLiteral("alice@example.com"));
};

TEST_F(HooksTest, OverridesAnswerOnceRepeatedlyOrByQueryThenTheRealRouteReturns)
{
    server->overrideRoute("GET", QStringLiteral("/api/v1/me"), ScriptedAnswer::json(503, Json{{"detail", "maintenance"}}));
    const HttpResult scripted = http.get(QStringLiteral("/api/v1/me"), alice.accessToken);
    EXPECT_EQ(scripted.status, 503);
    EXPECT_EQ(scripted.json()["detail"], "maintenance");
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), alice.accessToken).status, 200);

    ScriptedAnswer twice = ScriptedAnswer::json(429, Json{{"detail", {{"code", "rate_limited"}, {"retry_after", 3}}}});
    twice.times = 2;
    twice.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("3")));
    server->overrideRoute("GET", QStringLiteral("/api/v1/teams"), twice);
    const HttpResult limited = http.get(QStringLiteral("/api/v1/teams"), alice.accessToken);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.header("Retry-After"), "3");
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/teams"), alice.accessToken).status, 429);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/teams"), alice.accessToken).status, 200);

    ScriptedAnswer always = ScriptedAnswer::json(500, Json::object());
    always.times = 0;
    server->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"), always, QStringLiteral("room_id=r1"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/since?room_id=r1"), alice.accessToken).status, 500);
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/since?room_id=r2"), alice.accessToken).status, 404);
    server->clearOverrides();
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/chat/since?room_id=r1"), alice.accessToken).status, 404);
}

TEST_F(HooksTest, DroppedOrSilentScriptedAnswersNeverAnswer)
{
    // Repeated: the HTTP client resends a request whose connection was dropped.
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    server->overrideRoute("GET", QStringLiteral("/api/v1/teams"), dropped);
    const HttpResult cut = http.get(QStringLiteral("/api/v1/teams"), alice.accessToken);
    EXPECT_TRUE(cut.finished);
    EXPECT_NE(cut.error, QNetworkReply::NoError);
    EXPECT_EQ(cut.status, 0);

    ScriptedAnswer silent;
    silent.neverAnswer = true;
    server->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms"), silent);
    EXPECT_FALSE(http.send("GET", QStringLiteral("/api/v1/chat/rooms"), {}, {}, 200).finished);
}

TEST_F(HooksTest, ADelayedAnswerArrivesOnceTimeReachesIt)
{
    FakeClock clock;
    ScriptedAnswer slow = ScriptedAnswer::json(202, Json{{"late", true}});
    slow.delayMs = 5'000;
    server->overrideRoute("POST", QStringLiteral("/api/v1/onboarding/seed"), slow);
    QNetworkAccessManager network;
    QNetworkRequest request(server.baseUrl().resolved(QUrl(QStringLiteral("/api/v1/onboarding/seed"))));
    QNetworkReply* reply = network.post(request, QByteArray("{}"));
    // Let the request reach the server, then move time to the answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->requestsTo(QStringLiteral("/api/v1/onboarding/seed")).isEmpty(); }, 5000));
    clock.advanceMs(4'999);
    EXPECT_FALSE(QTest::qWaitFor([&] { return reply->isFinished(); }, 100));
    clock.advanceMs(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
    EXPECT_EQ(reply->readAll(), QByteArray(R"({"late":true})"));
    delete reply;
}

TEST_F(HooksTest, TheRequestLogKeepsMethodPathQueryHeadersAndBody)
{
    server->clearRequestLog();
    http.postJson(QStringLiteral("/api/v1/chat/send?trace=1"), Json{{"id", "x"}}, alice.accessToken, {{"Idempotency-Key", "idem-7"}});
    http.get(QStringLiteral("/api/v1/me"), alice.accessToken);
    const auto log = server->requestLog();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, QStringLiteral("/api/v1/chat/send"));
    EXPECT_EQ(log[0].query, QStringLiteral("trace=1"));
    EXPECT_EQ(log[0].header("idempotency-key"), "idem-7");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + alice.accessToken.toUtf8());
    EXPECT_EQ(log[0].body, QByteArray(R"({"id":"x"})"));
    EXPECT_EQ(server->requestsTo(QStringLiteral("/api/v1/me"), "GET").size(), 1);
}

TEST_F(HooksTest, EveryRequestIsAnsweredIntoTheLogWithItsStatusButNoSecret)
{
    QStringList lines;
    QObject::connect(server.operator->(), &devbackend::DevBackend::requestAnswered, server.operator->(),
                     [&lines](const devbackend::HttpRequest& request, int status) {
                         lines << devbackend::requestLogLine(request, status);
                     });
    ScriptedAnswer dropped;
    dropped.dropConnection = true;
    server->overrideRoute("GET", QStringLiteral("/api/v1/teams"), dropped);
    http.get(QStringLiteral("/api/v1/me?access_token=") + alice.accessToken, alice.accessToken);
    http.get(QStringLiteral("/api/v1/nowhere"), alice.accessToken);
    http.get(QStringLiteral("/api/v1/teams"), alice.accessToken);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("GET /api/v1/me 200"));
    EXPECT_EQ(lines[1], QStringLiteral("GET /api/v1/nowhere 404"));
    EXPECT_EQ(lines[2], QStringLiteral("GET /api/v1/teams -"));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(alice.accessToken)) << line.toStdString();
}

TEST(RequestLogLineTest, ShowsMethodPathAndStatusOnly)
{
    struct Case
    {
        const char* rawPath;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"/auth/v1/token?grant_type=password", 200, "POST /auth/v1/token 200"},
        {"/storage/v1/object/sign/a%20b?token=eyJabc", 403, "POST /storage/v1/object/sign/a%20b 403"},
        {"/api/v1/chat/rooms", 0, "POST /api/v1/chat/rooms -"},
    };
    for (const Case& c : cases) {
        devbackend::HttpRequest request;
        request.method = "POST";
        request.rawPath = QString::fromLatin1(c.rawPath);
        request.body = "{\"password\":\"secret\"}";
        EXPECT_EQ(devbackend::requestLogLine(request, c.status), QString::fromLatin1(c.line)) << c.rawPath;
    }
    devbackend::HttpRequest control;
    control.method = "GET";
    control.rawPath = QStringLiteral("/a\nb");
    EXPECT_EQ(devbackend::requestLogLine(control, 200), QStringLiteral("GET /a%0ab 200"));
    devbackend::HttpRequest longPath;
    longPath.method = "GET";
    longPath.rawPath = QLatin1Char('/') + QString(400, QLatin1Char('a'));
    const QString line = devbackend::requestLogLine(longPath, 200);
    EXPECT_EQ(line, QStringLiteral("GET /") + QString(199, QLatin1Char('a')) + QStringLiteral("... 200"));
}

TEST_F(HooksTest, StorageKeepsObjectsBehindTheBearerAndSignedUrls)
{
    FakeClock clock;
    const QList<QPair<QByteArray, QByteArray>> auth = {{"Authorization", "Bearer " + alice.accessToken.toUtf8()},
                                                        {"Content-Type", "image/png"}};
    const QString object = QStringLiteral("/storage/v1/object/chat-media/rooms/r1/photo%201.png");
    EXPECT_EQ(http.send("POST", object, "png-bytes").status, 401);
    const HttpResult uploaded = http.send("POST", object, "png-bytes", auth);
    ASSERT_EQ(uploaded.status, 200) << uploaded.body.toStdString();
    EXPECT_EQ(uploaded.json()["Key"], "chat-media/rooms/r1/photo 1.png");
    EXPECT_EQ(http.send("POST", object, "other", auth).status, 409);
    EXPECT_EQ(http.send("PUT", object, "png-bytes-2", auth).status, 200);

    const HttpResult downloaded = http.get(object, alice.accessToken);
    EXPECT_EQ(downloaded.body, "png-bytes-2");
    EXPECT_EQ(downloaded.header("Content-Type"), "image/png");

    const HttpResult signedUrl = http.postJson(QStringLiteral("/storage/v1/object/sign/chat-media/rooms/r1/photo%201.png"),
                                               Json{{"expiresIn", 60}}, alice.accessToken);
    ASSERT_EQ(signedUrl.status, 200);
    const QString link = QStringLiteral("/storage/v1") + QString::fromStdString(signedUrl.json()["signedURL"].get<std::string>());
    EXPECT_EQ(http.get(link).body, "png-bytes-2");
    EXPECT_EQ(http.get(QString(link).replace(QStringLiteral("photo%201"), QStringLiteral("other"))).status, 400);
    clock.advanceMs(61'000);
    EXPECT_EQ(http.get(link).status, 400);

    for (const char* bad : {"/storage/v1/object/chat-media/a%2F..%2Fb", "/storage/v1/object/chat-media/a%2F%2Fb"})
        EXPECT_EQ(http.send("POST", QString::fromLatin1(bad), "x", auth).status, 400) << bad;
    EXPECT_EQ(http.get(QStringLiteral("/storage/v1/object/public/chat-media/rooms/r1/photo%201.png")).status, 400);
}

TEST_F(HooksTest, StorageTakesTheFilePartOfAMultipartUpload)
{
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n3600\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\n"
                            "line one\r\nline two\r\n--XyZ--\r\n";
    const HttpResult uploaded = http.send("POST", QStringLiteral("/storage/v1/object/files/a.txt"), body,
                                          {{"Authorization", "Bearer " + alice.accessToken.toUtf8()},
                                           {"Content-Type", "multipart/form-data; boundary=XyZ"}});
    ASSERT_EQ(uploaded.status, 200);
    const HttpResult downloaded = http.get(QStringLiteral("/storage/v1/object/files/a.txt"), alice.accessToken);
    EXPECT_EQ(downloaded.body, "line one\r\nline two");
    EXPECT_EQ(downloaded.header("Content-Type"), "text/plain");
}

TEST_F(HooksTest, AnalyticsCaptureRecordsSingleAndBatchedEvents)
{
    EXPECT_EQ(http.postJson(QStringLiteral("/capture/"), Json{{"api_key", "phc_test"}, {"event", "app_opened"},
                                                              {"distinct_id", "u1"}, {"properties", {{"build", 7}}}}).status, 200);
    EXPECT_EQ(http.postJson(QStringLiteral("/batch/"), Json{{"api_key", "phc_test"},
                                                            {"batch", Json::array({Json{{"event", "a"}, {"distinct_id", "u1"}},
                                                                                   Json{{"event", "b"}, {"distinct_id", "u1"}}})}}).status, 200);
    EXPECT_EQ(http.postJson(QStringLiteral("/capture/"), Json{{"event", "no_key"}}).status, 401);
    EXPECT_EQ(http.postJson(QStringLiteral("/batch/"), Json{{"api_key", "k"}, {"batch", Json::array({Json{{"nope", 1}}})}}).status, 400);

    const QList<Json> events = server->analyticsEvents();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0]["endpoint"], "/capture/");
    EXPECT_EQ(events[0]["event"]["properties"]["build"], 7);
    EXPECT_EQ(events[1]["event"]["event"], "a");
    EXPECT_EQ(events[2]["event"]["api_key"], "phc_test");
}

TEST(DevBackendStartTest, RefusesHostsOutsideLoopback)
{
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.host = QStringLiteral("0.0.0.0");
    devbackend::DevBackend backend(settings);
    QString error;
    EXPECT_FALSE(backend.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("loopback")));
}

TEST(DevBackendStartTest, RefusesTheAppsBridgePort)
{
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.port = 19876;
    devbackend::DevBackend backend(settings);
    QString error;
    EXPECT_FALSE(backend.start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("19876")));
}

TEST(DevBackendStartTest, TokensSurviveARestartOnTheSameDataFile)
{
    QTemporaryDir dir;
    devbackend::DevBackendSettings settings = DevBackendFixture::testSettings();
    settings.dataPath = dir.filePath(QStringLiteral("state.db"));
    QString token;
    {
        DevBackendFixture first(settings);
        token = first.createAccount(QStringLiteral("keep@example.com")).accessToken;
    }
    DevBackendFixture second(settings);
    HttpProbe http(second.baseUrl());
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/me"), token).status, 200);
}

#ifdef TOLVIK_DEVBACKEND_PROGRAM
TEST(DevBackendProgramTest, PrintsOneListeningLineAndServesTheSeededDemo)
{
    QTemporaryDir dir;
    QProcess program;
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" TOLVIK_DEVBACKEND_PROGRAM),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.filePath(QStringLiteral("d.db")),
                   QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--demo-password"), QStringLiteral("demo-secret")});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, 10000));
    const QString line = QString::fromUtf8(program.readLine()).trimmed();
    ASSERT_TRUE(line.startsWith(QStringLiteral("tolvik-devbackend listening on http://127.0.0.1:"))) << line.toStdString();
    HttpProbe http(QUrl(line.mid(line.indexOf(QStringLiteral("http://")))));
    const HttpResult signIn = http.send("POST", QStringLiteral("/auth/v1/token?grant_type=password"),
                                        R"({"email":"demo@tolvik.local","password":"demo-secret"})",
                                        {{"apikey", "dev-anon-key"}, {"Content-Type", "application/json"}});
    EXPECT_EQ(signIn.status, 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, 10000));
    EXPECT_EQ(QString::fromUtf8(program.readLine()).trimmed(), QStringLiteral("POST /auth/v1/token 200"));
    program.terminate();
    program.waitForFinished(5000);
    const QByteArray rest = program.readAllStandardOutput();
    EXPECT_FALSE(rest.contains("demo-secret"));
    EXPECT_FALSE(rest.contains("grant_type"));
}
#endif

} // namespace
} // namespace tolvik::test
