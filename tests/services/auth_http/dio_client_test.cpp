#include "core/config/app_constants.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/process_sign_in.h"
#include "services/notifications/background_session.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/auth/token_refresh.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "../auth/auth_test_support.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <vector>

namespace tolvik {
namespace {

// The stand-in, a signed-in hosted client (not the process's: services are given its tokens), and
// the stand-in as the backend.
class DioClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        HostedAuthClient::Options options;
        options.projectUrl = backend.baseUrl();
        options.anonKey = backend.anonKey();
        options.store = &store;
        client = std::make_unique<HostedAuthClient>(options);
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        test::waitForTask(client->signInWithPassword(account.email, account.password));
        auto ok = devbackend::ScriptedAnswer::json(200, Json{{"ok", true}});
        ok.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), ok);
        backend->clearRequestLog();
    }

    void TearDown() override { AppConstants::setBackendUrl(QString()); }

    DioRequest probe(const QString& path = QStringLiteral("/api/v1/probe")) const
    {
        DioRequest request;
        request.http.url = backend.baseUrl().resolved(QUrl(path));
        request.http.setHeader("Authorization", "Bearer placeholder");
        return request;
    }

    int refreshCount()
    {
        int count = 0;
        for (const auto& request : backend->requestsTo(QStringLiteral("/auth/v1/token")))
            count += request.queryValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token");
        return count;
    }

    void expireIn(qint64 seconds)
    {
        clock.setWallClock(Instant::fromSeconds(*client->currentSession()->expiresAt - seconds));
    }

    std::unique_ptr<HostedAuthClient> signedInClient(const test::DevBackendAccount& who, test::MemorySessionStore& where)
    {
        HostedAuthClient::Options options;
        options.projectUrl = backend.baseUrl();
        options.anonKey = backend.anonKey();
        options.store = &where;
        auto made = std::make_unique<HostedAuthClient>(options);
        test::waitForTask(made->signInWithPassword(who.email, who.password));
        return made;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    test::MemorySessionStore store;
    std::unique_ptr<HostedAuthClient> client;
};

TEST_F(DioClientTest, TenConcurrentRequestsWithAnExpiringTokenShareOneRefreshAndCarryTheNewToken)
{
    const QString oldToken = client->currentSession()->accessToken;
    expireIn(59);
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(service.client().fetch(probe()));
    for (auto& call : calls)
        EXPECT_EQ(test::waitForTask(std::move(call)).status, 200);

    EXPECT_EQ(refreshCount(), 1);
    const QString newToken = client->currentSession()->accessToken;
    ASSERT_NE(newToken, oldToken);
    const auto probes = backend->requestsTo(QStringLiteral("/api/v1/probe"));
    ASSERT_EQ(probes.size(), 10);
    for (const auto& request : probes)
        EXPECT_EQ(QString::fromUtf8(request.bearerToken()), newToken);
}

TEST_F(DioClientTest, TwoAccountsRefreshTheirOwnSessionsOnceEachAndSendTheirOwnTokens)
{
    const test::DevBackendAccount bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    test::MemorySessionStore boStore;
    const std::unique_ptr<HostedAuthClient> boClient = signedInClient(bo, boStore);
    // Both sessions expire within the margin at once.
    const qint64 latest = std::max(*client->currentSession()->expiresAt, *boClient->currentSession()->expiresAt);
    clock.setWallClock(Instant::fromSeconds(latest - 30));
    const QString anaOld = client->currentSession()->accessToken;
    const QString boOld = boClient->currentSession()->accessToken;
    backend->clearRequestLog();

    DioService ana(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    DioService boService(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*boClient));
    std::vector<QCoro::Task<HttpResponse>> calls;
    for (int i = 0; i < 4; ++i) {
        calls.push_back(ana.client().fetch(probe()));
        calls.push_back(boService.client().fetch(probe()));
    }
    for (auto& call : calls)
        EXPECT_EQ(test::waitForTask(std::move(call)).status, 200);

    EXPECT_EQ(refreshCount(), 2);
    const QString anaNew = client->currentSession()->accessToken;
    const QString boNew = boClient->currentSession()->accessToken;
    EXPECT_NE(anaNew, anaOld);
    EXPECT_NE(boNew, boOld);
    int anas = 0;
    int bos = 0;
    for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/probe"))) {
        const QString sent = QString::fromUtf8(request.bearerToken());
        anas += sent == anaNew;
        bos += sent == boNew;
    }
    EXPECT_EQ(anas, 4);
    EXPECT_EQ(bos, 4);
}

