#include "screens/call_log/call_history_lens.h"

#include "dev_backend.h"
#include "providers/call_log/call_history_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/notifications/account_notifications.h"
#include "providers/state/state_container.h"
#include "screens/chat/room_side_slot.h"
#include "services/calls/missed_call_badge_tracker.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "utils/time/iso_time.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

namespace tolvik {
namespace {

// The calls lens of Ada's window over the stand-in, with calls written as the call routes keep them.
class CallHistoryLensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = &window.signIn(ada);
        bob = process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        room = process.backend()->createRoom(QStringLiteral("direct"), QString(), QString(), ada.account().userId,
                                             {ada.account().userId, bob.userId});
    }

    void seedCalls(int count, bool adaCalls = false)
    {
        Json ids = Json::array();
        for (int i = 0; i < count; ++i) {
            const std::string id = "call-" + std::to_string(i);
            const qint64 at = 1767085200 - i * 60;
            const Json call = {{"caller_id", (adaCalls ? ada.account().userId : bob.userId).toStdString()},
                               {"status", i == 0 && !adaCalls ? "missed" : "ended"},
                               {"created_at", formatWireTime(Instant::fromSeconds(at)).toStdString()},
                               {"ended_at", formatWireTime(Instant::fromSeconds(at + 30)).toStdString()},
                               {"answer",
                                {{"pk", "pk-" + std::to_string(i)},
                                 {"call_id", id},
                                 {"call_type", "voice"},
                                 {"chat_room_id", room.toStdString()},
                                 {"participants", {bob.userId.toStdString(), ada.account().userId.toStdString()}}}}};
            process.backend()->store().setMeta(QString::fromStdString("call:" + id), QString::fromStdString(call.dump()));
            ids.push_back(id);
        }
        process.backend()->store().setMetaJson(QStringLiteral("call_ids"), ids);
    }

    std::unique_ptr<CallHistoryLens> makeLens()
    {
        auto lens = std::make_unique<CallHistoryLens>(window.state(), [this](const QString& id) { opened.append(id); });
        lens->resize(360, 600);
        lens->show();
        return lens;
    }

    static qsizetype historyRows(const CallHistoryLens& lens)
    {
        qsizetype rows = 0;
        for (const QString& key : lens.keys())
            rows += key.startsWith(QLatin1String("call-history-")) ? 1 : 0;
        return rows;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
    test::DevBackendAccount bob;
    QString room;
    QStringList opened;
};

TEST_F(CallHistoryLensTest, OpeningShowsTheHistoryAndClearsTheMissedBadge)
{
    seedCalls(3);
    MissedCallBadgeTracker& missed = accountNotificationsOf(*session).missedCalls();
    missed.markMissed(room);
    missed.markMissed(QStringLiteral("another-room"));
    ASSERT_EQ(missed.unseenCount(), 2);

    const auto lens = makeLens();
    ASSERT_TRUE(test::pumpUntil([&] { return historyRows(*lens) == 3; }, 10000));
    EXPECT_EQ(lens->keys().first(), QStringLiteral("head-history"));
    EXPECT_TRUE(lens->keys().contains(QStringLiteral("call-history-pk-0")));
    EXPECT_EQ(missed.unseenCount(), 0);

    // The meetings lens has none: its own empty text.
    lens->pills()->valueChosen(QVariant(int(CallLensKind::meetings)));
    ASSERT_TRUE(test::pumpUntil([&] { return lens->keys() == QStringList{QStringLiteral("state-empty")}; }, 10000));
    lens->pills()->valueChosen(QVariant(int(CallLensKind::all)));
    EXPECT_EQ(historyRows(*lens), 3) << "all's page is shown at once from the cache";
}

// Ada's own calls in her direct room with Bob are named after Bob, not the kind of room.
TEST_F(CallHistoryLensTest, AnOutgoingDirectCallIsNamedAfterThePersonCalled)
{
    seedCalls(1, true);
    const auto lens = makeLens();
    ASSERT_TRUE(test::pumpUntil([&] { return historyRows(*lens) == 1; }, 10000));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (const CallListRow* row : lens->findChildren<CallListRow*>())
            if (row->view().tile.title == QLatin1String("Bob"))
                return true;
        return false;
    }, 10000)) << "the row is titled "
               << (lens->findChildren<CallListRow*>().isEmpty()
                       ? std::string("nothing")
                       : lens->findChildren<CallListRow*>().first()->view().tile.title.toStdString());
    for (const CallListRow* row : lens->findChildren<CallListRow*>())
        EXPECT_TRUE(row->view().outgoing);
}

