#include "services/auth/auth_api_error.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/supabase_auth_service.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"
#include "auth_test_support.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class SupabaseAuthServiceTest : public ::testing::Test
{
protected:
    SupabaseAuthServiceTest() { client = std::make_unique<HostedAuthClient>(clientOptions()); }

    // A client over the stand-in and the test's session store (a restart makes another).
    HostedAuthClient::Options clientOptions()
    {
        HostedAuthClient::Options options;
        options.projectUrl = backend.baseUrl();
        options.anonKey = backend.anonKey();
        options.store = &store;
        return options;
    }

    int refreshCalls = 0;
    std::optional<AuthResponse> refreshAnswer;
    SupabaseAuthService serviceWithRefresher()
    {
        return SupabaseAuthService(client.get(), [this]() -> QCoro::Task<std::optional<AuthResponse>> {
            ++refreshCalls;
            co_return refreshAnswer;
        });
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::MemorySessionStore store;
    std::unique_ptr<HostedAuthClient> client;
};

TEST_F(SupabaseAuthServiceTest, SignUpSignInStoreAndAnnounceTheSession)
{
    SupabaseAuthService service(client.get());
    std::vector<AuthChangeEvent> events;
    client->listen(client.get(), [&events](const AuthState& state) { events.push_back(state.event); });

    test::waitForTask(service.signUpWithPassword(QStringLiteral("bo@example.com"), QStringLiteral("correct-horse-battery"),
                                                 QStringLiteral("Bo B")));
    ASSERT_TRUE(service.getCurrentUser());
    EXPECT_EQ(service.getCurrentUser()->displayName, QStringLiteral("Bo B"));
    const auto signup = backend->requestsTo(QStringLiteral("/auth/v1/signup"));
    ASSERT_EQ(signup.size(), 1);
    EXPECT_EQ(signup[0].header("apikey"), backend.anonKey().toUtf8());

    test::waitForTask(service.signOut());
    EXPECT_FALSE(service.currentSession());
    EXPECT_FALSE(store.stored);

    test::waitForTask(service.signInWithPassword(QStringLiteral("bo@example.com"), QStringLiteral("correct-horse-battery")));
    ASSERT_TRUE(store.stored);
    EXPECT_EQ(AuthSession::fromJson(*parseJson(*store.stored))->accessToken, service.currentSession()->accessToken);
    EXPECT_EQ(events, (std::vector{AuthChangeEvent::SignedIn, AuthChangeEvent::SignedOut, AuthChangeEvent::SignedIn}));

    // A late listener hears the latest event first.
    std::optional<AuthChangeEvent> late;
    client->listen(client.get(), [&late](const AuthState& state) { late = state.event; });
    EXPECT_EQ(late, AuthChangeEvent::SignedIn);

    EXPECT_THROW(test::waitForTask(service.signInWithPassword(QStringLiteral("bo@example.com"), QStringLiteral("wrong"))),
                 AuthApiError);

    test::waitForTask(service.updateProfile(QStringLiteral("Bo"), std::nullopt));
    EXPECT_EQ(service.getCurrentUser()->displayName, QStringLiteral("Bo"));
    EXPECT_EQ(late, AuthChangeEvent::UserUpdated);
}

TEST_F(SupabaseAuthServiceTest, TheStoredSessionComesBackAtStartUp)
{
    const auto account = backend.createAccount(QStringLiteral("cy@example.com"));
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const QString token = client->currentSession()->accessToken;

    HostedAuthClient restarted(clientOptions());
    test::waitForTask(restarted.initialize());
    ASSERT_TRUE(restarted.currentSession());
    EXPECT_EQ(restarted.currentSession()->accessToken, token);
    EXPECT_EQ(restarted.latestAuthState()->event, AuthChangeEvent::InitialSession);
}

// A session that expired while the program was closed: a service that cannot
// be reached keeps it (its refresh token works once the service is back); a
// service that refuses its refresh token ends it.
TEST_F(SupabaseAuthServiceTest, AnExpiredStoredSessionSurvivesAnUnreachableServiceButNotARefusal)
{
    const auto account = backend.createAccount(QStringLiteral("dee@example.com"));
    for (const bool refused : {false, true}) {
        test::waitForTask(client->signInWithPassword(account.email, account.password));
        if (refused) {
            Json session = *parseJson(*store.stored);
            session["refresh_token"] = "not-a-refresh-token";
            store.stored = QString::fromStdString(session.dump());
        }
        const qint64 expiredAt = *client->currentSession()->expiresAt;
        clock.advanceMs((expiredAt - clock.now().seconds() + 60) * 1000);
        if (!refused)
            backend.stop();

        HostedAuthClient restarted(clientOptions());
        test::waitForTask(restarted.initialize());
        EXPECT_EQ(restarted.currentSession().has_value(), !refused) << (refused ? "refused" : "unreachable");
        EXPECT_EQ(store.stored.has_value(), !refused) << (refused ? "refused" : "unreachable");
        if (!refused) {
            backend.startAgain();
            test::waitForTask(restarted.refreshSession());
            ASSERT_TRUE(restarted.currentSession());
            EXPECT_GT(*restarted.currentSession()->expiresAt, clock.now().seconds());
        }
    }
}

TEST(SupabaseAuthUser, DisplayNameFallsBackToTheMailboxThenUser)
{
    struct Case
    {
        Json record;
        QString name;
        QString email;
    };
    const std::vector<Case> cases = {
        {Json{{"id", "u1"}, {"email", "dana@example.com"}, {"user_metadata", {{"display_name", "Dana"}}}}, "Dana", "dana@example.com"},
        {Json{{"id", "u2"}, {"email", "eli@example.com"}}, "eli", "eli@example.com"},
        {Json{{"id", "u3"}, {"email", "no-at-sign"}}, "no-at-sign", "no-at-sign"},
        {Json{{"id", "u4"}}, "User", ""},
    };
    for (const auto& c : cases) {
        const User user = SupabaseAuthService::userFrom(*AuthUser::fromJson(c.record));
        EXPECT_EQ(user.displayName, c.name) << c.record.dump();
        EXPECT_EQ(user.email, c.email);
        EXPECT_EQ(user.profileVersion, 0);
    }
    const User withAvatar = SupabaseAuthService::userFrom(
        *AuthUser::fromJson(Json{{"id", "u5"}, {"user_metadata", {{"avatar_url", "https://a/x.png"}}}}));
    EXPECT_EQ(withAvatar.avatarUrl, QStringLiteral("https://a/x.png"));
}

TEST_F(SupabaseAuthServiceTest, TokenOnlySignInBuildsASessionFromTheTokenAndItsUser)
{
    const auto account = backend.createAccount(QStringLiteral("fay@example.com"), QStringLiteral("Fay"));
    SupabaseAuthService service(client.get());
    test::waitForTask(service.signInWithCustomToken(account.accessToken, QString()));
    const auto session = service.currentSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, account.accessToken);
    EXPECT_TRUE(session->refreshToken.isEmpty());
    ASSERT_TRUE(session->expiresAt);
    EXPECT_GT(*session->expiresAt, clock.now().seconds());
    EXPECT_EQ(service.getCurrentUser()->id, account.userId);
    EXPECT_TRUE(service.hasValidSession());

    SupabaseAuthService fresh(client.get());
    EXPECT_THROW(test::waitForTask(fresh.signInWithCustomToken(QStringLiteral("a.b.c"), std::nullopt)), AuthApiError);
}

