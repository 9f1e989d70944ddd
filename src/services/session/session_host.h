#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {

class AccountSession;
class AccountSlots;
struct AccountSlotContext;
struct ProcessContext;
struct SessionCredentials;
enum class AccountSlot;

// The owner of the signed-in account's session, beside the process context: the sign-in state
// begins a session where it binds a user and ends it after sign-out's clearers ran. Windows'
// containers follow `sessionChanged`; a test holds two hosts for two accounts.
class SessionHost : public QObject
{
    Q_OBJECT

public:
    // Parts upper layers add to every new session (made by app_bootstrap's wiring).
    using PartMaker = std::function<void(AccountSession&)>;

    explicit SessionHost(ProcessContext& process, QObject* parent = nullptr);
    ~SessionHost() override;

    AccountSession* current() const;
    void addPartMaker(PartMaker maker);

    // The bind step (ChatCacheBind): the bound user's session, made and started once. A session
    // of another user still open is ended first (without clearers: the sign-in state ran them).
    [[nodiscard]] QCoro::Task<AccountSession*> begin(SessionCredentials credentials);
    // One slot of sign-out or switch: the session's hooks, then the process's.
    [[nodiscard]] QCoro::Task<void> runSlot(AccountSlot slot, AccountSlotContext context);
    // After the clearers: holders let go (sessionChanged(nullptr)), the session closes its files
    // and is deleted.
    [[nodiscard]] QCoro::Task<void> end();

Q_SIGNALS:
    void sessionChanged(tolvik::AccountSession* session);

private:
    ProcessContext& _process;
    std::unique_ptr<AccountSession> _session;
    std::vector<PartMaker> _partMakers;
};

} // namespace tolvik
