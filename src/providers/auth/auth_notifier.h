#pragma once

#include "providers/auth/app_auth_state.h"
#include "providers/state/provider.h"
#include "services/account/account_cleanup.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class HostedAuthClient;
class Preferences;
class SecureLocalStorage;
class SessionHost;
class SessionManager;
class StateContainer;
class SupabaseAuthService;
struct AuthState;

// The one state holder that knows who is signed in. It keeps the user signed
// in as long as it can (refresh, else a silent sign-in with the stored
// credentials, else the saved user while credentials or a session remain),
// runs the ordered clean-ups of sign-out and account switch, and words every
// sign-in failure for the screen.
class AuthNotifier final : public StateNotifier<AppAuthState>
{
public:
    static constexpr const char* kLastUserKey = "brisko_last_auth_user_id";
    static constexpr qint64 kRestoreProfileTimeoutMs = 8000;
    static constexpr qint64 kPersonalTeamTimeoutMs = 10000;
    // How long a sign-out waits for the sign-in service to end the session: out of reach, it is
    // forgotten here and the sign-in screen comes at once.
    static constexpr qint64 kHostedSignOutWaitMs = 500;

    // The backend profile of a user id; nothing when unknown or on failure.
    using ProfileFetcher = std::function<QCoro::Task<std::optional<User>>(QString)>;

    struct Options
    {
        std::shared_ptr<SupabaseAuthService> auth; // none: one over the process client
        SecureLocalStorage* storage = nullptr;     // none: one of its own over the process keychain
        SessionManager* sessions = nullptr;        // none: the process one
        AccountSlots* slots = nullptr;             // none: the host's process slots, else the process one
        Preferences* prefs = nullptr;              // none: the process store
        ProfileFetcher fetchProfile;               // none: GET "/api/v1/me" for the own id
        std::function<void()> ensurePersonalTeam;  // none: GET "/auth/personal-team", not awaited
        // Where a bound user's account session is begun and, after sign-out's clearers, ended;
        // every slot runs through it (the session's hooks, then the process's).
        // None: no session (a holder test without a window).
        SessionHost* sessionHost = nullptr;
    };

    AuthNotifier();
    explicit AuthNotifier(Options options);
    ~AuthNotifier() override;

    [[nodiscard]] QCoro::Task<void> loadSavedSession();
    // The restore's first step alone, for a start that reads the account before the restore
    // runs: a saved user whose hosted session came back from the keychain gets their chat cache
    // bound and their account session begun. Nothing is shown; the restore later finds the session
    // there. A saved user with no session to resume begins none.
    [[nodiscard]] QCoro::Task<void> bindSavedUser();
    [[nodiscard]] QCoro::Task<void> signInWithPassword(QString email, QString password);
    [[nodiscard]] QCoro::Task<void> signUpWithPassword(QString email, QString password, QString displayName);
    [[nodiscard]] QCoro::Task<void> resetPassword(QString email);
    [[nodiscard]] QCoro::Task<void> signInWithCustomToken(QString accessToken, std::optional<QString> refreshToken);
    // Ends in the initial state; an error of the local clean-up reaches the caller.
    [[nodiscard]] QCoro::Task<void> signOut();
    void switchAuthMode(AuthMode mode);
    void clearError();
    // Only for the user already shown (same id); also saved.
    void updateCurrentUser(const User& user);

    // The user-facing text of a failed sign-in, sign-up, reset or token sign-in.
    static QString friendlyAuthError(const std::exception_ptr& error);

    // True while the user signs out or a signed-out account's local data is cleared.
    bool isEndingSession() const { return _userSignOut || _clearingAccount > 0; }

    // The signed-in event's work, finished (tests wait on these).
    int signedInEventsHandled() const { return _signedInHandled; }

private:
    struct Impl;
    struct ClearingMark;

    void handleAuthStateChange(const AuthState& state);
    [[nodiscard]] QCoro::Task<void> runRestore();
    [[nodiscard]] QCoro::Task<void> restoreFullSession(User user);
    [[nodiscard]] QCoro::Task<void> showSavedUser(User saved);
    [[nodiscard]] QCoro::Task<void> bindChatCacheToOwner(QString id);
    // The leaving account's session ends once its clearers ran; holders built over it go first.
    [[nodiscard]] QCoro::Task<void> endAccountSession();
    [[nodiscard]] QCoro::Task<bool> tryRefreshSession();
    [[nodiscard]] QCoro::Task<bool> tryReAuthenticate();
    [[nodiscard]] QCoro::Task<void> onSignedIn();
    [[nodiscard]] QCoro::Task<void> onSignedOut();
    [[nodiscard]] QCoro::Task<void> hardLogout();
    [[nodiscard]] QCoro::Task<void> clearSignedOutAccount();
    [[nodiscard]] QCoro::Task<void> accountSwitchCleanup(std::optional<QString> oldId, QString newId);
    [[nodiscard]] QCoro::Task<void> releasePushTokens();
    [[nodiscard]] QCoro::Task<void> runSlotHooks(AccountSlot slot, AccountSlotContext context);
    [[nodiscard]] QCoro::Task<void> runSlot(AccountSlot slot, AccountSlotContext context);
    [[nodiscard]] QCoro::Task<bool> runGroup(std::vector<AccountSlot> slots, AccountSlotContext context);
    void markOwnerResolved();
    bool isSuperseded(const User& user) const;
    bool sessionIsAnothers(const User& user) const;
    [[nodiscard]] QCoro::Task<bool> savedUserCanResume(User user);
    void set(const AppAuthState::Changes& changes);

    std::unique_ptr<Impl> _impl;
    bool _userSignOut = false;
    int _clearingAccount = 0;
    int _signedInHandled = 0;
};

// A test for work that must not land in another account: taken before an
// await, it answers afterwards whether the signed-in user is still the same
// (nobody equals nobody).
using AccountCheck = std::function<bool()>;
AccountCheck accountCheck(StateContainer& container);

// The saved-user store of the window's sign-in machinery; without one, a store over the process's
// preferences (it keeps nothing but where it reads, so a copy is as good as the original).
SessionManager signInSessionsOf(StateContainer& container);
// The hosted sign-in client of the window's sign-in machinery; none without one.
HostedAuthClient* signInClientOf(StateContainer& container);

// The process's hosted sign-in wrapper, for the window's holders.
using SupabaseAuthServiceHolder = ValueNotifier<std::shared_ptr<SupabaseAuthService>>;
extern const Provider<SupabaseAuthServiceHolder> supabaseAuthServiceProvider;
extern const Provider<AuthNotifier> authProvider;

} // namespace tolvik
