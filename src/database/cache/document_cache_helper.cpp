#include "database/cache/document_cache_helper.h"

#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <stdexcept>

namespace tolvik {

namespace {

const QString kDocumentsTableSql = QStringLiteral(
    "CREATE TABLE documents (id TEXT NOT NULL, user_id TEXT NOT NULL, scope TEXT NOT NULL, "
    "json_data TEXT NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))");
const QString kDraftsTableSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS document_drafts (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, title TEXT, "
    "content TEXT NOT NULL, base_content_sha256 TEXT, state TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "PRIMARY KEY (doc_id, user_id))");
const QString kAccessTableSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS document_access (doc_id TEXT NOT NULL, user_id TEXT NOT NULL, "
    "can_edit INTEGER NOT NULL, can_manage INTEGER NOT NULL, PRIMARY KEY (doc_id, user_id))");
const QString kLevelsTableSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS library_levels (user_id TEXT NOT NULL, scope TEXT NOT NULL, "
    "level_key TEXT NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, scope, level_key))");
const QString kOverviewsTableSql = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS library_overviews (user_id TEXT NOT NULL, scope TEXT NOT NULL, "
    "doc_id TEXT NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, scope, doc_id))");

} // namespace

QString DocumentCacheHelper::timeText(Instant instant)
{
    const qint64 micros = instant.micros();
    const qint64 seconds = instant.seconds();
    const qint64 fraction = micros - seconds * 1000000;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
           + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

namespace {

bool documentCacheTableExists(SqliteConnection& db, const QString& table)
{
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).isEmpty();
}

std::optional<QString> documentCacheTextOf(const SqlRow& row, const QSet<QString>& columns, const QString& column)
{
    if (!columns.contains(column))
        return std::nullopt;
    return row.value(column).asText();
}

// A version-3 file's drafts move into the new table as pending drafts; the
// old table is dropped only once every row of it was copied.
void documentCacheMoveOldDrafts(SqliteConnection& db)
{
    const QString drafts = QStringLiteral("document_drafts");
    if (!documentCacheTableExists(db, drafts)) {
        db.execute(kDraftsTableSql);
        return;
    }
    QString kept = QString::fromLatin1(DocumentCacheHelper::kKeptOldDraftsTable);
    for (int n = 2; documentCacheTableExists(db, kept); ++n)
        kept = QString::fromLatin1(DocumentCacheHelper::kKeptOldDraftsTable) + QLatin1Char('_') + QString::number(n);
    db.execute(QStringLiteral("ALTER TABLE document_drafts RENAME TO ") + quotedSqlName(kept));
    db.execute(kDraftsTableSql);

    QSet<QString> columns;
    for (const SqlRow& column : db.query(QStringLiteral("PRAGMA table_info(") + quotedSqlName(kept) + QLatin1Char(')')).rows)
        columns.insert(column.value(u"name").asText().value_or(QString()));
    const SqlRows rows = db.query(QStringLiteral("SELECT * FROM ") + quotedSqlName(kept) + QStringLiteral(" ORDER BY rowid"));
    bool allCopied = true;
    for (const SqlRow& row : rows.rows) {
        const std::optional<QString> docId = documentCacheTextOf(row, columns, QStringLiteral("doc_id"));
        const std::optional<QString> userId = documentCacheTextOf(row, columns, QStringLiteral("user_id"));
        const std::optional<QString> content = documentCacheTextOf(row, columns, QStringLiteral("content"));
        if (!docId || !userId || !content) {
            allCopied = false;
            continue;
        }
        const std::optional<QString> title = documentCacheTextOf(row, columns, QStringLiteral("title"));
        const std::optional<QString> base = documentCacheTextOf(row, columns, QStringLiteral("base_content_sha256"));
        // An unreadable time sorts the draft before every newer one.
        const std::optional<QString> written = documentCacheTextOf(row, columns, QStringLiteral("updated_at"));
        const std::optional<Instant> at = written ? parseIsoStrict(*written) : std::nullopt;
        db.execute(QStringLiteral("INSERT OR REPLACE INTO document_drafts (doc_id, user_id, title, content, "
                                  "base_content_sha256, state, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {*docId, *userId, title ? SqlValue(*title) : SqlValue(), *content, base ? SqlValue(*base) : SqlValue(),
                    QStringLiteral("pending"), DocumentCacheHelper::timeText(at.value_or(Instant()))});
    }
    if (allCopied)
        db.execute(QStringLiteral("DROP TABLE ") + quotedSqlName(kept));
}

QList<Document> documentCacheDecode(const SqlRows& rows)
{
    QList<Document> documents;
    documents.reserve(rows.size());
    for (const SqlRow& row : rows.rows) {
        const std::optional<Json> json = parseJson(row.at(0).asText().value_or(QString()));
        if (!json)
            throw std::runtime_error("cached document is not JSON");
        // A time the row lacks reads as the row's own change time.
        const std::optional<Instant> at = parseIsoStrict(row.at(1).asText().value_or(QString()));
        documents.append(Document::fromJson(*json, at.value_or(Instant())));
    }
    return documents;
}

} // namespace

QStringList DocumentCacheHelper::clearedTables()
{
    return {QStringLiteral("documents"), QStringLiteral("document_access"), QStringLiteral("library_levels"),
            QStringLiteral("library_overviews")};
}

QString DocumentCacheHelper::dbFileName() const
{
    return QString::fromLatin1(kFileName);
}

void DocumentCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(kDocumentsTableSql);
    db.execute(kDraftsTableSql);
    db.execute(kAccessTableSql);
    db.execute(kLevelsTableSql);
    db.execute(kOverviewsTableSql);
}

void DocumentCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    if (oldVersion < 2) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS documents"));
        db.execute(kDocumentsTableSql);
    }
    // Version 3 wrote drafts in another form: they are carried over, never dropped.
    if (oldVersion == 3)
        documentCacheMoveOldDrafts(db);
    if (oldVersion < 4) {
        db.execute(kDraftsTableSql);
        db.execute(kAccessTableSql);
    }
    if (oldVersion < 5)
        db.execute(kLevelsTableSql);
    if (oldVersion < 6)
        db.execute(kOverviewsTableSql);
}

QList<CacheRow> DocumentCacheHelper::documentRows(const QList<Document>& documents, const QString& scope,
                                                  const QString& userId)
{
    QList<CacheRow> rows;
    rows.reserve(documents.size());
    for (const Document& document : documents) {
        CacheRow row;
        row.insert(QStringLiteral("id"), document.id);
        row.insert(QStringLiteral("user_id"), userId);
        row.insert(QStringLiteral("scope"), scope);
        row.insert(QStringLiteral("json_data"), toJsonString(document.toJson()));
        row.insert(QStringLiteral("updated_at"), DocumentCacheHelper::timeText(document.updatedAt));
        rows.append(std::move(row));
    }
    return rows;
}

QCoro::Task<QList<Document>> DocumentCacheHelper::getDocuments()
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    // Read and decoded on the database thread: a long list costs the window nothing.
    auto step = db->read([userId](SqliteConnection& c) {
        const QString sql =
            QStringLiteral("SELECT json_data, updated_at FROM documents WHERE user_id = ? ORDER BY updated_at DESC");
        return documentCacheDecode(c.query(sql, {userId}));
    });
    co_return co_await std::move(step);
}

QCoro::Task<QList<Document>> DocumentCacheHelper::getScopeDocuments(QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    auto step = db->read([userId, scope](SqliteConnection& c) {
        const QString sql = QStringLiteral(
            "SELECT json_data, updated_at FROM documents WHERE user_id = ? AND scope = ? ORDER BY updated_at DESC");
        return documentCacheDecode(c.query(sql, {userId, scope}));
    });
    co_return co_await std::move(step);
}

QCoro::Task<void> DocumentCacheHelper::saveDocuments(QList<Document> documents, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    auto saved = saveItems(QStringLiteral("documents"), documentRows(documents, scope, userId));
    co_await std::move(saved);
}

QCoro::Task<void> DocumentCacheHelper::replaceScope(QList<Document> documents, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    QList<SqlStatement> statements;
    statements.reserve(documents.size() + 1);
    statements.append({QStringLiteral("DELETE FROM documents WHERE user_id = ? AND scope = ?"), {userId, scope}});
    const QString insert = QStringLiteral(
        "INSERT OR REPLACE INTO documents (id, user_id, scope, json_data, updated_at) VALUES (?, ?, ?, ?, ?)");
    for (const Document& document : documents) {
        statements.append({insert, {document.id, userId, scope, toJsonString(document.toJson()),
                                    DocumentCacheHelper::timeText(document.updatedAt)}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<void> DocumentCacheHelper::deleteDocument(QString documentId)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    auto step = db->execute(QStringLiteral("DELETE FROM documents WHERE id = ? AND user_id = ?"), {documentId, userId});
    co_await std::move(step);
}

QCoro::Task<QMap<QString, QString>> DocumentCacheHelper::getLibraryLevels(QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("SELECT level_key, json_data FROM library_levels WHERE user_id = ? AND scope = ?");
    auto step = db->query(sql, {userId, scope});
    const SqlRows rows = co_await std::move(step);
    QMap<QString, QString> levels;
    for (const SqlRow& row : rows.rows)
        levels.insert(row.at(0).asText().value_or(QString()), row.at(1).asText().value_or(QString()));
    co_return levels;
}

QCoro::Task<void> DocumentCacheHelper::replaceLibraryLevels(QMap<QString, QString> levels, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM library_levels WHERE user_id = ? AND scope = ?"), {userId, scope}});
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) {
        statements.append({QStringLiteral("INSERT OR REPLACE INTO library_levels (user_id, scope, level_key, json_data) "
                                          "VALUES (?, ?, ?, ?)"),
                           {userId, scope, it.key(), it.value()}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<std::optional<QString>> DocumentCacheHelper::getLibraryOverview(QString pageId, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QString sql =
        QStringLiteral("SELECT json_data FROM library_overviews WHERE user_id = ? AND scope = ? AND doc_id = ? LIMIT 1");
    auto step = db->query(sql, {userId, scope, pageId});
    const SqlRows rows = co_await std::move(step);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return rows.rows.first().at(0).asText();
}

QCoro::Task<void> DocumentCacheHelper::putLibraryOverview(QString pageId, QString json, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    // A replaced row takes a new rowid, so a rewritten overview counts as the newest.
    QList<SqlStatement> statements{
        {QStringLiteral("INSERT OR REPLACE INTO library_overviews (user_id, scope, doc_id, json_data) VALUES (?, ?, ?, ?)"),
         {userId, scope, pageId, json}},
        {QStringLiteral("DELETE FROM library_overviews WHERE user_id = ? AND rowid NOT IN (SELECT rowid FROM "
                        "library_overviews WHERE user_id = ? ORDER BY rowid DESC LIMIT ?)"),
         {userId, userId, kOverviewsPerUser}}};
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<void> DocumentCacheHelper::deleteLibraryOverview(QString pageId, QString scope)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QString sql = QStringLiteral("DELETE FROM library_overviews WHERE user_id = ? AND scope = ? AND doc_id = ?");
    auto step = db->execute(sql, {userId, scope, pageId});
    co_await std::move(step);
}

} // namespace tolvik
