#include "services/documents/document_draft_store.h"

#include "database/cache/document_cache_helper.h"
#include "database/sqlite_db.h"
#include "services/documents/document_exceptions.h"
#include "utils/async/async_errors.h"
#include "utils/cache/content_hash.h"
#include "utils/time/iso_time.h"

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace {

QString draftRowText(const SqlRow& row, QStringView column)
{
    const std::optional<QString> text = row.value(column).asText();
    if (!text)
        throw std::runtime_error("document draft without " + column.toString().toStdString());
    return *text;
}

SqlValue draftOptionalText(const std::optional<QString>& text)
{
    return text ? SqlValue(*text) : SqlValue();
}

} // namespace

QString documentDraftStateName(DocumentDraftState state)
{
    switch (state) {
    case DocumentDraftState::pending: return QStringLiteral("pending");
    case DocumentDraftState::conflict: return QStringLiteral("conflict");
    case DocumentDraftState::failed: return QStringLiteral("failed");
    }
    return QStringLiteral("pending");
}

DocumentDraftState documentDraftStateFromName(const QString& name)
{
    if (name == QLatin1String("conflict"))
        return DocumentDraftState::conflict;
    if (name == QLatin1String("failed"))
        return DocumentDraftState::failed;
    return DocumentDraftState::pending;
}

QMap<QString, SqlValue> DocumentDraft::toRow() const
{
    return {{QStringLiteral("doc_id"), docId},
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("title"), draftOptionalText(title)},
            {QStringLiteral("content"), content},
            {QStringLiteral("base_content_sha256"), draftOptionalText(baseContentSha256)},
            {QStringLiteral("state"), documentDraftStateName(state)},
            {QStringLiteral("updated_at"), DocumentCacheHelper::timeText(updatedAt)}};
}

DocumentDraft DocumentDraft::fromRow(const SqlRow& row)
{
    DocumentDraft draft;
    draft.docId = draftRowText(row, u"doc_id");
    draft.userId = draftRowText(row, u"user_id");
    draft.title = row.value(u"title").asText();
    draft.content = draftRowText(row, u"content");
    draft.baseContentSha256 = row.value(u"base_content_sha256").asText();
    draft.state = documentDraftStateFromName(row.value(u"state").asText().value_or(QString()));
    const std::optional<Instant> at = parseIsoStrict(draftRowText(row, u"updated_at"));
    if (!at)
        throw std::runtime_error("document draft with an unreadable updated_at");
    draft.updatedAt = *at;
    return draft;
}

