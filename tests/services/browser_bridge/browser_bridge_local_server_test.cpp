#include "services/browser_bridge/browser_bridge_local_server.h"

#include "core/config/app_constants.h"
#include "services/browser_bridge/browser_bridge_pairing.h"
#include "models/meeting_capture/speaking_span.h"
#include "services/desktop_tracker/claude_code_hooks.h"
#include "services/time_tracking/tracker_hook_route.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

#include <memory>

namespace tolvik {
namespace {

using test::FakeClock;
using test::pumpUntil;

const QString kExtensionId = QStringLiteral("abcdefghijklmnop");
const QString kSecret = QStringLiteral("pairing-secret-123");

struct RawAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Sends `request` as is and reads until the server closes.
RawAnswer sendRaw(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(request);
    QByteArray all;
    pumpUntil([&] {
        all += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
    all += socket.readAll();
    RawAnswer answer;
    const qsizetype end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.head = all.left(end);
    answer.body = all.mid(end + 4);
    answer.status = answer.head.split(' ').value(1).toInt();
    return answer;
}

QByteArray hostLine(quint16 port, const QByteArray& host = "127.0.0.1")
{
    return "Host: " + host + ':' + QByteArray::number(port) + "\r\n";
}

QByteArray upgradeRequest(quint16 port, const QByteArray& origin, const QByteArray& host = "127.0.0.1")
{
    QByteArray request = "GET /anything HTTP/1.1\r\n" + hostLine(port, host) +
                         "Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    if (!origin.isEmpty())
        request += "Origin: " + origin + "\r\n";
    return request + "\r\n";
}

class BrowserBridgeServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.put(BrowserBridgePairing::storeKey(), kSecret);
        BrowserBridgeLocalServer::Options options;
        options.port = 0;
        options.allowedExtensionIds = QStringList{kExtensionId};
        options.session = [this] { return session; };
        options.backendUrl = [] { return QStringLiteral("http://127.0.0.1:8787"); };
        options.speaking = [this](const QString& url, const QList<SpeakingSpan>& spans) {
            speakingUrl = url;
            noted = spans;
            ++speakingCalls;
        };
        server = std::make_unique<BrowserBridgeLocalServer>(options);
        test::waitForTask(server->start());
        ASSERT_TRUE(server->started());
    }

    // A client socket with the given origin on `path`, connected or failed.
    std::unique_ptr<QWebSocket> connectExtension(const QString& origin, QStringList* received)
    {
        auto socket = std::make_unique<QWebSocket>(origin);
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, socket.get(),
                         [received](const QString& text) { received->append(text); });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/any/path").arg(server->port())));
        pumpUntil([&] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                   socket->state() == QAbstractSocket::UnconnectedState;
        });
        return socket;
    }

    QString allowedOrigin() const { return QStringLiteral("chrome-extension://") + kExtensionId; }

    void advancePing(QStringList& received, qsizetype expected)
    {
        clock.advanceMs(BrowserBridgeLocalServer::kPingIntervalMs);
        pumpUntil([&] { return received.size() >= expected; }, 1000);
    }

    FakeClock clock;
    test::FakeSecureStore store;
    std::optional<BridgeSession> session = BridgeSession{QStringLiteral("token-1"), QStringLiteral("u1")};
    QString speakingUrl;
    QList<SpeakingSpan> noted;
    int speakingCalls = 0;
    std::unique_ptr<BrowserBridgeLocalServer> server;
};

TEST_F(BrowserBridgeServerTest, HealthAndUnknownPaths)
{
    const quint16 port = server->port();
    RawAnswer health = sendRaw(port, "GET /health?x=1 HTTP/1.1\r\n" + hostLine(port) + "\r\n");
    EXPECT_EQ(health.status, 200);
    EXPECT_TRUE(health.head.contains("Content-Type: application/json"));
    EXPECT_EQ(health.body, QByteArray(R"({"status":"ok","app":"brisko"})"));
    // The method plays no part.
    EXPECT_EQ(sendRaw(port, "POST /health HTTP/1.1\r\n" + hostLine(port, "localhost") + "\r\n").status, 200);

    for (const QByteArray& path : {QByteArray("/health/"), QByteArray("/"), QByteArray("/time-tracker/claude-code/x")}) {
        const RawAnswer answer = sendRaw(port, "GET " + path + " HTTP/1.1\r\n" + hostLine(port) + "\r\n");
        EXPECT_EQ(answer.status, 404) << path.constData();
        EXPECT_TRUE(answer.body.isEmpty()) << path.constData();
    }
}

