#pragma once

#include "database/cache/cache_database_helper.h"
#include "database/wallet/snapshot_cache.h"
#include "utils/json/json.h"

#include <optional>

namespace tolvik {

class AccountSession;

// "brisko_currency_cache.db": per-user JSON snapshots by key, for cache-first
// reads of the wallet and the features beside it (keys "wallet:<team id or ->",
// "activity:mine", "awards:<team id>", "time:..."). Database and decoding
// errors reach the caller.
class CurrencyCacheHelper final : public CacheDatabaseHelper, public SnapshotCache
{
public:
    static constexpr int kVersion = 2;
    static constexpr const char* kFileName = "brisko_currency_cache.db";

    // The account's; one file for the process, so one account's helper at a time (made in the
    // services layer, src/services/session/account_services.cpp).
    static CurrencyCacheHelper& of(AccountSession& session);
    explicit CurrencyCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // The decoded payload for the user and key, or none.
    [[nodiscard]] QCoro::Task<std::optional<Json>> read(QString key) override;
    // Replaces the payload for the user and key.
    [[nodiscard]] QCoro::Task<void> save(QString key, Json value) override;

    static QStringList allTables() { return {QStringLiteral("snapshots")}; }

protected:
    QString dbFileName() const override { return QString::fromLatin1(kFileName); }
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }
};

} // namespace tolvik
