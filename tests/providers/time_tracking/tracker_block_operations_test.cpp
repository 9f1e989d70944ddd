#include "providers/time_tracking/tracker_block_operations.h"

#include "models/tasks/records/task.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "support/fakes/fake_tracker_block.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Instant kOpsT0 = Instant::fromSeconds(1741078800); // 09:00

Instant opsAt(int minutes, int seconds = 0)
{
    return kOpsT0.plusMicros((qint64(minutes) * 60 + seconds) * 1000000);
}

TimeEntry opsEntry(const char* id, int from, int to, bool running = false, std::vector<TrackerApp> apps = {})
{
    TimeEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.source = QStringLiteral("activity");
    entry.clientId = QStringLiteral("c-") + entry.id;
    entry.startedAt = opsAt(from);
    if (!running)
        entry.endedAt = opsAt(to);
    entry.running = running;
    entry.minutes = to - from;
    entry.apps = std::move(apps);
    return entry;
}

TrackerApp opsApp(std::optional<QString> id, const char* name, qint64 minutes, std::vector<TimeSpan> spans = {})
{
    TrackerApp app;
    app.appId = std::move(id);
    app.name = QString::fromUtf8(name);
    app.minutes = minutes;
    app.spans = std::move(spans);
    return app;
}

TrackerLocalWindow opsWindow(const char* appName, const char* key, std::vector<TrackerSpan> spans)
{
    TrackerLocalWindow window;
    window.appId = QStringLiteral("id.") + QString::fromUtf8(appName);
    window.appName = QString::fromUtf8(appName);
    window.key = QString::fromUtf8(key);
    window.states.push_back({QStringLiteral("State"), std::move(spans)});
    return window;
}

QString refusalOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const TrackerBlockRefusal& refusal) {
        return refusal.message();
    }
    return {};
}

TEST(TrackerBlockDelete, WholeBlockStillRecordedElsewhereIsRefusedBeforeAnythingIsSent)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    TrackerBlockRef block{opsEntry("e2", 10, 20, true), {opsEntry("e1", 0, 10), opsEntry("e2", 10, 20, true)}, {}};
    const QString refusal = refusalOf([&] { test::waitForTask(deleteTrackerTime(block, {}, {}, store, tracker)); });
    EXPECT_EQ(refusal, QStringLiteral("Another computer is still recording this row. Delete it there, or once it has ended."));
    EXPECT_TRUE(store.deletes.empty());
    EXPECT_TRUE(tracker.calls.isEmpty());
}

TEST(TrackerBlockDelete, WholeBlockRunningHereEndsTheActivitiesFirstAndTakesOnlyEndedAgents)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    tracker.here = {QStringLiteral("e2")};
    TimeEntry agentDone = opsEntry("a1", 0, 5);
    agentDone.source = QStringLiteral("agent");
    TimeEntry agentRunning = opsEntry("a2", 5, 15, true);
    agentRunning.source = QStringLiteral("agent");
    TrackerBlockRef block{opsEntry("e2", 10, 20, true), {opsEntry("e1", 0, 10), opsEntry("e2", 10, 20, true)},
                          {agentDone, agentRunning}};
    store.deletedSeconds = 1200;
    const auto outcome = test::waitForTask(deleteTrackerTime(block, {}, {}, store, tracker));
    EXPECT_EQ(tracker.calls, QStringList{QStringLiteral("end c-e1,c-e2")});
    ASSERT_EQ(store.deletes.size(), 1u);
    EXPECT_EQ(store.deletes[0].entryIds, (QStringList{QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("a1")}));
    EXPECT_FALSE(store.deletes[0].pieces);
    EXPECT_EQ(outcome.label, QStringLiteral("Deleted 20m"));
    EXPECT_EQ(outcome.undo, QStringLiteral("tok"));
}

TEST(TrackerBlockDelete, AppWithWindowsRecordedHereSendsOnlyTheirSpansInOneRequest)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    const TrackerApp mail = opsApp(QStringLiteral("id.Mail"), "Mail", 20, {{opsAt(0), opsAt(20)}});
    const TimeEntry e1 = opsEntry("e1", 0, 10, false, {mail});
    const TimeEntry e2 = opsEntry("e2", 10, 20, false, {mail});
    tracker.here = {QStringLiteral("e1"), QStringLiteral("e2")};
    tracker.windows[QStringLiteral("e1")] = {opsWindow("Mail", "window|mail|a", {{opsAt(1), opsAt(1, 20)}}),
                                             opsWindow("Web", "window|web|b", {{opsAt(2), opsAt(5)}})};
    tracker.windows[QStringLiteral("e2")] = {opsWindow("Mail", "window|mail|a", {{opsAt(12), opsAt(12, 20)}})};
    store.deletedSeconds = 40;
    const auto outcome = test::waitForTask(deleteTrackerTime({e2, {e1, e2}, {}}, mail, {}, store, tracker));
    ASSERT_EQ(store.deletes.size(), 1u);
    ASSERT_TRUE(store.deletes[0].pieces);
    const TrackerBlockStore::Pieces expected = {{QStringLiteral("e1"), {{opsAt(1), opsAt(1, 20)}}},
                                                {QStringLiteral("e2"), {{opsAt(12), opsAt(12, 20)}}}};
    EXPECT_EQ(*store.deletes[0].pieces, expected);
    EXPECT_EQ(outcome.label, QStringLiteral("Deleted <1m"));
}