TEST_F(SupabaseAuthServiceTest, EnsureValidSessionRefreshesWithinFiveWholeMinutes)
{
    const auto account = backend.createAccount(QStringLiteral("gus@example.com"));
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const qint64 expiry = *client->currentSession()->expiresAt;
    SupabaseAuthService service = serviceWithRefresher();

    clock.setWallClock(Instant::fromSeconds(expiry - 6 * 60));
    EXPECT_TRUE(test::waitForTask(service.ensureValidSession()));
    EXPECT_EQ(refreshCalls, 0);

    clock.setWallClock(Instant::fromSeconds(expiry - 5 * 60 - 59));
    EXPECT_TRUE(test::waitForTask(service.ensureValidSession())); // refresh failed, still valid
    EXPECT_EQ(refreshCalls, 1);

    clock.setWallClock(Instant::fromSeconds(expiry + 1));
    EXPECT_FALSE(test::waitForTask(service.ensureValidSession()));
    EXPECT_FALSE(service.hasValidSession());

    refreshAnswer = AuthResponse{client->currentSession(), std::nullopt};
    EXPECT_TRUE(test::waitForTask(service.ensureValidSession()));
}

TEST_F(SupabaseAuthServiceTest, AWrapperOverItsOwnClientRefreshesThatClientsSessionOnce)
{
    // No process client exists: the wrapper must not reach for one.
    const auto account = backend.createAccount(QStringLiteral("hal@example.com"));
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const QString before = client->currentSession()->accessToken;
    SupabaseAuthService service(client.get());
    backend->clearRequestLog();
    clock.setWallClock(Instant::fromSeconds(*client->currentSession()->expiresAt - 60));

    QCoro::Task<std::optional<AuthResponse>> first = service.refreshSession();
    QCoro::Task<std::optional<AuthResponse>> second = service.refreshSession();
    const std::optional<AuthResponse> answer = test::waitForTask(std::move(first));
    test::waitForTask(std::move(second));

    ASSERT_TRUE(answer && answer->session);
    EXPECT_NE(answer->session->accessToken, before);
    EXPECT_EQ(client->currentSession()->accessToken, answer->session->accessToken);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/auth/v1/token")).size(), 1);

    // Once its client is gone it answers nothing rather than another client's session.
    client.reset();
    EXPECT_EQ(test::waitForTask(service.refreshSession()), std::nullopt);
}

TEST_F(SupabaseAuthServiceTest, PlainHttpToAnotherHostIsRefusedBeforeSending)
{
    HostedAuthClient::Options options;
    options.projectUrl = QUrl(QStringLiteral("http://auth.example.com"));
    options.anonKey = QStringLiteral("k");
    HostedAuthClient remote(options);
    try {
        test::waitForTask(remote.signInWithPassword(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        FAIL() << "a password went out over plain http";
    } catch (const AuthApiError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("insecure_transport"));
    }
}

TEST(HostedAuthPkce, ChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // The worked example of the PKCE standard.
    EXPECT_EQ(HostedAuthClient::codeChallengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

} // namespace
} // namespace tolvik
