#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/sharing/share.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;

// "brisko_share_cache.db": the grants shared with the signed-in user, per user
// and per resource type ("*" keys the list of all types, it is no wildcard).
// Grants are stored as Share::toJson, so display extras do not come back.
// Database and decoding errors reach the caller.
class ShareCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 1;
    static constexpr const char* kFileName = "brisko_share_cache.db";

    // The account's; one file for the process, so one account's helper at a time (made in the
    // services layer, src/services/session/account_services.cpp).
    static ShareCacheHelper& of(AccountSession& session);
    explicit ShareCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // Replaces the user's stored list of that type in one transaction.
    [[nodiscard]] QCoro::Task<void> saveShares(std::optional<ResourceType> resourceType,
                                               QList<Share> shares);
    [[nodiscard]] QCoro::Task<QList<Share>> getShares(std::optional<ResourceType> resourceType);

    static QStringList allTables();

protected:
    QString dbFileName() const override;
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }
};

} // namespace tolvik
