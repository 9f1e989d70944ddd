#include "providers/call_log/call_history_notifier.h"

#include "services/backend/backend_api_exception.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <deque>

namespace tolvik {
namespace {

Json historyNotifierRow(const QString& id, Json extra = Json::object())
{
    Json row = {{"id", id.toStdString()}, {"created_at", "2026-12-30T09:15:00Z"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return row;
}

CallHistoryPage historyNotifierPage(const QStringList& ids, std::optional<QString> next = std::nullopt,
                                    const QStringList& ongoing = {})
{
    CallHistoryPage page;
    for (const QString& id : ids)
        page.calls.push_back(historyNotifierRow(id));
    for (const QString& id : ongoing)
        page.ongoing.push_back(historyNotifierRow(id, {{"session_id", QString(QStringLiteral("s-") + id).toStdString()}, {"is_active", true}}));
    if (next)
        page.next = CallHistoryCursor{Instant::fromSeconds(1767085200), *next};
    return page;
}

QStringList historyNotifierIds(const QList<CallHistory>& entries)
{
    QStringList ids;
    for (const CallHistory& entry : entries)
        ids.append(entry.id);
    return ids;
}

// Ports whose every answer the test gives by hand, in the order the requests came.
struct HistoryScript
{
    struct Read
    {
        CallLensKind kind;
        std::optional<CallHistoryCursor> after;
        Completer<CallHistoryPage> answer;
    };
    std::deque<Read> reads;
    int readCount = 0;
    QStringList removals, restores, deletions;
    Completer<bool> removal;
    std::function<void(const QString&, const Json&)> events;
    QStringList libraryDrops;
    int libraryPutBacks = 0;

    CallHistoryPorts ports()
    {
        CallHistoryPorts ports;
        ports.read = [this](CallLensKind kind, std::optional<CallHistoryCursor> after) -> QCoro::Task<CallHistoryPage> {
            ++readCount;
            reads.push_back(Read{kind, after, {}});
            const Completer<CallHistoryPage> answer = reads.back().answer;
            co_return co_await answer.task();
        };
        ports.removeForMe = [this](QString key) -> QCoro::Task<bool> {
            removals.append(key);
            const Completer<bool> answer = removal;
            co_return co_await answer.task();
        };
        ports.restoreForMe = [this](QString key) -> QCoro::Task<void> {
            restores.append(key);
            co_return;
        };
        ports.deleteForEveryone = [this](QString key) -> QCoro::Task<bool> {
            deletions.append(key);
            co_return false;
        };
        ports.followCallEvents = [this](std::function<void(const QString&, const Json&)> sink) {
            events = std::move(sink);
            return std::function<void()>([] {});
        };
        ports.dropFromLibrary = [this](const QString& key) {
            libraryDrops.append(key);
            return std::function<void()>([this] { ++libraryPutBacks; });
        };
        return ports;
    }

    // Answers the oldest open read.
    void answer(const CallHistoryPage& page)
    {
        ASSERT_FALSE(reads.empty());
        Read read = reads.front();
        reads.pop_front();
        read.answer.complete(page);
        test::drainEvents();
    }
    // Answers the newest open read.
    void answerLast(const CallHistoryPage& page)
    {
        ASSERT_FALSE(reads.empty());
        Read read = reads.back();
        reads.pop_back();
        read.answer.complete(page);
        test::drainEvents();
    }
    void fail()
    {
        ASSERT_FALSE(reads.empty());
        Read read = reads.front();
        reads.pop_front();
        read.answer.fail(BackendApiException(500, "server_error", "Boom"));
        test::drainEvents();
    }
};

class CallHistoryNotifierTest : public ::testing::Test
{
protected:
    test::FakeClock clock;
    HistoryScript script;
    std::unique_ptr<CallHistoryNotifier> history = std::make_unique<CallHistoryNotifier>(script.ports(), clock);
    const CallHistoryState& state() const { return history->state(); }
};

TEST_F(CallHistoryNotifierTest, SwitchingBackShowsTheCachedPageAtOnceThenTheFreshRead)
{
    script.answer(historyNotifierPage({"a1", "a2"}));
    ASSERT_TRUE(state().fetched);

    history->setKind(CallLensKind::meetings);
    EXPECT_TRUE(state().calls.isEmpty());
    EXPECT_FALSE(state().fetched);
    ASSERT_EQ(script.reads.size(), 1u);
    EXPECT_EQ(script.reads.front().kind, CallLensKind::meetings);
    script.answer(historyNotifierPage({"m1"}));

    history->setKind(CallLensKind::all);
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "a2"})) << "the cached page, before any answer";
    EXPECT_TRUE(state().fetched);
    script.answer(historyNotifierPage({"a0", "a1", "a2"}));
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a0", "a1", "a2"}));
}

TEST_F(CallHistoryNotifierTest, AResultForALensNoLongerShownIsNeitherShownNorCached)
{
    history->setKind(CallLensKind::meetings); // while the first read of all runs
    ASSERT_EQ(script.reads.size(), 1u);
    script.answer(historyNotifierPage({"a1"}));
    EXPECT_TRUE(state().calls.isEmpty());
    EXPECT_FALSE(state().fetched);
    ASSERT_EQ(script.reads.size(), 1u) << "the lens shown is read next";
    EXPECT_EQ(script.reads.front().kind, CallLensKind::meetings);
    script.answer(historyNotifierPage({"m1"}));
    EXPECT_EQ(historyNotifierIds(state().calls), QStringList{"m1"});

    history->setKind(CallLensKind::all);
    EXPECT_FALSE(state().fetched) << "all's stale page was not cached";
    EXPECT_TRUE(state().calls.isEmpty());
}

TEST_F(CallHistoryNotifierTest, AFailedFirstReadShowsOnlyWhenNothingIsShown)
{
    script.fail();
    EXPECT_TRUE(state().failed);
    EXPECT_FALSE(state().loading);

    history->fetch();
    script.answer(historyNotifierPage({"a1"}));
    EXPECT_FALSE(state().failed);

    history->fetch();
    script.fail();
    EXPECT_FALSE(state().failed) << "a lens that shows a page keeps it";
    EXPECT_EQ(historyNotifierIds(state().calls), QStringList{"a1"});
}

TEST_F(CallHistoryNotifierTest, ARowWithoutCreatedAtLeavesTheRestOfThePageShown)
{
    CallHistoryPage page = historyNotifierPage({"a1", "bad", "a2"});
    page.calls[1].erase("created_at");
    script.answer(page);
    EXPECT_FALSE(state().failed);
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "a2"}));
}

