#include "database/chat/chat_cache_ownership.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "database/sqlite_error.h"
#include "models/chat/messages/chat_message.h"

namespace tolvik {

// Named, not anonymous: these types live in coroutine frames.
namespace chat_db_owner {

const QString kChatOwnerKey = QStringLiteral("owner_user_id");
const QString kChatSharedKey = QStringLiteral("holds_another_accounts_rows");

// Unsent rows of senders other than the bound one.
const QString kChatForeignUnsent = QStringLiteral(
    "SELECT id FROM messages WHERE status IN ('pending', 'failed') AND user_id IS NOT NULL AND user_id != ?");

ChatOwnerRecord readChatOwnerRecord(SqliteConnection& c)
{
    const SqlRows rows = c.query(QStringLiteral("SELECT key, value FROM cache_meta WHERE key IN (?, ?)"),
                                 {kChatOwnerKey, kChatSharedKey});
    ChatOwnerRecord record;
    for (const SqlRow& row : rows.rows) {
        const QString key = row.value(u"key").asText().value_or(QString());
        if (key == kChatOwnerKey)
            record.owner = row.value(u"value").asText();
        else if (key == kChatSharedKey)
            record.shared = true;
    }
    return record;
}

} // namespace chat_db_owner

ChatCacheOwnership::ChatCacheOwnership(ChatCacheFile& file)
    : _file(file)
{
}

void ChatCacheOwnership::setActiveOwner(const QString& userId)
{
    _activeOwnerId = userId;
    _signedInUserId = userId;
}

void ChatCacheOwnership::clearSignedInUser()
{
    _signedInUserId.reset();
}

QCoro::Task<void> ChatCacheOwnership::claimCacheForOwner(QString userId)
{
    const AliveGuard alive = _alive.guard();
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    if (!alive)
        throw SqliteError::closed();
    const bool clearFailed = _clearFailed;
    auto work = db->transaction([userId, clearFailed](SqliteConnection& c) {
        const chat_db_owner::ChatOwnerRecord record = chat_db_owner::readChatOwnerRecord(c);
        const bool mayHoldOthers = record.shared || clearFailed || (record.owner && *record.owner != userId);
        c.execute(QStringLiteral("INSERT OR REPLACE INTO cache_meta (key, value) VALUES (?, ?)"), {chat_db_owner::kChatOwnerKey, userId});
        if (mayHoldOthers) {
            c.execute(QStringLiteral("INSERT OR REPLACE INTO cache_meta (key, value) VALUES (?, ?)"),
                      {chat_db_owner::kChatSharedKey, QStringLiteral("1")});
        }
        // The messages are scanned once for others' unsent rows (none, nearly always), not once per table.
        QList<SqlValue> foreign;
        for (const SqlRow& row : c.query(chat_db_owner::kChatForeignUnsent, {userId}).rows)
            foreign.append(row.at(0));
        // Drafts carry no author: those the file holds from before another account's sign-in
        // here are that account's, and go with the rest of what it left.
        if (record.owner && *record.owner != userId)
            c.execute(QStringLiteral("DELETE FROM chat_drafts"));
        // Queue rows first, then the unsent messages they refer to.
        c.execute(QStringLiteral("DELETE FROM message_queue WHERE sender_id != ?"), {userId});
        constexpr qsizetype kSlice = 400;
        for (qsizetype start = 0; start < foreign.size(); start += kSlice) {
            const QList<SqlValue> slice = foreign.mid(start, kSlice);
            const QString in = QStringLiteral(" WHERE id IN (") + chat_db::placeholders(slice.size()) + QStringLiteral(")");
            c.execute(QStringLiteral("DELETE FROM message_queue") + in, slice);
            c.execute(QStringLiteral("DELETE FROM upload_queue") + in, slice);
            c.execute(QStringLiteral("DELETE FROM messages") + in, slice);
        }
        return !mayHoldOthers;
    });
    const bool alone = co_await std::move(work);
    if (!alive)
        co_return;
    // What was deleted leaves no copy in the write-ahead log.
    co_await db->forgetDeleted();
    if (!alive)
        co_return;
    if (alone)
        _confirmedOwnerId = userId;
    else
        _confirmedOwnerId.reset();
}

QCoro::Task<std::optional<QString>> ChatCacheOwnership::cacheOwnerId()
{
    const AliveGuard alive = _alive.guard();
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    auto work = db->read([](SqliteConnection& c) { return chat_db_owner::readChatOwnerRecord(c); });
    const chat_db_owner::ChatOwnerRecord record = co_await std::move(work);
    if (alive)
        applyOwnerRecord(record);
    co_return record.owner;
}

void ChatCacheOwnership::applyOwnerRecord(const chat_db_owner::ChatOwnerRecord& record)
{
    if (record.shared)
        _confirmedOwnerId.reset();
    else
        _confirmedOwnerId = record.owner;
}

QCoro::Task<bool> ChatCacheOwnership::cacheBelongsTo(QString userId)
{
    const std::optional<QString> owner = co_await cacheOwnerId();
    co_return !owner || *owner == userId;
}

QCoro::Task<bool> ChatCacheOwnership::cacheReadableNow()
{
    const std::optional<QString> active = _activeOwnerId;
    if (!active)
        co_return true;
    const bool belongs = co_await cacheBelongsTo(*active);
    co_return belongs;
}

bool ChatCacheOwnership::mayStoreUnsentFrom(const QString& senderId) const
{
    if (_activeOwnerId)
        return senderId == *_activeOwnerId;
    return !_refusedUnsentSenders.contains(senderId);
}

bool ChatCacheOwnership::storableNow(const ChatMessage& message) const
{
    if (message.status != MessageStatus::pending && message.status != MessageStatus::failed)
        return true;
    return mayStoreUnsentFrom(message.senderId);
}

std::optional<QString> ChatCacheOwnership::unsentRowsOwner() const
{
    if (_signedInUserId && _confirmedOwnerId && *_signedInUserId == *_confirmedOwnerId)
        return _signedInUserId;
    return std::nullopt;
}

void ChatCacheOwnership::refuseUnsentFrom(const QString& userId)
{
    _refusedUnsentSenders.insert(userId);
}

void ChatCacheOwnership::noteClearAll(bool succeeded)
{
    _confirmedOwnerId.reset();
    _clearFailed = !succeeded;
    if (succeeded)
        _activeOwnerId.reset();
}

} // namespace tolvik
