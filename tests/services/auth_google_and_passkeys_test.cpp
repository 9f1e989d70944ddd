#include "core/config/app_constants.h"
#include "services/auth/google_auth_service.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/supabase_auth_service.h"
#include "services/auth/web_authn_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_secure_store.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The platform's Google sign-in, scripted.
class FakeGoogleSignIn final : public GoogleSignInPlatform
{
public:
    QCoro::Task<void> initialize(QString clientId, QString serverClientId) override
    {
        initialized.push_back(clientId + QLatin1Char('|') + serverClientId);
        co_return;
    }
    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        co_return;
    }
    QCoro::Task<QString> authenticate(QStringList scopeHint, std::optional<QString> loginHint) override
    {
        hints.push_back(scopeHint);
        loginHints.push_back(loginHint);
        if (cancelAt == 1)
            throw GoogleSignInError(QStringLiteral("canceled"), QStringLiteral("closed"));
        const QString answer = chosen;
        co_return answer;
    }
    QCoro::Task<std::optional<GoogleServerAuthorization>> authorizeServer(QString email, QStringList scopes) override
    {
        authorized.push_back(scopes);
        authorizedFor = email;
        if (cancelAt == 2)
            throw GoogleSignInError(QStringLiteral("canceled"), QStringLiteral("closed"));
        if (!code)
            co_return std::nullopt;
        co_return GoogleServerAuthorization{*code, redirectUri, verifier};
    }

    QString chosen = QStringLiteral("me@example.com");
    std::optional<QString> code = QStringLiteral("server-code");
    int cancelAt = 0;
    int signOuts = 0;
    QStringList initialized;
    std::vector<QStringList> hints;
    std::vector<QStringList> authorized;
    QString authorizedFor;
    std::vector<std::optional<QString>> loginHints;
    std::optional<QString> redirectUri;
    std::optional<QString> verifier;
};

class GoogleAuthServiceTest : public ::testing::Test
{
protected:
    GoogleAuthServiceTest()
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        test::showProcessTokens([this] { return token; });
    }
    ~GoogleAuthServiceTest() override { test::hideProcessTokens(); }

    GoogleAuthService service()
    {
        GoogleAuthService::Config config;
        config.webClientId = [this] { return webClientId; };
        config.iosClientId = [] { return QStringLiteral("ios-id"); };
        config.accessToken = [this] { return token; };
        return GoogleAuthService(config, platform, &keychain);
    }

    void scriptConnections(const Json& connections)
    {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/google/connection"),
                               devbackend::ScriptedAnswer::json(200, Json{{"connections", connections}}));
    }

    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    std::shared_ptr<FakeGoogleSignIn> platform = std::make_shared<FakeGoogleSignIn>();
    QString webClientId = QStringLiteral("web-id");
    std::optional<QString> token = QStringLiteral("session-token");
};

TEST_F(GoogleAuthServiceTest, UnknownAppsAndMissingSetupFailBeforeTheGoogleStep)
{
    GoogleAuthService google = service();
    for (const QStringList& apps : {QStringList{}, QStringList{QStringLiteral("gmail"), QStringLiteral("mail")}}) {
        try {
            test::waitForTask(google.connect(apps, std::nullopt));
            ADD_FAILURE() << "expected a refusal";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("apps must be some of [gmail, calendar, drive], got: [") + apps.join(QStringLiteral(", "))
                          + QLatin1Char(']'));
        }
    }
    webClientId.clear();
    try {
        test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt));
        ADD_FAILURE() << "expected a refusal";
    } catch (const GoogleConnectException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("GOOGLE_WEB_CLIENT_ID not configured. Add it to .env"));
    }
    webClientId = QStringLiteral("web-id");
    token.reset();
    try {
        test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt));
        ADD_FAILURE() << "expected a refusal";
    } catch (const GoogleConnectException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Not logged in. Please sign in to Tolvik first."));
    }
    token = QStringLiteral("session-token");
    backend->overrideRoute("GET", QStringLiteral("/api/v1/google/connection"), devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_THROW(test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt)), GoogleConnectException);
    EXPECT_TRUE(platform->hints.empty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/google/auth/callback")).isEmpty());
}

