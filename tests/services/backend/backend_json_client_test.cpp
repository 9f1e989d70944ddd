#include "core/config/app_constants.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/backend_request.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>

#include <functional>

namespace tolvik {
namespace {

// The real transport, noting the virtual time of every attempt and every failure.
class AttemptRecordingTransport : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        attemptsAtMs.push_back(Clock::instance().now().millis());
        try {
            co_return co_await HttpTransport::send(std::move(request));
        } catch (const TransportError&) {
            ++failures;
            throw;
        }
    }

    std::vector<qint64> attemptsAtMs;
    int failures = 0;
};

bool pumpJsonClientEventsUntil(const std::function<bool()>& done, int capMs = 3000)
{
    QDeadlineTimer deadline(capMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

BackendApiException backendFailureOf(QCoro::Task<Json> task)
{
    try {
        const Json value = test::waitForTask(std::move(task));
        ADD_FAILURE() << "answered " << value.dump() << " instead of failing";
    } catch (const BackendApiException& error) {
        return error;
    }
    return BackendApiException(std::nullopt, QStringLiteral("none"), QString());
}

} // namespace

class BackendJsonClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
    }
    void TearDown() override
    {
        HttpTransport::setInstanceForTesting(nullptr);
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    void answer(const QByteArray& method, const QString& path, int status, const QByteArray& body)
    {
        devbackend::ScriptedAnswer scripted;
        scripted.status = status;
        scripted.body = body;
        scripted.headers = {{"Content-Type", "application/json"}};
        backend->overrideRoute(method, path, scripted);
    }

    test::DevBackendFixture backend;
    std::optional<QString> token = QStringLiteral("token-abc");
    BackendJsonClient client{[this] { return token; }};
};

TEST_F(BackendJsonClientTest, SendsBearerJsonBodyAndQueryWithoutNullsAndDecodesTheAnswer)
{
    answer("POST", QStringLiteral("/api/v1/things/a b?"), 201, R"({"id":"t1","n":2})");
    const QString path = QStringLiteral("/things/") + BackendJsonClient::pathPart(QStringLiteral("a b?"));
    const Json created = test::waitForTask(client.post(path, Json{{"title", "x"}}));
    EXPECT_EQ(created, (Json{{"id", "t1"}, {"n", 2}}));

    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/things/a b?"), "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].rawPath, QStringLiteral("/api/v1/things/a%20b%3F"));
    EXPECT_EQ(posts[0].bearerToken(), "token-abc");
    EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
    EXPECT_EQ(parseJson(QByteArrayView(posts[0].body)), (Json{{"title", "x"}}));

    answer("GET", QStringLiteral("/api/v1/list"), 200, R"([1,"two"])");
    const Json listed =
        test::waitForTask(client.get(QStringLiteral("/list"), Json{{"a", "x y+z"}, {"skip", nullptr}, {"n", 3}}));
    EXPECT_EQ(listed, Json::parse(R"([1,"two"])"));
    const auto gets = backend->requestsTo(QStringLiteral("/api/v1/list"), "GET");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(gets[0].query, QStringLiteral("a=x%20y%2Bz&n=3"));
    EXPECT_EQ(gets[0].queryValue(QStringLiteral("a")), QStringLiteral("x y+z"));
    EXPECT_FALSE(gets[0].hasQueryValue(QStringLiteral("skip")));
}

TEST_F(BackendJsonClientTest, EveryMethodReachesItsRouteAndEmptyAnswersAreNull)
{
    answer("PUT", QStringLiteral("/api/v1/p"), 204, {});
    answer("PATCH", QStringLiteral("/api/v1/p"), 200, R"("text")");
    answer("DELETE", QStringLiteral("/api/v1/p"), 200, {});
    EXPECT_TRUE(test::waitForTask(client.put(QStringLiteral("/p"), Json{{"k", 1}})).is_null());
    EXPECT_EQ(test::waitForTask(client.patch(QStringLiteral("/p"), Json{{"k", 2}}, Json{{"q", true}})), "text");
    EXPECT_TRUE(test::waitForTask(client.del(QStringLiteral("/p"), Json{{"hard", 1}})).is_null());

    const auto log = backend->requestsTo(QStringLiteral("/api/v1/p"));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[1].query, QStringLiteral("q=true"));
    EXPECT_EQ(parseJson(QByteArrayView(log[1].body)), (Json{{"k", 2}}));
    EXPECT_EQ(log[2].query, QStringLiteral("hard=1"));

    BackendJsonClient drafts([this] { return token; }, QStringLiteral("/api"));
    answer("GET", QStringLiteral("/api/drafts"), 200, R"({"ok":true})");
    EXPECT_EQ(test::waitForTask(drafts.get(QStringLiteral("/drafts"))), (Json{{"ok", true}}));
}

