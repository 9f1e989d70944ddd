#pragma once

#include "support/pump_until.h"
#include "core/startup/app_ready_gate.h"
#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "database/sqlite_db.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>

namespace tolvik::test {

// Runs the event loop (database answers come from worker threads) until
// `done` holds; fails the test after capMs of real time.
// Like the shared one, and fails the test when the condition is not reached.
inline bool pumpUntilOrFail(const std::function<bool()>& done, int capMs = 5000)
{
    if (pumpUntil(done, capMs))
        return true;
    ADD_FAILURE() << "condition not reached in time";
    return false;
}

// Finishes after `ms` of FakeClock time.
inline QCoro::Task<void> fakeDelay(qint64 ms)
{
    Completer<void> elapsed;
    Scheduler::instance().singleShot(ms, [elapsed]() mutable { elapsed.complete(); });
    auto wait = elapsed.task();
    co_await std::move(wait);
}

struct SyncStatusRow
{
    std::optional<qint64> lastAttemptAt;
    std::optional<qint64> lastSuccessAt;
    std::optional<QString> lastError;
    qint64 isSyncing = -1;
};

// A private databases folder, the fake clock, recorded analytics, an empty
// ready gate; the app cache database is closed afterwards.
class SyncTest : public ::testing::Test
{
protected:
    SyncTest()
    {
        setAppDatabasesPathForTesting(_dir.filePath(QStringLiteral("support")));
        AppReadyGate::instance().resetForTesting();
    }
    ~SyncTest() override
    {
        waitForTask(AppCacheDatabase::instance().close());
        setAppDatabasesPathForTesting(QString());
        AppReadyGate::instance().resetForTesting();
    }

    std::optional<SyncStatusRow> statusRow(const QString& domain)
    {
        SqliteDb* db = waitForTask(AppCacheDatabase::instance().database());
        const SqlRows rows = waitForTask(db->query(
            QStringLiteral("SELECT last_attempt_at, last_success_at, last_error, is_syncing FROM sync_status WHERE domain = ?"),
            {domain}));
        if (rows.isEmpty())
            return std::nullopt;
        const SqlRow& row = rows.rows.first();
        return SyncStatusRow{row.at(0).asInt64(), row.at(1).asInt64(), row.at(2).asText(), row.at(3).asInt64().value_or(-1)};
    }

    QList<Json> capturedProperties(const char* event) const
    {
        QList<Json> properties;
        for (const auto& call : analytics.captured(QString::fromLatin1(event)))
            properties << call.properties;
        return properties;
    }

    FakeClock clock;
    RecordingAnalytics analytics;
    SyncRegistry registry;
    SyncStatusStore status{AppCacheDatabase::instance()};

private:
    QTemporaryDir _dir;
};

} // namespace tolvik::test
