// The tracker window's actions as the main window runs them, over a signed-in window and the stand-in.
#include "providers/time_tracking/tracker_main_actions.h"

#include "dev_backend.h"
#include "models/time_tracking/tracker_rules.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/time_tracking/cached_week_notifier.h"
#include "providers/time_tracking/desktop_tracker_feed.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/time_tracking/tracker_held_week.h"
#include "providers/time_tracking/tracker_wendo.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

class TrackerMainActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake clock starts on a Wednesday morning: the last hours are this week in every zone.
        scope = std::make_unique<StateContainer>(
            window.state(), std::vector<ProviderOverride>{walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                AccountSession* session = watch.watch(accountSessionProvider);
                return session ? std::optional<QString>(session->userId()) : std::nullopt;
            }),
                                                          // The time store reads the signed-in user through this scope.
                                                          timeTrackingProvider.inScope()});
        window.signIn(ada);
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("team"), ada.account().userId);
        wendo = std::make_unique<TrackerWendo>(*scope, [] {});
        week = std::make_unique<TrackerHeldWeek>(*scope);
        actions = new TrackerMainActions(*scope, *week, *wendo);
    }
    void TearDown() override
    {
        week.reset();
        wendo.reset();
        scope.reset();
    }

    Instant minutesAgo(qint64 minutes) { return process.clock().now().plusMicros(-minutes * 60'000'000); }
    TimeEntry logged(qint64 fromMinutesAgo, qint64 toMinutesAgo, const QString& taskId)
    {
        TimeTrackingNotifier& store = scope->read(timeTrackingProvider);
        return test::waitForTask(store.log(minutesAgo(fromMinutesAgo), minutesAgo(toMinutesAgo), taskId, team,
                                           std::nullopt, QStringLiteral("k-%1").arg(++logs)));
    }
    // Holds the week and waits until it shows the entry.
    void heldWith(const QString& entryId)
    {
        if (!week->held())
            week->hold([] {});
        WeekEntriesNotifier* read = week->notifier();
        ASSERT_TRUE(read);
        test::waitForTask(read->refetch());
        ASSERT_TRUE(test::pumpUntil([&] { return taskOf(entryId).has_value(); }, 5000)) << entryId.toStdString();
    }
    std::optional<QString> taskOf(const QString& entryId)
    {
        for (const TimeEntry& entry : week->entries())
            if (entry.id == entryId)
                return entry.taskIds().isEmpty() ? QString() : entry.taskIds().first();
        return std::nullopt;
    }
    QString refusalOf(QCoro::Task<void> task)
    {
        try {
            test::waitForTask(std::move(task));
        } catch (const TrackerActionFailed& refused) {
            return refused.message();
        }
        return QString();
    }
    qsizetype reassigns() { return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries/reassign"), "POST").size(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::unique_ptr<StateContainer> scope;
    QString team;
    std::unique_ptr<TrackerWendo> wendo;
    std::unique_ptr<TrackerHeldWeek> week;
    TrackerMainActions* actions = nullptr; // the thread owner's child
    int logs = 0;
};

TEST_F(TrackerMainActionsTest, AMoveUndoesOnceAndAnUnheldWeekKnowsNoRow)
{
    const TimeEntry entry = logged(90, 60, QStringLiteral("t1"));
    // Before the tracker window first opened nothing is held: every row is unknown.
    EXPECT_EQ(refusalOf([&]() -> QCoro::Task<void> {
                  TrackerBlockTarget target{entry.id};
                  (void)co_await actions->moveBlock(std::move(target), false, QStringLiteral("t2"));
              }()),
              QStringLiteral("That block has changed. Open My week to change it."));
    heldWith(entry.id);

    const TrackerBlockChange moved = test::waitForTask(actions->moveBlock({entry.id}, false, QStringLiteral("t2")));
    EXPECT_EQ(moved.undoKey, QStringLiteral("1"));
    EXPECT_FALSE(moved.label.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return taskOf(entry.id) == QStringLiteral("t2"); }, 5000));

    test::waitForTask(actions->undo(moved.undoKey));
    ASSERT_TRUE(test::pumpUntil([&] { return taskOf(entry.id) == QStringLiteral("t1"); }, 5000));
    EXPECT_EQ(refusalOf(actions->undo(moved.undoKey)), QStringLiteral("That can no longer be undone."));
    EXPECT_EQ(refusalOf(actions->undo(QString())), QStringLiteral("That can no longer be undone."));
}

TEST_F(TrackerMainActionsTest, TwentyUndosAreKeptAndTheOldestLeavesFirst)
{
    const TimeEntry entry = logged(90, 60, QStringLiteral("t1"));
    heldWith(entry.id);
    QStringList keys;
    for (int move = 0; move < 21; ++move)
        keys.append(test::waitForTask(actions->moveBlock({entry.id}, false, QStringLiteral("t%1").arg(move + 2))).undoKey);
    EXPECT_EQ(keys.first(), QStringLiteral("1"));
    EXPECT_EQ(keys.last(), QStringLiteral("21"));
    EXPECT_EQ(actions->undoKeys().size(), 20);

    const qsizetype before = reassigns();
    EXPECT_EQ(refusalOf(actions->undo(keys.first())), QStringLiteral("That can no longer be undone."));
    EXPECT_EQ(reassigns(), before) << "a dropped undo sends nothing";
    for (qsizetype at = keys.size() - 1; at >= 1; --at)
        EXPECT_EQ(refusalOf(actions->undo(keys.at(at))), QString()) << keys.at(at).toStdString();
    EXPECT_TRUE(actions->undoKeys().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return taskOf(entry.id) == QStringLiteral("t2"); }, 5000))
        << "undone newest first, the block is back on the first move's target";
}

