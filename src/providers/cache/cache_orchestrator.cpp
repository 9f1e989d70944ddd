#include "providers/cache/cache_orchestrator.h"

#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "database/cache/cache_database_helper.h"
#include "database/chat/chat_database_helper.h"
#include "database/cache/document_cache_helper.h"
#include "database/cache/user_key_value_cache.h"
#include "database/companion/companion_cache_helper.h"
#include "database/community/community_cache_helper.h"
#include "database/sharing/share_cache_helper.h"
#include "database/tasks/task_cache_helper.h"
#include "database/teams/team_cache_helper.h"
#include "database/wallet/currency_cache_helper.h"
#include "services/account/account_cleanup.h"
#include "services/cache/chat_cache_manager.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "services/users/user_cache_helper.h"
#include "utils/async/async_errors.h"
#include "utils/paths/file_guards.h"

#include <QFile>
#include <QLoggingCategory>

#include <exception>
#include <stdexcept>

namespace tolvik {

Q_LOGGING_CATEGORY(lcCacheOrchestrator, "tolvik.cache.orchestrator")

namespace {

// Logging stays out of the coroutine frames (the macros' holders have internal linkage).
void cacheOrchestratorWarn(const QString& text)
{
    qCWarning(lcCacheOrchestrator).noquote() << text;
}

// One cache to its end: a failed clear falls back to discarding the file.
QCoro::Task<void> cacheOrchestratorClearOne(CacheOrchestrator::Cache cache)
{
    std::exception_ptr failure;
    try {
        if (cache.clear)
            co_await cache.clear();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    cacheOrchestratorWarn(QStringLiteral("clearing %1 failed: %2").arg(cache.name, exceptionText(failure)));
    if (!cache.discard)
        co_return;
    try {
        co_await cache.discard();
        cacheOrchestratorWarn(QStringLiteral("discarded the file of %1").arg(cache.name));
    } catch (...) {
        cacheOrchestratorWarn(QStringLiteral("discarding %1 failed: %2")
                                  .arg(cache.name, exceptionText(std::current_exception())));
    }
}

// A damaged file the database set aside at an opening ("<name>.corrupt" and its
// journals) still holds the previous account's rows: it goes with the cache.
void cacheOrchestratorRemoveSetAside(const QString& path)
{
    const QString aside = path + QStringLiteral(".corrupt");
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFile::exists(aside + suffix))
            removeInside(aside + suffix, {appDatabasesPath()});
    }
}

QCoro::Task<void> cacheOrchestratorClearDatabase(CacheDatabaseHelper* helper)
{
    co_await helper->clearAll();
    cacheOrchestratorRemoveSetAside(helper->databasePath());
}

QCoro::Task<void> cacheOrchestratorDiscard(CacheDatabaseHelper* helper)
{
    co_await helper->close();
    const QString path = helper->databasePath();
    // Only files inside the databases folder; a missing one is already gone.
    if (QFile::exists(path) && !removeInside(path, {appDatabasesPath()}))
        throw std::runtime_error("could not delete " + path.toStdString());
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFile::exists(path + suffix))
            removeInside(path + suffix, {appDatabasesPath()});
    }
    cacheOrchestratorRemoveSetAside(path);
}

QCoro::Task<void> cacheOrchestratorOpenOne(CacheOrchestrator::Cache cache)
{
    try {
        co_await cache.open();
    } catch (...) {
        // The page that reads it meets the same failure and says so.
        cacheOrchestratorWarn(QStringLiteral("opening %1 failed: %2").arg(cache.name, exceptionText(std::current_exception())));
    }
}

QCoro::Task<void> cacheOrchestratorOpenDatabase(CacheDatabaseHelper* helper)
{
    (void)co_await helper->database();
}

} // namespace

CacheOrchestrator::Cache CacheOrchestrator::databaseCache(QString name, CacheDatabaseHelper& helper)
{
    CacheDatabaseHelper* target = &helper;
    Cache cache;
    cache.name = std::move(name);
    cache.clear = [target] { return cacheOrchestratorClearDatabase(target); };
    cache.discard = [target] { return cacheOrchestratorDiscard(target); };
    cache.open = [target] { return cacheOrchestratorOpenDatabase(target); };
    return cache;
}