TEST_F(CallHistoryNotifierTest, AReadThatNeverAnswersIsGivenUpAfterTenSeconds)
{
    clock.advanceMs(CallHistoryNotifier::kReadTimeoutMs + 1);
    test::drainEvents();
    EXPECT_TRUE(state().failed);
    EXPECT_FALSE(state().loading);
}

TEST_F(CallHistoryNotifierTest, OngoingEventsForAListedCallCauseNoReadAndOthersOneAfterTheQuiet)
{
    script.answer(historyNotifierPage({"a1"}, std::nullopt, {"live"}));
    const int reads = script.readCount;
    for (int i = 0; i < 3; ++i) {
        script.events("calls.session", Json{{"session_id", "s-live"}, {"status", "ongoing"}});
        clock.advanceMs(200);
    }
    clock.advanceMs(1000);
    EXPECT_EQ(script.readCount, reads);

    script.events("calls.session", Json{{"session_pk", "other"}, {"status", "ongoing"}});
    clock.advanceMs(300);
    script.events("calls.knock", Json{});
    script.events("calls.session", Json{{"session_pk", "other"}, {"status", "ongoing"}});
    clock.advanceMs(499);
    EXPECT_EQ(script.readCount, reads) << "the quiet starts again at the last event";
    clock.advanceMs(1);
    EXPECT_EQ(script.readCount, reads + 1);
    clock.advanceMs(2000);
    EXPECT_EQ(script.readCount, reads + 1);

    // A listed call that ended is news, and so is "calls.ended".
    script.answer(historyNotifierPage({"a1"}, std::nullopt, {"live"}));
    script.events("calls.session", Json{{"session_id", "s-live"}, {"status", "ended"}});
    clock.advanceMs(500);
    EXPECT_EQ(script.readCount, reads + 2);
}

TEST_F(CallHistoryNotifierTest, ALensWhoseFirstReadFailedWaitsForRetry)
{
    script.fail();
    script.events("calls.ended", Json::object());
    clock.advanceMs(600);
    EXPECT_EQ(script.readCount, 1);
}

TEST_F(CallHistoryNotifierTest, NextPagesAddOnlyNewEntriesAndOnlyForTheirCursor)
{
    script.answer(historyNotifierPage({"a1", "a2"}, QStringLiteral("a2")));
    ASSERT_TRUE(state().hasMore);
    history->loadMore();
    history->loadMore(); // one next page at a time
    ASSERT_EQ(script.reads.size(), 1u);
    EXPECT_EQ(script.reads.front().after->beforeId, "a2");
    script.answer(historyNotifierPage({"a2", "a3", "a3"})); // held before, and twice in the page
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "a2", "a3"}));
    EXPECT_FALSE(state().hasMore);
    history->loadMore();
    EXPECT_TRUE(script.reads.empty()) << "no cursor, nothing more to ask";

    // A first-page read replaced the cursor while the next page was on its way.
    history->fetch();
    script.answer(historyNotifierPage({"a1", "a2"}, QStringLiteral("a2")));
    history->loadMore();
    history->fetch();
    script.answerLast(historyNotifierPage({"a1", "a2"}, QStringLiteral("a2-new")));
    script.answer(historyNotifierPage({"z9"})); // the next page, late
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "a2"}));
}