TEST(TrackerBlockDelete, NothingThisComputerCanDeleteIsRefused)
{
    const TrackerApp mail = opsApp(QStringLiteral("id.Mail"), "Mail", 20, {{opsAt(0), opsAt(20)}});
    FakeBlockStore store;
    FakeBlockTracker tracker;
    // An app without windows here while every entry still runs.
    const TimeEntry running = opsEntry("e1", 0, 20, true, {mail});
    EXPECT_EQ(refusalOf([&] { test::waitForTask(deleteTrackerTime({running, {}, {}}, mail, {}, store, tracker)); }),
              kTrackerNothingToDeleteHere);
    // A window of a block recorded on another computer.
    const TimeEntry ended = opsEntry("e2", 0, 20, false, {mail});
    const TrackerHeldWindow held{std::nullopt, opsWindow("Mail", "window|mail|a", {{opsAt(1), opsAt(2)}})};
    EXPECT_EQ(refusalOf([&] { test::waitForTask(deleteTrackerTime({ended, {}, {}}, {}, held, store, tracker)); }),
              kTrackerNothingToDeleteHere);
    EXPECT_TRUE(store.deletes.empty());
}

TEST(TrackerBlockDelete, RunningEntryIsCutBeforeItsWindowSpansAreTaken)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    const TimeEntry running = opsEntry("e1", 0, 20, true);
    tracker.here = {QStringLiteral("e1")};
    tracker.cut = opsAt(15);
    tracker.windows[QStringLiteral("open")] = {opsWindow("Mail", "window|mail|a", {{opsAt(1), opsAt(3)}})};
    const TrackerHeldWindow held{QStringLiteral("State"), opsWindow("Mail", "window|mail|a", {})};
    test::waitForTask(deleteTrackerTime({running, {}, {}}, {}, held, store, tracker));
    EXPECT_EQ(tracker.calls, (QStringList{QStringLiteral("cut c-e1"), QStringLiteral("between")}));
    ASSERT_EQ(store.deletes.size(), 1u);
    EXPECT_EQ(store.deletes[0].pieces->at(0).second, (std::vector<TimeSpan>{{opsAt(1), opsAt(3)}}));
}

TrackerMoveHooks opsHooks(QStringList& shown, std::function<QCoro::Task<void>()>* undo,
                          std::optional<TrackerTaskChoice> pick = TrackerTaskChoice{false, QStringLiteral("t1")})
{
    TrackerMoveHooks hooks;
    hooks.pick = [pick](const TimeEntry&) -> QCoro::Task<std::optional<TrackerTaskChoice>> { co_return pick; };
    hooks.tasks = [] {
        TaskData data;
        data.id = QStringLiteral("t1");
        data.title = QStringLiteral("Fix login");
        return QList<Task>{Task(data)};
    };
    hooks.showUndo = [&shown, undo](const QString& label, std::function<QCoro::Task<void>()> run) {
        shown.append(QStringLiteral("undo: ") + label);
        if (undo)
            *undo = std::move(run);
    };
    hooks.showMessage = [&shown](const QString& text) { shown.append(text); };
    hooks.now = [] { return opsAt(60); };
    return hooks;
}

TEST(TrackerBlockMove, ASpanMoveFailingOnTheThirdEntryKeepsTheFirstTwoWithTheirUndo)
{
    FakeBlockStore store;
    store.failMoveAt = 2;
    FakeBlockTracker tracker;
    std::vector<TimeEntry> rows;
    for (int i = 0; i < 3; ++i) {
        const QString id = QStringLiteral("e%1").arg(i);
        rows.push_back(opsEntry(id.toUtf8().constData(), i * 10, i * 10 + 10));
        tracker.here.insert(id);
        tracker.windows[id] = {opsWindow("Mail", "window|mail|a", {{opsAt(i * 10), opsAt(i * 10 + 1)}})};
    }
    const TrackerHeldWindow held{std::nullopt, tracker.windows[QStringLiteral("e0")].front()};
    QStringList shown;
    std::function<QCoro::Task<void>()> undo;
    const bool moved = test::waitForTask(moveTrackerTime({rows.back(), rows, {}}, {}, held, false, false,
                                                         opsHooks(shown, &undo), store, tracker));
    EXPECT_TRUE(moved);
    ASSERT_EQ(store.moves.size(), 3u);
    EXPECT_EQ(shown, QStringList{QStringLiteral("undo: Moved 2m to Fix login. Something went wrong.")});
    ASSERT_TRUE(undo);
    test::waitForTask(undo());
    ASSERT_EQ(store.undone.size(), 1u);
    ASSERT_EQ(store.undone[0].size(), 2u);
    EXPECT_EQ(store.undone[0][0].entryIds, QStringList{QStringLiteral("e0")});
    EXPECT_EQ(store.undone[0][1].entryIds, QStringList{QStringLiteral("e1")});
    EXPECT_TRUE(tracker.calls.contains(QStringLiteral("windowMoved whole")));
}

