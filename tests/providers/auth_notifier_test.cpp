#include "support/pump_until.h"
#include "providers/auth/auth_notifier.h"

#include "../../devbackend/src/gateway.h"
#include "core/config/app_constants.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/auth/auth_api_error.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "services/media/image_dimension_cache.h"
#include "services/http/transport_error.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_secure_store.h"
#include "support/fakes/recording_analytics.h"
#include "support/fakes/recording_host_channels.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/cpu_pool.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kLastUser = QString::fromLatin1(AuthNotifier::kLastUserKey);

Preferences& freshProcessPreferences()
{
    Preferences::resetForTesting();
    return Preferences::instance();
}

class AuthNotifierTest : public ::testing::Test
{
protected:
    AuthNotifierTest()
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        client = makeClient();
        auth = makeService(client.get());
    }
    ~AuthNotifierTest() override
    {
        notifier.reset();
        if (host && host->current())
            test::waitForTask(host->end());
        host.reset();
        process.reset();
    }

    // The window's session host over this fixture's process and slots: the notifier begins and ends
    // a session per bound user (with the tokens of the fixture's client), told in the trail as
    // "session.begin:<id>" and "session.end".
    SessionHost& hostSessions()
    {
        SessionFolders folders;
        const QString root = sessionFiles.path();
        const auto userFile = [root](const QString& userId, const QString& name) {
            QDir(root).mkpath(userId);
            return QDir(root).absoluteFilePath(userId + QLatin1Char('/') + name);
        };
        folders.chatDatabaseFile = [userFile](const QString& id) { return userFile(id, QStringLiteral("chat.db")); };
        folders.mediaCacheRoot = [userFile](const QString& id) { return userFile(id, QStringLiteral("media")); };
        folders.outboxFolder = [userFile](const QString& id) { return userFile(id, QStringLiteral("outbox")); };
        hostChannels = std::make_unique<test::RecordingHostChannels>();
        process = std::make_unique<ProcessContext>(ProcessContext{clock, clock, prefs, HttpTransport::instance(),
                                                                  *hostChannels, keychain, analytics, cpuPool(), nullptr,
                                                                  nullptr, slots, std::move(folders)});
        host = std::make_unique<SessionHost>(*process);
        host->signIn().credentialsFor = [this](const QString& id) {
            SessionCredentials credentials;
            credentials.userId = id;
            credentials.currentToken = [this]() -> std::optional<QString> {
                const std::optional<AuthSession> session = client->currentSession();
                return session ? std::optional<QString>(session->accessToken) : std::nullopt;
            };
            credentials.freshToken = [this]() -> QCoro::Task<std::optional<QString>> {
                const std::optional<AuthSession> session = client->currentSession();
                co_return session ? std::optional<QString>(session->accessToken) : std::nullopt;
            };
            return credentials;
        };
        QObject::connect(host.get(), &SessionHost::sessionChanged, [this](AccountSession* session) {
            trail.push_back(session ? QStringLiteral("session.begin:") + session->userId() : QStringLiteral("session.end"));
            if (session)
                ++sessionsBegun;
        });
        return *host;
    }

    // A hook of the bound session's own clearers, told in the trail as "session:<slot>".
    void recordInSession(AccountSlot slot)
    {
        ASSERT_TRUE(host && host->current());
        host->current()->teardown().add(slot, [this, slot](AccountSlotContext) -> QCoro::Task<void> {
            trail.push_back(QStringLiteral("session:") + QString::fromLatin1(accountSlotName(slot)));
            co_return;
        });
    }

    std::unique_ptr<HostedAuthClient> makeClient()
    {
        HostedAuthClient::Options options;
        options.projectUrl = backend.baseUrl();
        options.anonKey = backend.anonKey();
        options.store = &storage;
        return std::make_unique<HostedAuthClient>(options);
    }

    static std::shared_ptr<SupabaseAuthService> makeService(HostedAuthClient* hosted)
    {
        return std::make_shared<SupabaseAuthService>(hosted, [hosted]() -> QCoro::Task<std::optional<AuthResponse>> {
            std::optional<AuthResponse> answer;
            try {
                answer = co_await hosted->refreshSession();
            } catch (const std::exception&) {
            }
            co_return answer;
        });
    }

    AuthNotifier& make()
    {
        AuthNotifier::Options options;
        options.auth = auth;
        options.storage = &storage;
        options.sessions = &sessions;
        options.slots = &slots;
        options.prefs = &prefs;
        options.fetchProfile = [this](QString id) -> QCoro::Task<std::optional<User>> {
            const auto it = profiles.find(id);
            co_return it == profiles.end() ? std::nullopt : std::optional<User>(it->second);
        };
        options.ensurePersonalTeam = [this] { ++personalTeamRequests; };
        options.sessionHost = host.get();
        notifier = std::make_unique<AuthNotifier>(std::move(options));
        return *notifier;
    }

    void record(AccountSlot slot, bool fails = false)
    {
        slots.add(slot, [this, slot, fails](AccountSlotContext context) -> QCoro::Task<void> {
            trail.push_back(QString::fromLatin1(accountSlotName(slot)));
            contexts.push_back(context);
            if (fails)
                throw std::runtime_error("store refused");
            co_return;
        });
    }

    static User userOf(const test::DevBackendAccount& account, const QString& name)
    {
        User user;
        user.id = account.userId;
        user.email = account.email;
        user.displayName = name;
        return user;
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    test::RecordingAnalytics analytics;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    // The process store: the built-in clearers (the gateway cursor) use it too.
    Preferences& prefs = freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> auth;
    std::map<QString, User> profiles;
    int personalTeamRequests = 0;
    std::vector<QString> trail;
    std::vector<AccountSlotContext> contexts;
    std::unique_ptr<test::RecordingHostChannels> hostChannels;
    QTemporaryDir sessionFiles;
    std::unique_ptr<ProcessContext> process;
    std::unique_ptr<SessionHost> host;
    int sessionsBegun = 0;
    std::unique_ptr<AuthNotifier> notifier;
};

