#include "database/chat/chat_draft_store.h"

#include "database/chat/chat_cache_file.h"
#include "database/chat/chat_db_values.h"
#include "database/sqlite_db.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

ChatDraftStore::ChatDraftStore(ChatCacheFile& file)
    : _file(file)
{
}

QCoro::Task<void> ChatDraftStore::saveDraft(QString chatId, QString text, std::optional<QString> replyToId,
                                                std::optional<QString> attachmentsJson, std::optional<QString> mentionsJson)
{
    try {
        co_await saveDraftOrFail(std::move(chatId), std::move(text), std::move(replyToId), std::move(attachmentsJson),
                                 std::move(mentionsJson));
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("saveDraft failed: "), error);
    }
}

QCoro::Task<void> ChatDraftStore::saveDraftOrFail(QString chatId, QString text, std::optional<QString> replyToId,
                                                  std::optional<QString> attachmentsJson,
                                                  std::optional<QString> mentionsJson)
{
    // Every save writes all columns: what is left out is no longer part of the draft.
    const QString now = toLocalDateTime(Clock::instance().now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    QList<SqlValue> params{SqlValue(chatId),
                           SqlValue(text),
                           chat_db::textOrNull(replyToId),
                           chat_db::textOrNull(attachmentsJson),
                           chat_db::textOrNull(mentionsJson),
                           SqlValue(now)};
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO chat_drafts (chat_id, draft_text, reply_to_id, "
                                        "draft_attachments, draft_mentions, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                         params);
}

QCoro::Task<std::optional<ChatDraftStore::Draft>> ChatDraftStore::getDraft(QString chatId)
{
    std::optional<Draft> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        QList<SqlValue> params{SqlValue(chatId)};
        const SqlRows rows = co_await db->query(
            QStringLiteral("SELECT draft_text, reply_to_id, draft_attachments, draft_mentions FROM chat_drafts WHERE chat_id = ? LIMIT 1"),
            params);
        if (!rows.isEmpty()) {
            const SqlRow& row = rows.rows.first();
            out = Draft{row.at(0).asText(), row.at(1).asText(), row.at(2).asText(), row.at(3).asText()};
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getDraft failed: "), error);
        out.reset();
    }
    co_return out;
}

QCoro::Task<void> ChatDraftStore::deleteDraft(QString chatId)
{
    QList<SqlValue> params{SqlValue(chatId)};
    co_await _file.runSwallowed(QStringLiteral("DELETE FROM chat_drafts WHERE chat_id = ?"), params, QStringLiteral("deleteDraft"));
}

QCoro::Task<void> ChatDraftStore::deleteDraftOrFail(QString chatId)
{
    QList<SqlValue> params{SqlValue(chatId)};
    std::shared_ptr<SqliteDb> db = co_await _file.database();
    co_await db->execute(QStringLiteral("DELETE FROM chat_drafts WHERE chat_id = ?"), params);
}

QCoro::Task<QMap<QString, ChatDraftStore::Draft>> ChatDraftStore::getAllDraftsWithAttachments()
{
    QMap<QString, Draft> out;
    try {
        std::shared_ptr<SqliteDb> db = co_await _file.database();
        const SqlRows rows = co_await db->query(QStringLiteral("SELECT chat_id, draft_text, draft_attachments FROM chat_drafts"));
        for (const SqlRow& row : rows.rows) {
            Draft draft;
            draft.draftText = row.at(1).asText();
            draft.draftAttachments = row.at(2).asText();
            out.insert(row.at(0).asText().value_or(QString()), draft);
        }
    } catch (const std::exception& error) {
        chat_db::logFailure(QStringLiteral("getAllDraftsWithAttachments failed: "), error);
        out.clear();
    }
    co_return out;
}

} // namespace tolvik