TEST(TrackerBlockMove, ASpanMoveFailingOnItsFirstRequestIsAPlainFailure)
{
    FakeBlockStore store;
    store.failMoveAt = 0;
    FakeBlockTracker tracker;
    const TimeEntry e = opsEntry("e0", 0, 10);
    tracker.here = {QStringLiteral("e0")};
    tracker.windows[QStringLiteral("e0")] = {opsWindow("Mail", "window|mail|a", {{opsAt(0), opsAt(1)}})};
    QStringList shown;
    const bool moved = test::waitForTask(moveTrackerTime({e, {}, {}}, {}, TrackerHeldWindow{std::nullopt, tracker.windows[QStringLiteral("e0")][0]},
                                                         false, false, opsHooks(shown, nullptr), store, tracker));
    EXPECT_FALSE(moved);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Something went wrong.")});
}

TEST(TrackerBlockMove, AnAppAloneInTheBlockMovesTheWholeBlockAndTheRunFollows)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    const TrackerApp mail = opsApp(QStringLiteral("m"), "Mail", 10);
    TimeEntry entry = opsEntry("e1", 0, 10, false, {mail});
    entry.minutes = 0; // the label falls back to the span in minutes
    const auto outcome = test::waitForTask(
        reassignTrackerTime({entry, {}, {}}, std::nullopt, {}, {true, std::nullopt}, {}, store, tracker, opsAt(60)));
    ASSERT_EQ(store.moves.size(), 1u);
    EXPECT_FALSE(store.moves[0].appId);
    EXPECT_EQ(outcome.label, QStringLiteral("Marked 10m not work"));
    EXPECT_EQ(tracker.calls, (QStringList{QStringLiteral("runMoved 1 1 -"), QStringLiteral("notedNotWork e1")}));

    FakeBlockStore alone;
    FakeBlockTracker aloneTracker;
    test::waitForTask(reassignTrackerTime({entry, {}, {}}, mail, {}, {false, QStringLiteral("t9")}, {}, alone, aloneTracker,
                                          opsAt(60)));
    ASSERT_EQ(alone.moves.size(), 1u);
    EXPECT_FALSE(alone.moves[0].appId);
    EXPECT_EQ(aloneTracker.calls, QStringList{QStringLiteral("runMoved 1 0 t9")});
}

TEST(TrackerBlockMove, AnAppWithOneIdMovesFromTheEndedEntryWhereItHasMostMinutes)
{
    const TrackerApp notes = opsApp(QStringLiteral("n"), "Notes", 1);
    const auto run = [&](std::vector<TimeEntry> rows) {
        FakeBlockStore store;
        FakeBlockTracker tracker;
        test::waitForTask(reassignTrackerTime({rows.back(), rows, {}}, notes, {}, {false, std::nullopt}, {}, store, tracker,
                                              opsAt(60)));
        EXPECT_EQ(store.moves.size(), 1u);
        EXPECT_EQ(store.moves.at(0).appId, QStringLiteral("n"));
        return store.moves.at(0).entryIds;
    };
    const TrackerApp mail = opsApp(QStringLiteral("m"), "Mail", 5);
    EXPECT_EQ(run({opsEntry("e1", 0, 10, false, {mail, opsApp(QStringLiteral("n"), "Notes", 2)}),
                   opsEntry("e2", 10, 20, false, {mail, opsApp(QStringLiteral("n"), "Notes", 7)}),
                   opsEntry("e3", 20, 30, true, {mail, opsApp(QStringLiteral("n"), "Notes", 9)})}),
              QStringList{QStringLiteral("e2")});
    EXPECT_EQ(run({opsEntry("e1", 0, 10, true, {mail, notes}), opsEntry("e2", 10, 20, true, {mail, notes})}),
              QStringList{QStringLiteral("e2")});
}