TEST_F(DioClientTest, TheProcessPathAndAnAccountsTokensShareTheirClientsOneRefresh)
{
    QObject owner;
    HostedAuthClient* installed = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), &owner);
    test::waitForTask(installed->signInWithPassword(account.email, account.password));
    clock.setWallClock(Instant::fromSeconds(*installed->currentSession()->expiresAt - 30));
    backend->clearRequestLog();

    QCoro::Task<std::optional<QString>> processWide = process_sign_in::freshToken();
    QCoro::Task<std::optional<QString>> account = getValidAccessToken(*installed);
    const std::optional<QString> first = test::waitForTask(std::move(processWide));
    const std::optional<QString> second = test::waitForTask(std::move(account));

    EXPECT_EQ(refreshCount(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, installed->currentSession()->accessToken);
}

// A notification engine reading the stored session after it expired shares the client's one
// refresh with the account: a second refresh would spend the refresh token the first rotates.
TEST_F(DioClientTest, TheBackgroundTokenSharesTheClientsOneRefresh)
{
    QObject owner;
    HostedAuthClient* installed = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), &owner);
    test::waitForTask(installed->signInWithPassword(account.email, account.password));
    clock.setWallClock(Instant::fromSeconds(*installed->currentSession()->expiresAt + 1));
    backend->clearRequestLog();

    // As start-up hands it over: the process's sign-in and its one refresh.
    QCoro::Task<std::optional<QString>> background = backgroundAccessToken(
        BackgroundSignIn{[] { return process_sign_in::session(); }, [] { return process_sign_in::refresh(); }});
    QCoro::Task<std::optional<QString>> account = getValidAccessToken(*installed);
    const std::optional<QString> first = test::waitForTask(std::move(background));
    const std::optional<QString> second = test::waitForTask(std::move(account));

    EXPECT_EQ(refreshCount(), 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, installed->currentSession()->accessToken);
}

TEST_F(DioClientTest, TokenFreshnessAroundTheSixtySecondMargin)
{
    const QString oldToken = client->currentSession()->accessToken;
    expireIn(61);
    EXPECT_EQ(test::waitForTask(getValidAccessToken(*client)), oldToken);
    EXPECT_EQ(refreshCount(), 0);

    // A refresh that fails keeps the old token while it is still valid, then none.
    auto failing = devbackend::ScriptedAnswer::json(500, Json{{"msg", "down"}});
    failing.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), failing);
    expireIn(30);
    EXPECT_EQ(test::waitForTask(getValidAccessToken(*client)), oldToken);
    expireIn(-1);
    EXPECT_EQ(test::waitForTask(getValidAccessToken(*client)), std::nullopt);

    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    try {
        test::waitForTask(service.client().fetch(probe()));
        FAIL() << "a request without a usable token went out";
    } catch (const DioException& error) {
        EXPECT_EQ(error.kind(), DioErrorKind::Cancel);
        EXPECT_EQ(error.message(), QStringLiteral("No usable access token"));
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/probe")).isEmpty());
}

TEST_F(DioClientTest, AFailedRefreshIsReportedAsAnEventAndAnExceptionWithItsContext)
{
    test::RecordingAnalytics analytics;
    auto failing = devbackend::ScriptedAnswer::json(500, Json{{"msg", "down"}});
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), failing);
    EXPECT_EQ(test::waitForTask(refreshSessionSingleFlight(*client)), std::nullopt);

    const auto failed = analytics.captured(QStringLiteral("auth_refresh_failed"));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed[0].properties["reason"], "refresh_exception");
    EXPECT_EQ(failed[0].properties["platform"], "Linux");
    EXPECT_FALSE(failed[0].properties["error_type"].get<std::string>().empty());
    const auto exceptions = analytics.captured(QStringLiteral("$exception"));
    ASSERT_EQ(exceptions.size(), 1);
    const Json& report = exceptions[0].properties;
    EXPECT_EQ(report["$exception_type"], failed[0].properties["error_type"]);
    EXPECT_FALSE(report["$exception_message"].get<std::string>().empty());
    EXPECT_EQ(report["auth_context"], "refresh_session");
    EXPECT_EQ(report["platform"], "Linux");
    EXPECT_FALSE(report.contains("$exception_stack_trace_raw"));
}

TEST_F(DioClientTest, FiveHundredThreesAreRepeatedAfterGrowingWaits)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    auto unavailable = devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}});
    unavailable.times = 3;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), unavailable);

    auto call = service.client().fetch(probe());
    const auto sent = [this] { return backend->requestsTo(QStringLiteral("/api/v1/probe")).size(); };
    ASSERT_TRUE(test::pumpUntil([&] { return sent() == 1; })) << sent();
    for (const qint64 wait : {500, 1000, 2000}) {
        const auto before = sent();
        // Let the client read the 503 and arm its wait at the current virtual time.
        test::pumpFor(100);
        clock.advanceMs(wait - 1);
        test::pumpFor(50);
        EXPECT_EQ(sent(), before) << "repeated before " << wait << " ms";
        clock.advanceMs(1);
        ASSERT_TRUE(test::pumpUntil([&] { return sent() == before + 1; })) << "no repeat after " << wait << " ms";
    }
    EXPECT_EQ(test::waitForTask(std::move(call)).status, 200);
}