CacheOrchestrator::Cache CacheOrchestrator::setAsideCopyOf(QString name, std::function<QString()> databasePath)
{
    Cache cache;
    cache.name = std::move(name);
    cache.clear = [databasePath = std::move(databasePath)]() -> QCoro::Task<void> {
        cacheOrchestratorRemoveSetAside(databasePath());
        co_return;
    };
    return cache;
}

CacheOrchestrator::CacheOrchestrator(std::vector<Cache> caches) : _caches(std::move(caches)) {}

CacheOrchestrator::~CacheOrchestrator()
{
    if (_removeTeardown)
        _removeTeardown();
}

CacheOrchestrator& CacheOrchestrator::of(AccountSession& session)
{
    return sessionService<CacheOrchestrator>(session, [](AccountSession& owner) {
        std::vector<Cache> caches;
        caches.push_back(databaseCache(QStringLiteral("teams"), owner.teamCache()));
        caches.push_back(databaseCache(QStringLiteral("users"), owner.userCache()));
        // Only the synced lists: queued task writes are kept per owner and sent for that owner
        // alone, so the file is never discarded with them.
        TaskCacheHelper* tasks = &owner.taskCache();
        caches.push_back(Cache{QStringLiteral("tasks"), [tasks] { return tasks->clearSyncedCache(); }, {}});
        caches.push_back(databaseCache(QStringLiteral("app"), AppCacheDatabase::instance()));
        caches.push_back(databaseCache(QStringLiteral("shares"), ShareCacheHelper::of(owner)));
        caches.push_back(databaseCache(QStringLiteral("companion"), CompanionCacheHelper::of(owner)));
        caches.push_back(databaseCache(QStringLiteral("community"), CommunityCacheHelper::of(owner)));
        caches.push_back(databaseCache(QStringLiteral("currency"), CurrencyCacheHelper::of(owner)));
        // The account's snapshots (needs-you, stages, goals, calendar ranges, computers): only its
        // own rows, as other accounts of this computer share the file.
        if (!owner.userId().isEmpty()) {
            UserKeyValueCache* snapshots = &UserKeyValueCache::of(owner);
            caches.push_back(Cache{QStringLiteral("snapshots"), [snapshots] { return snapshots->clearUser(); }, {}});
        }
        // Never discarded: the file also holds the unsent document drafts, which clearing keeps.
        DocumentCacheHelper* documents = &DocumentCacheHelper::of(owner);
        caches.push_back(Cache{QStringLiteral("documents"), [documents] { return documents->clearAll(); }, {}});
        // The chat cache empties itself in its own step; the damaged copy it
        // may have set aside holds the previous account's messages.
        const QString chatFile = owner.process().folders.chatDatabaseFile
                                     ? owner.process().folders.chatDatabaseFile(owner.userId())
                                     : ChatDatabaseHelper::defaultPath();
        caches.push_back(setAsideCopyOf(QStringLiteral("chat cache copy"), [chatFile] { return chatFile; }));
        ChatCacheManager* media = &ChatCacheManager::of(owner);
        caches.push_back(Cache{QStringLiteral("chat media"),
                               [media]() -> QCoro::Task<void> {
                                   media->clearMediaCaches();
                                   co_return;
                               },
                               {}});
        auto orchestrator = std::make_unique<CacheOrchestrator>(std::move(caches));
        CacheOrchestrator* made = orchestrator.get();
        orchestrator->_removeTeardown = owner.teardown().add(AccountSlot::CacheOrchestratorClear,
                                                             [made](AccountSlotContext) -> QCoro::Task<void> {
            co_await made->clearAllCaches();
        });
        return orchestrator;
    });
}

QCoro::Task<void> CacheOrchestrator::clearAllCaches()
{
    // Tasks start on creation: all clears run at once, then each is awaited.
    std::vector<QCoro::Task<void>> running;
    running.reserve(_caches.size());
    for (const Cache& cache : _caches)
        running.push_back(cacheOrchestratorClearOne(cache));
    for (QCoro::Task<void>& task : running)
        co_await std::move(task);
}

QCoro::Task<void> CacheOrchestrator::openAllCaches()
{
    std::vector<QCoro::Task<void>> running;
    for (const Cache& cache : _caches)
        if (cache.open)
            running.push_back(cacheOrchestratorOpenOne(cache));
    for (QCoro::Task<void>& task : running)
        co_await std::move(task);
}

} // namespace tolvik