TEST(TrackerBlockMove, AnAppSeenUnderTwoIdsMovesItsSpansFromEndedEntriesOnly)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    const TrackerApp mail = opsApp(QStringLiteral("m"), "Mail", 5);
    const std::vector<TimeEntry> rows = {
        opsEntry("e1", 0, 10, false, {mail, opsApp(QStringLiteral("n1"), "Notes", 2, {{opsAt(1), opsAt(3)}})}),
        opsEntry("e2", 10, 20, false, {mail, opsApp(QStringLiteral("n2"), "Notes", 2, {{opsAt(11), opsAt(13)}})}),
        opsEntry("e3", 20, 30, true, {mail, opsApp(QStringLiteral("n2"), "Notes", 2, {{opsAt(21), opsAt(23)}})})};
    const auto outcome = test::waitForTask(reassignTrackerTime({rows.back(), rows, {}}, opsApp(std::nullopt, "Notes", 6), {},
                                                               {false, QStringLiteral("gone")}, {}, store, tracker, opsAt(60)));
    ASSERT_EQ(store.moves.size(), 2u);
    EXPECT_EQ(store.moves[0].spans, (std::vector<TimeSpan>{{opsAt(1), opsAt(3)}}));
    EXPECT_EQ(store.moves[1].entryIds, QStringList{QStringLiteral("e2")});
    EXPECT_EQ(outcome.label, QStringLiteral("Moved 4m to the task"));
    EXPECT_EQ(outcome.undo.size(), 2u);
}

TEST(TrackerBlockMove, NotWorkFromThePickerIsCountedAndAFailedUndoSaysSo)
{
    FakeBlockStore store;
    store.failUndo = true;
    FakeBlockTracker tracker;
    QStringList shown;
    std::function<QCoro::Task<void>()> undo;
    const TimeEntry entry = opsEntry("e1", 0, 10, false, {opsApp(QStringLiteral("m"), "Mail", 10)});
    TimeEntry agent = opsEntry("a1", 0, 5);
    agent.source = QStringLiteral("agent");
    const bool moved = test::waitForTask(moveTrackerTime({entry, {}, {agent}}, {}, {}, false, false,
                                                         opsHooks(shown, &undo, TrackerTaskChoice{true, std::nullopt}),
                                                         store, tracker));
    EXPECT_TRUE(moved);
    ASSERT_EQ(store.moves.size(), 1u);
    EXPECT_EQ(store.moves[0].entryIds, (QStringList{QStringLiteral("e1"), QStringLiteral("a1")}));
    EXPECT_TRUE(tracker.calls.contains(QStringLiteral("notedNotWork e1")));
    ASSERT_TRUE(undo);
    test::waitForTask(undo());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("undo: Marked 10m not work"), QStringLiteral("Something went wrong.")}));
}

TEST(TrackerBlockMove, DismissingThePickerSendsNothing)
{
    FakeBlockStore store;
    FakeBlockTracker tracker;
    QStringList shown;
    const bool moved = test::waitForTask(moveTrackerTime({opsEntry("e1", 0, 10), {}, {}}, {}, {}, false, false,
                                                         opsHooks(shown, nullptr, std::nullopt), store, tracker));
    EXPECT_FALSE(moved);
    EXPECT_TRUE(store.moves.empty());
    EXPECT_TRUE(shown.isEmpty());
}

TEST(TrackerBlockMove, LabelsNameTheTarget)
{
    TaskData untitled;
    untitled.id = QStringLiteral("t2");
    const QList<Task> tasks{Task(untitled)};
    const struct
    {
        TrackerTaskChoice choice;
        const char* label;
    } cases[] = {
        {{false, std::nullopt}, "Moved 10m back to Unsorted"},
        {{false, QStringLiteral("t2")}, "Moved 10m to Untitled task"},
        {{false, QStringLiteral("t3")}, "Moved 10m to the task"},
    };
    for (const auto& c : cases) {
        FakeBlockStore store;
        FakeBlockTracker tracker;
        const auto outcome = test::waitForTask(
            reassignTrackerTime({opsEntry("e1", 0, 10), {}, {}}, {}, {}, c.choice, tasks, store, tracker, opsAt(60)));
        EXPECT_EQ(outcome.label, QString::fromUtf8(c.label));
    }
    EXPECT_EQ(neverTrackedLine(TrackerLevel::hide, QStringLiteral("Mail")),
              QStringLiteral("Hiding details of Mail. Its details for this block are gone."));
    EXPECT_EQ(neverTrackedLine(TrackerLevel::never, QStringLiteral("Mail")),
              QStringLiteral("Never tracking Mail. Its details for this block are gone."));
    EXPECT_EQ(draftResolvedLine(false, std::nullopt, QStringLiteral("Fix")), QStringLiteral("Moved its time to Fix; the draft is gone."));
    EXPECT_EQ(draftResolvedLine(false, 90, QStringLiteral("Fix")), QStringLiteral("Moved 1h 30m to Fix; the draft is gone."));
}

} // namespace
} // namespace tolvik
