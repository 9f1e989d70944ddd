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
// unsent work, forgets its send queue, signs out (a failure of `signOut`
// reaches the caller), then empties the chat database and forgets its pending
// first replies and the share draft. True when every removal succeeded.
[[nodiscard]] QCoro::Task<bool> clearDeletedAccount(QString userId, std::function<QCoro::Task<void>()> signOut,
                                                    DeletedAccountStores stores);

// The three removals of unsent work, each run even after an earlier one
// failed; the first failure is thrown once all have run.
[[nodiscard]] QCoro::Task<void> clearDeviceUnsent(QString userId, DeletedAccountStores stores);

} // namespace tolvik