TEST(GoogleConnectionItemTest, CopiesSwitchesAndWorkspaceAndRoundTripsItsJson)
{
    GoogleConnectionItem item = GoogleConnectionItem::fromJson(
        Json{{"google_email", "a@x.io"}, {"connected_at", "2026-01-02T03:04:05Z"}, {"drive_enabled", true}, {"team_id", "t1"}});
    EXPECT_EQ(GoogleConnectionItem::fromJson(item.toJson()), item);
    EXPECT_EQ(item.toJson().size(), 7u);

    EXPECT_EQ(item.copyWith(std::nullopt, std::nullopt, std::nullopt, true).teamId, std::nullopt);
    EXPECT_EQ(item.copyWith(std::nullopt, std::nullopt, std::nullopt, false, QStringLiteral("t2")).teamId, QStringLiteral("t1"));
    EXPECT_EQ(item.copyWith(false, std::nullopt, std::nullopt, true, QStringLiteral("t2")).teamId, QStringLiteral("t2"));

    const GoogleConnectionItem noDrive = item.withApp(QStringLiteral("drive"));
    EXPECT_FALSE(noDrive.driveEnabled);
    EXPECT_TRUE(noDrive.gmailEnabled);
    EXPECT_TRUE(noDrive.calendarEnabled);
    EXPECT_FALSE(item.withApp(QStringLiteral("calendar")).calendarEnabled);
    EXPECT_EQ(item.withApp(QStringLiteral("photos")), item);

    for (const Json& broken : {Json{{"gmail_enabled", 1}}, Json{{"team_id", Json::array()}}, Json(3)})
        EXPECT_THROW(GoogleConnectionItem::fromJson(broken), JsonFormatError) << broken.dump();
}

TEST_F(GoogleAuthServiceTest, TheConnectionStateReadsGmailsFlagAndTheAccounts)
{
    GoogleAuthService google = service();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/google/connection"),
                           devbackend::ScriptedAnswer::json(200, Json{{"gmail_connected", true},
                                                                      {"connections", Json::array({Json{{"google_email", "a@x.io"}, {"is_primary", true}},
                                                                                                   Json{{"google_email", "b@x.io"}, {"gmail_enabled", false}}})}}));
    const GoogleConnectionState state = test::waitForTask(google.connectionState());
    EXPECT_TRUE(state.gmailConnected);
    ASSERT_EQ(state.connections.size(), 2u);
    EXPECT_TRUE(state.connections[0].gmailEnabled); // missing reads as on
    EXPECT_TRUE(state.connections[0].isPrimary);
    EXPECT_FALSE(state.connections[1].gmailEnabled);

    EXPECT_EQ(state.connections[0].connectedAt, std::nullopt);
    EXPECT_FALSE(state.connections[0].driveEnabled);
    EXPECT_EQ(state.error, std::nullopt);

    // Unreadable answers: the empty state carrying the failure; an empty success: the empty state.
    struct Case
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
        bool failed;
    };
    devbackend::ScriptedAnswer noContent;
    noContent.status = 204;
    const std::vector<Case> cases{
        {"a refusal", devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}}), true},
        {"an entry that is no object", devbackend::ScriptedAnswer::json(200, Json{{"connections", Json::array({Json{{"google_email", "a@x.io"}}, 3})}}), true},
        {"a mistyped connected flag", devbackend::ScriptedAnswer::json(200, Json{{"connected", "yes"}}), true},
        {"a body that is no object", devbackend::ScriptedAnswer::json(200, Json::array()), true},
        {"no content", noContent, false},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/google/connection"), c.answer);
        const GoogleConnectionState read = test::waitForTask(google.connectionState());
        EXPECT_TRUE(read.connections.empty()) << c.name;
        EXPECT_FALSE(read.gmailConnected) << c.name;
        EXPECT_EQ(read.error.has_value(), c.failed) << c.name;
        if (c.failed) {
            EXPECT_FALSE(read.error->isEmpty()) << c.name;
        }
    }

    // Signed out: nothing connected, nothing asked.
    token.reset();
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(google.connectionState()), GoogleConnectionState{});
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/google/connection")).isEmpty());
}

