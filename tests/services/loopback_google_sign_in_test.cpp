#include "core/config/app_constants.h"
#include "platform/linux/loopback_google_sign_in.h"
#include "services/auth/google_auth_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A browser that agrees to whatever Google's page asks: it fetches the page
// and follows its redirect back to the loopback address.
class LoopbackGoogleSignInTest : public ::testing::Test
{
protected:
    LoopbackGoogleSignInTest()
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    }

    std::shared_ptr<LoopbackGoogleSignIn> signIn(std::function<bool(const QUrl&)> opener = {})
    {
        LoopbackGoogleSignIn::Config config;
        config.authorizationEndpoint = QUrl(backend.baseUrl().toString() + QStringLiteral("/dev/google/auth"));
        config.tokenEndpoint = QUrl(backend.baseUrl().toString() + QStringLiteral("/dev/google/token"));
        config.openUrl = opener ? std::move(opener) : [this](const QUrl& url) {
            opened.push_back(url);
            browser.get(QNetworkRequest(url));
            return true;
        };
        auto platform = std::make_shared<LoopbackGoogleSignIn>(config);
        test::waitForTask(platform->initialize(QStringLiteral("desktop-id"), QStringLiteral("web-id")));
        return platform;
    }

    QString openedValue(int index, const char* key) const
    {
        return QUrlQuery(opened.at(index)).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    }

    template <typename T>
    static std::optional<QString> signInErrorOf(QCoro::Task<T> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const GoogleSignInError& error) {
            return error.code();
        }
        return std::nullopt;
    }

    test::DevBackendFixture backend;
    QNetworkAccessManager browser;
    std::vector<QUrl> opened;
};

