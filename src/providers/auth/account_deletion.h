#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/account/deleted_account_cleanup.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class HttpTransport;
class StateContainer;
struct AuthSession;

// What asking the backend to delete the signed-in account came to.
struct AccountDeletionOutcome
{
    enum class Kind
    {
        deleted,  // the backend deleted it; this device signed out
        refused,  // the backend said no: `message` says why
        failed,   // nothing was asked, or the answer never came: `message` says why
    };
    Kind kind = Kind::failed;
    QString message;
    // deleted: some unsent messages or drafts could not be removed from this device.
    bool leftovers = false;
};

// What a deletion needs of the window it runs in.
struct AccountDeletionRequest
{
    // The identity provider's current sign-in (its token and user).
    std::function<std::optional<AuthSession>()> currentSignIn;
    // Stops the session's services and signs out; run only after the backend deleted the account.
    std::function<QCoro::Task<void>()> signOut;
    DeletedAccountStores stores;
};

// Deletes the signed-in account: one DELETE of "/api/v1/users/me" with the sign-in's token; on any
// success status the device's leftovers are cleared and the window signs out. The state says
// whether a deletion is under way, so a second tap while one runs sends nothing.
class AccountDeletionNotifier final : public StateNotifier<bool>
{
public:
    explicit AccountDeletionNotifier(HttpTransport& transport);

    [[nodiscard]] QCoro::Task<AccountDeletionOutcome> deleteAccount(AccountDeletionRequest request);

    // The note a refused deletion shows: the body's "detail", else its "message", when that is a
    // non-empty text; else "Failed to delete account".
    static QString refusalMessage(const QByteArray& body);

private:
    HttpTransport& _transport;
};

extern const Provider<AccountDeletionNotifier> accountDeletionProvider;

// The window's identity provider's current sign-in, read at each call; none once the window is gone.
std::function<std::optional<AuthSession>()> windowCurrentSignIn(StateContainer& state);
// The stores of the account being deleted: what `given` names, the rest the window's account's (none
// signed out).
DeletedAccountStores windowDeletedAccountStores(StateContainer& state, DeletedAccountStores given);

} // namespace tolvik