TEST_F(AuthNotifierTest, ASavedUserWithNothingLeftToSignInWithEndsSignedOut)
{
    User saved;
    saved.id = QStringLiteral("user-a");
    saved.email = QStringLiteral("a@example.com");
    saved.displayName = QStringLiteral("Ann");
    sessions.saveSession(saved);
    prefs.setString(kLastUser, saved.id);
    prefs.setString(QStringLiteral("build_channel"), QStringLiteral("beta"));
    record(AccountSlot::GatewayReset);
    record(AccountSlot::GatewayCursorClear);

    AuthNotifier& auth = make();
    test::waitForTask(auth.loadSavedSession());
    EXPECT_EQ(auth.state(), AppAuthState{});
    EXPECT_FALSE(prefs.contains(QStringLiteral("user_data")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("is_logged_in")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("build_channel")));
    EXPECT_EQ(prefs.getString(kLastUser), saved.id);
    EXPECT_EQ(trail, (std::vector<QString>{"gateway.reset", "gateway.cursor_clear"}));
    ASSERT_EQ(contexts.size(), 2u);
    EXPECT_EQ(contexts[1].oldUserId, saved.id);
}

TEST_F(AuthNotifierTest, StoredCredentialsKeepTheSavedUserWhileTheSignInServiceIsDown)
{
    const auto account = backend.createAccount(QStringLiteral("cred@example.com"), QStringLiteral("Cred"));
    const User saved = userOf(account, QStringLiteral("Cred"));
    sessions.saveSession(saved);
    keychain.put(QString::fromLatin1(SecureLocalStorage::kEmailKey), account.email);
    keychain.put(QString::fromLatin1(SecureLocalStorage::kPasswordKey), account.password);
    devbackend::ScriptedAnswer down;
    down.dropConnection = true;
    down.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), down);

    AuthNotifier& auth = make();
    test::waitForTask(auth.loadSavedSession());
    EXPECT_TRUE(auth.state().isAuthenticated);
    EXPECT_EQ(auth.state().user, saved);
    EXPECT_FALSE(auth.state().isLoading);
    EXPECT_FALSE(auth.state().isRestoringSession);
    // A failed silent sign-in keeps the credentials for the next try.
    EXPECT_TRUE(keychain.contents().contains(QString::fromLatin1(SecureLocalStorage::kPasswordKey)));
    EXPECT_EQ(sessions.getSavedUser(), saved);

    // The service is back: the next restore signs in silently and shows the profile.
    backend->clearOverrides();
    User profile = saved;
    profile.displayName = QStringLiteral("Cred From Profile");
    profile.email.clear();
    profile.phoneNumbers = {QStringLiteral("+1 555 0100")};
    profiles[account.userId] = profile;
    test::waitForTask(auth.loadSavedSession());
    EXPECT_TRUE(auth.state().isAuthenticated);
    ASSERT_TRUE(auth.state().user);
    EXPECT_EQ(auth.state().user->displayName, QStringLiteral("Cred From Profile"));
    EXPECT_EQ(auth.state().user->email, account.email);
    EXPECT_FALSE(auth.state().isRestoringSession);
    EXPECT_EQ(personalTeamRequests, 1);
    EXPECT_EQ(sessions.getSavedUser()->displayName, QStringLiteral("Cred From Profile"));
}

TEST_F(AuthNotifierTest, RefusedSignInsAreWordedForTheScreen)
{
    AuthNotifier& auth = make();
    struct Case
    {
        int status;
        Json body;
        QString message;
    };
    const std::vector<Case> cases = {
        {400, Json{{"code", "invalid_credentials"}}, QStringLiteral("Incorrect email or password.")},
        {429, Json::object(), QStringLiteral("Too many attempts. Please wait a moment and try again.")},
        {400, Json{{"error_code", "email_not_confirmed"}, {"msg", "Email not confirmed"}},
         QStringLiteral("Please confirm your email, then sign in.")},
        {422, Json{{"msg", "A user with this email address has already been registered"}},
         QStringLiteral("An account with this email already exists.")},
        {400, Json{{"msg", "Signups not allowed for this instance"}}, QStringLiteral("Signups not allowed for this instance")},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), devbackend::ScriptedAnswer::json(c.status, c.body));
        test::waitForTask(auth.signInWithPassword(QStringLiteral("x@example.com"), QStringLiteral("pw")));
        EXPECT_EQ(auth.state().error, c.message) << c.body.dump();
        EXPECT_FALSE(auth.state().isSigningIn);
        EXPECT_FALSE(auth.state().isAuthenticated);
    }
    EXPECT_TRUE(keychain.contents().isEmpty());

    auth.clearError();
    EXPECT_FALSE(auth.state().error);
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), devbackend::ScriptedAnswer::json(429, Json::object()));
    test::waitForTask(auth.signInWithPassword(QStringLiteral("x@example.com"), QStringLiteral("pw")));
    auth.switchAuthMode(AuthMode::registration);
    EXPECT_FALSE(auth.state().error);
    EXPECT_EQ(auth.state().mode, AuthMode::registration);
    EXPECT_EQ(authModeText(auth.state().mode), QStringLiteral("AuthMode.register"));
}

