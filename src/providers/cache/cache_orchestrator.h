#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <vector>

namespace tolvik {

class AccountSession;
class AccountSlots;
class CacheDatabaseHelper;
class StateContainer;

// Acts on every per-user local cache at once: empties them when another
// account signs in, warms the main state holders after sign-in and refreshes
// them when the device comes back online.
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
    };

    // A database cache under appDatabasesPath(): cleared, else closed and deleted.
    static Cache databaseCache(QString name, CacheDatabaseHelper& helper);
    // Only the copy a damaged database at `databasePath` (under appDatabasesPath())
    // was set aside as ("<file>.corrupt" and its journals), for a database
    // emptied elsewhere.
    static Cache setAsideCopyOf(QString name, std::function<QString()> databasePath);

    explicit CacheOrchestrator(std::vector<Cache> caches);

    // The team, user and app caches, the chat cache's set-aside copy and the chat media caches.
    static CacheOrchestrator& instance();
    // Runs clearAllCaches() in AccountSlot::CacheOrchestratorClear.
    static std::function<void()> registerAccountSlot(AccountSlots& slots);
    // The account's own caches (shares, companion, currency), emptied in the same slot of its
    // session's sign-out, before the process's.
    static std::function<void()> registerSessionCaches(AccountSession& session);

    // Later subsystems add their own per-user caches.
    void addCache(Cache cache) { _caches.push_back(std::move(cache)); }

    // Empties every cache concurrently and waits for all; never throws.
    [[nodiscard]] QCoro::Task<void> clearAllCaches();
    // Creates the main state holders so each starts its loading (cache first).
    static void prefetchAll(StateContainer& state);
    // Starts the refresh of the main state holders without waiting for them.
    static void refreshAll(StateContainer& state);

private:
    std::vector<Cache> _caches;
};

} // namespace tolvik