TEST_F(GoogleAuthServiceTest, AReconnectKeepsTheScopesOfAppsAlreadyOnAndStoresTheBackendToken)
{
    scriptConnections(Json::array({Json{{"google_email", " Me@Example.com "}, {"drive_enabled", true}}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/google/auth/callback"),
                           devbackend::ScriptedAnswer::json(200, Json{{"success", true}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/google/refresh"),
                           devbackend::ScriptedAnswer::json(200, Json{{"access_token", "g-token"}, {"expiry", "2026-12-17T10:00:00+01:00"}}));
    GoogleAuthService google = service();
    EXPECT_TRUE(test::waitForTask(google.connect({QStringLiteral("gmail"), QStringLiteral("calendar")}, QStringLiteral("team-1"))));

    EXPECT_EQ(platform->initialized, QStringList{QStringLiteral("ios-id|web-id")});
    ASSERT_EQ(platform->authorized.size(), 1u);
    EXPECT_TRUE(platform->authorized[0].contains(QStringLiteral("https://www.googleapis.com/auth/drive")));
    EXPECT_FALSE(platform->hints[0].contains(QStringLiteral("https://www.googleapis.com/auth/drive")));
    EXPECT_EQ(platform->hints[0].first(), QStringLiteral("openid"));
    const auto callbacks = backend->requestsTo(QStringLiteral("/api/v1/google/auth/callback"));
    ASSERT_EQ(callbacks.size(), 1);
    EXPECT_EQ(callbacks[0].header("Authorization"), QByteArray("Bearer session-token"));
    EXPECT_EQ(*parseJson(QByteArrayView(callbacks[0].body)),
              Json({{"auth_code", "server-code"}, {"google_email", "me@example.com"}, {"apps", {"gmail", "calendar"}},
                    {"team_id", "team-1"}}));
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(GoogleAuthService::kAccessTokenKey)), QStringLiteral("g-token"));
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(GoogleAuthService::kExpiryKey)),
              QStringLiteral("2026-12-17T09:00:00.000Z"));

    // The backend refuses: its detail, else a fixed text.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/google/auth/callback"),
                           devbackend::ScriptedAnswer::json(200, Json{{"success", false}}));
    scriptConnections(Json::array());
    try {
        test::waitForTask(google.connect({QStringLiteral("drive")}, std::nullopt));
        ADD_FAILURE() << "expected a refusal";
    } catch (const GoogleConnectException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Backend did not accept the connection"));
    }
    EXPECT_EQ(platform->initialized.size(), 1);
}

TEST_F(GoogleAuthServiceTest, TheWrongAccountOrACancelSendsNothing)
{
    scriptConnections(Json::array());
    GoogleAuthService google = service();
    platform->chosen = QStringLiteral("other@example.com");
    try {
        test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt, QStringLiteral("Me@Example.com")));
        ADD_FAILURE() << "expected a refusal";
    } catch (const GoogleConnectException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("You chose other@example.com. Choose Me@Example.com to connect it."));
    }
    EXPECT_EQ(platform->signOuts, 2);
    EXPECT_TRUE(platform->authorized.empty());

    platform->chosen = QStringLiteral("me@example.com");
    for (int step : {1, 2}) {
        scriptConnections(Json::array());
        platform->cancelAt = step;
        EXPECT_FALSE(test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt)));
    }
    platform->cancelAt = 0;
    platform->code = QString();
    scriptConnections(Json::array());
    EXPECT_THROW(test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt)), GoogleConnectException);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/google/auth/callback")).isEmpty());
}

