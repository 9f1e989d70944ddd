#pragma once

#include "database/wallet/snapshot_cache.h"
#include "dev_backend.h"
#include "http_message.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "services/time_tracking/time_entries_service.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tolvik::test {

// One user's snapshots in memory.
class MemorySnapshots final : public SnapshotCache
{
public:
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        // A database read answers on a later turn.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<Json>(it->second);
    }
    QCoro::Task<void> save(QString key, Json value) override
    {
        values[key] = std::move(value);
        co_return;
    }

    std::map<QString, Json> values;
};

// The hand-driven sources of a store: its time changes and its gateway openings.
struct TimeStoreSignals
{
    std::vector<std::function<void(TimeChanged)>> sinks;
    std::vector<std::function<void()>> openings;

    TimeChangeSource changes()
    {
        return [this](std::function<void(TimeChanged)> sink) -> std::function<void()> {
            sinks.push_back(std::move(sink));
            return [] {};
        };
    }
    GatewayConnectHook onConnect()
    {
        return [this](std::function<void()> run) -> std::function<void()> {
            openings.push_back(std::move(run));
            return [] {};
        };
    }
    void change(QStringList taskIds, bool ownTime, bool readerOnly = false)
    {
        TimeChanged event;
        event.taskIds = std::move(taskIds);
        event.ownTime = ownTime;
        event.readerOnly = readerOnly;
        for (const auto& sink : sinks)
            sink(event);
    }
};

// Ada's time over the stand-in, with a fake clock and in-memory snapshots.
class TimeStoreTest : public ::testing::Test
{
protected:
    TimeStoreTest() { process.backend()->clearRequestLog(); }

    TimeTrackingDeps deps()
    {
        TimeTrackingDeps made;
        made.userId = ada.account().userId;
        made.service = &service;
        made.cache = &snapshots;
        made.changes = live.changes();
        made.onConnect = live.onConnect();
        made.random = [](qint64) { return qint64(0); };
        return made;
    }
    // A store whose first catch-up read has settled.
    std::unique_ptr<TimeTrackingNotifier> settledStore()
    {
        auto store = std::make_unique<TimeTrackingNotifier>(deps());
        settle();
        return store;
    }
    void settle()
    {
        drainEvents();
        (void)settleRequests([] { drainEvents(); });
    }
    // Lets the catch-up's spacing pass.
    void spaced()
    {
        process.clock().advanceMs(2500);
        settle();
    }
    qsizetype sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries") + path, method).size();
    }
    QList<devbackend::HttpRequest> requests(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries") + path, method);
    }
    void refuse(const QByteArray& method, const QString& path, int times = 1)
    {
        devbackend::ScriptedAnswer refused;
        refused.status = 500;
        refused.body = R"({"error":{"code":"boom","message":"It broke"}})";
        refused.headers = {{"Content-Type", "application/json"}};
        refused.times = times;
        process.backend()->overrideRoute(method, QStringLiteral("/api/v1/time-entries") + path, refused);
    }
    Instant minutesAgo(qint64 minutes) { return process.clock().now().plusMicros(-minutes * 60'000'000); }
    static TimeEntry entryOn(const QString& id, const QString& taskId, Instant start, std::optional<Instant> end = {})
    {
        TimeEntry entry;
        entry.id = id;
        entry.startedAt = start;
        entry.endedAt = end;
        entry.running = !end;
        entry.allocations.push_back(TimeAllocation{taskId, 0, std::nullopt, std::nullopt});
        return entry;
    }

    TestProcessContext process;
    TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("team"), ada.account().userId);
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
    MemorySnapshots snapshots;
    TimeStoreSignals live;
};

} // namespace tolvik::test
