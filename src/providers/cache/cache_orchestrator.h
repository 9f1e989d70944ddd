#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <vector>

namespace tolvik {

class AccountSession;
class CacheDatabaseHelper;

// Acts on every per-user local cache at once: opens them at the account's start and
// empties them when another account signs in. The holders they feed are warmed by the
// window's root (app_bootstrap/window/window_holder_warm_up.h).
class CacheOrchestrator
{
public:
    // One cache the orchestrator empties: `clear` empties it; when that fails,
    // `discard` (when set) closes and deletes its file so the previous
    // account's rows cannot be read.
    struct Cache
    {
        QString name;
        std::function<QCoro::Task<void>()> clear;
        std::function<QCoro::Task<void>()> discard;
        // Opens its file (when set), so a damaged one is set aside and made again now.
        std::function<QCoro::Task<void>()> open;
    };

    // A database cache under appDatabasesPath(): cleared, else closed and deleted.
    static Cache databaseCache(QString name, CacheDatabaseHelper& helper);
    // Only the copy a damaged database at `databasePath` (under appDatabasesPath())
    // was set aside as ("<file>.corrupt" and its journals), for a database
    // emptied elsewhere.
    static Cache setAsideCopyOf(QString name, std::function<QString()> databasePath);

    explicit CacheOrchestrator(std::vector<Cache> caches);
    ~CacheOrchestrator();
    CacheOrchestrator(const CacheOrchestrator&) = delete;
    CacheOrchestrator& operator=(const CacheOrchestrator&) = delete;

    // The session's: its team, task, user, share, companion, community, currency, snapshot and document caches, the app cache, its
    // chat cache's set-aside copy and its chat media caches, emptied in its teardown's
    // AccountSlot::CacheOrchestratorClear.
    static CacheOrchestrator& of(AccountSession& session);

    // Later subsystems add their own per-user caches.
    void addCache(Cache cache) { _caches.push_back(std::move(cache)); }

    // Empties every cache concurrently and waits for all; never throws.
    [[nodiscard]] QCoro::Task<void> clearAllCaches();
    // Opens every cache with a file, all at once, at the account's start: a damaged file is found
    // and set aside then rather than when a page first reads it. Never throws.
    [[nodiscard]] QCoro::Task<void> openAllCaches();

private:
    std::vector<Cache> _caches;
    std::function<void()> _removeTeardown;
};

} // namespace tolvik