TEST_F(BrowserBridgeServerTest, ForeignHostIsRefused)
{
    const quint16 port = server->port();
    const QList<QByteArray> hosts{QByteArray("Host: evil.example:" + QByteArray::number(port) + "\r\n"),
                                  QByteArray("Host: 127.0.0.1:1\r\n"), QByteArray("Host: 127.0.0.1\r\n"),
                                  QByteArray()};
    for (const QByteArray& host : hosts) {
        const RawAnswer answer = sendRaw(port, "GET /health HTTP/1.1\r\n" + host + "\r\n");
        EXPECT_EQ(answer.status, 403) << host.constData();
        EXPECT_TRUE(answer.body.isEmpty());
    }
}

TEST_F(BrowserBridgeServerTest, HookRoutesGetTheRestAndRefuseWebPages)
{
    const quint16 port = server->port();
    QStringList rests;
    QByteArray lastBody;
    server->route(QStringLiteral("/hooks/"), [](BridgeRequest, QString) -> QCoro::Task<BridgeResponse> {
        co_return BridgeResponse{200, {}, "old"};
    });
    // The same prefix again replaces the handler.
    server->route(QStringLiteral("/hooks/"), [&](BridgeRequest request, QString rest) -> QCoro::Task<BridgeResponse> {
        rests.append(rest);
        lastBody = request.body;
        co_return BridgeResponse{204, {}, {}};
    });
    server->route(QStringLiteral("/failing/"), [](BridgeRequest, QString) -> QCoro::Task<BridgeResponse> {
        throw std::runtime_error("handler broke");
        co_return BridgeResponse{};
    });

    const RawAnswer hook =
        sendRaw(port, "POST /hooks/a/b?q=1 HTTP/1.1\r\n" + hostLine(port) + "Content-Length: 7\r\n\r\n{\"x\":1}");
    EXPECT_EQ(hook.status, 204);
    EXPECT_EQ(rests, QStringList{QStringLiteral("a/b")});
    EXPECT_EQ(lastBody, QByteArray("{\"x\":1}"));

    const RawAnswer fromPage =
        sendRaw(port, "POST /hooks/a/b HTTP/1.1\r\n" + hostLine(port) + "Origin: https://evil.example\r\n\r\n");
    EXPECT_EQ(fromPage.status, 403);
    EXPECT_TRUE(fromPage.body.isEmpty());
    EXPECT_EQ(rests.size(), 1);

    EXPECT_EQ(sendRaw(port, "GET /failing/x HTTP/1.1\r\n" + hostLine(port) + "\r\n").status, 500);
}

TEST_F(BrowserBridgeServerTest, StartsOnceAndATakenPortStaysUnbound)
{
    const quint16 port = server->port();
    test::waitForTask(server->start());
    EXPECT_EQ(server->port(), port);
    EXPECT_EQ(sendRaw(port, "GET /health HTTP/1.1\r\n" + hostLine(port) + "\r\n").status, 200);

    BrowserBridgeLocalServer::Options options;
    options.port = port;
    BrowserBridgeLocalServer second(options);
    test::waitForTask(second.start());
    EXPECT_FALSE(second.started());
}

TEST_F(BrowserBridgeServerTest, UpgradesNeedAnAllowedExtensionOriginAndOurHost)
{
    const quint16 port = server->port();
    struct Case
    {
        QByteArray origin;
        QByteArray host;
    };
    const QList<Case> refused{
        {"chrome-extension://someotherextension", "127.0.0.1"},
        {"https://" + kExtensionId.toUtf8(), "127.0.0.1"},
        {"", "127.0.0.1"},
        {"chrome-extension://", "127.0.0.1"},
        {"chrome-extension://" + kExtensionId.toUtf8(), "rebound.example"},
    };
    for (const Case& c : refused) {
        const RawAnswer answer = sendRaw(port, upgradeRequest(port, c.origin, c.host));
        EXPECT_EQ(answer.status, 403) << c.origin.constData() << ' ' << c.host.constData();
        EXPECT_TRUE(answer.body.isEmpty());
    }
    EXPECT_FALSE(server->extensionConnected());

    QStringList received;
    auto socket = connectExtension(allowedOrigin(), &received);
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(pumpUntil([&] { return server->extensionConnected(); }));
}