TEST_F(BackendJsonClientTest, AnExchangeAnswersEveryStatusWithItsHeadersAndFailsOnlyWithoutAnAnswer)
{
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(412, Json{{"error", {{"code", "stale"}}}});
    refused.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"v2\"")));
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/x"), refused);
    const BackendAnswer stale = test::waitForTask(client.exchange(
        {"PUT", QStringLiteral("/x"), Json{{"q", 1}}, Json{{"k", 1}}, {{"If-Match", "\"v1\""}}}));
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(stale.header("etag"), "\"v2\"");
    EXPECT_EQ(stale.body["error"]["code"], "stale");
    ASSERT_TRUE(stale.failure);
    EXPECT_EQ(stale.failure->kind, BackendErrorKind::preconditionFailed);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/x"), "PUT");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].header("If-Match"), "\"v1\"");
    EXPECT_EQ(sent[0].bearerToken(), "token-abc");
    EXPECT_EQ(sent[0].query, QStringLiteral("q=1"));

    answer("DELETE", QStringLiteral("/api/v1/x"), 204, {});
    const BackendAnswer done = test::waitForTask(client.exchange({"DELETE", QStringLiteral("/x"), Json(), std::nullopt, {}, false}));
    EXPECT_TRUE(done.isSuccess());
    EXPECT_TRUE(done.body.is_null());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/x"), "DELETE")[0].header("Content-Type").isEmpty());

    token.reset();
    try {
        test::waitForTask(client.exchange({"GET", QStringLiteral("/x")}));
        ADD_FAILURE() << "a signed-out exchange answered";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.kind(), BackendErrorKind::unauthorised);
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/x"), "GET").isEmpty());
}

TEST_F(BackendJsonClientTest, SignedOutCallsFailAtOnceAndSendNothing)
{
    for (const std::optional<QString>& signedOut : {std::optional<QString>(), std::optional<QString>(QString())}) {
        token = signedOut;
        backend->clearRequestLog();
        std::vector<BackendApiException> failures;
        failures.push_back(backendFailureOf(client.get(QStringLiteral("/me"))));
        failures.push_back(backendFailureOf(client.post(QStringLiteral("/me"), Json::object())));
        failures.push_back(backendFailureOf(client.put(QStringLiteral("/me"))));
        failures.push_back(backendFailureOf(client.patch(QStringLiteral("/me"), Json::object())));
        failures.push_back(backendFailureOf(client.del(QStringLiteral("/me"))));
        for (const auto& failure : failures) {
            EXPECT_FALSE(failure.status().has_value());
            EXPECT_EQ(failure.code(), QStringLiteral("not_authenticated"));
            EXPECT_EQ(failure.message(), QStringLiteral("You are signed out."));
            EXPECT_TRUE(failure.details().empty());
        }
        EXPECT_TRUE(backend->requestLog().isEmpty());
    }
}

