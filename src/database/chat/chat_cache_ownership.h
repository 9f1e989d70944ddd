#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

namespace chat_db_owner {
struct ChatOwnerRecord;
}
class ChatCacheFile;
struct ChatMessage;

// Which account the chat cache's rows belong to, and the gates every store
// goes through: reads only for the file's owner, unsent work stored only
// from the account that may keep it.
class ChatCacheOwnership
{
public:
    explicit ChatCacheOwnership(ChatCacheFile& file);
    ChatCacheOwnership(const ChatCacheOwnership&) = delete;
    ChatCacheOwnership& operator=(const ChatCacheOwnership&) = delete;

    void setActiveOwner(const QString& userId);
    void clearSignedInUser();
    // Records the account as the file's owner and removes other accounts'
    // unsent messages and their queue rows, in one transaction. Throws on failure.
    [[nodiscard]] QCoro::Task<void> claimCacheForOwner(QString userId);
    [[nodiscard]] QCoro::Task<std::optional<QString>> cacheOwnerId();
    [[nodiscard]] QCoro::Task<bool> cacheBelongsTo(QString userId);
    // May the cache be read now for the active owner.
    [[nodiscard]] QCoro::Task<bool> cacheReadableNow();
    bool mayStoreUnsentFrom(const QString& senderId) const;
    // A pending or failed message only from a sender that may store unsent work.
    bool storableNow(const ChatMessage& message) const;
    // The signed-in account while it is the confirmed owner of the file.
    std::optional<QString> unsentRowsOwner() const;
    void refuseUnsentFrom(const QString& userId);
    bool refusesUnsentFrom(const QString& userId) const { return _refusedUnsentSenders.contains(userId); }
    // The owner record as read from the file (by a gated read, for one).
    void applyOwnerRecord(const chat_db_owner::ChatOwnerRecord& record);
    // After emptying every table: whether it all went.
    void noteClearAll(bool succeeded);

    std::optional<QString> activeOwnerId() const { return _activeOwnerId; }
    std::optional<QString> signedInUserId() const { return _signedInUserId; }
    std::optional<QString> confirmedOwnerId() const { return _confirmedOwnerId; }
    bool clearFailed() const { return _clearFailed; }

private:
    ChatCacheFile& _file;
    std::optional<QString> _activeOwnerId;
    std::optional<QString> _signedInUserId;
    std::optional<QString> _confirmedOwnerId;
    bool _clearFailed = false;
    QSet<QString> _refusedUnsentSenders;
    AliveToken _alive;
};

} // namespace tolvik