TEST_F(BrowserBridgeServerTest, NewestExtensionWinsAndKeepsItsPings)
{
    QStringList first;
    QStringList second;
    auto a = connectExtension(allowedOrigin(), &first);
    ASSERT_TRUE(pumpUntil([&] { return server->extensionConnected(); }));
    auto b = connectExtension(allowedOrigin(), &second);
    ASSERT_EQ(b->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(pumpUntil([&] { return a->state() == QAbstractSocket::UnconnectedState; }));
    test::drainEvents();
    EXPECT_TRUE(server->extensionConnected());

    advancePing(second, 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.first(), QStringLiteral(R"({"type":"ping"})"));
    EXPECT_TRUE(first.isEmpty());
    advancePing(second, 2);
    EXPECT_EQ(second.size(), 2);

    b->close();
    EXPECT_TRUE(pumpUntil([&] { return !server->extensionConnected(); }));
    clock.advanceMs(BrowserBridgeLocalServer::kPingIntervalMs);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(BrowserBridgeServerTest, SessionGoesOnlyToAPairedSocket)
{
    const auto sessionFrame = [](const QStringList& frames) -> std::optional<Json> {
        for (const QString& frame : frames) {
            std::optional<Json> json = parseJson(frame);
            if (json && json->value("type", "") == "auth_from_desktop")
                return json;
        }
        return std::nullopt;
    };

    // Unpaired: pings only.
    QStringList unpaired;
    auto silent = connectExtension(allowedOrigin(), &unpaired);
    advancePing(unpaired, 1);
    EXPECT_EQ(unpaired, QStringList{QStringLiteral(R"({"type":"ping"})")});

    struct Case
    {
        const char* name;
        QStringList frames;
        bool signedIn;
        bool expectSession;
    };
    const QString right = QStringLiteral(R"({"type":"pair","secret":"%1"})").arg(kSecret);
    const QList<Case> cases{
        {"right secret", {right}, true, true},
        {"wrong secret", {QStringLiteral(R"({"type":"pair","secret":"nope"})")}, true, false},
        {"right secret after another frame", {QStringLiteral(R"({"type":"hello"})"), right}, true, false},
        {"right secret, signed out", {right}, false, false},
    };
    for (const Case& c : cases) {
        session = c.signedIn ? std::optional(BridgeSession{QStringLiteral("token-1"), QStringLiteral("u1")}) : std::nullopt;
        QStringList received;
        auto socket = connectExtension(allowedOrigin(), &received);
        ASSERT_EQ(socket->state(), QAbstractSocket::ConnectedState) << c.name;
        for (const QString& frame : c.frames)
            socket->sendTextMessage(frame);
        // A session that should not come gets a short while to show up anyway.
        pumpUntil([&] { return sessionFrame(received).has_value(); }, c.expectSession ? 3000 : 300);
        const std::optional<Json> frame = sessionFrame(received);
        EXPECT_EQ(frame.has_value(), c.expectSession) << c.name;
        if (frame) {
            EXPECT_EQ(*frame, Json::parse(R"({"type":"auth_from_desktop","accessToken":"token-1","userId":"u1",
                                              "backendUrl":"http://127.0.0.1:8787"})"));
        }
    }
}

// Without a session reader of its own the server hands over the token of the account start-up
// gave it, named by the token's subject, and nothing once that account's session ended.
TEST_F(BrowserBridgeServerTest, ThePairedSessionIsTheHandedAccountsAndNoneAfterItsEnd)
{
    const QByteArray claims = QByteArray(R"({"sub":"u7"})").toBase64(QByteArray::Base64UrlEncoding
                                                                     | QByteArray::OmitTrailingEquals);
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(claims) + QStringLiteral(".sig");
    BrowserBridgeLocalServer::Options options;
    options.port = 0;
    options.allowedExtensionIds = QStringList{kExtensionId};
    options.backendUrl = [] { return QStringLiteral("http://127.0.0.1:8787"); };
    server = std::make_unique<BrowserBridgeLocalServer>(options);
    test::waitForTask(server->start());
    ASSERT_TRUE(server->started());
    const auto pairAndRead = [&](int waitMs) -> std::optional<Json> {
        QStringList received;
        auto socket = connectExtension(allowedOrigin(), &received);
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
        socket->sendTextMessage(QStringLiteral(R"({"type":"pair","secret":"%1"})").arg(kSecret));
        std::optional<Json> frame;
        pumpUntil([&] {
            for (const QString& text : received)
                if (std::optional<Json> json = parseJson(text); json && json->value("type", "") == "auth_from_desktop")
                    frame = json;
            return frame.has_value();
        }, waitMs);
        return frame;
    };

    server->setAccountToken([token] { return std::optional<QString>(token); });
    const std::optional<Json> frame = pairAndRead(3000);
    ASSERT_TRUE(frame);
    EXPECT_EQ((*frame)["accessToken"], token.toStdString());
    EXPECT_EQ((*frame)["userId"], "u7");

    server->setAccountToken(nullptr);
    // A session that should not come gets a short while to show up anyway.
    EXPECT_FALSE(pairAndRead(300)) << "the account's session ended";
}

TEST_F(BrowserBridgeServerTest, NoStoredSecretNeverPairs)
{
    store.setUnavailable(true);
    QStringList received;
    auto socket = connectExtension(allowedOrigin(), &received);
    socket->sendTextMessage(QStringLiteral(R"({"type":"pair","secret":"%1"})").arg(kSecret));
    pumpUntil([&] { return !received.isEmpty(); }, 300);
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(store.readCount(BrowserBridgePairing::storeKey()), 1);
}

TEST_F(BrowserBridgeServerTest, DroppingTheExtensionClosesItsSocket)
{
    QStringList received;
    auto socket = connectExtension(allowedOrigin(), &received);
    ASSERT_TRUE(pumpUntil([&] { return server->extensionConnected(); }));
    server->dropExtension();
    EXPECT_FALSE(server->extensionConnected());
    EXPECT_TRUE(pumpUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(BrowserBridgeServerTest, MeetingSpeakingReadsTheFirst200ValidSpans)
{
    const qint64 now = clock.now().millis();
    Json spans = Json::array();
    for (int i = 0; i < 250; ++i)
        spans.push_back({{"name", " Ada "}, {"start", now - 1000 - i}, {"end", now}});
    // Beyond the 200th: never read, even though they are valid.
    QStringList received;
    auto socket = connectExtension(allowedOrigin(), &received);
    Json message = {{"type", "meeting_speaking"}, {"meetingUrl", "https://meet.example/abc"}, {"spans", spans}};
    socket->sendTextMessage(toJsonString(message));
    ASSERT_TRUE(pumpUntil([&] { return speakingCalls == 1; }));
    EXPECT_EQ(speakingUrl, QStringLiteral("https://meet.example/abc"));
    ASSERT_EQ(noted.size(), 200);
    EXPECT_EQ(noted.first().name, QStringLiteral("Ada"));
    EXPECT_EQ(noted.last().start, Instant::fromMillis(now - 1000 - 199));

    // Invalid frames and a wrong shape are ignored without a reply.
    for (const char* frame : {"not json", "[]", R"({"type":"meeting_speaking","meetingUrl":1,"spans":[]})",
                              R"({"type":"meeting_speaking","meetingUrl":"u","spans":{}})"})
        socket->sendTextMessage(QString::fromUtf8(frame));
    socket->sendTextMessage(toJsonString(message));
    ASSERT_TRUE(pumpUntil([&] { return speakingCalls == 2; }));
    EXPECT_TRUE(received.isEmpty());
}

TEST(SpeakingSpanTest, FromEpochMsDropsWhatCannotBeTrue)
{
    const Instant now = Instant::fromMillis(1'765'800'000'000);
    const qint64 t = now.millis();
    const qint64 hours48 = SpeakingSpan::kMaxAgeMs;
    const qint64 minutes5 = SpeakingSpan::kMaxAheadMs;
    struct Case
    {
        const char* name;
        Json raw;
        bool accepted;
    };
    const QList<Case> cases{
        {"plain", {{"name", "Ada"}, {"start", t - 10}, {"end", t}}, true},
        {"oldest start and latest end", {{"name", "Ada"}, {"start", t - hours48}, {"end", t + minutes5}}, true},
        {"200 code points", {{"name", std::string(200, 'x')}, {"start", t - 10}, {"end", t}}, true},
        {"empty name", {{"name", "   "}, {"start", t - 10}, {"end", t}}, false},
        {"201 code points", {{"name", std::string(201, 'x')}, {"start", t - 10}, {"end", t}}, false},
        {"end before start", {{"name", "Ada"}, {"start", t}, {"end", t - 1}}, false},
        {"too old", {{"name", "Ada"}, {"start", t - hours48 - 1}, {"end", t}}, false},
        {"too far ahead", {{"name", "Ada"}, {"start", t}, {"end", t + minutes5 + 1}}, false},
        {"text times", {{"name", "Ada"}, {"start", "1"}, {"end", t}}, false},
        {"no name", {{"start", t - 10}, {"end", t}}, false},
        {"not an object", Json::array(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakingSpan::fromEpochMs(c.raw, now).has_value(), c.accepted) << c.name;

    // Two hundred emoji are 200 code points though 400 UTF-16 units; a fraction is cut off.
    QString emoji;
    for (int i = 0; i < 200; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    const Json wide = {{"name", emoji.toStdString()}, {"start", double(t - 10) + 0.9}, {"end", t}};
    const std::optional<SpeakingSpan> span = SpeakingSpan::fromEpochMs(wide, now);
    ASSERT_TRUE(span.has_value());
    EXPECT_EQ(span->start, Instant::fromMillis(t - 10));
}

TEST_F(BrowserBridgeServerTest, TrackerHookTakesTheTokenInItsPathAndNoWebPage)
{
    const quint16 port = server->port();
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    QStringList applied;
    TrackerHookRoute::install(*server, token, [&](const QString& rest, const QByteArray& body) {
        applied.append(rest);
        return parseClaudeCodeHook(rest, body, Instant::fromSeconds(1772445600), token).has_value();
    });
    const auto post = [&](const QByteArray& path, const QByteArray& extra, const QByteArray& body) {
        return sendRaw(port, "POST /time-tracker/claude-code/" + path + " HTTP/1.1\r\n" + hostLine(port) + extra +
                                 "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body)
            .status;
    };
    const QByteArray hook = R"({"session_id":"s1","cwd":"/x","title":"t","terminal":"","at":"2026-03-02T10:00:00Z"})";
    EXPECT_EQ(post(token.toUtf8() + "/start", "", hook), 204);
    EXPECT_EQ(post(token.toUtf8() + "/stop/", "", hook), 204);
    EXPECT_EQ(post("ffffffffffffffffffffffffffffffff/start", "", hook), 404);
    EXPECT_EQ(post(token.toUtf8() + "/pause", "", hook), 404);
    EXPECT_EQ(post(token.toUtf8() + "/start", "", "junk"), 404);
    EXPECT_EQ(post(token.toUtf8() + "/start", "", "{\"session_id\":\"" + QByteArray(5000, 'a') + "\"}"), 404);
    EXPECT_EQ(post(token.toUtf8() + "/start", "", "{\"session_id\":\"\xff\"}"), 500);
    const int reached = int(applied.size());
    // A web page's request never reaches the handler.
    EXPECT_EQ(post(token.toUtf8() + "/start", "Origin: https://evil.example\r\n", hook), 403);
    EXPECT_EQ(applied.size(), reached);
    EXPECT_EQ(applied.first(), token + QStringLiteral("/start"));
}

TEST(BrowserBridgeEnvironmentTest, AllowedIdsComeFromTheEnvFileAndNoneAcceptsNoUpgrade)
{
    FakeClock clock;
    struct EnvironmentReset
    {
        ~EnvironmentReset() { AppConstants::unloadEnvironmentForTesting(); }
    } reset;
    AppConstants::loadEnvironment({{QStringLiteral("BROWSER_EXTENSION_IDS"), QStringLiteral(" abcd , EFGH,,")}});
    EXPECT_EQ(BrowserBridgeLocalServer::extensionIdsFromEnvironment(),
              (QStringList{QStringLiteral("abcd"), QStringLiteral("efgh")}));
    BrowserBridgeLocalServer::Options options;
    options.port = 0;
    BrowserBridgeLocalServer configured(options);
    test::waitForTask(configured.start());
    ASSERT_TRUE(configured.started());
    QWebSocket extension(QStringLiteral("chrome-extension://efgh"));
    extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(configured.port())));
    EXPECT_TRUE(pumpUntil([&] { return configured.extensionConnected(); }));

    AppConstants::loadEnvironment({});
    EXPECT_TRUE(BrowserBridgeLocalServer::extensionIdsFromEnvironment().isEmpty());
    BrowserBridgeLocalServer unconfigured(options);
    test::waitForTask(unconfigured.start());
    EXPECT_EQ(sendRaw(unconfigured.port(), upgradeRequest(unconfigured.port(), "chrome-extension://efgh")).status, 403);
}

TEST(BrowserBridgePairingTest, RenewStoresAFreshSecretAndMatchesExactly)
{
    test::FakeSecureStore store;
    const std::optional<QString> first = test::waitForTask(BrowserBridgePairing::renew());
    const std::optional<QString> second = test::waitForTask(BrowserBridgePairing::renew());
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_GE(first->size(), 40);
    EXPECT_EQ(test::waitForTask(BrowserBridgePairing::storedSecret()), second);
    EXPECT_TRUE(BrowserBridgePairing::matches(*second, *second));
    EXPECT_FALSE(BrowserBridgePairing::matches(*second, *first));
    EXPECT_FALSE(BrowserBridgePairing::matches(QString(), QString()));

    store.setUnavailable(true);
    EXPECT_FALSE(test::waitForTask(BrowserBridgePairing::renew()).has_value());
    EXPECT_FALSE(test::waitForTask(BrowserBridgePairing::storedSecret()).has_value());
}

} // namespace
} // namespace tolvik