TEST(AuthNotifierWording, TransportAndOtherFailures)
{
    const auto worded = [](auto error) { return AuthNotifier::friendlyAuthError(std::make_exception_ptr(error)); };
    const QString offline = QStringLiteral("No internet connection. Check your network and try again.");
    EXPECT_EQ(worded(TransportError(TransportErrorKind::HostNotFound, true, QStringLiteral("Host x not found"))), offline);
    EXPECT_EQ(worded(TransportError(TransportErrorKind::NetworkUnreachable, true, QStringLiteral("down"))), offline);
    EXPECT_EQ(worded(std::runtime_error("SocketException: Failed host lookup: 'api'")), offline);
    EXPECT_EQ(worded(std::runtime_error("boom")), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(worded(AuthApiError(400, QStringLiteral("over_email_send_rate_limit"), QStringLiteral("x"))),
              QStringLiteral("Too many attempts. Please wait a moment and try again."));
    EXPECT_EQ(worded(AuthApiError(400, QString(), QStringLiteral("Invalid login credentials"))),
              QStringLiteral("Incorrect email or password."));
}

TEST_F(AuthNotifierTest, ASignUpWithoutASessionLeavesNoBusyForm)
{
    backend->overrideRoute("POST", QStringLiteral("/auth/v1/signup"),
                           devbackend::ScriptedAnswer::json(200, Json{{"id", "pending-user"}, {"email", "new@example.com"}}));
    AuthNotifier& auth = make();
    test::waitForTask(auth.signUpWithPassword(QStringLiteral("new@example.com"), QStringLiteral("pw-long-enough"),
                                              QStringLiteral("New")));
    EXPECT_FALSE(auth.state().isRegistering);
    EXPECT_FALSE(auth.state().isAuthenticated);
    EXPECT_FALSE(auth.state().error);
}

TEST_F(AuthNotifierTest, AnAccountSwitchClearsTheOldAccountBeforeTheNewUserIsShown)
{
    const auto a = backend.createAccount(QStringLiteral("switch-a@example.com"), QStringLiteral("A"));
    const auto b = backend.createAccount(QStringLiteral("switch-b@example.com"), QStringLiteral("B"));
    AccountSlots::registerBuiltIns(slots);
    record(AccountSlot::InboxRouterStop);
    record(AccountSlot::GatewayReset);
    record(AccountSlot::ShareQueueReopen);
    record(AccountSlot::ShareQueueAdopt);

    // A's realtime connection, with an inbox handler; without a window the account's members are
    // cleared through these slots as a session's teardown would.
    ChatGateway gateway;
    ImageDimensionCache dimensions(&prefs);
    SessionBorrowed members;
    members.gateway = &gateway;
    members.imageDimensions = &dimensions;
    addAccountMemberClearers(slots, members);
    gateway.setConnectionFactory([&](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions options;
        options.tokenSource = [token = a.accessToken]() -> QCoro::Task<std::optional<QString>> {
            co_return std::optional<QString>(token);
        };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, options);
    });
    gateway.setUserIdSource([&] { return std::optional<QString>(a.userId); });
    int framesOfA = 0;
    auto removeInbox = gateway.listenInbox(a.userId, [&](const QString&, const QString&, const Json&) { ++framesOfA; });
    ASSERT_TRUE(test::pumpUntil([&] { return gateway.isConnected(); }));

    const QString cursorOfA = QStringLiteral("gateway_inbox_cursor_") + a.userId;
    prefs.setString(kLastUser, a.userId);
    prefs.setString(cursorOfA, QStringLiteral("1714557600000-3"));
    prefs.setString(QStringLiteral("build_channel"), QStringLiteral("beta"));
    prefs.setString(QStringLiteral("brisko_personal_team_id"), QStringLiteral("team-a"));
    // A's pins and device-only archive marks must not follow the next account.
    prefs.setStringList(QStringLiteral("wa_pinned_chat_ids"), {QStringLiteral("room-of-a")});
    prefs.setStringList(QStringLiteral("wa_archived_chat_ids"), {QStringLiteral("archived-of-a")});
    // Nor the sizes of the pictures A saw, kept by their addresses.
    prefs.setString(QStringLiteral("sized_image_dims_v1"), QStringLiteral("https://s/of-a.png=4.0,3.0\n"));

    AuthNotifier& auth = make();
    std::optional<bool> clearedWhenShown;
    QObject::connect(&auth, &StateNotifierBase::changed, [&] {
        const auto& user = auth.state().user;
        if (user && user->id == b.userId && !clearedWhenShown) {
            clearedWhenShown = !prefs.contains(cursorOfA) && !prefs.contains(QStringLiteral("build_channel"))
                               && !prefs.contains(QStringLiteral("brisko_personal_team_id")) && !gateway.hasConnection()
                               && !prefs.contains(QStringLiteral("wa_pinned_chat_ids"))
                               && !prefs.contains(QStringLiteral("wa_archived_chat_ids"))
                               && !prefs.contains(QStringLiteral("sized_image_dims_v1"));
        }
    });
    test::waitForTask(auth.signInWithPassword(b.email, b.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    EXPECT_EQ(clearedWhenShown, true);
    EXPECT_EQ(auth.state().user->id, b.userId);
    EXPECT_EQ(prefs.getString(kLastUser), b.userId);
    EXPECT_EQ(trail, (std::vector<QString>{"inbox_router.stop", "gateway.reset", "share_queue.reopen"}));
    EXPECT_EQ(contexts.front().oldUserId, a.userId);
    EXPECT_EQ(contexts.back().newUserId, b.userId);
    // Only the keychain keeps the typed password.
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(SecureLocalStorage::kPasswordKey)), b.password);

    // Nothing of A's inbox reaches a handler any more, and A's socket closes.
    const Json frameOfA{{"op", "msg"},
                        {"topic", "user:" + a.userId.toStdString() + ":inbox"},
                        {"data", {{"type", "calls.ring"}, {"scope", "user"}, {"data", Json::object()}}}};
    backend->gateway().pushFrame(a.userId, frameOfA);
    test::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(test::pumpUntil([&] { return backend->gateway().pushFrame(a.userId, frameOfA) == 0; }));
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(framesOfA, 0);

    // The same user again: no clean-up, the share queue is adopted.
    trail.clear();
    test::waitForTask(auth.signInWithPassword(b.email, b.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 2; }));
    EXPECT_EQ(trail, std::vector<QString>{"share_queue.adopt"});

    removeInbox();
    test::waitForTask(gateway.reset());
    gateway.setConnectionFactory({});
    gateway.setUserIdSource({});
}

