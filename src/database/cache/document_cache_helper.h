#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/documents/document.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;

// "brisko_document_cache.db": the document lists per user and scope, the unsent
// document drafts and cached rights (written by DocumentDraftStore), and the
// library's cached levels and overviews. Every row carries its user id, so the
// accounts of one device share the file without seeing each other's rows.
// Database and decoding errors reach the caller.
class DocumentCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 6;
    static constexpr const char* kFileName = "brisko_document_cache.db";
    // The scope of the personal space's list (a workspace's is its team id).
    static constexpr const char* kPersonalScope = "__personal__";
    // Overviews kept per user, over all scopes.
    static constexpr int kOverviewsPerUser = 30;
    // Where an upgrade keeps an old drafts table it could not copy every row of.
    static constexpr const char* kKeptOldDraftsTable = "document_drafts_v3";

    // The account's; one file for the process (made in src/services/session/account_services.cpp).
    static DocumentCacheHelper& of(AccountSession& session);
    explicit DocumentCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // The user's cached documents of every scope, most recently changed first;
    // read and decoded on the database thread.
    [[nodiscard]] QCoro::Task<QList<Document>> getDocuments();
    // The same of one scope only (a workspace's team id or kPersonalScope).
    [[nodiscard]] QCoro::Task<QList<Document>> getScopeDocuments(QString scope);
    // Inserts or replaces the documents' rows in one transaction.
    [[nodiscard]] QCoro::Task<void> saveDocuments(QList<Document> documents, QString scope);
    // One transaction: the user's rows of that scope are replaced by these.
    [[nodiscard]] QCoro::Task<void> replaceScope(QList<Document> documents, QString scope);
    [[nodiscard]] QCoro::Task<void> deleteDocument(QString documentId);

    // Level key -> JSON text of the library tree's cached levels.
    [[nodiscard]] QCoro::Task<QMap<QString, QString>> getLibraryLevels(QString scope);
    [[nodiscard]] QCoro::Task<void> replaceLibraryLevels(QMap<QString, QString> levels, QString scope);

    [[nodiscard]] QCoro::Task<std::optional<QString>> getLibraryOverview(QString pageId, QString scope);
    // Writes the overview as the user's newest and keeps only their 30 newest.
    [[nodiscard]] QCoro::Task<void> putLibraryOverview(QString pageId, QString json, QString scope);
    [[nodiscard]] QCoro::Task<void> deleteLibraryOverview(QString pageId, QString scope);

    // The "documents" rows of these documents.
    static QList<CacheRow> documentRows(const QList<Document>& documents, const QString& scope, const QString& userId);
    // The stored form of times: ISO-8601 in UTC with six fraction digits always,
    // so the text order of a time column is the time order.
    static QString timeText(Instant instant);
    // What clearAll() empties: every table but "document_drafts", so unsent edits survive.
    static QStringList clearedTables();

protected:
    QString dbFileName() const override;
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return clearedTables(); }
};

} // namespace tolvik