TEST_F(GoogleAuthServiceTest, DisconnectAndSingleAppSwitches)
{
    GoogleAuthService google = service();
    keychain.put(QString::fromLatin1(GoogleAuthService::kAccessTokenKey), QStringLiteral("g"));
    keychain.put(QString::fromLatin1(GoogleAuthService::kExpiryKey), QStringLiteral("x"));
    // A refusal reaches the caller and keeps the local tokens.
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/google/disconnect"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "Google said no"}}),
                           QStringLiteral("google_email=a%2Bb%40example.com"));
    try {
        test::waitForTask(google.disconnect(QStringLiteral("a+b@example.com")));
        ADD_FAILURE() << "expected the refusal";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(error.message(), QStringLiteral("Google said no"));
    }
    EXPECT_EQ(keychain.contents().size(), 2);
    const auto deletes = backend->requestsTo(QStringLiteral("/api/v1/google/disconnect"));
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].query, QStringLiteral("google_email=a%2Bb%40example.com"));

    // An unreachable backend is no success either.
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/google/disconnect"), dropped);
    EXPECT_THROW(test::waitForTask(google.disconnect(QStringLiteral("a+b@example.com"))), BackendApiException);
    EXPECT_EQ(keychain.contents().size(), 2);

    devbackend::ScriptedAnswer done = devbackend::ScriptedAnswer::json(200, Json{{"success", true}});
    done.times = 0;
    backend->overrideRoute("DELETE", QStringLiteral("/api/v1/google/disconnect"), done);
    test::waitForTask(google.disconnect(QStringLiteral("a+b@example.com")));
    EXPECT_EQ(platform->signOuts, 0);
    EXPECT_TRUE(keychain.contents().isEmpty());

    test::waitForTask(google.disconnect());
    EXPECT_EQ(platform->signOuts, 1);

    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/google/connections/apps"),
                           devbackend::ScriptedAnswer::json(200, Json{{"gmail_enabled", true},
                                                                      {"drive_enabled", true},
                                                                      {"team_id", "t1"},
                                                                      {"needs_consent", {"drive", 3}}}));
    const GoogleAppsChange change = test::waitForTask(google.setApps(QStringLiteral("me@example.com"), std::nullopt,
                                                                     std::nullopt, true));
    EXPECT_TRUE(change.gmailEnabled);
    EXPECT_FALSE(change.calendarEnabled);
    EXPECT_TRUE(change.driveEnabled);
    EXPECT_EQ(change.teamId, QStringLiteral("t1"));
    EXPECT_EQ(change.needsConsent, QStringList{QStringLiteral("drive")});
    const auto patches = backend->requestsTo(QStringLiteral("/api/v1/google/connections/apps"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(*parseJson(QByteArrayView(patches[0].body)), Json({{"google_email", "me@example.com"}, {"drive", true}}));
}

// An account's service changes apps with its own token, whatever the process-wide token says.
TEST_F(GoogleAuthServiceTest, AppsChangeWithTheServicesOwnToken)
{
    test::showProcessTokens([] { return std::optional<QString>(QStringLiteral("process-token")); });
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/google/connections/apps"),
                           devbackend::ScriptedAnswer::json(200, Json{{"gmail_enabled", true}}));
    token = QStringLiteral("ana-token");
    GoogleAuthService ana = service();
    test::waitForTask(ana.setApps(QStringLiteral("ana@example.com"), true));
    const auto patches = backend->requestsTo(QStringLiteral("/api/v1/google/connections/apps"));
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches[0].bearerToken(), QByteArray("ana-token"));

    // Signed out: nothing is sent under another's token.
    token.reset();
    EXPECT_THROW(test::waitForTask(ana.setApps(QStringLiteral("ana@example.com"), false)), BackendApiException);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/google/connections/apps")).size(), 1);
}

// A platform that offers the ceremony, answering a fixed credential.
class FakePasskeys final : public PasskeyPlatform
{
public:
    bool isSupported() const override { return true; }
    QCoro::Task<Json> createPasskey(Json startAnswer) override
    {
        options.push_back(startAnswer);
        co_return Json{{"id", "cred-1"}};
    }
    QCoro::Task<Json> assertPasskey(Json startAnswer) override
    {
        options.push_back(startAnswer);
        co_return Json{{"id", "cred-1"}, {"signature", "s"}};
    }
    std::vector<Json> options;
};

class WebAuthnServiceTest : public ::testing::Test
{
protected:
    WebAuthnService service(std::shared_ptr<PasskeyPlatform> platform)
    {
        return WebAuthnService(std::move(platform), &keychain, [this] { return backend.baseUrl().toString(); });
    }
    QList<devbackend::HttpRequest> passkeyRequests()
    {
        QList<devbackend::HttpRequest> out;
        for (const auto& request : backend->requestLog()) {
            if (request.path.startsWith(QLatin1String("/api/v1/auth/")))
                out.append(request);
        }
        return out;
    }

    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
};