TEST_F(CallHistoryNotifierTest, UndoBeforeTheAnswerPutsTheRowBackAtOnceAndRestoresAfterTheRemoval)
{
    script.answer(historyNotifierPage({"a1", "m1", "a2"}));
    auto removal = test::followTask(history->removeMeetingForMe(MeetingRowTarget{QStringLiteral("room-1"), "m1"}));
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "a2"}));
    EXPECT_EQ(script.libraryDrops, QStringList{"m1"});

    auto undo = test::followTask(history->restoreMeetingForMe(MeetingRowTarget{QStringLiteral("room-1"), "m1"}));
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "m1", "a2"})) << "back at its index at once";
    EXPECT_EQ(script.libraryPutBacks, 1);
    test::drainEvents();
    EXPECT_TRUE(script.restores.isEmpty()) << "the restore waits for the removal";

    script.removal.complete(false);
    test::pumpUntil([&] { return undo->done; });
    EXPECT_EQ(script.restores, QStringList{"m1"});
    ASSERT_TRUE(undo->value);
    EXPECT_FALSE(*undo->value);
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "m1", "a2"}));
    EXPECT_EQ(script.readCount, 1) << "an undone removal needs no fresh read";
    ASSERT_TRUE(removal->done);
}

TEST_F(CallHistoryNotifierTest, AFailedRemovalPutsTheRowBackWithItsErrorAndUndoSendsNoRestore)
{
    script.answer(historyNotifierPage({"a1", "a2", "m1"}));
    auto removal = test::followTask(history->removeMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    // The list shrank meanwhile: the row goes back at the end.
    history->fetch();
    script.answer(historyNotifierPage({"a1"}));
    script.removal.fail(BackendApiException(409, "conflict", "Still recording"));
    test::pumpUntil([&] { return removal->done; });
    ASSERT_TRUE(removal->value);
    EXPECT_EQ(*removal->value, std::optional<QString>("Still recording"));
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "m1"}));
    EXPECT_EQ(state().meetingErrors.value("m1"), "Couldn't remove it: Still recording");

    auto undo = test::followTask(history->restoreMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    test::pumpUntil([&] { return undo->done; });
    EXPECT_TRUE(script.restores.isEmpty());
    EXPECT_EQ(script.readCount, 2);

    // The next write clears the error.
    script.removal = Completer<bool>();
    auto again = test::followTask(history->removeMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    EXPECT_FALSE(state().meetingErrors.contains("m1"));
    script.removal.complete(true);
    test::pumpUntil([&] { return again->done; });
}

TEST_F(CallHistoryNotifierTest, UndoWhileARemovalIsFailingSendsNoRestoreAndKeepsOneRow)
{
    script.answer(historyNotifierPage({"a1", "m1"}));
    auto removal = test::followTask(history->removeMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    auto undo = test::followTask(history->restoreMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    script.removal.fail(BackendApiException(500, "server_error", "Boom"));
    test::pumpUntil([&] { return undo->done && removal->done; });
    EXPECT_TRUE(script.restores.isEmpty());
    EXPECT_EQ(historyNotifierIds(state().calls), (QStringList{"a1", "m1"}));
    ASSERT_TRUE(undo->value);
    EXPECT_FALSE(*undo->value);
}

TEST_F(CallHistoryNotifierTest, ARestoreWithoutAPendingRemovalReadsTheRowBackFromTheServer)
{
    script.answer(historyNotifierPage({"a1", "m1"}));
    auto removal = test::followTask(history->removeMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    script.removal.complete(false);
    test::pumpUntil([&] { return removal->done; });
    history->forgetRemoval("m1"); // the undo offer closed
    auto restore = test::followTask(history->restoreMeetingForMe(MeetingRowTarget{std::nullopt, "m1"}));
    test::pumpUntil([&] { return restore->done; });
    EXPECT_EQ(script.restores, QStringList{"m1"});
    EXPECT_EQ(historyNotifierIds(state().calls), QStringList{"a1"}) << "not put back by hand";
    EXPECT_EQ(script.readCount, 2);
}

TEST_F(CallHistoryNotifierTest, DeletingForEveryoneDropsTheRowOnlyOnceTheServerAgreed)
{
    script.answer(historyNotifierPage({"a1", "m1"}));
    auto deletion = test::followTask(history->deleteMeetingForEveryone(MeetingRowTarget{std::nullopt, "m1"}));
    test::pumpUntil([&] { return deletion->done; });
    EXPECT_EQ(script.deletions, QStringList{"m1"});
    EXPECT_EQ(historyNotifierIds(state().calls), QStringList{"a1"});
    EXPECT_EQ(script.libraryDrops, QStringList{"m1"});
    EXPECT_EQ(script.libraryPutBacks, 0);
}

TEST_F(CallHistoryNotifierTest, NothingRunsAfterTheHolderIsGone)
{
    script.answer(historyNotifierPage({"a1"}));
    script.events("calls.ended", Json::object());
    history.reset();
    clock.advanceMs(1000);
    EXPECT_EQ(script.readCount, 1);
}

} // namespace
} // namespace tolvik