// The phone of a row places a call in its room as the room's own call button does: the room
// opens and takes the request, which makes the call and rings the others.
TEST_F(CallHistoryLensTest, CallingBackOpensTheRoomAndAsksItToPlaceTheCall)
{
    seedCalls(1);
    ChatRoom direct;
    direct.id = room;
    direct.type = ChatRoomType::direct;
    window.state().read(roomsNotifierProvider).addRoom(direct);
    const auto lens = makeLens();
    CallListRow* row = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<CallListRow*> rows = lens->findChildren<CallListRow*>();
        row = rows.isEmpty() ? nullptr : rows.first();
        return row && row->view().callBackEnabled;
    }, 10000));
    Q_EMIT row->callBackRequested();
    EXPECT_EQ(opened, QStringList{room});
    EXPECT_EQ(window.state().read(outgoingCallRequestProvider).state(),
              std::optional<OutgoingCallRequest>(OutgoingCallRequest{room, CallType::voice}));
}

TEST_F(CallHistoryLensTest, ScrollingNearTheEndAsksForTheNextPageOnce)
{
    seedCalls(60);
    const auto lens = makeLens();
    ASSERT_TRUE(test::pumpUntil([&] { return historyRows(*lens) == 50; }, 10000));
    CallHistoryNotifier& history = window.state().read(callHistoryProvider);
    ASSERT_TRUE(history.state().hasMore);
    QScrollBar* bar = lens->list()->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_TRUE(test::pumpUntil([&] { return historyRows(*lens) == 60; }, 10000));
    EXPECT_FALSE(history.state().hasMore);
    bar->setValue(bar->maximum());
    test::drainEvents();
    EXPECT_EQ(historyRows(*lens), 60);
}

TEST_F(CallHistoryLensTest, AFailedFirstReadOffersRetry)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = -1;
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/call_history/list"), down);
    const auto lens = makeLens();
    ASSERT_TRUE(test::pumpUntil([&] { return lens->keys() == QStringList{QStringLiteral("state-failed")}; }, 15000));
    seedCalls(1);
    process.backend()->clearOverrides();
    auto* retry = lens->findChild<AppButton*>(QStringLiteral("call-history-retry"));
    ASSERT_TRUE(retry);
    retry->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return historyRows(*lens) == 1; }, 10000));
}

// With meeting capture's record button in the header, the pills stay whole: where both do not fit
// (the sidebar at a 1100-point window) the button takes a row of its own and Meetings is clickable.
TEST_F(CallHistoryLensTest, ThePillsStayWholeBesideTheRecordButtonOrAboveIt)
{
    auto& sideViews = window.state().read(roomSideViewsProvider);
    auto views = sideViews.state() ? std::make_shared<RoomSideViews>(*sideViews.state()) : std::make_shared<RoomSideViews>();
    views->recordMeetingButton = [](StateContainer&, QWidget* parent) -> QWidget* {
        auto* button = new QWidget(parent);
        button->setObjectName(QStringLiteral("tour-record"));
        button->setFixedSize(90, 28);
        return button;
    };
    sideViews.setState(views);
    const auto lens = makeLens();
    QWidget* record = lens->findChild<QWidget*>(QStringLiteral("tour-record"));
    ASSERT_NE(record, nullptr);
    const auto whole = [](QWidget* widget) {
        return widget && widget->isVisible() && widget->visibleRegion().boundingRect().size() == widget->size();
    };
    const auto pillsWhole = [&] {
        for (int i = 0; i < 3; ++i)
            if (!whole(lens->pills()->pillCell(i)))
                return false;
        return !lens->pills()->canScrollForward();
    };
    for (const int width : {280, 520}) {
        SCOPED_TRACE(width);
        lens->resize(width, 600);
        ASSERT_TRUE(test::pumpUntil([&] { return pillsWhole() && whole(record); }, 3000))
            << "a pill or the record button is clipped";
        const bool beside = record->mapTo(lens.get(), QPoint(0, 0)).y() < lens->pills()->mapTo(lens.get(), QPoint(0, lens->pills()->height())).y();
        EXPECT_EQ(beside, width >= 520) << "beside the pills only where both fit";
    }
    lens->resize(280, 600);
    ASSERT_TRUE(test::pumpUntil([&] { return pillsWhole(); }, 3000));
    QWidget* meetings = lens->pills()->pillCell(2);
    QTest::mouseClick(meetings, Qt::LeftButton, {}, meetings->rect().center());
    EXPECT_TRUE(test::pumpUntil([&] { return window.state().read(callHistoryProvider).state().kind == CallLensKind::meetings; }, 3000));
}

} // namespace
} // namespace tolvik
