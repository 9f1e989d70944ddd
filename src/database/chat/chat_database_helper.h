#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class ChatCacheOwnership;
class ChatDraftStore;
class ChatMediaStore;
class ChatMessageStore;
class ChatParticipantStore;
class ChatRoomStore;
class ChatSendQueueStore;
class ChatSyncStateStore;
class SqliteDb;

// An account session's chat cache, "brisko_chat.db": one open file whose rows
// belong to one account at a time. Its rows are reached through one store per area
// over the one connection; this class owns them and the file's lifecycle.
// Store operations swallow database failures and answer their empty value
// unless their comment says otherwise.
class ChatDatabaseHelper
{
public:
    // "brisko_chat.db" in the application's data folder.
    static QString defaultPath();

    // `path` is asked at the first open; tests pass a file in a temporary folder.
    explicit ChatDatabaseHelper(std::function<QString()> path = defaultPath);
    ChatDatabaseHelper(const ChatDatabaseHelper&) = delete;
    ChatDatabaseHelper& operator=(const ChatDatabaseHelper&) = delete;
    ~ChatDatabaseHelper();

    // The open file; opened (created or upgraded) at the first call. A failed
    // open is passed on and tried again at the next call.
    [[nodiscard]] QCoro::Task<std::shared_ptr<SqliteDb>> database();

    ChatCacheOwnership& ownership();
    ChatMessageStore& messages();
    ChatRoomStore& rooms();
    ChatParticipantStore& participants();
    ChatSendQueueStore& queues();
    ChatMediaStore& media();
    ChatDraftStore& drafts();
    ChatSyncStateStore& syncState();

    // The sign-in state's steps: binding an account (active owner, then a claim
    // whose failure is only logged), sign-out (forget the signed-in account,
    // then the sign-out clear, failure logged), and an account switch (clearAll).
    [[nodiscard]] QCoro::Task<void> bindOwner(QString userId);
    [[nodiscard]] QCoro::Task<void> signOut();
    // Records the account as the file's owner and removes other accounts'
    // unsent messages and their queue rows, in one transaction. Throws on failure.
    [[nodiscard]] QCoro::Task<void> claimCacheForOwner(QString userId);
    // Empties every table, one statement each; the first failure is rethrown
    // only with reportErrors.
    [[nodiscard]] QCoro::Task<void> clearAll(bool reportErrors = false);
    // Empties what the signed-out account leaves behind but keeps unsent work,
    // drafts, the queues and the owner markers. One transaction; throws on failure.
    [[nodiscard]] QCoro::Task<void> clearForSignOut();
    // Sent messages, group receipts and sync marks, in one transaction; throws on failure.
    [[nodiscard]] QCoro::Task<void> clearSyncedCache();

    // The end of the account's use of the file: the connection closes (work
    // queued on it runs first) and stays closed, so the file and its -wal and
    // -shm are no longer open once this completes; stores then answer their
    // empty values. Never opens the file to close it; a second call does nothing.
    [[nodiscard]] QCoro::Task<void> close();
    bool isClosed() const;

    // Dead once this helper and its stores are gone: for work over its stores
    // that outlives the call that began it.
    AliveGuard aliveGuard() const { return _alive.guard(); }

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    AliveToken _alive;
};

} // namespace tolvik
