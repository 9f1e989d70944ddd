#include "providers/time_tracking/time_tracking_store_fixture.h"

#include "providers/time_tracking/cached_week_notifier.h"
#include "services/backend/backend_api_exception.h"

namespace tolvik {
namespace {

using test::TimeStoreTest;

Json editsBodyOf(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

class TimeEditsTest : public TimeStoreTest
{
protected:
    // A week of entries whose server read answers `served`.
    std::unique_ptr<WeekEntriesNotifier> weekOf(std::vector<TimeEntry>* served)
    {
        CachedWeekDeps<std::vector<TimeEntry>> made;
        made.key = QStringLiteral("time:mine:test");
        made.decode = [](const Json& json) { return TimeTrackingNotifier::parseEntries(json); };
        made.encode = [](const std::vector<TimeEntry>& entries) { return timeEntriesToJson(entries); };
        made.load = [served]() -> QCoro::Task<std::vector<TimeEntry>> { co_return std::vector<TimeEntry>(*served); };
        auto week = std::make_unique<WeekEntriesNotifier>(std::move(made));
        settle();
        return week;
    }
    // Three pieces of one timer run on t1, paused twice, loaded into the store.
    QList<TimeEntry> threePieceRun(TimeTrackingNotifier& store)
    {
        for (int piece = 0; piece < 3; ++piece) {
            test::waitForTask(store.start(QStringLiteral("t1"), team));
            process.clock().advanceMs(2 * 60'000);
            if (piece < 2)
                test::waitForTask(store.pause(QStringLiteral("t1")));
            else
                (void)test::waitForTask(store.stop(QStringLiteral("t1")));
            process.clock().advanceMs(60'000);
        }
        settle();
        test::waitForTask(store.loadTask(QStringLiteral("t1")));
        return store.state().entriesByTask.at(QStringLiteral("t1"));
    }
};

TEST_F(TimeEditsTest, ALoggedBlockShowsAtOnceAndThenOnlyAsTheServerStoredIt)
{
    auto store = settledStore();
    const Instant end = process.clock().now();
    const Instant start = end.plusMicros(-(89 * 60 + 59) * 1'000'000LL);
    auto logging = store->log(start, end, QStringLiteral("t1"), team, QStringLiteral("Review"), QStringLiteral("k1"));
    const QList<TimeEntry>& shown = store->state().entriesByTask.at(QStringLiteral("t1"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().minutes, 89) << "a part of a minute is dropped";
    EXPECT_EQ(shown.front().allocations.front().minutes, 89);
    const TimeEntry stored = test::waitForTask(std::move(logging));
    settle();
    const QList<TimeEntry>& after = store->state().entriesByTask.at(QStringLiteral("t1"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.front().id, stored.id);
    EXPECT_FALSE(stored.id.startsWith(QLatin1String("pending:")));

    refuse("POST", QStringLiteral("/"));
    const QList<TimeEntry> before = store->state().entriesByTask.at(QStringLiteral("t1"));
    EXPECT_THROW((void)test::waitForTask(store->log(start, end, QStringLiteral("t1"), team, std::nullopt, QStringLiteral("k2"))),
                 BackendApiException);
    EXPECT_EQ(store->state().entriesByTask.at(QStringLiteral("t1")), before) << "a failed log leaves the list as it was";
}

TEST_F(TimeEditsTest, DeletingOnePieceDeletesTheWholeLoadedRunInOneRequest)
{
    auto store = settledStore();
    const QList<TimeEntry> run = threePieceRun(*store);
    ASSERT_EQ(run.size(), 3);
    process.backend()->clearRequestLog();

    refuse("POST", QStringLiteral("/delete"));
    auto failing = store->deleteEntry(run[1]);
    EXPECT_TRUE(store->state().entriesByTask.at(QStringLiteral("t1")).empty()) << "the whole run leaves at once";
    EXPECT_THROW((void)test::waitForTask(std::move(failing)), BackendApiException);
    EXPECT_EQ(store->state().entriesByTask.at(QStringLiteral("t1")).size(), 3) << "a failure brings every piece back";

    const DeleteResult deleted = test::waitForTask(store->deleteEntry(run[1]));
    const QList<devbackend::HttpRequest> deletes = requests(QStringLiteral("/delete"));
    ASSERT_EQ(deletes.size(), 2);
    const Json ids = editsBodyOf(deletes.last())["entry_ids"];
    ASSERT_EQ(ids.size(), 3u) << "every id of the run, not only the one clicked";
    EXPECT_TRUE(deleted.undo) << "the answer carries the undo token";
    test::waitForTask(store->loadTask(QStringLiteral("t1")));
    EXPECT_TRUE(store->state().entriesByTask.at(QStringLiteral("t1")).empty()) << "no earlier piece comes back on reload";

    test::waitForTask(store->undoDelete(*deleted.undo, ada.account().userId, nullptr));
    EXPECT_EQ(store->state().entriesByTask.at(QStringLiteral("t1")).size(), 3);
}

TEST_F(TimeEditsTest, AnUndoAfterTheAccountLeftSendsNothing)
{
    std::optional<QString> signedIn = ada.account().userId;
    TimeTrackingDeps made = deps();
    made.signedInUserId = [&signedIn] { return signedIn; };
    TimeTrackingNotifier store(std::move(made));
    settle();
    process.backend()->clearRequestLog();
    signedIn = QStringLiteral("someone-else");
    EXPECT_THROW(test::waitForTask(store.undoDelete(QStringLiteral("token"), ada.account().userId, nullptr)), TimeUndoExpired);
    EXPECT_THROW(test::waitForTask(store.undoReassign({}, ada.account().userId, nullptr)), TimeUndoExpired);
    signedIn = ada.account().userId;
    EXPECT_THROW(test::waitForTask(store.undoDelete(QStringLiteral("token"), QStringLiteral("bo"), nullptr)), TimeUndoExpired)
        << "the acting user was another";
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
    EXPECT_EQ(TimeUndoExpired::message(), QStringLiteral("That can no longer be undone."));
}

TEST_F(TimeEditsTest, AWholeMoveShowsInTheWeekAtOnceAndAnAppsMoveOnlyWithTheAnswer)
{
    auto store = settledStore();
    const TimeEntry logged = test::waitForTask(
        store->log(minutesAgo(60), minutesAgo(30), QStringLiteral("t1"), team, std::nullopt, QStringLiteral("k1")));
    std::vector<TimeEntry> served{logged};
    auto week = weekOf(&served);
    ASSERT_TRUE(week->state().value);
    ASSERT_EQ(week->state().value->size(), 1u) << served.size();

    devbackend::ScriptedAnswer slow;
    slow.delayMs = 5'000;
    slow.body = R"({"data":[]})";
    slow.headers = {{"Content-Type", "application/json"}};
    slow.times = 2;
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/reassign"), slow);
    for (const bool byApp : {true, false}) {
        SCOPED_TRACE(byApp);
        test::waitForTask(week->refetch());
        ASSERT_EQ(week->state().value->size(), 1u) << week->state().error.value_or(QStringLiteral("no error")).toStdString() << served.size();
        auto moving = store->reassign({logged}, false, QStringLiteral("t2"), week.get(),
                                      byApp ? std::optional<QString>(QStringLiteral("code")) : std::nullopt);
        const TimeEntry shown = week->state().value->front();
        if (byApp) {
            EXPECT_EQ(shown, logged) << "a part of an entry moves only with the answer";
        } else {
            ASSERT_TRUE(shown.match);
            EXPECT_EQ(shown.match->reason, QStringLiteral("chosen"));
            EXPECT_EQ(shown.taskIds(), QStringList{QStringLiteral("t2")});
            EXPECT_EQ(shown.minutes, 30);
        }
        ASSERT_TRUE(test::pumpUntil([&] { return !requests(QStringLiteral("/reassign")).isEmpty(); }));
        process.clock().advanceMs(5'000);
        (void)test::waitForTask(std::move(moving));
        EXPECT_TRUE(week->state().value->empty()) << "the answer (nothing) replaces the moved entries";
        process.backend()->clearRequestLog();
    }
    const TimeEntry unpaid = TimeTrackingNotifier::placed(
        entryOn(QStringLiteral("x"), QStringLiteral("t1"), minutesAgo(10), minutesAgo(0)), true, std::nullopt, process.clock().now());
    EXPECT_EQ(unpaid.minutes, 0) << "moved to no task: no minutes and no allocation";
    EXPECT_TRUE(unpaid.allocations.empty());
    EXPECT_EQ(TimeTrackingNotifier::placed(entryOn(QStringLiteral("x"), QStringLiteral("t1"), minutesAgo(10), minutesAgo(0)),
                                           false, QStringLiteral("t2"), process.clock().now())
                  .minutes,
              10)
        << "a finished entry without minutes takes its span";
}

} // namespace
} // namespace tolvik
