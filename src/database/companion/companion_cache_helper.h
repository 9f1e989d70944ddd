#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/companion/wendo_companion.h"
#include "models/marketplace/marketplace_pack.h"

#include <QList>

#include <optional>

namespace tolvik {

class AccountSession;

// "brisko_companion_cache.db": the bound user's companion (one row per user) and the avatar skins
// they own; another account on this computer sees none of them. Database errors reach the
// caller; a stored row that does not read is skipped and logged.
class CompanionCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 2;
    static constexpr const char* kFileName = "brisko_companion_cache.db";

    // The account's; one file for the process, so one account's helper at a time (made in the
    // services layer, src/services/session/account_services.cpp).
    static CompanionCacheHelper& of(AccountSession& session);
    explicit CompanionCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    [[nodiscard]] QCoro::Task<std::optional<WendoCompanionState>> getCompanionState();
    [[nodiscard]] QCoro::Task<void> saveCompanionState(WendoCompanionState state);
    [[nodiscard]] QCoro::Task<QList<MarketplacePack>> getOwnedSkins();
    // Replaces every stored skin in one batch.
    [[nodiscard]] QCoro::Task<void> saveOwnedSkins(QList<MarketplacePack> packs);

    static QStringList allTables();

protected:
    QString dbFileName() const override { return QString::fromLatin1(kFileName); }
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }
};

} // namespace tolvik