TEST_F(AuthNotifierTest, ASignInWhoseFirstUseKeyringPromptIsCancelledAsksOnce)
{
    const auto account = backend.createAccount(QStringLiteral("prompt@example.com"), QStringLiteral("Prompt"));
    keychain.setNoKeyringYet(test::FakeSecureStore::PromptAnswer::cancel);
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    EXPECT_TRUE(auth.state().isAuthenticated);
    EXPECT_EQ(keychain.promptCount(), 1);
    EXPECT_TRUE(storage.sessionNotKept());
    EXPECT_TRUE(keychain.contents().isEmpty());
}

TEST_F(AuthNotifierTest, ALockedKeychainDefersTheRestoreUntilItOpens)
{
    const auto account = backend.createAccount(QStringLiteral("locked@example.com"), QStringLiteral("Lock"));
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    ASSERT_TRUE(keychain.contents().contains(QString::fromLatin1(SecureLocalStorage::kSessionKey)));
    sessions.saveSession(userOf(account, QStringLiteral("Lock")));
    prefs.setString(kLastUser, account.userId);

    // A restart with the keychain locked.
    keychain.setLocked(true);
    client = makeClient();
    auth = makeService(client.get());
    test::waitForTask(client->initialize());
    EXPECT_FALSE(client->currentSession());
    EXPECT_TRUE(storage.isDeferred());

    AuthNotifier& notifierRef = make();
    auto restore = notifierRef.loadSavedSession();
    auto alsoRecovering = storage.recoverDeferredSession(
        [this](QString json) -> QCoro::Task<void> { co_await auth->adoptStoredSession(std::move(json)); });
    EXPECT_TRUE(notifierRef.state().isRestoringSession);
    // A second restore while one runs changes nothing.
    const AppAuthState during = notifierRef.state();
    test::waitForTask(notifierRef.loadSavedSession());
    EXPECT_EQ(notifierRef.state(), during);

    clock.advanceMs(ProtectedDataGate::kPollMs * 2);
    const int readsBefore = keychain.readCount(QString::fromLatin1(SecureLocalStorage::kSessionKey));
    keychain.setLocked(false);
    clock.advanceMs(ProtectedDataGate::kPollMs);
    test::waitForTask(std::move(restore));
    EXPECT_TRUE(test::waitForTask(std::move(alsoRecovering)));
    EXPECT_EQ(keychain.readCount(QString::fromLatin1(SecureLocalStorage::kSessionKey)) - readsBefore, 1);
    ASSERT_TRUE(client->currentSession());
    EXPECT_TRUE(notifierRef.state().isAuthenticated);
    EXPECT_EQ(notifierRef.state().user->id, account.userId);
    EXPECT_FALSE(notifierRef.state().isLoading);
    EXPECT_FALSE(notifierRef.state().isRestoringSession);
}

