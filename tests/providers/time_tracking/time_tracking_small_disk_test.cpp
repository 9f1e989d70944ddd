#include "providers/time_tracking/time_tracking_store_fixture.h"

#include "database/cache/app_databases_path.h"
#include "database/wallet/currency_cache_helper.h"
#include "support/small_disk.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <string>

namespace tolvik {
namespace {

// The store over the account's real snapshot file, on a small disk of its own: the test program
// runs again as a child with a tmpfs mounted for it (SmallDiskRun).
class TimeStoreOnASmallDisk : public test::TimeStoreTest
{
protected:
    TimeStoreOnASmallDisk()
    {
        if (!folder().isEmpty())
            setAppDatabasesPathForTesting(folder());
        cache = std::make_unique<CurrencyCacheHelper>(CacheBinding(ada.account().userId));
    }
    ~TimeStoreOnASmallDisk() override
    {
        test::waitForTask(cache->close());
        setAppDatabasesPathForTesting(QString());
    }
    static QString folder() { return test::SmallDiskRun::folder(); }
    std::unique_ptr<TimeTrackingNotifier> storeOnDisk()
    {
        TimeTrackingDeps made = deps();
        made.cache = cache.get();
        return std::make_unique<TimeTrackingNotifier>(std::move(made));
    }
    int serverEntriesOf(const QString& task)
    {
        return int(test::waitForTask(service.forTask(task)).entries.size());
    }
    // Fills the disk, then writes beside the store until a write is refused: the pages the
    // database file already holds take the first ones.
    bool fillUntilRefused()
    {
        if (!test::SmallDisk::fillFolder(folder()))
            return false;
        for (int write = 0; write < 4000; ++write) {
            try {
                test::waitForTask(cache->save(QStringLiteral("test:probe"), Json::array({write, std::string(512, 'p')})));
            } catch (const std::exception&) {
                return true;
            }
        }
        return false;
    }
    Json keptStarts() { return test::waitForTask(cache->read(QString::fromLatin1(TimeTrackingNotifier::kStartingKey))).value_or(Json()); }