TEST_F(DioClientTest, AFourthFiveHundredThreeReachesTheCaller)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    auto unavailable = devbackend::ScriptedAnswer::json(503, Json{{"detail", "busy"}});
    unavailable.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), unavailable);

    auto call = service.client().fetch(probe());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/probe")).size() == i + 1; }));
        test::pumpFor(100);
        clock.advanceMs(2000);
    }
    try {
        test::waitForTask(std::move(call));
        FAIL() << "four 503s ended in success";
    } catch (const DioException& error) {
        EXPECT_EQ(error.kind(), DioErrorKind::BadResponse);
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->status, 503);
    }
    clock.advanceMs(10000);
    test::pumpFor(50);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/probe")).size(), 4);
}

TEST_F(DioClientTest, ALargeRefusalIsDecidedOffTheMainThreadAndKeepsItsText)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    const test::SlowAnswer big =
        test::answerSlowToParse(Json{{"detail", Json{{"code", "stale"}, {"message", "Changed meanwhile"}}}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), {409, {{"Retry-After", "4"}}, big.text});
    std::optional<DioException> refused;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        try {
            test::waitForTask(service.client().fetch(probe()));
        } catch (const DioException& error) {
            refused.emplace(error);
        }
        longestMs = gaps.longestMs();
    }
    std::printf("[ dio refusal ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), DioErrorKind::BadResponse);
    EXPECT_STREQ(refused->what(), "Request failed (409)");
    const BackendError& decided = static_cast<const BackendApiException&>(*refused).error();
    EXPECT_EQ(decided.kind, BackendErrorKind::conflict);
    EXPECT_EQ(decided.code, QStringLiteral("stale"));
    EXPECT_EQ(decided.retryAfterMs, 4000);
    ASSERT_TRUE(refused->response());
    EXPECT_EQ(refused->response()->body.size(), big.text.size());
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

TEST_F(DioClientTest, ClientErrorsAndNoAutoRetryPostsAreNotRepeated)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), devbackend::ScriptedAnswer::json(404, Json::object()));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/probe"), devbackend::ScriptedAnswer::json(502, Json::object()));
    EXPECT_THROW(test::waitForTask(service.client().fetch(probe())), DioException);

    DioRequest post = probe();
    post.http.method = "POST";
    post.http.body = "{}";
    post.extra.insert(QLatin1String(kNoAutoRetryKey), true);
    EXPECT_THROW(test::waitForTask(service.client().fetch(post)), DioException);
    clock.advanceMs(5000);
    test::pumpFor(50);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/probe")).size(), 2);
}

TEST_F(DioClientTest, OneRefreshAndOneRepeatAfterA401)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    const QString oldToken = client->currentSession()->accessToken;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), devbackend::ScriptedAnswer::json(401, Json::object()));
    EXPECT_EQ(test::waitForTask(service.client().fetch(probe())).status, 200);
    auto probes = backend->requestsTo(QStringLiteral("/api/v1/probe"));
    ASSERT_EQ(probes.size(), 2);
    EXPECT_EQ(QString::fromUtf8(probes[0].bearerToken()), oldToken);
    EXPECT_EQ(QString::fromUtf8(probes[1].bearerToken()), client->currentSession()->accessToken);
    EXPECT_EQ(refreshCount(), 1);

    // A second 401 after the repeat reaches the caller.
    backend->clearRequestLog();
    auto unauthorized = devbackend::ScriptedAnswer::json(401, Json::object());
    unauthorized.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), unauthorized);
    try {
        test::waitForTask(service.client().fetch(probe()));
        FAIL() << "a second 401 was swallowed";
    } catch (const DioException& error) {
        ASSERT_TRUE(error.response());
        EXPECT_EQ(error.response()->status, 401);
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/probe")).size(), 2);
    EXPECT_EQ(refreshCount(), 1);
}

TEST_F(DioClientTest, TokensStayWithTheBackendAndTheSignedInAccount)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    // "localhost" is another host than the backend's "127.0.0.1": no token.
    QUrl elsewhere = backend.baseUrl();
    elsewhere.setHost(QStringLiteral("localhost"));
    elsewhere.setPath(QStringLiteral("/api/v1/probe"));
    DioRequest other = probe();
    other.http.url = elsewhere;
    EXPECT_EQ(test::waitForTask(service.client().fetch(other)).status, 200);
    auto probes = backend->requestsTo(QStringLiteral("/api/v1/probe"));
    ASSERT_EQ(probes.size(), 1);
    EXPECT_TRUE(probes[0].header("Authorization").isEmpty());

    // Written as another account: refused, nothing sent.
    backend->clearRequestLog();
    DioRequest foreign = probe();
    foreign.extra.insert(QLatin1String(kSignedAsUserKey), QStringLiteral("someone-else"));
    try {
        test::waitForTask(service.client().fetch(foreign));
        FAIL() << "a request for another account went out";
    } catch (const DioException& error) {
        EXPECT_EQ(error.kind(), DioErrorKind::Cancel);
        EXPECT_THROW(std::rethrow_exception(error.error()), SendWithheldException);
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/probe")).isEmpty());

    DioRequest own = probe();
    own.extra.insert(QLatin1String(kSignedAsUserKey), account.userId);
    EXPECT_EQ(test::waitForTask(service.client().fetch(own)).status, 200);
}