TEST_F(BackendJsonClientTest, EachClientSpeaksWithItsOwnTokensAndNeverTheProcesss)
{
    auto ok = devbackend::ScriptedAnswer::json(200, Json{{"ok", true}});
    ok.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/things/mine"), ok);
    // The process shows a token of its own: no client made with other tokens may send it.
    const std::shared_ptr<void> processTokens =
        process_sign_in::showTokenSource([] { return std::optional<QString>(QStringLiteral("token-of-the-process")); });
    std::optional<QString> accountToken = QStringLiteral("token-of-bo");
    const BackendJsonClient bo([&accountToken] { return accountToken; });
    test::waitForTask(bo.get(QStringLiteral("/things/mine")));
    test::waitForTask(client.get(QStringLiteral("/things/mine")));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/things/mine"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].bearerToken(), "token-of-bo");
    EXPECT_EQ(sent[1].bearerToken(), "token-abc");

    // The account signed out while the process still has a token: refused, nothing sent. A client
    // of nobody sends nothing either.
    accountToken.reset();
    backend->clearRequestLog();
    EXPECT_EQ(backendFailureOf(bo.post(QStringLiteral("/things/mine"), Json::object())).code(), QStringLiteral("not_authenticated"));
    EXPECT_EQ(backendFailureOf(BackendJsonClient::signedOut().get(QStringLiteral("/things/mine"))).code(),
              QStringLiteral("not_authenticated"));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // A client made for the process says so, and speaks with what the process shows.
    const BackendJsonClient processClient(process_sign_in::tokenSource());
    test::waitForTask(processClient.get(QStringLiteral("/things/mine")));
    const auto processSent = backend->requestsTo(QStringLiteral("/api/v1/things/mine"));
    ASSERT_EQ(processSent.size(), 1);
    EXPECT_EQ(processSent[0].bearerToken(), "token-of-the-process");
}

TEST_F(BackendJsonClientTest, ARequestAsTheAccountCarriesItsTokenOrIsRefusedTheCallersWay)
{
    answer("GET", QStringLiteral("/api/v1/raw"), 418, R"({"detail":"short and stout"})");
    HttpRequest request;
    request.method = "GET";
    request.url = QUrl(backend.baseUrl().toString() + QStringLiteral("/api/v1/raw"));
    const auto refuse = [] { throw std::invalid_argument("the caller's own refusal"); };

    // Any status comes back as it came: deciding what it means is BackendError's.
    const HttpResponse answered =
        test::waitForTask(sendAsAccount(HttpTransport::instance(), request, QStringLiteral("token-raw"), refuse));
    EXPECT_EQ(answered.status, 418);
    EXPECT_EQ(BackendError::fromResponse(answered).message, QStringLiteral("short and stout"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/raw"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].bearerToken(), "token-raw");

    backend->clearRequestLog();
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString())})
        EXPECT_THROW(test::waitForTask(sendAsAccount(HttpTransport::instance(), request, none, refuse)),
                     std::invalid_argument);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(BackendJsonClientTest, RefusalsBecomeTheBackendsStatusCodeMessageAndDetails)
{
    answer("GET", QStringLiteral("/api/v1/tasks"), 422,
           R"({"detail":[{"loc":["body","due_date"]},{"loc":["body","due_date"]},{"loc":["query","team_id"]}]})");
    const auto invalid = backendFailureOf(client.get(QStringLiteral("/tasks")));
    EXPECT_EQ(invalid.status(), 422);
    EXPECT_EQ(invalid.code(), QStringLiteral("invalid_input"));
    EXPECT_EQ(invalid.message(), QStringLiteral("Check due date, team id and try again."));
    EXPECT_EQ(invalid.details()["issues"],
              Json::parse(R"([{"loc":["body","due_date"]},{"loc":["body","due_date"]},{"loc":["query","team_id"]}])"));

    answer("GET", QStringLiteral("/api/v1/tasks"), 409,
           R"({"detail":{"code":"busy","message":"Try later","retry_after":5}})");
    const auto busy = backendFailureOf(client.get(QStringLiteral("/tasks")));
    EXPECT_EQ(busy.status(), 409);
    EXPECT_EQ(busy.code(), QStringLiteral("busy"));
    EXPECT_EQ(busy.details(), Json::parse(R"({"code":"busy","message":"Try later","retry_after":5})"));

    // A 426 is an ordinary refusal for the caller.
    answer("GET", QStringLiteral("/api/v1/tasks"), 426, {});
    const auto old = backendFailureOf(client.get(QStringLiteral("/tasks")));
    EXPECT_EQ(old.status(), 426);
    EXPECT_EQ(old.code(), QStringLiteral("http_426"));
    EXPECT_EQ(old.toString(), QStringLiteral("BackendApiException(426, http_426): Request failed (426)"));
}