    std::unique_ptr<CurrencyCacheHelper> cache;
};

const QString kSmallDiskTask = QStringLiteral("task-timed-on-a-full-disk");
const QString kRefusedClearTask = QStringLiteral("task-whose-start-stayed-kept");

} // namespace

// Timers started and stopped once the disk is full: each reaches the server, the store says the
// device did not keep them, and once there is room it keeps them again, so a store made after a
// crash shows no timer that was stopped and sends no start again.
TEST_F(TimeStoreOnASmallDisk, TimerStopsOnAFullDiskReachTheServerAreToldAndAreKeptOnceThereIsRoom)
{
    if (folder().isEmpty()) {
        const test::SmallDiskRun run(
            8 * 1024 * 1024,
            QStringLiteral("TimeStoreOnASmallDisk.TimerStopsOnAFullDiskReachTheServerAreToldAndAreKeptOnceThereIsRoom"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    auto store = storeOnDisk();
    settle();
    test::waitForTask(store->start(kSmallDiskTask, team));
    settle();
    ASSERT_TRUE(store->state().runningFor(kSmallDiskTask));
    ASSERT_FALSE(store->state().unkeptOnDevice);

    ASSERT_TRUE(test::SmallDisk::fillFolder(folder()));
    // Until the disk refuses a write: pages a file already has can take the first ones.
    int stops = 0;
    for (int cycle = 0; cycle < 60 && !store->state().unkeptOnDevice; ++cycle) {
        if (cycle > 0)
            test::waitForTask(store->start(kSmallDiskTask, team));
        process.clock().advanceMs(120'000); // past the minute under which a stop is discarded
        const StopResult stopped = test::waitForTask(store->stop(kSmallDiskTask));
        ASSERT_TRUE(stopped.entry) << "the stop did not reach the server";
        ++stops;
        settle();
    }
    ASSERT_TRUE(store->state().unkeptOnDevice) << "the full disk kept " << stops << " stops";
    EXPECT_EQ(*store->state().unkeptOnDevice, QStringLiteral("Not saved on this device: the disk is full. Your timers still "
                                                             "reach the server; this computer may show them as they were "
                                                             "until there is room."));
    EXPECT_FALSE(store->state().runningFor(kSmallDiskTask));
    EXPECT_TRUE(store->state().busyTasks.isEmpty()) << "the store still answers";
    const RunningEntries server = test::waitForTask(service.running());
    EXPECT_TRUE(std::none_of(server.running.begin(), server.running.end(),
                             [](const TimeEntry& entry) { return entry.covers(kSmallDiskTask); }));
    EXPECT_EQ(serverEntriesOf(kSmallDiskTask), stops) << "every stop is logged once";

    // Room again: the next reread keeps both, and says so.
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/.filler")));
    test::waitForTask(store->refreshRunning());
    ASSERT_TRUE(test::pumpUntil([&] { return !store->state().unkeptOnDevice; }));

    // A crash now: the next store, its live read held, shows no stopped timer and sends no start.
    store.reset();
    process.backend()->clearRequestLog();
    devbackend::ScriptedAnswer held;
    held.delayMs = 60'000;
    held.body = R"({"data":[],"paused":[],"tracking":[]})";
    held.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/running"), held);
    auto next = storeOnDisk();
    ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/running")) == 1; }));
    test::drainEvents();
    EXPECT_FALSE(next->state().runningFor(kSmallDiskTask)) << "a stopped timer shows as running";
    EXPECT_EQ(sent(QStringLiteral("/start")), 0) << "a stopped timer was started again";
    process.clock().advanceMs(60'000);
    settle();
}

// A start answered while the disk refused to drop its record, then stopped, then a crash: the
// next start, with room again, finds the record of a start that had landed and was stopped at the
// server, so it sends nothing and shows nothing running.
TEST_F(TimeStoreOnASmallDisk, AStartAnsweredWhileTheDiskRefusedItsRecordIsNotStartedAgainAfterAStopAndACrash)
{
    if (folder().isEmpty()) {
        const test::SmallDiskRun run(
            8 * 1024 * 1024,
            QStringLiteral("TimeStoreOnASmallDisk.AStartAnsweredWhileTheDiskRefusedItsRecordIsNotStartedAgainAfterAStopAndACrash"));
        if (!run.ran())
            GTEST_SKIP() << "no small file system here: " << run.why().toStdString();
        EXPECT_TRUE(run.passed()) << run.output().toStdString();
        return;
    }
    auto store = storeOnDisk();
    settle();
    // The server starts the timer as the store's request asks; its answer is held until the disk is full.
    const std::vector<TimeEntry> begun = test::waitForTask(service.start({kRefusedClearTask}, team, false));
    ASSERT_EQ(begun.size(), 1u);
    devbackend::ScriptedAnswer held;
    held.delayMs = 30'000;
    held.body = QByteArray::fromStdString(Json{{"data", Json::array({begun.front().toJson()})}}.dump());
    held.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), held);
    process.backend()->clearRequestLog();
    auto starting = store->start(kRefusedClearTask, team);
    ASSERT_TRUE(test::pumpUntilSent([&] { return sent(QStringLiteral("/start")) == 1; }));
    ASSERT_NE(keptStarts().dump().find(kRefusedClearTask.toStdString()), std::string::npos) << "the start was kept before it went";

    ASSERT_TRUE(fillUntilRefused());
    process.clock().advanceMs(30'000);
    test::waitForTask(std::move(starting));
    ASSERT_TRUE(test::pumpUntil([&] { return store->state().unkeptOnDevice.has_value(); }));
    ASSERT_TRUE(store->state().runningFor(kRefusedClearTask));
    ASSERT_NE(keptStarts().dump().find(kRefusedClearTask.toStdString()), std::string::npos)
        << "the disk took the answered start's removal: nothing here to recover from";

    process.clock().advanceMs(120'000);
    ASSERT_TRUE(test::waitForTask(store->stop(kRefusedClearTask)).entry);
    settle();

    // A crash; the next start has room again.
    store.reset();
    ASSERT_TRUE(QFile::remove(folder() + QStringLiteral("/.filler")));
    process.backend()->clearRequestLog();
    auto next = storeOnDisk();
    settle();
    for (const auto& run : live.openings)
        run();
    spaced();

    EXPECT_EQ(sent(QStringLiteral("/start")), 0) << "a stopped timer was started again";
    const RunningEntries server = test::waitForTask(service.running());
    EXPECT_TRUE(std::none_of(server.running.begin(), server.running.end(),
                             [](const TimeEntry& entry) { return entry.covers(kRefusedClearTask); }))
        << "the server runs the stopped timer again";
    const std::vector<TimeEntry> logged = test::waitForTask(service.forTask(kRefusedClearTask)).entries;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged.front().endedAt.has_value());
    EXPECT_FALSE(next->state().runningFor(kRefusedClearTask)) << "a stopped timer shows as running";
    EXPECT_TRUE(next->state().busyTasks.isEmpty());
    EXPECT_EQ(keptStarts(), Json::array()) << "the landed start is still kept";
}

} // namespace tolvik