// Without any keychain nothing of the sign-in survives a restart: the start
// signs out instead of showing a saved user it can never bring back. A locked
// keychain still holds the session: the start waits for it.
TEST_F(AuthNotifierTest, ARestartWithoutAKeychainSignsOutWhileALockedOneWaitsForTheSession)
{
    const auto account = backend.createAccount(QStringLiteral("nokeys@example.com"), QStringLiteral("No Keys"));
    for (const bool locked : {false, true}) {
        keychain.setUnavailable(false);
        keychain.setLocked(false);
        test::waitForTask(client->signInWithPassword(account.email, account.password));
        sessions.saveSession(userOf(account, QStringLiteral("No Keys")));
        prefs.setString(kLastUser, account.userId);

        // The restart: no Secret Service on the bus, or one whose keyring is locked.
        keychain.setUnavailable(!locked);
        keychain.setLocked(locked);
        client = makeClient();
        auth = makeService(client.get());
        test::waitForTask(client->initialize());
        EXPECT_FALSE(client->currentSession());
        AuthNotifier& restarted = make();
        auto restore = restarted.loadSavedSession();
        test::pumpUntil([&] { return !restarted.state().isLoading; }, 500);
        if (locked) {
            // The restore waits for the keychain rather than signing out.
            EXPECT_TRUE(restarted.state().isRestoringSession);
            EXPECT_TRUE(keychain.contents().contains(QString::fromLatin1(SecureLocalStorage::kSessionKey)));
            keychain.setLocked(false);
            clock.advanceMs(ProtectedDataGate::kPollMs);
        }
        test::waitForTask(std::move(restore));
        if (locked) {
            EXPECT_TRUE(client->currentSession()) << "the session comes back once the keychain opens";
            EXPECT_TRUE(restarted.state().isAuthenticated);
            EXPECT_EQ(restarted.state().user.value_or(User{}).id, account.userId);
        } else {
            EXPECT_EQ(restarted.state(), AppAuthState{});
            EXPECT_FALSE(sessions.getSavedUser());
        }
    }
}

// The start binds the saved user before the restore runs. A saved user with no way to a token
// (the keychain gives back neither their session nor stored credentials) begins no account session:
// its holders could ask nothing, and the start signs out and shows sign-in. With the session back,
// or with credentials a silent sign-in can use, that user's session begins once.
TEST_F(AuthNotifierTest, ASavedUserWhoseSessionCannotBeRestoredBeginsNoSessionAtStart)
{
    const auto account = backend.createAccount(QStringLiteral("start@example.com"), QStringLiteral("Start"));
    hostSessions();
    record(AccountSlot::ChatCacheBind);
    enum class Keychain { none, holdsTheSession, holdsCredentialsOnly };
    for (const Keychain kept : {Keychain::none, Keychain::holdsTheSession, Keychain::holdsCredentialsOnly}) {
        SCOPED_TRACE(static_cast<int>(kept));
        notifier.reset();
        if (host->current())
            test::waitForTask(host->end());
        backend->clearOverrides();
        keychain.setUnavailable(false);
        test::waitForTask(client->signInWithPassword(account.email, account.password));
        sessions.saveSession(userOf(account, QStringLiteral("Start")));
        prefs.setString(kLastUser, account.userId);
        if (kept == Keychain::holdsCredentialsOnly) {
            test::waitForTask(keychain.remove(QString::fromLatin1(SecureLocalStorage::kSessionKey)));
            keychain.put(QString::fromLatin1(SecureLocalStorage::kEmailKey), account.email);
            keychain.put(QString::fromLatin1(SecureLocalStorage::kPasswordKey), account.password);
            // The sign-in service is down: the silent sign-in fails and the saved user stays.
            devbackend::ScriptedAnswer down;
            down.dropConnection = true;
            down.times = 0;
            backend->overrideRoute("POST", QStringLiteral("/auth/v1/token"), down);
        }

        keychain.setUnavailable(kept == Keychain::none);
        client = makeClient();
        auth = makeService(client.get());
        test::waitForTask(client->initialize());
        ASSERT_EQ(client->currentSession().has_value(), kept == Keychain::holdsTheSession);
        trail.clear();
        sessionsBegun = 0;

        AuthNotifier& restarted = make();
        test::waitForTask(restarted.bindSavedUser());
        const int expected = kept == Keychain::none ? 0 : 1;
        EXPECT_EQ(sessionsBegun, expected);
        test::waitForTask(restarted.loadSavedSession());
        test::drainEvents();
        EXPECT_EQ(sessionsBegun, expected);
        if (kept == Keychain::none) {
            EXPECT_EQ(restarted.state(), AppAuthState{});
            EXPECT_EQ(host->current(), nullptr);
            EXPECT_EQ(std::count(trail.begin(), trail.end(), QStringLiteral("chat_db.bind_owner")), 0);
        } else {
            EXPECT_TRUE(restarted.state().isAuthenticated);
            ASSERT_TRUE(host->current());
            EXPECT_EQ(host->current()->userId(), account.userId);
        }
    }
}