TEST_F(DioClientTest, IdenticalGetsInFlightShareOneRequest)
{
    DioService service(DioOptions{backend.baseUrl()}, nullptr, DioTokens::of(*client));
    auto slow = devbackend::ScriptedAnswer::json(200, Json{{"ok", true}});
    slow.delayMs = 100;
    slow.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), slow);
    DioRequest options;
    options.http.setHeader("Authorization", "Bearer placeholder");
    auto first = service.get(QStringLiteral("/api/v1/probe"), {{"b", "2"}, {"a", "1"}}, options);
    auto second = service.get(QStringLiteral("/api/v1/probe"), {{"a", "1"}, {"b", "2"}}, options);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/probe")).size() == 1; }));
    clock.advanceMs(100);
    EXPECT_EQ(test::waitForTask(std::move(first)).status, 200);
    EXPECT_EQ(test::waitForTask(std::move(second)).status, 200);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/probe")).size(), 1);

    auto third = service.get(QStringLiteral("/api/v1/probe"), {{"a", "1"}, {"b", "2"}}, options);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/probe")).size() == 2; }));
    clock.advanceMs(100);
    EXPECT_EQ(test::waitForTask(std::move(third)).status, 200);
    EXPECT_EQ(DioService::requestKey(QStringLiteral("/p"), {{"b", "2"}, {"a", "1"}}), QStringLiteral("/p?a=1&b=2"));
}

TEST(TokenRules, UsableTokensAndBackendAddresses)
{
    EXPECT_TRUE(isUsableAccessToken(QStringLiteral("a.b.c")));
    for (const char* bad : {"", "a.b", "a..c", "a.b.c.d", ".b.c"})
        EXPECT_FALSE(isUsableAccessToken(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(isUsableAccessToken(std::nullopt));

    AppConstants::setBackendUrl(QString());
    EXPECT_FALSE(isBackendUri(QUrl(QStringLiteral("https://api.example.com/x"))));
    AppConstants::setBackendUrl(QStringLiteral("https://api.example.com"));
    EXPECT_TRUE(isBackendUri(QUrl(QStringLiteral("https://api.example.com:443/x"))));
    EXPECT_FALSE(isBackendUri(QUrl(QStringLiteral("http://api.example.com/x"))));
    EXPECT_FALSE(isBackendUri(QUrl(QStringLiteral("https://api.example.com:8443/x"))));
    EXPECT_FALSE(isBackendUri(QUrl(QStringLiteral("https://evil.example.com/x"))));
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Counts the failures it is shown.
class DioClientTestCountingFilter final : public DioInterceptor
{
public:
    explicit DioClientTestCountingFilter(std::shared_ptr<int> errors) : _errors(std::move(errors)) {}
    QCoro::Task<std::optional<HttpResponse>> onError(std::shared_ptr<DioRequest>, const DioException&) override
    {
        ++*_errors;
        co_return std::nullopt;
    }

private:
    std::shared_ptr<int> _errors;
};

// A client dropped while its request is out (a card closed mid-load): the
// request keeps its own filters until it ends and never reads the client.
TEST_F(DioClientTest, AClientDroppedWhileItsRequestIsOutIsNotTouchedByTheAnswer)
{
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"detail", "late"}});
    refused.delayMs = 1000;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/probe"), refused);
    auto errors = std::make_shared<int>(0);
    auto filter = std::make_shared<DioClientTestCountingFilter>(errors);
    const std::weak_ptr<DioInterceptor> watched = filter;
    auto dropped = std::make_unique<DioClient>(DioOptions{backend.baseUrl()});
    dropped->addInterceptor(std::move(filter));
    auto outcome = test::followTask(dropped->fetch(probe()));
    ASSERT_TRUE(test::pumpUntil([this] { return backend->requestsTo(QStringLiteral("/api/v1/probe")).size() == 1; }));
    dropped.reset();
    EXPECT_FALSE(watched.expired());
    clock.advanceMs(1000);
    ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
    EXPECT_NE(outcome->error, nullptr);
    EXPECT_EQ(*errors, 1);
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace tolvik