TEST_F(LoopbackGoogleSignInTest, TheAccountComesFromTheIdTokenAndTheServerCodeCarriesItsVerifier)
{
    auto platform = signIn();
    EXPECT_EQ(test::waitForTask(platform->authenticate({}, QStringLiteral("Ana+work@Example.com"))),
              QStringLiteral("ana+work@example.com"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(openedValue(0, "client_id"), QStringLiteral("desktop-id"));
    EXPECT_EQ(openedValue(0, "scope"), QStringLiteral("openid email"));
    EXPECT_EQ(openedValue(0, "code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(openedValue(0, "login_hint"), QStringLiteral("Ana+work@Example.com"));
    EXPECT_GE(openedValue(0, "state").size(), 32);
    EXPECT_TRUE(openedValue(0, "redirect_uri").startsWith(QLatin1String("http://127.0.0.1:")));
    EXPECT_FALSE(QUrlQuery(opened[0]).hasQueryItem(QStringLiteral("access_type")));

    const QStringList scopes{QStringLiteral("openid"), QStringLiteral("https://www.googleapis.com/auth/gmail.readonly")};
    const std::optional<GoogleServerAuthorization> grant =
        test::waitForTask(platform->authorizeServer(QStringLiteral("ana@example.com"), scopes));
    ASSERT_TRUE(grant && grant->redirectUri && grant->codeVerifier);
    EXPECT_FALSE(grant->code.isEmpty());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(openedValue(1, "client_id"), QStringLiteral("web-id"));
    EXPECT_EQ(openedValue(1, "code_challenge"), LoopbackGoogleSignIn::challengeFor(*grant->codeVerifier));
    EXPECT_EQ(openedValue(1, "redirect_uri"), *grant->redirectUri);
    EXPECT_EQ(openedValue(1, "access_type"), QStringLiteral("offline"));
    EXPECT_EQ(openedValue(1, "include_granted_scopes"), QStringLiteral("true"));
    EXPECT_NE(openedValue(0, "redirect_uri"), QString()) << "each sign-in listens on a port of its own";
    EXPECT_NE(openedValue(0, "state"), openedValue(1, "state"));
}

TEST_F(LoopbackGoogleSignInTest, TheBackendRedeemsTheCodeOnlyWithItsVerifier)
{
    // Hands the grant on with a verifier of its own when asked to.
    class Tampering final : public GoogleSignInPlatform
    {
    public:
        explicit Tampering(std::shared_ptr<LoopbackGoogleSignIn> inner) : _inner(std::move(inner)) {}
        bool tamper = false;
        QCoro::Task<void> initialize(QString a, QString b) override { co_await _inner->initialize(a, b); }
        QCoro::Task<void> signOut() override { co_await _inner->signOut(); }
        QCoro::Task<QString> authenticate(QStringList hint, std::optional<QString> login) override
        {
            co_return co_await _inner->authenticate(hint, login);
        }
        QCoro::Task<std::optional<GoogleServerAuthorization>> authorizeServer(QString email, QStringList scopes) override
        {
            std::optional<GoogleServerAuthorization> grant = co_await _inner->authorizeServer(email, scopes);
            if (grant && tamper)
                grant->codeVerifier = QString(64, QLatin1Char('a'));
            co_return grant;
        }

    private:
        std::shared_ptr<LoopbackGoogleSignIn> _inner;
    };

    const auto account = backend.createAccount(QStringLiteral("google-loop@example.com"));
    test::FakeSecureStore keychain;
    auto platform = std::make_shared<Tampering>(signIn());
    GoogleAuthService::Config config;
    config.webClientId = [] { return QStringLiteral("web-id"); };
    config.iosClientId = [] { return QStringLiteral("desktop-id"); };
    config.accessToken = [&account] { return std::optional<QString>(account.accessToken); };
    test::showProcessTokens([&account] { return std::optional<QString>(account.accessToken); });
    GoogleAuthService google(config, platform, &keychain);

    EXPECT_TRUE(test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt, QStringLiteral("me@gmail.test"))));
    const auto callbacks = backend->requestsTo(QStringLiteral("/api/v1/google/auth/callback"));
    ASSERT_EQ(callbacks.size(), 1);
    const Json body = *parseJson(QByteArrayView(callbacks[0].body));
    EXPECT_TRUE(body.contains("redirect_uri"));
    EXPECT_TRUE(body.contains("code_verifier"));
    const GoogleConnectionState state = test::waitForTask(google.connectionState());
    ASSERT_EQ(state.connections.size(), 1u);
    EXPECT_EQ(state.connections[0].googleEmail, QStringLiteral("me@gmail.test"));

    platform->tamper = true;
    EXPECT_THROW(test::waitForTask(google.connect({QStringLiteral("calendar")}, std::nullopt, QStringLiteral("me@gmail.test"))),
                 BackendApiException);
    EXPECT_FALSE(test::waitForTask(google.connectionState()).connections[0].calendarEnabled);
    test::hideProcessTokens();
}

TEST_F(LoopbackGoogleSignInTest, AbandonedForeignOrRefusedAnswersEndTheSignIn)
{
    {
        test::FakeClock clock;
        auto platform = signIn([](const QUrl&) { return true; }); // the user never comes back
        QCoro::Task<QString> waiting = platform->authenticate({}, std::nullopt);
        clock.advanceMs(LoopbackGoogleSignIn::kWaitLimitMs - 1);
        test::drainEvents();
        clock.advanceMs(1);
        EXPECT_EQ(signInErrorOf(std::move(waiting)), QStringLiteral("canceled"));
    }

    // Answers that reach the loopback address without Google's consent.
    struct Case
    {
        const char* query; // "STATE" stands for the sign-in's own state
        const char* code;
    };
    const std::vector<Case> cases{{"code=stolen&state=forged", "state_mismatch"},
                                  {"code=stolen", "state_mismatch"},
                                  {"error=access_denied&state=STATE", "canceled"},
                                  {"error=server_error&state=STATE", "server_error"},
                                  {"state=STATE", "no_code"}};
    for (const Case& c : cases) {
        auto platform = signIn([this, &c](const QUrl& page) {
            const QUrlQuery asked(page);
            QUrl back(asked.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            back.setQuery(QString::fromLatin1(c.query).replace(QStringLiteral("STATE"), asked.queryItemValue(QStringLiteral("state"))));
            browser.get(QNetworkRequest(back));
            return true;
        });
        EXPECT_EQ(signInErrorOf(platform->authorizeServer(QStringLiteral("a@x.io"), {QStringLiteral("openid")})),
                  QString::fromLatin1(c.code))
            << c.query;
    }

    auto noBrowser = signIn([](const QUrl&) { return false; });
    EXPECT_EQ(signInErrorOf(noBrowser->authenticate({}, std::nullopt)), QStringLiteral("no_browser"));
}

} // namespace
} // namespace tolvik