TEST_F(AuthNotifierTest, SignOutRunsTheOrderedCleanUpAndEndsSignedOut)
{
    const auto account = backend.createAccount(QStringLiteral("out@example.com"), QStringLiteral("Out"));
    for (const AccountSlot slot : {AccountSlot::ShareShortcutSignOut, AccountSlot::PushTokensRelease,
                                   AccountSlot::InboxRouterStop}) {
        record(slot);
    }
    record(AccountSlot::GatewayReset, true);
    for (const AccountSlot slot : {AccountSlot::PresenceReset, AccountSlot::CallOverlayRemove,
                                   AccountSlot::UserCacheClear, AccountSlot::GatewayCursorClear,
                                   AccountSlot::ShareQueueDetach, AccountSlot::SyncEngineDispose}) {
        record(slot);
    }
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    prefs.setString(QStringLiteral("wa_pinned_chat_ids"), QStringLiteral("r1"));
    trail.clear();
    analytics.clear();

    test::waitForTask(auth.signOut());
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(auth.state(), AppAuthState{});
    // The failed gateway reset skips the rest of its group (presence) only.
    EXPECT_EQ(trail, (std::vector<QString>{"share_shortcuts.sign_out", "push.tokens_release", "inbox_router.stop",
                                           "gateway.reset", "calls.overlay_remove", "user_cache.clear",
                                           "gateway.cursor_clear", "share_queue.detach", "sync_engine.dispose"}));
    EXPECT_FALSE(client->currentSession());
    EXPECT_TRUE(keychain.contents().isEmpty());
    EXPECT_FALSE(prefs.contains(QStringLiteral("user_data")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("wa_pinned_chat_ids")));
    EXPECT_EQ(prefs.getString(kLastUser), account.userId);
    const auto signedOut = analytics.captured(QStringLiteral("auth_signed_out"));
    ASSERT_EQ(signedOut.size(), 1);
    EXPECT_EQ(signedOut[0].properties.value("reason", ""), "user");
    EXPECT_EQ(signedOut[0].properties.value("platform", ""), "Linux");
}

// However often a bind step runs for one user (the saved user, the refreshed session, the hosted
// sign-in event), that user gets one session, begun only once the chat cache is bound to them.
TEST_F(AuthNotifierTest, TheRestoreAndAPasswordSignInEachBeginOneSessionAfterTheBind)
{
    const auto account = backend.createAccount(QStringLiteral("bound@example.com"), QStringLiteral("Bound"));
    hostSessions();
    record(AccountSlot::ChatCacheBind);
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "password sign-in");
        notifier.reset();
        if (host->current())
            test::waitForTask(host->end());
        if (client->currentSession())
            test::waitForTask(client->signOut());
        trail.clear();
        sessionsBegun = 0;

        AuthNotifier* auth = nullptr;
        if (restore) {
            test::waitForTask(client->signInWithPassword(account.email, account.password));
            sessions.saveSession(userOf(account, QStringLiteral("Bound")));
            prefs.setString(kLastUser, account.userId);
            auth = &make();
            test::waitForTask(auth->loadSavedSession());
        } else {
            sessions.clearSession();
            auth = &make();
            test::waitForTask(auth->signInWithPassword(account.email, account.password));
        }
        ASSERT_TRUE(test::pumpUntil([&] { return auth->signedInEventsHandled() >= 1; }));
        test::drainEvents();
        EXPECT_TRUE(auth->state().isAuthenticated);
        EXPECT_EQ(sessionsBegun, 1);
        ASSERT_TRUE(host->current());
        EXPECT_EQ(host->current()->userId(), account.userId);
        // Binds of the restore and of the hosted event may interleave; the one begin follows a bind.
        const auto begun = std::find(trail.begin(), trail.end(), QStringLiteral("session.begin:") + account.userId);
        ASSERT_NE(begun, trail.end());
        EXPECT_EQ(trail.front(), QStringLiteral("chat_db.bind_owner"));
        EXPECT_EQ(std::count(trail.begin(), trail.end(), QStringLiteral("session.end")), 0);
    }
}

// The sign-out clearers keep their order through the host, each slot reaching the session's own
// hooks before the process's; the session ends last, once the window shows nobody signed in.
TEST_F(AuthNotifierTest, SignOutEndsTheSessionAfterTheSyncEngineIsDisposed)
{
    const auto account = backend.createAccount(QStringLiteral("ends@example.com"), QStringLiteral("Ends"));
    hostSessions();
    for (const AccountSlot slot : {AccountSlot::ShareShortcutSignOut, AccountSlot::PushTokensRelease,
                                   AccountSlot::InboxRouterStop, AccountSlot::GatewayReset,
                                   AccountSlot::PresenceReset, AccountSlot::CallOverlayRemove,
                                   AccountSlot::UserCacheClear, AccountSlot::GatewayCursorClear,
                                   AccountSlot::ShareQueueDetach, AccountSlot::SyncEngineDispose}) {
        record(slot);
    }
    AuthNotifier& auth = make();
    std::optional<AppAuthState> shownWhenEnded;
    QObject::connect(host.get(), &SessionHost::sessionChanged, [&](AccountSession* session) {
        if (!session)
            shownWhenEnded = auth.state();
    });
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    recordInSession(AccountSlot::InboxRouterStop);
    recordInSession(AccountSlot::SyncEngineDispose);
    trail.clear();

    test::waitForTask(auth.signOut());
    EXPECT_EQ(trail, (std::vector<QString>{"share_shortcuts.sign_out", "push.tokens_release",
                                           "session:inbox_router.stop", "inbox_router.stop", "gateway.reset",
                                           "presence.reset", "calls.overlay_remove", "user_cache.clear",
                                           "gateway.cursor_clear", "share_queue.detach",
                                           "session:sync_engine.dispose", "sync_engine.dispose", "session.end"}));
    EXPECT_FALSE(host->current());
    EXPECT_EQ(shownWhenEnded, AppAuthState{});
    EXPECT_EQ(auth.state(), AppAuthState{});
}