TEST(BackendJsonClientRefusal, ReadsEachRefusalForm)
{
    struct Case
    {
        const char* name;
        int status;
        const char* body; // nullptr: no body
        const char* code;
        const char* message;
        const char* details;
    };
    const Case cases[] = {
        {"error map", 400, R"({"error":{"code":"bad","message":"Nope","details":{"f":1}}})", "bad", "Nope",
         R"({"f":1})"},
        {"empty error map", 400, R"({"error":{}})", "http_400", "Request failed (400)", "{}"},
        {"error details not a map", 400, R"({"error":{"code":"c","details":[1]}})", "c", "Request failed (400)", "{}"},
        {"numeric code and message", 400, R"({"error":{"code":7,"message":1.5}})", "7", "1.5", "{}"},
        {"error wins over detail", 400, R"({"error":{"code":"e"},"detail":"d"})", "e", "Request failed (400)", "{}"},
        {"detail map without code", 429, R"({"detail":{"retry_after":3}})", "http_429", "Request failed (429)",
         R"({"retry_after":3})"},
        {"detail text", 403, R"({"detail":"You can't"})", "http_403", "You can't", "{}"},
        {"issues without loc", 422, R"({"detail":[{"msg":"x"},{"loc":[]},"y"]})", "invalid_input",
         "That wasn't accepted. Check the values and try again.", R"({"issues":[{"msg":"x"},{"loc":[]},"y"]})"},
        {"numeric loc end", 422, R"({"detail":[{"loc":["body","items",0]}]})", "invalid_input",
         "Check 0 and try again.", R"({"issues":[{"loc":["body","items",0]}]})"},
        {"error is text", 500, R"({"error":"boom"})", "http_500", "Request failed (500)", "{}"},
        {"no body", 502, nullptr, "http_502", "Request failed (502)", "{}"},
        {"list body", 404, "[1]", "http_404", "Request failed (404)", "{}"},
        {"text body", 503, R"("down")", "http_503", "Request failed (503)", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json body = c.body ? Json::parse(c.body) : Json();
        const BackendApiException refusal = BackendJsonClient::refusal(c.status, body);
        EXPECT_EQ(refusal.status(), c.status);
        EXPECT_EQ(refusal.code(), QString::fromUtf8(c.code));
        EXPECT_EQ(refusal.message(), QString::fromUtf8(c.message));
        EXPECT_EQ(refusal.details(), Json::parse(c.details));
    }
}

TEST_F(BackendJsonClientTest, PathPartRefusesClimbingSegmentsBeforeAnythingIsSent)
{
    for (const char* segment : {"", ".", "..", "a/b", "/"}) {
        backend->clearRequestLog();
        try {
            const QString path = QStringLiteral("/items/") + BackendJsonClient::pathPart(QString::fromUtf8(segment));
            test::waitForTask(client.get(path));
            ADD_FAILURE() << "accepted '" << segment << "'";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 404) << segment;
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
            EXPECT_EQ(error.message(), QStringLiteral("Not found"));
            EXPECT_TRUE(error.details().empty());
        }
        EXPECT_TRUE(backend->requestLog().isEmpty()) << segment;
    }
    EXPECT_EQ(BackendJsonClient::pathPart(QStringLiteral("a b?")), QStringLiteral("a%20b%3F"));
    EXPECT_EQ(BackendJsonClient::pathPart(QStringLiteral("it's(1)!*~._-")), QStringLiteral("it's(1)!*~._-"));
    EXPECT_EQ(BackendJsonClient::pathPart(QStringLiteral("100%21#x")), QStringLiteral("100%2521%23x"));
    EXPECT_EQ(BackendJsonClient::pathPart(QStringLiteral("é")), QStringLiteral("%C3%A9"));
}

TEST_F(BackendJsonClientTest, RefusedConnectionIsTriedThreeTimesThenNetworkError)
{
    test::FakeClock clock;
    AttemptRecordingTransport transport;
    HttpTransport::setInstanceForTesting(&transport);
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));
    const qint64 startMs = clock.now().millis();

    auto task = client.get(QStringLiteral("/me"));
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return transport.failures == 1; }));
    clock.advanceMs(249);
    EXPECT_EQ(transport.attemptsAtMs.size(), 1u);
    clock.advanceMs(1);
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return transport.failures == 2; }));
    clock.advanceMs(749);
    EXPECT_EQ(transport.attemptsAtMs.size(), 2u);
    clock.advanceMs(1);

    const auto failure = backendFailureOf(std::move(task));
    EXPECT_EQ(transport.attemptsAtMs, (std::vector<qint64>{startMs, startMs + 250, startMs + 1000}));
    EXPECT_FALSE(failure.status().has_value());
    EXPECT_EQ(failure.code(), QStringLiteral("network_error"));
    EXPECT_EQ(failure.message(), QStringLiteral("Couldn't reach the server."));
    EXPECT_FALSE(failure.details()["reason"].get<QString>().isEmpty());
}

