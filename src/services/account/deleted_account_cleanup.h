#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDatabaseHelper;
class OutboxRegistry;
class Preferences;

// Where a deleted account's leftovers live: its chat database and send queues (both required),
// the preferences (none: the process's).
struct DeletedAccountStores
{
    ChatDatabaseHelper* chatDatabase = nullptr;
    OutboxRegistry* outbox = nullptr;
    Preferences* preferences = nullptr;
    std::optional<QString> outboxBaseDir;
};

// After the backend deleted the account: stops the chat database keeping its
// unsent work, forgets its send queue, empties the chat database (the sign-out
// closes it with the account's session), signs out (a failure of `signOut`
// reaches the caller), then forgets its pending first replies and the share
// draft. `stores.chatDatabase` is not touched once `signOut` began. True when
// every removal succeeded.
[[nodiscard]] QCoro::Task<bool> clearDeletedAccount(QString userId, std::function<QCoro::Task<void>()> signOut,
                                                    DeletedAccountStores stores);

// The three removals of unsent work, each run even after an earlier one
// failed; the first failure is thrown once all have run.
[[nodiscard]] QCoro::Task<void> clearDeviceUnsent(QString userId, DeletedAccountStores stores);
// The pending first replies and the share draft (the preferences' part of the above); throws the
// first failure once both ran.
void clearDeviceDrafts(const QString& userId, const DeletedAccountStores& stores);

} // namespace tolvik