TEST_F(WebAuthnServiceTest, WithoutAPasskeyCeremonyNothingIsRequestedOrReserved)
{
    WebAuthnService passkeys = service(nullptr);
    const RegisterResult registered = test::waitForTask(passkeys.registerWithPasskey(QStringLiteral(" Bob ")));
    EXPECT_EQ(registered.detail,
              QStringLiteral("Registration failed: WebAuthn passkeys not yet implemented on this platform. Use email/password "
                             "login instead."));
    EXPECT_FALSE(registered.accessToken);
    EXPECT_FALSE(test::waitForTask(passkeys.authenticateWithPasskey(QStringLiteral("bob"))));
    EXPECT_TRUE(passkeyRequests().isEmpty());
    EXPECT_TRUE(keychain.contents().isEmpty());
}

TEST_F(WebAuthnServiceTest, ARegistrationRunsTheThreeStepsWithTheNormalisedName)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/register"),
                           devbackend::ScriptedAnswer::json(200, Json{{"user_id", "u-1"}, {"onboarding_token", "ot"}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/register/start"),
                           devbackend::ScriptedAnswer::json(200, Json{{"publicKey", {{"challenge", "c"}}}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/register/complete"),
                           devbackend::ScriptedAnswer::json(200, Json{{"access_token", "a"}, {"refresh_token", "r"}}));
    auto platform = std::make_shared<FakePasskeys>();
    WebAuthnService passkeys = service(platform);
    const RegisterResult registered = test::waitForTask(passkeys.registerWithPasskey(QStringLiteral("  Bob "), std::nullopt));
    EXPECT_FALSE(registered.detail);
    EXPECT_EQ(registered.accessToken, QStringLiteral("a"));
    EXPECT_EQ(registered.refreshToken, QStringLiteral("r"));
    EXPECT_EQ(registered.userId, QStringLiteral("u-1"));
    const auto requests = passkeyRequests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(*parseJson(QByteArrayView(requests[0].body)), Json({{"username", "bob"}, {"display_name", "bob"}}));
    EXPECT_EQ(*parseJson(QByteArrayView(requests[2].body)),
              Json({{"user_id", "u-1"}, {"credential", {{"id", "cred-1"}}}, {"onboarding_token", "ot"}}));
    EXPECT_TRUE(requests[0].header("Authorization").isEmpty());
    EXPECT_EQ(platform->options.at(0), Json({{"publicKey", {{"challenge", "c"}}}}));
    EXPECT_EQ(test::waitForTask(passkeys.getSavedUsername()), QStringLiteral("bob"));
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(WebAuthnService::kUserIdKey)), QStringLiteral("u-1"));
    EXPECT_TRUE(test::waitForTask(passkeys.hasExistingCredential()));

    keychain.put(QString::fromLatin1(WebAuthnService::kHasCredentialKey), QStringLiteral("yes"));
    EXPECT_FALSE(test::waitForTask(passkeys.hasExistingCredential()));
}