// A switch clears the old account through its session's hooks and ends that session before the
// new user's bind; the new user's session begins after it.
TEST_F(AuthNotifierTest, AnAccountSwitchEndsTheOldSessionBeforeTheNewUsersBind)
{
    const auto a = backend.createAccount(QStringLiteral("from-a@example.com"), QStringLiteral("A"));
    const auto b = backend.createAccount(QStringLiteral("to-b@example.com"), QStringLiteral("B"));
    hostSessions();
    for (const AccountSlot slot : {AccountSlot::InboxRouterStop, AccountSlot::ChatDatabaseClearAll,
                                   AccountSlot::ShareQueueReopen, AccountSlot::ChatCacheBind,
                                   AccountSlot::TeamsInvalidate}) {
        record(slot);
    }
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(a.email, a.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    ASSERT_TRUE(host->current());
    ASSERT_EQ(host->current()->userId(), a.userId);
    recordInSession(AccountSlot::ChatDatabaseClearAll);
    trail.clear();
    contexts.clear();

    test::waitForTask(auth.signInWithPassword(b.email, b.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 2; }));
    EXPECT_EQ(trail, (std::vector<QString>{"inbox_router.stop", "session:chat_db.clear_all",
                                           "chat_db.clear_all", "share_queue.reopen", "session.end",
                                           "chat_db.bind_owner", "session.begin:" + b.userId, "teams.invalidate"}));
    ASSERT_TRUE(host->current());
    EXPECT_EQ(host->current()->userId(), b.userId);
    EXPECT_EQ(sessionsBegun, 2);
    EXPECT_EQ(auth.state().user.value_or(User{}).id, b.userId);
}

// The window's sign-in state works with the sign-in machinery its host holds, not the process's:
// the typed password lands in that keychain, the user in that session manager, and the session
// is begun in that host.
TEST_F(AuthNotifierTest, TheWindowsSignInStateUsesItsHostsSignInServices)
{
    const auto account = backend.createAccount(QStringLiteral("window@example.com"), QStringLiteral("Window"));
    SessionHost& sessionHost = hostSessions();
    SignInServices& signIn = sessionHost.signIn();
    signIn.auth = auth.get();
    signIn.secureStorage = &storage;
    signIn.sessions = &sessions;
    StateContainer window(WindowOwners{process.get(), &sessionHost});
    AuthNotifier& windowAuth = window.read(authProvider);
    EXPECT_EQ(window.read(supabaseAuthServiceProvider).state().get(), auth.get());

    test::waitForTask(windowAuth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return windowAuth.signedInEventsHandled() >= 1; }));
    EXPECT_EQ(keychain.contents().value(QString::fromLatin1(SecureLocalStorage::kPasswordKey)), account.password);
    EXPECT_EQ(sessions.getSavedUser().value_or(User{}).id, account.userId);
    ASSERT_TRUE(sessionHost.current());
    EXPECT_EQ(sessionHost.current()->userId(), account.userId);
    EXPECT_EQ(sessionsBegun, 1);
}

TEST_F(AuthNotifierTest, ANotifierGoneWhileTheBindRunsBeginsNoSession)
{
    const auto account = backend.createAccount(QStringLiteral("left@example.com"), QStringLiteral("Left"));
    hostSessions();
    Completer<void> held;
    slots.add(AccountSlot::ChatCacheBind, [this, &held](AccountSlotContext) -> QCoro::Task<void> {
        trail.push_back(QStringLiteral("held"));
        co_await held.task();
    });
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return !trail.empty() && trail.back() == QStringLiteral("held"); }));
    // The window closes while the chat cache is being bound.
    notifier.reset();
    held.complete();
    test::drainEvents();
    test::pumpUntil([] { return false; }, 50);
    EXPECT_EQ(trail, std::vector<QString>{"held"});
    EXPECT_FALSE(host->current());
    EXPECT_EQ(sessionsBegun, 0);
}

TEST_F(AuthNotifierTest, ASignOutWhoseNotifierGoesMidwayStopsThereAndTouchesNothingAfter)
{
    const auto account = backend.createAccount(QStringLiteral("gone@example.com"), QStringLiteral("Gone"));
    record(AccountSlot::UserCacheClear);
    Completer<void> held;
    slots.add(AccountSlot::AppCacheDatabaseClear, [this, &held](AccountSlotContext) -> QCoro::Task<void> {
        trail.push_back(QStringLiteral("held"));
        co_await held.task();
    });
    for (const AccountSlot slot : {AccountSlot::SignedMediaUrlsForget, AccountSlot::WorkspaceStoredClear,
                                   AccountSlot::GatewayCursorClear, AccountSlot::SyncEngineDispose}) {
        record(slot);
    }
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    trail.clear();

    QCoro::Task<void> out = auth.signOut();
    ASSERT_TRUE(test::pumpUntil([&] { return !trail.empty() && trail.back() == QStringLiteral("held"); }));
    // The window closes while a store is being emptied.
    notifier.reset();
    held.complete();
    test::waitForTask(std::move(out));
    test::drainEvents();
    EXPECT_EQ(trail, (std::vector<QString>{"user_cache.clear", "held"}));
}