TEST_F(BackendJsonClientTest, RepeatsGoWhereTheFirstAttemptWentAfterTheAddressChanges)
{
    test::FakeClock clock;
    AttemptRecordingTransport transport;
    HttpTransport::setInstanceForTesting(&transport);
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));

    auto task = client.get(QStringLiteral("/me"));
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return transport.failures == 1; }));
    // Another server is chosen while the repeat waits: it never sees the request or its token.
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    clock.advanceMs(250);
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return transport.failures == 2; }));
    clock.advanceMs(750);

    EXPECT_EQ(backendFailureOf(std::move(task)).code(), QStringLiteral("network_error"));
    EXPECT_EQ(transport.attemptsAtMs.size(), 3u);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/me")).isEmpty());
}

TEST_F(BackendJsonClientTest, MultipartUploadMeetingARefusedConnectionIsNotRepeated)
{
    test::FakeClock clock;
    AttemptRecordingTransport transport;
    HttpTransport::setInstanceForTesting(&transport);
    AppConstants::setBackendUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort()));

    HttpMultipartPart file{QStringLiteral("file"), QStringLiteral("a.txt"), QStringLiteral("text/plain"), "hello", {}};
    const auto failure =
        backendFailureOf(client.post(QStringLiteral("/upload"), BackendRequestBody::multipart({file})));
    EXPECT_EQ(failure.code(), QStringLiteral("network_error"));
    EXPECT_EQ(transport.attemptsAtMs.size(), 1u);
}

TEST_F(BackendJsonClientTest, ReceiveTimeoutIsTriedOnceAndACallMayLengthenIt)
{
    test::FakeClock clock;
    devbackend::ScriptedAnswer silent;
    silent.neverAnswer = true;
    silent.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/slow"), silent);
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/slow"), silent);

    auto task = client.get(QStringLiteral("/slow"));
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return backend->requestLog().size() == 1; }));
    pumpJsonClientEventsUntil([] { return false; }, 50);
    clock.advanceMs(30000);
    const auto failure = backendFailureOf(std::move(task));
    EXPECT_EQ(failure.code(), QStringLiteral("network_error"));
    pumpJsonClientEventsUntil([] { return false; }, 100);
    clock.advanceMs(2000);
    pumpJsonClientEventsUntil([] { return false; }, 100);
    EXPECT_EQ(backend->requestLog().size(), 1);

    // A longer limit for one delete: still waiting where the client's own would have ended.
    auto removal = client.del(QStringLiteral("/slow"), Json(), 90000);
    ASSERT_TRUE(pumpJsonClientEventsUntil([&] { return backend->requestLog().size() == 2; }));
    pumpJsonClientEventsUntil([] { return false; }, 50);
    clock.advanceMs(60000);
    pumpJsonClientEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(removal.isReady());
    clock.advanceMs(30000);
    EXPECT_EQ(backendFailureOf(std::move(removal)).code(), QStringLiteral("network_error"));
}

TEST(BackendJsonHelpers, JsonObjectAndEnvelopeData)
{
    const Json object = Json::parse(R"({"data":{"id":1},"x":2})");
    EXPECT_EQ(jsonObject(object), object);
    for (const Json& notObject : {Json::parse("[1]"), Json("text"), Json(), Json(3)}) {
        try {
            jsonObject(notObject);
            ADD_FAILURE() << notObject.dump();
        } catch (const JsonFormatError& error) {
            EXPECT_STREQ(error.what(), "expected a JSON object");
        }
    }
    EXPECT_EQ(envelopeData(object), (Json{{"id", 1}}));
    EXPECT_TRUE(envelopeData(Json::parse(R"({"x":1})")).is_null());
    EXPECT_TRUE(envelopeData(Json::parse(R"([{"data":1}])")).is_null());
}

} // namespace tolvik
