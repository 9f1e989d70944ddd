#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/user/user.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace tolvik {

// "brisko_user_cache.db": the profiles of other accounts, one row per account
// and signed-in owner, so accounts that share the device never read each
// other's rows. Every query names the owner.
class UserCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kMaxRows = 500;
    static constexpr int kIdChunk = 500;

    explicit UserCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // The owner's most recently saved records, at most 500.
    [[nodiscard]] QCoro::Task<QList<User>> getRecentUsers();
    [[nodiscard]] QCoro::Task<std::optional<User>> getUser(QString id);
    // No ids: an empty map without opening the file.
    [[nodiscard]] QCoro::Task<std::map<QString, User>> getUsers(QStringList ids);
    [[nodiscard]] QCoro::Task<void> saveUser(User user);
    // One transaction; every row stamped with the same local time.
    [[nodiscard]] QCoro::Task<void> saveUsers(QList<User> users);

protected:
    QString dbFileName() const override { return QStringLiteral("brisko_user_cache.db"); }
    int dbVersion() const override { return 1; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return {QStringLiteral("users")}; }
};

} // namespace tolvik
