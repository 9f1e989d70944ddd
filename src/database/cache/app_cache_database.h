#pragma once

#include "database/cache/cache_database_helper.h"

#include <QList>

#include <optional>

namespace tolvik {

class AgentTask;
class ContactRequest;
class PlayerProfile;

// "brisko_cache.db": the sync bookkeeping ("sync_cursors", "sync_status") and
// a few small cached lists (the own player profile, contact requests, agent
// tasks). One shared connection for the process, opened on first use. Its rows
// are the signed-in account's: each session's start claims the file for its user.
class AppCacheDatabase final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 6;

    static AppCacheDatabase& instance();

    // Every table of the schema, in creation order (also the order clearAll empties them).
    static QStringList allTables();

    // One row whose user_id is "me".
    [[nodiscard]] QCoro::Task<void> savePlayerProfile(PlayerProfile profile);
    [[nodiscard]] QCoro::Task<std::optional<PlayerProfile>> getPlayerProfile();

    // Each replaces the whole list in one transaction; a repeated id keeps the last.
    [[nodiscard]] QCoro::Task<void> saveContactRequests(QList<ContactRequest> requests);
    [[nodiscard]] QCoro::Task<QList<ContactRequest>> getContactRequests();
    [[nodiscard]] QCoro::Task<void> saveAgentTasks(QList<AgentTask> tasks);
    [[nodiscard]] QCoro::Task<QList<AgentTask>> getAgentTasks();

    // Deletes every row of every table, one statement (and commit) per table.
    [[nodiscard]] QCoro::Task<void> clearAll() override;

    // Makes `ownerId` the owner of the rows: when the file holds another user's rows (or rows of no
    // known owner, as a sign-out that never ran its clearers leaves them) they all go first.
    [[nodiscard]] QCoro::Task<void> claimForOwner(QString ownerId);
    // Whether the file's rows are `ownerId`'s (false before the first claim).
    [[nodiscard]] QCoro::Task<bool> ownedBy(QString ownerId);

    AppCacheDatabase() = default;

protected:
    QString dbFileName() const override;
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> ownerMark();
};

} // namespace tolvik