QCoro::Task<void> DocumentDraftStore::put(DocumentDraft draft)
{
    SqliteDb* db = co_await _database.database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO document_drafts (doc_id, user_id, title, content, "
                                       "base_content_sha256, state, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
    const QList<SqlValue> params{draft.docId, draft.userId, draftOptionalText(draft.title), draft.content,
                                 draftOptionalText(draft.baseContentSha256), documentDraftStateName(draft.state),
                                 DocumentCacheHelper::timeText(draft.updatedAt)};
    auto step = db->execute(sql, params);
    co_await std::move(step);
}

QCoro::Task<std::optional<DocumentDraft>> DocumentDraftStore::get(QString docId, QString userId)
{
    SqliteDb* db = co_await _database.database();
    auto step = db->query(QStringLiteral("SELECT * FROM document_drafts WHERE doc_id = ? AND user_id = ?"), {docId, userId});
    const SqlRows rows = co_await std::move(step);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return DocumentDraft::fromRow(rows.rows.first());
}

QCoro::Task<QList<DocumentDraft>> DocumentDraftStore::pending(QString userId)
{
    SqliteDb* db = co_await _database.database();
    // Times are stored in one UTC form, so their text order is their time order; rowid breaks ties.
    const QString sql = QStringLiteral("SELECT * FROM document_drafts WHERE user_id = ? AND state = ? "
                                       "ORDER BY updated_at ASC, rowid ASC");
    auto step = db->query(sql, {userId, documentDraftStateName(DocumentDraftState::pending)});
    const SqlRows rows = co_await std::move(step);
    QList<DocumentDraft> drafts;
    drafts.reserve(rows.size());
    for (const SqlRow& row : rows.rows)
        drafts.append(DocumentDraft::fromRow(row));
    co_return drafts;
}

QCoro::Task<void> DocumentDraftStore::remove(QString docId, QString userId)
{
    SqliteDb* db = co_await _database.database();
    auto step = db->execute(QStringLiteral("DELETE FROM document_drafts WHERE doc_id = ? AND user_id = ?"), {docId, userId});
    co_await std::move(step);
}

QCoro::Task<bool> DocumentDraftStore::removeIfSaved(QString docId, QString savedText, std::optional<QString> savedTitle,
                                                    QString userId)
{
    const AliveGuard alive = _alive.guard();
    auto read = get(docId, userId);
    const std::optional<DocumentDraft> stored = co_await std::move(read);
    // The session ended while the draft was read: its file is closed, nothing is removed.
    if (!alive)
        co_return true;
    if (!stored)
        co_return false;
    if (stored->content != savedText)
        co_return true;
    if (stored->title && stored->title != savedTitle)
        co_return true;
    auto removed = remove(docId, userId);
    co_await std::move(removed);
    co_return false;
}

QCoro::Task<void> DocumentDraftStore::rebase(QString docId, QString baseContentSha256, QString userId)
{
    SqliteDb* db = co_await _database.database();
    const QString sql = QStringLiteral("UPDATE document_drafts SET base_content_sha256 = ? "
                                       "WHERE doc_id = ? AND user_id = ? AND state = ?");
    auto step = db->execute(sql, {baseContentSha256, docId, userId, documentDraftStateName(DocumentDraftState::pending)});
    co_await std::move(step);
}

QCoro::Task<void> DocumentDraftStore::setState(QString docId, DocumentDraftState state, QString userId)
{
    SqliteDb* db = co_await _database.database();
    const QString sql = QStringLiteral("UPDATE document_drafts SET state = ? WHERE doc_id = ? AND user_id = ?");
    auto step = db->execute(sql, {documentDraftStateName(state), docId, userId});
    co_await std::move(step);
}

QCoro::Task<std::optional<CachedDocumentAccess>> DocumentDraftStore::access(QString docId, QString userId)
{
    SqliteDb* db = co_await _database.database();
    const QString sql = QStringLiteral("SELECT can_edit, can_manage FROM document_access WHERE doc_id = ? AND user_id = ?");
    auto step = db->query(sql, {docId, userId});
    const SqlRows rows = co_await std::move(step);
    if (rows.isEmpty())
        co_return std::nullopt;
    const SqlRow& row = rows.rows.first();
    co_return CachedDocumentAccess{row.at(0).asInt64() == 1, row.at(1).asInt64() == 1};
}

QCoro::Task<void> DocumentDraftStore::saveAccess(QString docId, CachedDocumentAccess access, QString userId)
{
    SqliteDb* db = co_await _database.database();
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO document_access (doc_id, user_id, can_edit, can_manage) "
                                       "VALUES (?, ?, ?, ?)");
    auto step = db->execute(sql, {docId, userId, access.canEdit ? 1 : 0, access.canManage ? 1 : 0});
    co_await std::move(step);
}

QCoro::Task<int> replayDocumentDrafts(DocumentDraftStore& store, std::function<void(const Document&)> onSaved,
                                      DocumentDraftSave save, QSet<QString> openInEditor, QString userId,
                                      DocumentDraftRefused onRefused)
{
    // Nobody signed in: nothing is anybody's to send.
    if (userId.isEmpty())
        co_return 0;
    auto read = store.pending(userId);
    const QList<DocumentDraft> drafts = co_await std::move(read);
    int sent = 0;
    for (const DocumentDraft& draft : drafts) {
        // An open document is sent by its editor.
        if (openInEditor.contains(draft.docId))
            continue;
        Json patch = Json::object();
        const QString title = draft.title.value_or(QString()).trimmed();
        if (!title.isEmpty())
            patch["title"] = title.toStdString();
        patch["content"] = draft.content.toStdString();
        std::exception_ptr failure;
        try {
            auto saving = save(draft.docId, std::move(patch), draft.baseContentSha256);
            const Document saved = co_await std::move(saving);
            auto removing = store.removeIfSaved(draft.docId, draft.content, draft.title, userId);
            co_await std::move(removing);
            if (onSaved)
                onSaved(saved);
            ++sent;
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        // The server is out of reach: every draft left keeps its state for the next run.
        if (failureAs<DocumentSaveUnreachableException>(failure))
            break;
        // The server holds this very text already (an earlier send landed, its answer lost):
        // the draft is saved, not refused.
        if (const auto* stale = failureAs<DocumentModifiedException>(failure);
            stale && stale->contentSha256() && *stale->contentSha256() == contentSha256(std::optional<QString>(draft.content))) {
            auto removing = store.removeIfSaved(draft.docId, draft.content, draft.title, userId);
            co_await std::move(removing);
            ++sent;
            continue;
        }
        const DocumentDraftState next = failureAs<DocumentModifiedException>(failure) ? DocumentDraftState::conflict
                                                                                     : DocumentDraftState::failed;
        auto marking = store.setState(draft.docId, next, userId);
        co_await std::move(marking);
        // Told now: the draft is no longer pending, so no later replay would say it.
        if (onRefused)
            onRefused(draft, next, failure);
    }
    co_return sent;
}

} // namespace tolvik