TEST_F(TrackerMainActionsTest, AnUndoCutOffTriesAgainAndAnotherAccountsUndoDoesNothing)
{
    const TimeEntry entry = logged(90, 60, QStringLiteral("t1"));
    heldWith(entry.id);
    const TrackerBlockChange moved = test::waitForTask(actions->moveBlock({entry.id}, false, QStringLiteral("t2")));

    devbackend::ScriptedAnswer cut;
    cut.dropConnection = true;
    cut.times = 0; // the client's own retry is cut off too
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/reassign"), cut);
    const QString failed = refusalOf(actions->undo(moved.undoKey));
    process.backend()->clearOverrides();
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_NE(failed, QStringLiteral("That can no longer be undone."));
    EXPECT_EQ(actions->undoKeys(), QStringList{moved.undoKey}) << "kept under its key";
    EXPECT_EQ(refusalOf(actions->undo(moved.undoKey)), QString());
    ASSERT_TRUE(test::pumpUntil([&] { return taskOf(entry.id) == QStringLiteral("t1"); }, 5000));

    const TrackerBlockChange again = test::waitForTask(actions->moveBlock({entry.id}, false, QStringLiteral("t3")));
    window.signOut();
    test::TestSignIn bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    window.signIn(bo);
    ASSERT_TRUE(test::pumpUntil([&] { return scope->read(walletUserIdProvider).state() == bo.account().userId; }, 5000));
    const qsizetype before = reassigns();
    EXPECT_EQ(refusalOf(actions->undo(again.undoKey)), QStringLiteral("That can no longer be undone."));
    EXPECT_EQ(reassigns(), before);
    EXPECT_TRUE(actions->undoKeys().isEmpty());
}

TEST_F(TrackerMainActionsTest, RowTargetsRefuseWhatIsNotThere)
{
    const TimeEntry entry = logged(90, 60, QStringLiteral("t1"));
    heldWith(entry.id);
    TrackerBlockTarget session{entry.id};
    session.agentSession = QStringLiteral("nope");
    EXPECT_EQ(refusalOf([&]() -> QCoro::Task<void> { (void)co_await actions->moveBlock(session, false, std::nullopt); }()),
              QStringLiteral("That agent session is not here any more."));
    TrackerBlockTarget window{entry.id};
    window.windowKey = QStringLiteral("window|code|x");
    EXPECT_EQ(refusalOf([&]() -> QCoro::Task<void> { (void)co_await actions->deleteTime(window); }()),
              QStringLiteral("That window has changed. Open the row again to change it."));
    EXPECT_EQ(refusalOf(actions->setWindowRole(entry.id, QStringLiteral("window|code|x"), TrackerRole::primary)),
              QStringLiteral("That window has changed. Open the row again to change it."));
    EXPECT_EQ(refusalOf(actions->setWindowRole(QStringLiteral("gone"), QStringLiteral("k"), TrackerRole::primary)),
              QStringLiteral("That block has changed. Open My week to change it."));
}

TEST_F(TrackerMainActionsTest, TurningOnAfterTheReviewStaysOutOfTheMainWindowAndForgettingCountsTitles)
{
    auto* feed = new DesktopTrackerFeed(*scope);
    ASSERT_TRUE(test::pumpUntil([&] { return feed->notifier() != nullptr; }, 5000));
    SyncedPreferencesNotifier& store = scope->read(syncedPreferencesProvider);
    store.load(ada.account().userId);
    ASSERT_TRUE(test::pumpUntil([&] { return store.state().userId == ada.account().userId; }, 5000));
    store.set(QStringLiteral("time-tracker.settings"), Json::parse(R"({"reviewedAt":"2026-03-02T10:00:00Z"})"));
    int shown = 0;
    TrackerMainActionsHost host;
    host.showMainWindow = [&shown]() -> QCoro::Task<void> {
        ++shown;
        co_return;
    };
    actions->setHost(host);
    test::waitForTask(actions->turnOn());
    EXPECT_EQ(store.state().values["time-tracker.settings"]["track"], true);
    EXPECT_EQ(shown, 0);

    // Never reviewed and no window view to run the check in: the sentence, after the window came forward.
    store.set(QStringLiteral("time-tracker.settings"), Json::object());
    EXPECT_EQ(refusalOf(actions->turnOn()), QStringLiteral("Open Tolvik to turn the tracker on the first time."));
    EXPECT_EQ(shown, 1);

    const QList<std::pair<QStringList, QString>> cases{
        {{QStringLiteral("Inbox")}, QStringLiteral("Deleted that detail from this computer.")},
        {{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("Deleted 3 details from this computer.")},
        {{}, QStringLiteral("Deleted 0 details from this computer.")},
    };
    for (const auto& [titles, line] : cases)
        EXPECT_EQ(test::waitForTask(actions->forgetDetails({QStringLiteral("e1")}, titles)), line);
    EXPECT_EQ(test::waitForTask(actions->neverTrack(std::nullopt, QStringLiteral("news.example"), TrackerLevel::hide, std::nullopt)),
              QStringLiteral("Hiding details of news.example. Its details for this block are gone."));
}

} // namespace
} // namespace tolvik
