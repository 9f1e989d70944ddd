#pragma once

#include "services/session/account_session.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class AccountSession;
class AccountSlots;
class HostedAuthClient;
class ProtectedDataGate;
class SecureLocalStorage;
class SessionManager;
class SupabaseAuthService;
struct AccountSlotContext;
struct ProcessContext;
struct SessionBorrowed;
enum class AccountSlot;

// The sign-in machinery: it works before any user is bound, so it lives beside the session, not
// in it. Whoever makes it (the app's sign-in setup, a test) fills the pointers and hands what must
// stay alive with them to `keepAlive`.
struct SignInServices
{
    HostedAuthClient* hosted = nullptr;
    SupabaseAuthService* auth = nullptr;
    SecureLocalStorage* secureStorage = nullptr;
    SessionManager* sessions = nullptr;
    ProtectedDataGate* protectedData = nullptr;
    // How a bound user's session speaks: its tokens from the client that signed it in.
    std::function<SessionCredentials(const QString& userId)> credentialsFor;
    std::vector<std::shared_ptr<void>> keepAlive;
};

// The owner of the signed-in account's session, beside the process context: the sign-in state
// begins a session where it binds a user and ends it after sign-out's clearers ran. Windows'
// containers follow `sessionChanged`; a test holds two hosts for two accounts.
class SessionHost : public QObject
{
    Q_OBJECT

public:
    // Parts upper layers add to every new session (made by app_bootstrap's wiring).
    using PartMaker = std::function<void(AccountSession&)>;
    // What a new session borrows (a test lending a member it drives); unset: the session owns all
    // its members.
    using Borrower = std::function<SessionBorrowed()>;

    explicit SessionHost(ProcessContext& process, QObject* parent = nullptr);
    ~SessionHost() override;

    ProcessContext& process() const;
    AccountSession* current() const;
    void addPartMaker(PartMaker maker);
    void setBorrower(Borrower borrower);

    SignInServices& signIn();
    void setSignIn(SignInServices services);

    // The bind step (ChatCacheBind): the bound user's session, made and started once, then told
    // by `sessionChanged`. A session of another user still open is ended first (without clearers:
    // the sign-in state ran them). A start that fails leaves no session.
    [[nodiscard]] QCoro::Task<AccountSession*> begin(SessionCredentials credentials);
    // One slot of sign-out or switch: the session's hooks, then the process's.
    [[nodiscard]] QCoro::Task<void> runSlot(AccountSlot slot, AccountSlotContext context);
    // After the clearers: holders let go (sessionChanged(nullptr)), the session closes its files
    // and is deleted.
    [[nodiscard]] QCoro::Task<void> end();
    // begin() and end() run one at a time, in the order they were called: a second bind of the
    // same user while the first still starts gets the same session, never a second one.

Q_SIGNALS:
    void sessionChanged(tolvik::AccountSession* session);
    // A begin() or end() finished, either way (the next waiting one goes on).
    void settled();

private:
    class Turn;
    [[nodiscard]] QCoro::Task<void> waitForTurn();
    [[nodiscard]] QCoro::Task<void> endNow();

    ProcessContext& _process;
    bool _busy = false;
    std::unique_ptr<AccountSession> _session;
    std::vector<PartMaker> _partMakers;
    Borrower _borrower;
    SignInServices _signIn;
};

} // namespace tolvik
