#include "providers/auth/auth_notifier.h"

#include "utils/async/async_errors.h"

#include "platform/wire_platform.h"
#include "providers/state/state_container.h"
#include "services/analytics/analytics.h"
#include "services/analytics/posthog_service.h"
#include "services/auth/auth_api_error.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/backend/backend_json_client.h"
#include "services/http/transport_error.h"
#include "services/session/process_context.h"
#include "services/session/session_host.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "services/chat/data/pending_thread_store.h"
#include "utils/prefs/preferences.h"

#include <nlohmann/json.hpp>

#include <QLoggingCategory>
#include <QStringList>
#include <QPointer>

namespace tolvik {

// Named, not anonymous: logging stays out of the coroutine frames.
namespace auth_notifier_detail {

Q_LOGGING_CATEGORY(lcAuthState, "tolvik.auth.state")

void logAuthStepFailure(const char* step, const char* what)
{
    qCWarning(lcAuthState) << "sign-in step failed:" << step << what;
}

// The own profile from the backend; other ids are not looked up here.
// The token of the sign-in this state drives (the account being signed in), read at each call.
AccessTokenSource signInTokensOf(std::shared_ptr<SupabaseAuthService> auth)
{
    return [auth = std::move(auth)]() -> std::optional<QString> {
        const std::optional<AuthSession> session = auth->currentSession();
        if (!session || session->accessToken.isEmpty())
            return std::nullopt;
        return session->accessToken;
    };
}

[[nodiscard]] QCoro::Task<std::optional<User>> fetchOwnProfile(AccessTokenSource tokens, QString id)
{
    try {
        const BackendJsonClient client(std::move(tokens));
        const Json answer = co_await client.get(QStringLiteral("/me"));
        const Json data = envelopeData(answer);
        const auto profileId = JsonRead::text(data, "id");
        if (!profileId || *profileId != id)
            co_return std::nullopt;
        User user;
        user.id = *profileId;
        user.email = JsonRead::text(data, "email").value_or(QString());
        user.displayName = JsonRead::text(data, "display_name").value_or(QString());
        user.avatarUrl = JsonRead::text(data, "avatar_url");
        user.phoneNumbers = JsonRead::stringList(data, "phone_numbers");
        user.profileVersion = 0;
        co_return user;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

[[nodiscard]] QCoro::Task<void> requestPersonalTeam(AccessTokenSource tokens)
{
    const BackendJsonClient client(std::move(tokens), QString(), AuthNotifier::kPersonalTeamTimeoutMs);
    co_await withTimeout(client.get(QStringLiteral("/auth/personal-team")), AuthNotifier::kPersonalTeamTimeoutMs);
}

// Kept out of the coroutines: GCC 12 mishandles braced lists in their frames.
void identifyUser(const User& user)
{
    const Json traits{{"email", user.email.toStdString()},
                      {"name", user.displayName.toStdString()},
                      {"platform", std::string(kWirePlatform)}};
    Analytics::instance().identify(user.id, traits);
}

void reportSignedOut(bool askedByUser)
{
    const Json properties{{"auth_event", "signedOut"},
                          {"reason", askedByUser ? "user" : "supabase_signed_out"},
                          {"platform", "Linux"}};
    Analytics::instance().capture(QStringLiteral("auth_signed_out"), properties);
}

User withEmailFallback(User profile, const User& hosted)
{
    if (profile.email.isEmpty())
        profile.email = hosted.email;
    return profile;
}

} // namespace auth_notifier_detail

using auth_notifier_detail::logAuthStepFailure;

struct AuthNotifier::Impl
{
    std::shared_ptr<SupabaseAuthService> auth;
    SecureLocalStorage* storage = nullptr;
    SessionManager* sessions = nullptr;
    SessionManager ownSessions; // when none is given: the process's preferences
    SecureLocalStorage ownStorage; // when none is given: over the process keychain
    AccountSlots* slots = nullptr;
    Preferences* prefs = nullptr;
    ProfileFetcher fetchProfile;
    std::function<void()> ensurePersonalTeam;
    QPointer<SessionHost> sessionHost;
    QMetaObject::Connection stream;
};

namespace {

// Every preference kept under the leaving account's id (its assistant, workspace choices, AI
// limit, embeds, standing). What stays: the last signed-in id, how the next sign-in here tells an
// account switch, and the unsent work kept for its author: the first replies of threads not yet
// made and the new chat being written (NewChatDraftNotifier::storageKey, a folder above this one).
void authForgetAccountPreferences(Preferences& prefs, const QString& userId)
{
    if (userId.isEmpty())
        return;
    const QStringList kept{PendingThreadStore::keyFor(userId), QStringLiteral("new_chat_draft:") + userId};
    for (const QString& key : prefs.keys()) {
        if (key.contains(userId) && !kept.contains(key))
            prefs.remove(key);
    }
    prefs.flush();
}

AppAuthState::Changes authClearedError()
{
    AppAuthState::Changes changes;
    changes.error = std::optional<QString>();
    return changes;
}

} // namespace

AuthNotifier::AuthNotifier() : AuthNotifier(Options{}) {}

AuthNotifier::AuthNotifier(Options options) : StateNotifier(AppAuthState{}), _impl(std::make_unique<Impl>())
{
    _impl->auth = options.auth ? std::move(options.auth) : std::make_shared<SupabaseAuthService>();
    _impl->storage = options.storage ? options.storage : &_impl->ownStorage;
    _impl->sessions = options.sessions ? options.sessions : &_impl->ownSessions;
    // With a host the slots are the host's process slots: one registry, whichever way a slot runs.
    Q_ASSERT(!options.sessionHost || !options.slots || options.slots == &options.sessionHost->process().slots);
    if (options.slots)
        _impl->slots = options.slots;
    else
        _impl->slots = options.sessionHost ? &options.sessionHost->process().slots : &AccountSlots::instance();
    _impl->prefs = options.prefs ? options.prefs : &Preferences::instance();
    const AccessTokenSource tokens = auth_notifier_detail::signInTokensOf(_impl->auth);
    _impl->fetchProfile = options.fetchProfile ? std::move(options.fetchProfile) : ProfileFetcher([tokens](QString id) {
        return auth_notifier_detail::fetchOwnProfile(tokens, std::move(id));
    });
    _impl->ensurePersonalTeam = options.ensurePersonalTeam ? std::move(options.ensurePersonalTeam) : [tokens] {
        spawn(auth_notifier_detail::requestPersonalTeam(tokens), "ensure the personal team");
    };
    _impl->sessionHost = options.sessionHost;
    _impl->stream = _impl->auth->listen(this, [this](const AuthState& state) { handleAuthStateChange(state); });
}

AuthNotifier::~AuthNotifier()
{
    QObject::disconnect(_impl->stream);
}

void AuthNotifier::set(const AppAuthState::Changes& changes)
{
    if (isDisposed())
        return;
    setState(state().copyWith(changes));
}

bool AuthNotifier::isSuperseded(const User& user) const
{
    const auto current = _impl->auth->getCurrentUser();
    return !current || current->id != user.id;
}

bool AuthNotifier::sessionIsAnothers(const User& user) const
{
    try {
        const auto current = _impl->auth->getCurrentUser();
        return current && current->id != user.id;
    } catch (...) {
        return false;
    }
}

// The saved user resumes at once only with a way to a token: the hosted session the keychain gave
// back (theirs), else the stored credentials a silent sign-in uses. Without either their account
// could ask nothing; the restore signs out.
QCoro::Task<bool> AuthNotifier::savedUserCanResume(User user)
{
    const std::optional<AuthSession> session = _impl->auth->currentSession();
    if (session && (!session->accessToken.isEmpty() || !session->refreshToken.isEmpty()))
        co_return !session->user || session->user->id == user.id;
    if (sessionIsAnothers(user))
        co_return false;
    co_return co_await _impl->storage->hasStoredCredentialsOrSession();
}

void AuthNotifier::markOwnerResolved()
{
    spawn(runSlot(AccountSlot::OwnerResolved, AccountSlotContext{}), "mark the data owner resolved");
}

// One slot: the bound session's hooks, then the process's; without a host, the process's only.
// The first failure is thrown.
QCoro::Task<void> AuthNotifier::runSlotHooks(AccountSlot slot, AccountSlotContext context)
{
    if (QPointer<SessionHost> host = _impl->sessionHost) {
        co_await host->runSlot(slot, std::move(context));
        co_return;
    }
    AccountSlots* slots = _impl->slots;
    co_await slots->run(slot, std::move(context));
}

QCoro::Task<void> AuthNotifier::runSlot(AccountSlot slot, AccountSlotContext context)
{
    try {
        co_await runSlotHooks(slot, std::move(context));
    } catch (const std::exception& error) {
        logAuthStepFailure(accountSlotName(slot), error.what());
    }
}

QCoro::Task<bool> AuthNotifier::runGroup(std::vector<AccountSlot> slots, AccountSlotContext context)
{
    // The host and the registry outlive the notifier: a group begun runs to its end or first failure.
    const QPointer<SessionHost> host = _impl->sessionHost;
    const bool throughHost = !host.isNull();
    AccountSlots* registry = _impl->slots;
    try {
        for (const AccountSlot slot : slots) {
            if (throughHost && !host)
                break;
            if (throughHost)
                co_await host->runSlot(slot, context);
            else
                co_await registry->run(slot, context);
        }
        co_return true;
    } catch (const std::exception& error) {
        logAuthStepFailure("group", error.what());
    }
    co_return false;
}

// ---- restore ----

QCoro::Task<void> AuthNotifier::loadSavedSession()
{
    if (state().isRestoringSession)
        co_return;
    AppAuthState::Changes start = authClearedError();
    start.isLoading = true;
    start.isRestoringSession = true;
    set(start);
    QPointer<AuthNotifier> self(this);
    std::exception_ptr failure;
    try {
        co_await runRestore();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || isDisposed())
        co_return;
    std::exception_ptr fallbackFailure;
    if (failure) {
        logAuthStepFailure("restore", exceptionText(failure).toUtf8().constData());
        try {
            const auto saved = _impl->sessions->getSavedUser();
            if (saved)
                co_await showSavedUser(*saved);
            else
                co_await hardLogout();
        } catch (...) {
            fallbackFailure = std::current_exception();
        }
    }
    if (self)
        markOwnerResolved();
    if (fallbackFailure)
        std::rethrow_exception(fallbackFailure);
}

QCoro::Task<void> AuthNotifier::bindSavedUser()
{
    // A keychain that held the session back may still name another user: the restore decides.
    if (_impl->storage->isDeferred())
        co_return;
    const std::optional<User> saved = _impl->sessions->getSavedUser();
    if (!saved)
        co_return;
    QPointer<AuthNotifier> self(this);
    const bool resumes = co_await savedUserCanResume(*saved);
    if (self && resumes)
        co_await bindChatCacheToOwner(saved->id);
}

QCoro::Task<void> AuthNotifier::runRestore()
{
    QPointer<AuthNotifier> self(this);
    SecureLocalStorage* storage = _impl->storage;
    SessionManager* sessions = _impl->sessions;
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;

    // A session the locked keychain held back comes first.
    auto job = [auth](QString json) -> QCoro::Task<void> { co_await auth->adoptStoredSession(std::move(json)); };
    if (storage->isDeferred())
        co_await storage->recoverDeferredSession(std::move(job));
    if (!self)
        co_return;

    const std::optional<User> resumable = sessions->getSavedUser();
    bool resumes = false;
    if (resumable)
        resumes = co_await savedUserCanResume(*resumable);
    if (!self)
        co_return;
    if (resumes) {
        co_await bindChatCacheToOwner(resumable->id);
        if (!self)
            co_return;
        AppAuthState::Changes shown;
        shown.isAuthenticated = true;
        shown.user = *resumable;
        set(shown);
    }
    markOwnerResolved();

    if (auth->currentSession() && auth->getCurrentUser() && auth->hasValidSession()) {
        co_await auth->ensureValidSession();
        if (!self)
            co_return;
        if (const auto current = auth->getCurrentUser()) {
            co_await restoreFullSession(*current);
            co_return;
        }
    }

    const bool loggedIn = sessions->isLoggedIn();
    const auto saved = sessions->getSavedUser();
    if (!loggedIn || !saved) {
        co_await hardLogout();
        co_return;
    }
    if (co_await tryRefreshSession())
        co_return;
    if (!self)
        co_return;
    if (co_await tryReAuthenticate())
        co_return;
    if (!self)
        co_return;
    const bool stored = co_await storage->hasStoredCredentialsOrSession();
    if (!self)
        co_return;
    if (stored)
        co_await showSavedUser(*saved);
    else
        co_await hardLogout();
}

QCoro::Task<void> AuthNotifier::restoreFullSession(User user)
{
    QPointer<AuthNotifier> self(this);
    co_await bindChatCacheToOwner(user.id);
    if (!self)
        co_return;
    std::optional<User> profile;
    try {
        ProfileFetcher fetch = _impl->fetchProfile;
        profile = co_await withTimeout(fetch(user.id), kRestoreProfileTimeoutMs);
    } catch (...) {
        profile.reset();
    }
    if (!self || isDisposed())
        co_return;
    if (isSuperseded(user)) {
        AppAuthState::Changes idle;
        idle.isLoading = false;
        idle.isRestoringSession = false;
        set(idle);
        co_return;
    }
    const User shown = profile ? auth_notifier_detail::withEmailFallback(*profile, user) : user;
    AppAuthState::Changes done;
    done.isAuthenticated = true;
    done.isLoading = false;
    done.isRestoringSession = false;
    done.user = shown;
    set(done);
    auth_notifier_detail::identifyUser(shown);
    _impl->ensurePersonalTeam();
    AccountSlotContext bound;
    bound.newUserId = shown.id;
    co_await runSlot(AccountSlot::WorkspaceRestore, bound);
    if (!self)
        co_return;
    _impl->sessions->saveSession(shown);
}

QCoro::Task<void> AuthNotifier::showSavedUser(User saved)
{
    QPointer<AuthNotifier> self(this);
    const bool anothers = sessionIsAnothers(saved);
    if (!anothers)
        co_await bindChatCacheToOwner(saved.id);
    if (!self)
        co_return;
    if (anothers) {
        if (const auto current = _impl->auth->getCurrentUser()) {
            co_await restoreFullSession(*current);
            co_return;
        }
    }
    AppAuthState::Changes shown;
    shown.isAuthenticated = true;
    shown.user = saved;
    shown.isLoading = false;
    shown.isRestoringSession = false;
    set(shown);
}

QCoro::Task<void> AuthNotifier::bindChatCacheToOwner(QString id)
{
    AccountSlotContext bound;
    bound.newUserId = id;
    QPointer<AuthNotifier> self(this);
    co_await runSlot(AccountSlot::ChatCacheBind, bound);
    if (!self || isDisposed())
        co_return;
    SessionHost* host = _impl->sessionHost.data();
    if (!host || !host->signIn().credentialsFor)
        co_return;
    try {
        co_await host->begin(host->signIn().credentialsFor(id));
    } catch (const std::exception& error) {
        logAuthStepFailure("begin account session", error.what());
    }
}

QCoro::Task<void> AuthNotifier::endAccountSession()
{
    if (SessionHost* host = _impl->sessionHost.data())
        co_await host->end();
}

QCoro::Task<bool> AuthNotifier::tryRefreshSession()
{
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    try {
        const auto answer = co_await auth->refreshSession();
        if (!self || !answer || !answer->session || !answer->user)
            co_return false;
        const auto current = auth->getCurrentUser();
        if (!current)
            co_return false;
        co_await restoreFullSession(*current);
        co_return true;
    } catch (const std::exception& error) {
        logAuthStepFailure("refresh", error.what());
    }
    co_return false;
}

QCoro::Task<bool> AuthNotifier::tryReAuthenticate()
{
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    SecureLocalStorage* storage = _impl->storage;
    const auto credentials = co_await storage->getCredentials();
    if (!self || !credentials)
        co_return false;
    try {
        co_await auth->signInWithPassword(credentials->email, credentials->password);
        if (!self)
            co_return false;
        const auto current = auth->getCurrentUser();
        if (!current)
            co_return false;
        co_await restoreFullSession(*current);
        co_return true;
    } catch (const std::exception& error) {
        // The stored credentials stay: only the signed-out clean-up removes them.
        logAuthStepFailure("silent sign-in", error.what());
    }
    co_return false;
}

// ---- the hosted stream ----

void AuthNotifier::handleAuthStateChange(const AuthState& state)
{
    if (isDisposed())
        return;
    switch (state.event) {
    case AuthChangeEvent::TokenRefreshed:
        if (state.session)
            spawn(_impl->storage->writeSession(state.session->toJsonText()), "store the refreshed session");
        break;
    case AuthChangeEvent::SignedIn:
        spawn(onSignedIn(), "signed-in event");
        break;
    case AuthChangeEvent::SignedOut:
        spawn(onSignedOut(), "signed-out event");
        break;
    default:
        break;
    }
}

QCoro::Task<void> AuthNotifier::onSignedIn()
{
    QPointer<AuthNotifier> self(this);
    const auto current = _impl->auth->getCurrentUser();
    if (!current)
        co_return;
    const QString newId = current->id;
    std::optional<User> profile;
    {
        ProfileFetcher fetch = _impl->fetchProfile;
        try {
            profile = co_await fetch(newId);
        } catch (...) {
            profile.reset();
        }
    }
    if (!self || isDisposed() || isSuperseded(*current))
        co_return;
    User shown = profile ? auth_notifier_detail::withEmailFallback(*profile, *current) : *current;
    const std::optional<User> before = state().user;
    if (shown.phoneNumbers.isEmpty() && before && before->id == newId && !before->phoneNumbers.isEmpty())
        shown.phoneNumbers = before->phoneNumbers;

    const std::optional<QString> previousId = before ? std::optional<QString>(before->id) : std::nullopt;
    std::optional<QString> lastId = _impl->prefs->getString(QString::fromLatin1(kLastUserKey));
    if (lastId && lastId->isEmpty())
        lastId.reset();
    bool isSwitch = false;
    if (previousId && *previousId != newId)
        isSwitch = true;
    else if (lastId && *lastId != newId)
        isSwitch = true;

    if (isSwitch) {
        const std::optional<QString> oldId = previousId ? previousId : lastId;
        co_await accountSwitchCleanup(oldId, newId);
        if (!self || isDisposed())
            co_return;
        co_await endAccountSession();
    } else {
        AccountSlotContext adopt;
        adopt.newUserId = newId;
        co_await runSlot(AccountSlot::ShareQueueAdopt, adopt);
    }
    if (!self || isDisposed() || isSuperseded(*current))
        co_return;
    co_await bindChatCacheToOwner(newId);
    if (!self || isDisposed())
        co_return;
    _impl->prefs->setString(QString::fromLatin1(kLastUserKey), newId);
    if (isSuperseded(*current))
        co_return;

    AppAuthState::Changes signedIn = authClearedError();
    signedIn.isAuthenticated = true;
    signedIn.user = shown;
    signedIn.isLoading = false;
    set(signedIn);

    AccountSlotContext bound;
    bound.oldUserId = previousId;
    bound.newUserId = newId;
    if (isSwitch)
        co_await runSlot(AccountSlot::TeamsInvalidate, bound);
    if (!self)
        co_return;
    auth_notifier_detail::identifyUser(shown);
    _impl->sessions->saveSession(shown);
    spawn(runSlot(AccountSlot::PresenceStart, bound), "start presence");
    ++_signedInHandled;
}

QCoro::Task<void> AuthNotifier::onSignedOut()
{
    QPointer<AuthNotifier> self(this);
    // Read before any await: the user's own sign-out sets it only while it runs.
    const bool askedByUser = _userSignOut;
    auth_notifier_detail::reportSignedOut(askedByUser);
    if (askedByUser)
        co_return;
    // A restore that met the ended session decides itself.
    if (state().isRestoringSession || !self || isDisposed())
        co_return;
    // The service refused the session (ended from another computer, a changed password): signing in
    // again with the stored password would undo that, and staying in as the saved user only left
    // every call refused behind "Can't reach Tolvik". The signed-out clean-up keeps the unsent work,
    // as a Logout does.
    co_await hardLogout();
}

// ---- operations ----

QCoro::Task<void> AuthNotifier::signInWithPassword(QString email, QString password)
{
    AppAuthState::Changes start = authClearedError();
    start.isSigningIn = true;
    set(start);
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    SecureLocalStorage* storage = _impl->storage;
    std::exception_ptr failure;
    try {
        co_await auth->signInWithPassword(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // Only the keychain keeps them; without one they are not kept at all.
        co_await storage->saveCredentials(email, password);
        co_return;
    }
    if (!self)
        co_return;
    AppAuthState::Changes failed;
    failed.isSigningIn = false;
    failed.error = friendlyAuthError(failure);
    set(failed);
}

QCoro::Task<void> AuthNotifier::signUpWithPassword(QString email, QString password, QString displayName)
{
    AppAuthState::Changes start = authClearedError();
    start.isRegistering = true;
    set(start);
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    std::exception_ptr failure;
    bool opened = false;
    try {
        opened = co_await auth->signUpWithPassword(email, password, displayName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        // No session (the address awaits confirmation): no signed-in event
        // will follow, so the form must not stay busy.
        if (!opened) {
            AppAuthState::Changes idle;
            idle.isRegistering = false;
            set(idle);
        }
        co_return;
    }
    AppAuthState::Changes failed;
    failed.isRegistering = false;
    failed.error = friendlyAuthError(failure);
    set(failed);
}

QCoro::Task<void> AuthNotifier::resetPassword(QString email)
{
    AppAuthState::Changes start = authClearedError();
    start.isLoading = true;
    set(start);
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    std::exception_ptr failure;
    try {
        co_await auth->resetPassword(email);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    AppAuthState::Changes done;
    done.isLoading = false;
    if (failure)
        done.error = friendlyAuthError(failure);
    set(done);
}

QCoro::Task<void> AuthNotifier::signInWithCustomToken(QString accessToken, std::optional<QString> refreshToken)
{
    AppAuthState::Changes start = authClearedError();
    start.isSigningIn = true;
    set(start);
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    std::exception_ptr failure;
    try {
        co_await auth->signInWithCustomToken(accessToken, refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure)
        co_return;
    AppAuthState::Changes failed;
    failed.isSigningIn = false;
    failed.error = friendlyAuthError(failure);
    set(failed);
}

QCoro::Task<void> AuthNotifier::signOut()
{
    QPointer<AuthNotifier> self(this);
    std::shared_ptr<SupabaseAuthService> auth = _impl->auth;
    _userSignOut = true;
    AccountSlotContext slotContext;
    co_await runSlot(AccountSlot::ShareShortcutSignOut, std::move(slotContext));
    if (!self)
        co_return;
    co_await releasePushTokens();
    if (!self)
        co_return;
    try {
        // The session's end at the service goes on behind the sign-in screen: it may be out of reach.
        co_await auth->signOut(kHostedSignOutWaitMs, ServiceSignOut::behind);
    } catch (const std::exception& error) {
        logAuthStepFailure("hosted sign-out", error.what());
    }
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        co_await hardLogout();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        _userSignOut = false;
    if (failure)
        std::rethrow_exception(failure);
}

void AuthNotifier::switchAuthMode(AuthMode mode)
{
    AppAuthState::Changes changes = authClearedError();
    changes.mode = mode;
    set(changes);
}

void AuthNotifier::clearError()
{
    set(authClearedError());
}

void AuthNotifier::updateCurrentUser(const User& user)
{
    const auto& current = state().user;
    if (!current || current->id != user.id)
        return;
    AppAuthState::Changes changes;
    changes.user = user;
    set(changes);
    _impl->sessions->saveSession(user);
}

QCoro::Task<void> AuthNotifier::releasePushTokens()
{
    if (!state().user)
        co_return;
    AccountSlotContext leaving;
    leaving.oldUserId = state().user->id;
    co_await runSlot(AccountSlot::PushTokensRelease, leaving);
}

// ---- clean-ups ----

QCoro::Task<void> AuthNotifier::hardLogout()
{
    co_await clearSignedOutAccount();
}

struct AuthNotifier::ClearingMark
{
    QPointer<AuthNotifier> notifier;
    explicit ClearingMark(AuthNotifier* n) : notifier(n) { ++n->_clearingAccount; }
    ~ClearingMark()
    {
        if (notifier)
            --notifier->_clearingAccount;
    }
    ClearingMark(const ClearingMark&) = delete;
    ClearingMark& operator=(const ClearingMark&) = delete;
};

QCoro::Task<void> AuthNotifier::clearSignedOutAccount()
{
    // The notifier can go (its window closes) while a step is awaited: every step after that would
    // run on freed state, so the clean-up ends where it finds the notifier gone.
    QPointer<AuthNotifier> self(this);
    // Sends of the leaving account are held back until the clean-up ends.
    const ClearingMark clearing(this);
    AccountSlotContext leaving;
    SecureLocalStorage* storage = _impl->storage;
    SessionManager* sessions = _impl->sessions;
    // The account leaving: the one shown, else the saved one a start never resumed.
    if (state().user)
        leaving.oldUserId = state().user->id;
    else if (const std::optional<User> saved = sessions->getSavedUser())
        leaving.oldUserId = saved->id;
    Preferences* prefs = _impl->prefs;

    // The tracker's last upload goes out while the user's tokens still hold.
    co_await runSlot(AccountSlot::DesktopTrackerStop, leaving);
    if (!self)
        co_return;
    // The realtime connection goes down before the stores it feeds are emptied.
    std::vector<AccountSlot> realtime{AccountSlot::InboxRouterStop, AccountSlot::GatewayReset, AccountSlot::PresenceReset};
    co_await runGroup(std::move(realtime), leaving);
    if (!self)
        co_return;
    std::vector<AccountSlot> calls{AccountSlot::CallOverlayRemove, AccountSlot::CallSessionsLeave,
                                   AccountSlot::CallTeardownReset};
    co_await runGroup(std::move(calls), leaving);
    if (!self)
        co_return;
    if (!_userSignOut) {
        co_await releasePushTokens();
        if (!self)
            co_return;
    }
    // Nothing more is sent for the user who leaves, then they are forgotten.
    PostHogService::instance().setSharingAllowed(false);
    Analytics::instance().reset();
    sessions->clearSession();
    co_await storage->clearCredentials();
    if (!self)
        co_return;
    co_await storage->forgetSession();
    if (!self)
        co_return;
    // Each of these contains its own failure.
    const std::vector<AccountSlot> stores{
        AccountSlot::UserCacheClear,        AccountSlot::ChatDatabaseSignOut,   AccountSlot::TerminalScreenCacheClear,
        AccountSlot::AppCacheDatabaseClear, AccountSlot::SignedMediaUrlsForget, AccountSlot::DocCommentsForget,
        AccountSlot::NotificationPayloadsClear, AccountSlot::MailCacheClear, AccountSlot::DocumentFileUrlsForget,
        AccountSlot::OpenDocumentsClose, AccountSlot::QaEvidenceInvalidate, AccountSlot::LinkPreviewInvalidate,
        AccountSlot::TerminalSessionPoolInvalidate, AccountSlot::ImageCacheClear, AccountSlot::AiSettingsClear,
        AccountSlot::CompanionCacheClear,
        // The cached teams, people, documents, wallet and the rest: nothing of the account
        // stays on this computer but its unsent work.
        AccountSlot::CacheOrchestratorClear};
    for (const AccountSlot slot : stores) {
        co_await runSlot(slot, leaving);
        if (!self)
            co_return;
    }
    const QStringList keys{QStringLiteral("wa_archived_chat_ids"), QStringLiteral("wa_pinned_chat_ids"),
                           QStringLiteral("brisko_personal_team_id"), QStringLiteral("build_channel")};
    for (const QString& key : keys)
        prefs->remove(key);
    co_await runSlot(AccountSlot::WorkspaceStoredClear, leaving);
    if (!self)
        co_return;
    std::vector<AccountSlot> perUser{AccountSlot::PersistedCallClear, AccountSlot::MissedCallBadgeClear,
                                     AccountSlot::CommunityUnseenClear, AccountSlot::CallSequenceClear, AccountSlot::GatewayCursorClear,
                                     AccountSlot::PendingCallCreationDrop};
    co_await runGroup(std::move(perUser), leaving);
    if (!self)
        co_return;
    co_await runSlot(AccountSlot::ShareQueueDetach, leaving);
    if (!self)
        co_return;
    co_await runSlot(AccountSlot::SyncEngineDispose, leaving);
    if (!self || isDisposed())
        co_return;
    setState(AppAuthState{});
    co_await endAccountSession();
    // After the session's holders let go: one saving its state as it goes writes no key back.
    if (leaving.oldUserId)
        authForgetAccountPreferences(*prefs, *leaving.oldUserId);
}

QCoro::Task<void> AuthNotifier::accountSwitchCleanup(std::optional<QString> oldId, QString newId)
{
    QPointer<AuthNotifier> self(this);
    AccountSlotContext context;
    context.oldUserId = oldId;
    context.newUserId = newId;
    Preferences* prefs = _impl->prefs;
    // Pins and archive marks are kept per device: the next account must not inherit them.
    prefs->remove(QStringLiteral("wa_archived_chat_ids"));
    prefs->remove(QStringLiteral("wa_pinned_chat_ids"));

    // The old account's tracker stops (its last upload, its files) before the new one can start.
    co_await runSlot(AccountSlot::DesktopTrackerStop, context);
    if (!self)
        co_return;
    // The old account's socket, handlers and cursor must not feed the new one.
    std::vector<AccountSlot> realtime{AccountSlot::InboxRouterStop, AccountSlot::GatewayReset, AccountSlot::PresenceReset};
    co_await runGroup(std::move(realtime), context);
    if (!self)
        co_return;

    std::vector<AccountSlot> shared{AccountSlot::WorkspaceResetToPersonal, AccountSlot::ChatDatabaseClearAll,
                                    AccountSlot::CacheOrchestratorClear};
    const bool sharedCleared = co_await runGroup(std::move(shared), context);
    if (!self)
        co_return;
    if (sharedCleared) {
        prefs->remove(QStringLiteral("brisko_personal_team_id"));
        prefs->remove(QStringLiteral("build_channel"));
        std::vector<AccountSlot> remembered{AccountSlot::WorkspaceStoredClear, AccountSlot::SyncedPreferencesMirrorClear};
        co_await runGroup(std::move(remembered), context);
        if (!self)
            co_return;
    }

    std::vector<AccountSlot> perUser{AccountSlot::PersistedCallClear, AccountSlot::MissedCallBadgeClear,
                                     AccountSlot::CommunityUnseenClear, AccountSlot::CallSequenceClear, AccountSlot::GatewayCursorClear,
                                     AccountSlot::SignedMediaUrlsForget, AccountSlot::DocCommentsForget,
                                     AccountSlot::NotificationPayloadsClear, AccountSlot::MailCacheClear,
                                     AccountSlot::DocumentFileUrlsForget, AccountSlot::OpenDocumentsClose,
                                     AccountSlot::QaEvidenceInvalidate,
                                     AccountSlot::LinkPreviewInvalidate, AccountSlot::TerminalSessionPoolInvalidate,
                                     AccountSlot::ShareQueueReopen, AccountSlot::AiSettingsClear,
                                     AccountSlot::CompanionCacheClear};
    co_await runGroup(std::move(perUser), context);
    if (self && oldId && *oldId != newId)
        authForgetAccountPreferences(*prefs, *oldId);
}

// ---- wording ----

QString AuthNotifier::friendlyAuthError(const std::exception_ptr& error)
{
    if (const auto* refusal = failureAs<AuthApiError>(error)) {
        const QString code = refusal->code();
        const QString message = refusal->message().toLower();
        if (code == QLatin1String("invalid_credentials") || message.contains(QLatin1String("invalid login credentials")))
            return QStringLiteral("Incorrect email or password.");
        if (code == QLatin1String("email_not_confirmed") || message.contains(QLatin1String("not confirmed")))
            return QStringLiteral("Please confirm your email, then sign in.");
        if (code == QLatin1String("user_already_exists") || message.contains(QLatin1String("already registered"))
            || message.contains(QLatin1String("already been registered")))
            return QStringLiteral("An account with this email already exists.");
        if (code == QLatin1String("over_email_send_rate_limit") || code == QLatin1String("over_request_rate_limit")
            || refusal->status() == 429 || message.contains(QLatin1String("rate limit")))
            return QStringLiteral("Too many attempts. Please wait a moment and try again.");
        return refusal->message();
    }
    if (const auto* failure = failureAs<TransportError>(error)) {
        if (failure->kind() != TransportErrorKind::Cancelled)
            return QStringLiteral("No internet connection. Check your network and try again.");
    } else if (const auto* other = failureAs<std::exception>(error)) {
        const QString text = QString::fromUtf8(other->what()).toLower();
        if (text.contains(QLatin1String("failed host lookup")) || text.contains(QLatin1String("network is unreachable")))
            return QStringLiteral("No internet connection. Check your network and try again.");
    } else {
        logStoredFailure(logCategory("auth"), "reading a sign-in failure", error, QtDebugMsg);
    }
    return QStringLiteral("Something went wrong. Please try again.");
}

// ---- providers ----

AccountCheck accountCheck(StateContainer& container)
{
    AuthNotifier& notifier = container.read(authProvider);
    const auto& user = notifier.state().user;
    const std::optional<QString> remembered = user ? std::optional<QString>(user->id) : std::nullopt;
    QPointer<StateContainer> guarded(&container);
    return [guarded, remembered]() {
        if (!guarded)
            return false;
        const auto& now = guarded->read(authProvider).state().user;
        const std::optional<QString> id = now ? std::optional<QString>(now->id) : std::nullopt;
        return id == remembered;
    };
}

SessionManager signInSessionsOf(StateContainer& container)
{
    if (SessionHost* host = container.sessionHost(); host && host->signIn().sessions)
        return *host->signIn().sessions;
    return SessionManager();
}

HostedAuthClient* signInClientOf(StateContainer& container)
{
    SessionHost* host = container.sessionHost();
    return host ? host->signIn().hosted : nullptr;
}

const Provider<SupabaseAuthServiceHolder> supabaseAuthServiceProvider{
    "supabaseAuthServiceProvider", [](StateContainer& container) {
        // The window's sign-in machinery when its host has one (kept alive by the host, so shared
        // without owning), else a wrapper over the process client.
        SessionHost* host = container.sessionHost();
        if (host && host->signIn().auth)
            return std::make_unique<SupabaseAuthServiceHolder>(
                std::shared_ptr<SupabaseAuthService>(std::shared_ptr<void>(), host->signIn().auth));
        if (host && host->signIn().hosted)
            return std::make_unique<SupabaseAuthServiceHolder>(
                std::make_shared<SupabaseAuthService>(host->signIn().hosted));
        return std::make_unique<SupabaseAuthServiceHolder>(std::make_shared<SupabaseAuthService>());
    }};

const Provider<AuthNotifier> authProvider{"authProvider", [](StateContainer& container) {
    AuthNotifier::Options options;
    options.auth = container.read(supabaseAuthServiceProvider).state();
    if (SessionHost* host = container.sessionHost()) {
        const SignInServices& signIn = host->signIn();
        options.storage = signIn.secureStorage;
        options.sessions = signIn.sessions;
        options.sessionHost = host;
    }
    return std::make_unique<AuthNotifier>(std::move(options));
}};

} // namespace tolvik
