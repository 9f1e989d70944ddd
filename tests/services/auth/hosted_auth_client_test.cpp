#include "services/auth/auth_api_error.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "services/backend/backend_request.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/main_thread_gaps.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "auth_test_support.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

#include <cstdio>
#include <optional>

namespace tolvik {
namespace {

class HostedAuthClientTest : public ::testing::Test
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
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    test::MemorySessionStore store;
    std::unique_ptr<HostedAuthClient> client;
};

TEST_F(HostedAuthClientTest, RefusalsKeepTheServicesWordsAndCarryTheKindAndRetryAfter)
{
    struct Case
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
        int status;
        QString code;
        QString message;
        BackendErrorKind kind;
        std::optional<qint64> retryAfterMs;
    };
    const Case cases[] = {
        {"a wrong password",
         devbackend::ScriptedAnswer::json(400, Json{{"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}),
         400, "invalid_credentials", "Invalid login credentials", BackendErrorKind::invalid, std::nullopt},
        {"too many tries, with a Retry-After",
         {429, {{"Retry-After", "7"}, {"Content-Type", "application/json"}}, R"({"error":"rate_limited","error_description":"Too many requests"})"},
         429, "rate_limited", "Too many requests", BackendErrorKind::rateLimited, 7000},
        {"a failing service answering text", {503, {}, "upstream down"}, 503, QString(), "Request failed (503)",
         BackendErrorKind::server, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), c.answer);
        try {
            test::waitForTask(client->signInWithPassword(account.email, account.password));
            ADD_FAILURE() << "the refusal was not thrown";
        } catch (const AuthApiError& refusal) {
            EXPECT_EQ(refusal.status(), c.status);
            EXPECT_EQ(refusal.code(), c.code);
            EXPECT_EQ(refusal.message(), c.message);
            EXPECT_STREQ(refusal.what(), c.message.toStdString().c_str());
            EXPECT_EQ(refusal.kind(), c.kind);
            EXPECT_EQ(refusal.error().retryAfterMs, c.retryAfterMs);
        }
        EXPECT_FALSE(client->currentSession());
    }
}

// The client can be destroyed (its sign-in ended) while a refresh is out: the late answer is
// dropped, nothing of the client is read or stored, and the refresh's waiters get nothing.
TEST_F(HostedAuthClientTest, ARefreshWhoseClientEndedMeanwhileEndsWithNothingAndStoresNothing)
{
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const std::optional<QString> signedIn = store.stored;
    const int writes = store.writes;
    backend->holdAnswers("POST", QStringLiteral("/auth/v1/token"));
    QCoro::Task<std::optional<AuthResponse>> refreshing = refreshSessionSingleFlight(*client);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    client.reset();
    backend->stopHolding();
    EXPECT_FALSE(test::waitForTask(std::move(refreshing)));
    EXPECT_EQ(store.writes, writes);
    EXPECT_EQ(store.stored, signedIn);
}

TEST_F(HostedAuthClientTest, OnlyCallsForASessionCarryItsTokenAndTheSignInCarriesNone)
{
    const AuthSession session = test::waitForTask(client->signInWithPassword(account.email, account.password));
    test::waitForTask(client->getUser(session.accessToken));
    const auto signIn = backend->requestsTo(QStringLiteral("/auth/v1/token"));
    ASSERT_EQ(signIn.size(), 1);
    EXPECT_TRUE(signIn[0].header("Authorization").isEmpty());
    EXPECT_EQ(signIn[0].header("apikey"), backend.anonKey().toUtf8());
    const auto user = backend->requestsTo(QStringLiteral("/auth/v1/user"));
    ASSERT_EQ(user.size(), 1);
    EXPECT_EQ(QString::fromUtf8(user[0].bearerToken()), session.accessToken);
}

// A request still out with the token when sign-out begins is answered before the token ends at
// the service; the session is forgotten here before that, so nothing more is asked with it.
TEST_F(HostedAuthClientTest, SignOutForgetsFirstAndEndsTheTokenOnlyAfterItsRequestsAnswered)
{
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const auto untrust = qScopeGuard([] { HttpTransport::setTrustedHosts({}); });
    const AuthSession session = test::waitForTask(client->signInWithPassword(account.email, account.password));
    const QString path = QStringLiteral("/api/v1/users/me/preferences");
    backend->holdAnswers("GET", path);
    HttpRequest request;
    request.method = "GET";
    QUrl url = backend.baseUrl();
    url.setPath(path);
    request.url = url;
    QCoro::Task<HttpResponse> reading =
        sendAsAccount(HttpTransport::instance(), request, session.accessToken, [] { throw std::runtime_error("unsigned"); });
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));

    QCoro::Task<void> signingOut = client->signOut();
    ASSERT_TRUE(test::pumpUntil([&] { return !client->currentSession(); }));
    test::pumpUntil([] { return false; }, 50);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/auth/v1/logout")).isEmpty());

    backend->stopHolding();
    EXPECT_EQ(test::waitForTask(std::move(reading)).status, 200);
    test::waitForTask(std::move(signingOut));
    const auto logout = backend->requestsTo(QStringLiteral("/auth/v1/logout"));
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(QString::fromUtf8(logout[0].bearerToken()), session.accessToken);
    EXPECT_FALSE(store.stored);

    // Behind: the sign-out ends once the session is forgotten; the service hears of it later,
    // still only after the token's last request.
    backend->clearRequestLog();
    const AuthSession second = test::waitForTask(client->signInWithPassword(account.email, account.password));
    backend->holdAnswers("GET", path);
    QCoro::Task<HttpResponse> again =
        sendAsAccount(HttpTransport::instance(), request, second.accessToken, [] { throw std::runtime_error("unsigned"); });
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    test::waitForTask(client->signOut(0, ServiceSignOut::behind));
    EXPECT_FALSE(client->currentSession());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/auth/v1/logout")).isEmpty());
    backend->stopHolding();
    EXPECT_EQ(test::waitForTask(std::move(again)).status, 200);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/auth/v1/logout")).size() == 1; }));
    EXPECT_EQ(QString::fromUtf8(backend->requestsTo(QStringLiteral("/auth/v1/logout"))[0].bearerToken()), second.accessToken);
}

TEST_F(HostedAuthClientTest, ALargeSessionAnswerIsReadOffTheMainThread)
{
    // The stand-in's own answer, padded: the session in it is adopted unchanged.
    const AuthSession real = test::waitForTask(client->signInWithPassword(account.email, account.password));
    Json fields = real.toJson();
    fields.erase("expires_at");
    const test::SlowAnswer big = test::answerSlowToParse(fields);
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), {200, {{"Content-Type", "application/json"}}, big.text});
    std::optional<AuthSession> adopted;
    qint64 longestMs = 0;
    {
        const test::MainThreadGaps gaps;
        adopted = test::waitForTask(client->signInWithPassword(account.email, account.password));
        longestMs = gaps.longestMs();
    }
    std::printf("[ hosted sign-in ] %lld KB, parse on the main thread %lld ms, longest main-thread gap %lld ms\n",
                qint64(big.text.size() / 1024), qint64(big.parseOnMainMs), qint64(longestMs));
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->accessToken, real.accessToken);
    ASSERT_TRUE(adopted->user);
    EXPECT_EQ(adopted->user->id, account.userId);
    EXPECT_EQ(client->currentSession()->accessToken, real.accessToken);
    EXPECT_LT(longestMs, big.parseOnMainMs / 2);
}

} // namespace
} // namespace tolvik