TEST_F(WebAuthnServiceTest, RefusalsAndBrokenAnswers)
{
    auto platform = std::make_shared<FakePasskeys>();
    WebAuthnService passkeys = service(platform);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/register"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "Username taken"}}));
    EXPECT_EQ(test::waitForTask(passkeys.registerWithPasskey(QStringLiteral("bob"))).detail, QStringLiteral("Username taken"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/register"), devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(passkeys.registerWithPasskey(QStringLiteral("bob"))).detail, QStringLiteral("Registration failed"));
    EXPECT_TRUE(keychain.contents().isEmpty());

    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/start"),
                           devbackend::ScriptedAnswer::json(200, Json{{"publicKey", Json::object()}}), std::nullopt);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/complete"),
                           devbackend::ScriptedAnswer::json(200, Json{{"access_token", "a"}, {"user_id", "u-2"}}));
    // No "username" in the answer: none, but the name is remembered first.
    EXPECT_FALSE(test::waitForTask(passkeys.authenticateWithPasskey(QStringLiteral("Ann"))));
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(WebAuthnService::kUsernameKey)), QStringLiteral("ann"));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/start"),
                           devbackend::ScriptedAnswer::json(200, Json{{"publicKey", Json::object()}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/webauthn/authenticate/complete"),
                           devbackend::ScriptedAnswer::json(200, Json{{"access_token", "a"}, {"user_id", "u-2"}, {"username", "ann"}}));
    const auto signedIn = test::waitForTask(passkeys.authenticateWithPasskey(QStringLiteral("ann")));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->accessToken, QStringLiteral("a"));
    EXPECT_FALSE(signedIn->refreshToken);
    EXPECT_EQ(signedIn->userId, QStringLiteral("u-2"));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/username/check"),
                           devbackend::ScriptedAnswer::json(200, Json{{"available", true}}));
    EXPECT_TRUE(test::waitForTask(passkeys.isUsernameAvailable(QStringLiteral(" NEW "))));
    EXPECT_EQ(*parseJson(QByteArrayView(backend->requestsTo(QStringLiteral("/api/v1/auth/username/check")).last().body)),
              Json({{"username", "new"}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/auth/username/check"),
                           devbackend::ScriptedAnswer::json(503, Json{{"available", true}}));
    EXPECT_FALSE(test::waitForTask(passkeys.isUsernameAvailable(QStringLiteral("new"))));
}

TEST_F(GoogleAuthServiceTest, TheStandInKeepsConnectionsPerUser)
{
    const auto account = backend.createAccount(QStringLiteral("google-owner@example.com"));
    token = account.accessToken;
    GoogleAuthService google = service();
    EXPECT_TRUE(test::waitForTask(google.connect({QStringLiteral("gmail"), QStringLiteral("calendar")}, std::nullopt)));
    EXPECT_TRUE(keychain.contents().value(QString::fromLatin1(GoogleAuthService::kAccessTokenKey)).startsWith(QLatin1String("ya29.dev-")));

    const GoogleAppsChange driveAsked = test::waitForTask(google.setApps(platform->chosen, std::nullopt, std::nullopt, true));
    EXPECT_EQ(driveAsked.needsConsent, QStringList{QStringLiteral("drive")});
    const GoogleAppsChange gmailOff = test::waitForTask(google.setApps(platform->chosen, false));
    EXPECT_FALSE(gmailOff.gmailEnabled);
    EXPECT_TRUE(gmailOff.calendarEnabled);

    // Reconnecting keeps the calendar scopes of the app still on.
    EXPECT_TRUE(test::waitForTask(google.connect({QStringLiteral("gmail")}, std::nullopt)));
    EXPECT_TRUE(platform->authorized.back().contains(QStringLiteral("https://www.googleapis.com/auth/calendar")));
    test::waitForTask(google.disconnect());
    EXPECT_TRUE(keychain.contents().isEmpty());
    EXPECT_THROW(test::waitForTask(google.setApps(platform->chosen, true)), BackendApiException);
}

TEST_F(WebAuthnServiceTest, ThePasskeyTokensSignInAtTheStandIn)
{
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    WebAuthnService passkeys = service(std::make_shared<FakePasskeys>());
    EXPECT_TRUE(test::waitForTask(passkeys.isUsernameAvailable(QStringLiteral("zed"))));
    const RegisterResult registered = test::waitForTask(passkeys.registerWithPasskey(QStringLiteral("Zed"), QStringLiteral("Zed Z")));
    ASSERT_FALSE(registered.detail) << registered.detail->toStdString();
    EXPECT_FALSE(test::waitForTask(passkeys.isUsernameAvailable(QStringLiteral("ZED"))));
    EXPECT_EQ(test::waitForTask(passkeys.registerWithPasskey(QStringLiteral("zed"))).detail,
              QStringLiteral("Username already taken"));

    const auto signedIn = test::waitForTask(passkeys.authenticateWithPasskey(QStringLiteral(" zed")));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->userId, *registered.userId);

    HostedAuthClient::Options options;
    options.projectUrl = backend.baseUrl();
    options.anonKey = backend.anonKey();
    HostedAuthClient client(options);
    SupabaseAuthService auth(&client);
    test::waitForTask(auth.signInWithCustomToken(signedIn->accessToken, signedIn->refreshToken));
    ASSERT_TRUE(auth.getCurrentUser());
    EXPECT_EQ(auth.getCurrentUser()->id, signedIn->userId);
    EXPECT_EQ(auth.getCurrentUser()->displayName, QStringLiteral("Zed Z"));
}

} // namespace
} // namespace tolvik