TEST_F(AuthNotifierTest, AValidSessionShowsTheSavedUserFirstAndTheHostedUserWhenTheProfileIsSlow)
{
    const auto account = backend.createAccount(QStringLiteral("slow@example.com"), QStringLiteral("Hosted Name"));
    test::waitForTask(client->signInWithPassword(account.email, account.password));
    const User saved = userOf(account, QStringLiteral("Saved Name"));
    sessions.saveSession(saved);
    prefs.setString(kLastUser, account.userId);

    AuthNotifier::Options options;
    options.auth = auth;
    options.storage = &storage;
    options.sessions = &sessions;
    options.slots = &slots;
    options.prefs = &prefs;
    Completer<std::optional<User>> neverAnswered;
    options.fetchProfile = [neverAnswered](QString) { return neverAnswered.task(); };
    options.ensurePersonalTeam = [] {};
    notifier = std::make_unique<AuthNotifier>(std::move(options));
    AuthNotifier& auth = *notifier;
    std::vector<QString> shownNames;
    QObject::connect(&auth, &StateNotifierBase::changed, [&] {
        if (auth.state().user && (shownNames.empty() || shownNames.back() != auth.state().user->displayName))
            shownNames.push_back(auth.state().user->displayName);
    });
    // The latest hosted event (signed in) was handed over at construction; let it wait too.
    auto restore = auth.loadSavedSession();
    EXPECT_TRUE(auth.state().isAuthenticated);
    EXPECT_TRUE(auth.state().isRestoringSession);
    clock.advanceMs(AuthNotifier::kRestoreProfileTimeoutMs);
    test::waitForTask(std::move(restore));
    EXPECT_FALSE(auth.state().isRestoringSession);
    EXPECT_EQ(shownNames, (std::vector<QString>{"Saved Name", "Hosted Name"}));
    neverAnswered.complete(std::nullopt);
}

TEST_F(AuthNotifierTest, ASessionTheServiceEndsSignsOutAndKeepsWhatALogoutKeeps)
{
    const auto account = backend.createAccount(QStringLiteral("ended@example.com"), QStringLiteral("Ended"));
    hostSessions();
    AuthNotifier& auth = make();
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    ASSERT_TRUE(test::waitForTask(storage.getCredentials()).has_value());

    // "Sign out everywhere" from another computer ends this session at the service too.
    HostedAuthClient::Options elsewhereOptions;
    elsewhereOptions.projectUrl = backend.baseUrl();
    elsewhereOptions.anonKey = backend.anonKey();
    HostedAuthClient elsewhere(elsewhereOptions);
    test::waitForTask(elsewhere.signInWithPassword(account.email, account.password));
    test::waitForTask(elsewhere.signOut(0, ServiceSignOut::awaited));

    // The next refresh is refused: signed out, not re-signed in with the stored password.
    int settles = 0;
    QObject::connect(host.get(), &SessionHost::settled, [&settles] { ++settles; });
    EXPECT_FALSE(test::waitForTask(this->auth->refreshSession()).has_value());
    // Until the session's end has settled: the clean-up runs on after the state is reset.
    ASSERT_TRUE(test::pumpUntil([&] { return !auth.state().isAuthenticated && !host->current() && settles > 0; }));
    EXPECT_FALSE(client->currentSession());
    EXPECT_FALSE(test::waitForTask(storage.getCredentials()).has_value());
    EXPECT_FALSE(host->current());
    EXPECT_EQ(analytics.captured(QStringLiteral("auth_signed_out")).value(0).properties.value("reason", ""),
              "supabase_signed_out");
    // What a Logout keeps stays: how the next sign-in tells another account from this one.
    EXPECT_EQ(prefs.getString(QStringLiteral("brisko_last_auth_user_id")), std::optional<QString>(account.userId));
}

TEST_F(AuthNotifierTest, UpdateCurrentUserAndAccountCheckFollowTheShownUser)
{
    StateContainer container;
    // The container's holder uses this fixture's collaborators.
    StateContainer scope(container, {authProvider.overrideWith([this](StateContainer&) {
        AuthNotifier::Options options;
        options.auth = auth;
        options.storage = &storage;
        options.sessions = &sessions;
        options.slots = &slots;
        options.prefs = &prefs;
        options.fetchProfile = [](QString) -> QCoro::Task<std::optional<User>> { co_return std::nullopt; };
        options.ensurePersonalTeam = [] {};
        return std::make_unique<AuthNotifier>(std::move(options));
    })});
    AuthNotifier& auth = scope.read(authProvider);
    const AccountCheck nobody = accountCheck(scope);
    EXPECT_TRUE(nobody());

    User stranger;
    stranger.id = QStringLiteral("someone");
    auth.updateCurrentUser(stranger);
    EXPECT_FALSE(auth.state().user);
    EXPECT_FALSE(sessions.getSavedUser());

    const auto account = backend.createAccount(QStringLiteral("check@example.com"), QStringLiteral("Check"));
    test::waitForTask(auth.signInWithPassword(account.email, account.password));
    ASSERT_TRUE(test::pumpUntil([&] { return auth.signedInEventsHandled() >= 1; }));
    EXPECT_FALSE(nobody());
    const AccountCheck same = accountCheck(scope);
    EXPECT_TRUE(same());

    User renamed = *auth.state().user;
    renamed.displayName = QStringLiteral("Renamed");
    auth.updateCurrentUser(renamed);
    EXPECT_EQ(auth.state().user->displayName, QStringLiteral("Renamed"));
    EXPECT_EQ(sessions.getSavedUser()->displayName, QStringLiteral("Renamed"));
    auth.updateCurrentUser(stranger);
    EXPECT_EQ(auth.state().user->id, account.userId);
}

} // namespace
} // namespace tolvik
