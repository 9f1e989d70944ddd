#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/community/pulse_entry.h"

#include <QList>

namespace tolvik {

class AccountSession;

// "brisko_community_cache.db": the first unfiltered Pulse page of each feed, per user, so a feed
// opens with what it showed last time. The feed is a workspace's id or "vandry" (the public
// feed). Rows are the bound user's only; database failures reach the caller (CacheSessionEnded once
// the session ended); a row that does not read is skipped.
class CommunityCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 4;
    static constexpr const char* kFileName = "brisko_community_cache.db";
    static constexpr const char* kPublicFeed = "vandry";

    // The account's (made in src/services/session/account_services.cpp).
    static CommunityCacheHelper& of(AccountSession& session);
    explicit CommunityCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // Replaces the bound user's stored page of the feed in one transaction; an empty list removes it.
    [[nodiscard]] QCoro::Task<void> saveEntries(QList<PulseEntry> entries, QString feed);
    // The bound user's stored page in its order.
    [[nodiscard]] QCoro::Task<QList<PulseEntry>> getEntries(QString feed);

    // One stored row's entry: none when its JSON is not an object or holds no entry (logged).
    static std::optional<PulseEntry> entryFromRow(const QString& jsonText);

    static QStringList allTables() { return {QStringLiteral("entries")}; }
    // The statement that creates the table.
    static QString createStatement();

protected:
    QString dbFileName() const override { return QString::fromLatin1(kFileName); }
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }
};

} // namespace tolvik
