#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "models/chat/messages/transcript_rows.h"
#include "providers/chat/rooms/open_room_views.h"
#include "screens/chat/message_jump.h"
#include "widgets/chat/transcript/jump_buttons.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/common/keyed_list.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

MessageList unreadTestRows(int from, int to, const std::function<void(ChatMessage&)>& shape = {})
{
    MessageList rows;
    for (int n = from; n <= to; ++n) {
        ChatMessage message = detailTestMessage(QStringLiteral("r1"), n);
        if (shape)
            shape(message);
        rows.items.append(message);
    }
    return rows;
}

ChatRoom unreadTestRoom(qint64 unread)
{
    ChatRoom room = detailTestRoom("r1");
    room.unreadCount = unread;
    return room;
}

TEST(MessageJumpTargetTest, OnlyARequestForTheShownRoomIsTaken)
{
    const JumpToMessageTarget target{QStringLiteral("r1"), QStringLiteral("m4")};
    EXPECT_EQ(jumpTargetFor(target, QStringLiteral("r1")), QStringLiteral("m4"));
    EXPECT_EQ(jumpTargetFor(target, QStringLiteral("r2")), std::nullopt);
    EXPECT_EQ(jumpTargetFor(target, std::nullopt), std::nullopt);
    EXPECT_EQ(jumpTargetFor(std::nullopt, QStringLiteral("r1")), std::nullopt);
}

TEST(PageUntilLoadedTest, PagesUntilTheMessageTheHistoryEndOrALimit)
{
    struct Case
    {
        const char* name;
        int foundAfterPages;   // -1: never
        int historyPages;      // pages before the history ends
        qint64 msPerPage;
        bool loaded;
        int pagesAsked;
    };
    const Case cases[] = {
        {"already loaded", 0, 100, 0, true, 0},
        {"three pages back", 3, 100, 0, true, 3},
        {"on the last page of history", 2, 2, 0, true, 2},
        {"history ends first", -1, 2, 0, false, 2},
        {"page cap", -1, 1000, 0, false, kJumpMaxPages},
        {"time limit", -1, 1000, 11'000, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        auto pages = std::make_shared<int>(0);
        auto load = [pages, &c, &clock]() -> QCoro::Task<std::optional<bool>> {
            ++*pages;
            clock.advanceMs(c.msPerPage);
            co_return *pages < c.historyPages;
        };
        auto read = [pages, &c] {
            QList<ChatMessage> rows{detailTestMessage(QStringLiteral("r1"), 99)};
            if (c.foundAfterPages >= 0 && *pages >= c.foundAfterPages)
                rows.prepend(detailTestMessage(QStringLiteral("r1"), 5));
            return rows;
        };
        EXPECT_EQ(test::waitForTask(pageUntilLoaded(load, QStringLiteral("m5"), read)), c.loaded);
        EXPECT_EQ(*pages, c.pagesAsked);
    }
}

using ChatDetailUnreadTest = ChatDetailScreenTest;

// Brings the list a long way up from its newest end, once its first positioning is over.
void readOlderRows(ChatDetailScreen& pane)
{
    MessageListView* list = pane.messageList();
    ASSERT_TRUE(test::pumpUntil([list] { return list->initialScrollDone(); }));
    test::drainEvents();
    list->setOffsetFromNewest(MessageListView::kFollowDistance + 400);
    test::drainEvents();
}

TEST_F(ChatDetailUnreadTest, AnchorSkipsOwnMessagesAndTheBadgeTakesTheLarger)
{
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(3);
        in.messages = unreadTestRows(1, 40, [](ChatMessage& m) {
            if (m.id == QLatin1String("m39") || m.id == QLatin1String("m40"))
                m.senderId = QStringLiteral("me");
        });
    });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), QStringLiteral("m36")) << "the third message back that is not the user's own";
    EXPECT_EQ(pane.messageList()->plan().dividerRowId, QStringLiteral("m36"));
    readOlderRows(pane);
    ASSERT_TRUE(pane.unreadJumps().scrollDownButton()->isVisibleTo(&pane));
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 3);

    // Two more unread arrive below the cached anchor: the badge and the divider count them, the anchor stays.
    set([](DetailTestInputs& in) {
        in.messages.items << detailTestMessage(QStringLiteral("r1"), 41) << detailTestMessage(QStringLiteral("r1"), 42);
    });
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), QStringLiteral("m36"));
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 3);
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 5);
    EXPECT_EQ(unreadDividerText(pane.messageList()->inputs().unreadCount), QStringLiteral("5 Unread Messages"));

    // The scroll-down tap clears the visit's unread state for good.
    pane.unreadJumps().scrollDownButton()->activate();
    test::drainEvents();
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 0);
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), std::nullopt);
    EXPECT_EQ(pane.messageList()->plan().dividerRowId, std::nullopt);
    set([](DetailTestInputs& in) { in.messages.items << detailTestMessage(QStringLiteral("r1"), 43); });
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), std::nullopt) << "no divider again in this visit";
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 0);
}

TEST_F(ChatDetailUnreadTest, AtTheNewestEndTheDividerStaysAndTheBadgeShowsNothing)
{
    // The newest rows are the user's own, so the room opens at the newest end with three unread above.
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(3);
        in.messages = unreadTestRows(1, 40, [](ChatMessage& m) {
            if (m.id == QLatin1String("m39") || m.id == QLatin1String("m40"))
                m.senderId = QStringLiteral("me");
        });
    });
    ChatDetailScreen& pane = makeScreen();
    MessageListView* list = pane.messageList();
    ASSERT_TRUE(test::pumpUntil([list] { return list->initialScrollDone(); }));
    test::drainEvents();
    ASSERT_EQ(list->offsetFromNewest(), 0);
    // Already at the newest end is no arrival there: the divider of the visit stays, but nothing lies below.
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 3);
    EXPECT_EQ(list->plan().dividerRowId, QStringLiteral("m36"));
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 0);
    EXPECT_FALSE(pane.unreadJumps().scrollDownButton()->isVisibleTo(&pane)) << "nothing to scroll down to";

    // Reading older rows shows the count below; coming back to the newest end clears it, and the button goes.
    list->setOffsetFromNewest(MessageListView::kFollowDistance + 400);
    test::drainEvents();
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 3);
    EXPECT_TRUE(pane.unreadJumps().scrollDownButton()->isVisibleTo(&pane));
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 3);
    list->setOffsetFromNewest(MessageListView::kFollowDistance);
    test::drainEvents();
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 0);
    EXPECT_EQ(list->plan().dividerRowId, std::nullopt);
    EXPECT_FALSE(pane.unreadJumps().scrollDownButton()->isVisibleTo(&pane));
}

// The messages of the list whose rows lie wholly below its view.
int rowsBelowTheView(MessageListView& list)
{
    KeyedList* rows = list.list();
    int below = 0;
    for (const ChatMessage& message : list.inputs().allMessages) {
        const std::optional<QString> key = list.rowKeyOf(message.id);
        if (key && rows->rowRect(*key).top() >= rows->viewport()->height())
            ++below;
    }
    return below;
}

// A room whose count reaches far past what is loaded (all of it unread): the badge counts only
// the rows a scroll down reveals, and falls as they come into view.
TEST_F(ChatDetailUnreadTest, TheBadgeCountsTheUnreadRowsBelowTheViewOnly)
{
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(525);
        in.messages = unreadTestRows(1, 120);
    });
    ChatDetailScreen& pane = makeScreen();
    MessageListView* list = pane.messageList();
    ASSERT_TRUE(test::pumpUntil([list] { return list->initialScrollDone(); }));
    test::drainEvents();
    list->setOffsetFromNewest(MessageListView::kFollowDistance + 900);
    test::drainEvents();
    const int farBelow = rowsBelowTheView(*list);
    ASSERT_GT(farBelow, 0);
    ASSERT_LT(farBelow, 120);
    ASSERT_TRUE(pane.unreadJumps().scrollDownButton()->isVisibleTo(&pane));
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), farBelow) << "not the room's 525";

    list->setOffsetFromNewest(MessageListView::kFollowDistance + 300);
    test::drainEvents();
    const int nearBelow = rowsBelowTheView(*list);
    ASSERT_LT(nearBelow, farBelow);
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), nearBelow);
    EXPECT_EQ(pane.unreadJumps().openUnreadCount(), 525) << "still away from the newest end";
}

// The room of agent replies as the list gives it: four of seven replies count, so the list's
// badge reads 4; the divider and the scroll-down badge say the same, and at the bottom nothing.
TEST_F(ChatDetailUnreadTest, ListBadgeDividerAndScrollDownBadgeAgreeOverAgentReplies)
{
    const AgentGenerationStatus statuses[] = {
        AgentGenerationStatus::complete,  AgentGenerationStatus::queued,   AgentGenerationStatus::failed,
        AgentGenerationStatus::streaming, AgentGenerationStatus::needsInput, AgentGenerationStatus::streaming,
        AgentGenerationStatus::complete,
    };
    MessageList rows = unreadTestRows(1, 30);
    int listed = 0;
    for (int i = 0; i < 7; ++i) {
        ChatMessage reply = detailTestMessage(QStringLiteral("r1"), 31 + i, "agent");
        reply.messageType = MessageType::aiResponse;
        reply.actorKind = QStringLiteral("agent");
        reply.generationStatus = statuses[i];
        rows.items.append(reply);
        listed += reply.countsUnread() ? 1 : 0;
    }
    ASSERT_EQ(listed, 4);
    set([&](DetailTestInputs& in) {
        in.selected = unreadTestRoom(listed);
        in.messages = rows;
    });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), QStringLiteral("m31")) << "the fourth reply back that counts";
    EXPECT_EQ(unreadDividerText(pane.messageList()->inputs().unreadCount), QStringLiteral("4 Unread Messages"));
    readOlderRows(pane);
    // At the oldest row every reply lies below the view.
    pane.messageList()->setOffsetFromNewest(1'000'000);
    test::drainEvents();
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 4);
    pane.messageList()->setOffsetFromNewest(0);
    test::drainEvents();
    EXPECT_EQ(pane.unreadJumps().scrollDownButton()->count(), 0);
}

// Scrolled up a little, beyond the distance at which new rows are followed, the user's own
// send brings the view back to the newest end, where the sent row then stands.
TEST_F(ChatDetailUnreadTest, OwnSendFollowsFromAViewScrolledUpALittle)
{
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(0);
        in.messages = unreadTestRows(1, 40);
    });
    ChatDetailScreen& pane = makeScreen();
    MessageListView* list = pane.messageList();
    ASSERT_TRUE(test::pumpUntil([list] { return list->initialScrollDone(); }));
    test::drainEvents();
    list->setOffsetFromNewest(MessageListView::kFollowDistance + 60);
    test::drainEvents();
    ASSERT_GT(list->offsetFromNewest(), MessageListView::kFollowDistance);

    pane.composer()->inputState()->userEdited(QStringLiteral("on my way"));
    pane.composer()->inputState()->sends().sendFromComposer();
    set([](DetailTestInputs& in) {
        ChatMessage mine = detailTestMessage(QStringLiteral("r1"), 41, "me");
        mine.status = MessageStatus::pending;
        in.messages.items << mine;
    });
    EXPECT_EQ(source->sent, QStringList{"on my way"});
    EXPECT_TRUE(test::pumpUntil([list] { return list->offsetFromNewest() == 0; }));
}

TEST_F(ChatDetailUnreadTest, AnchorAndMentionsWaitForTheUnreadRowsWhenTheFirstTranscriptHasOnlyOwnOnes)
{
    // The room opens on its newest row, the user's own; the unread rows arrive with the history.
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(3);
        in.messages = unreadTestRows(10, 10, [](ChatMessage& m) { m.senderId = QStringLiteral("me"); });
    });
    ChatDetailScreen& pane = makeScreen();
    set([](DetailTestInputs& in) {
        in.messages = unreadTestRows(1, 10, [](ChatMessage& m) {
            if (m.id == QLatin1String("m10"))
                m.senderId = QStringLiteral("me");
            if (m.id == QLatin1String("m8"))
                m.content = QStringLiteral("@[user:me:Me] look");
        });
    });
    EXPECT_EQ(pane.unreadJumps().unreadAnchor(), QStringLiteral("m7"));
    EXPECT_EQ(pane.messageList()->plan().dividerRowId, QStringLiteral("m7"));
    EXPECT_EQ(pane.unreadJumps().unreadMentionIds(), QStringList{"m8"});
    EXPECT_TRUE(pane.unreadJumps().mentionButton()->isVisibleTo(&pane));
}

TEST_F(ChatDetailUnreadTest, MentionButtonWalksUnreadMentionsOldestFirst)
{
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(4);
        in.messages = unreadTestRows(1, 8, [](ChatMessage& m) {
            // m5..m8 are unread: m6..m8 mention the user; m2, an older mention, is read.
            if (m.id == QLatin1String("m2") || m.id >= QLatin1String("m6"))
                m.content = QStringLiteral("@[user:me:Me] look");
        });
    });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.unreadJumps().unreadMentionIds(), (QStringList{"m6", "m7", "m8"}));
    ASSERT_TRUE(test::pumpUntil([&pane] { return pane.messageList()->initialScrollDone(); }));

    const QStringList expected = {
        QStringLiteral("Jumped to mention (2 remaining - tap @ again for next)"),
        QStringLiteral("Jumped to mention (1 remaining - tap @ again for next)"),
        QStringLiteral("Jumped to last mention"),
    };
    const QStringList targets = {"m6", "m7", "m8"};
    for (int tap = 0; tap < 3; ++tap) {
        ASSERT_TRUE(pane.unreadJumps().mentionButton()->isVisibleTo(&pane));
        EXPECT_EQ(pane.unreadJumps().mentionButton()->count(), 3 - tap);
        pane.unreadJumps().mentionButton()->activate();
        EXPECT_EQ(notices.value(tap), expected[tap]);
        EXPECT_TRUE(test::pumpUntil([&] { return pane.unreadJumps().jumpHighlightId() == targets[tap]; }));
    }
    test::drainEvents();
    EXPECT_FALSE(pane.unreadJumps().mentionButton()->isVisibleTo(&pane));
    EXPECT_TRUE(pane.unreadJumps().unreadMentionIds().isEmpty());
}

TEST_F(ChatDetailUnreadTest, NoMentionsLeftSaysSo)
{
    set([](DetailTestInputs& in) {
        in.selected = unreadTestRoom(2);
        in.messages = unreadTestRows(1, 4);
    });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_FALSE(pane.unreadJumps().mentionButton()->isVisibleTo(&pane));
    pane.unreadJumps().mentionButton()->activate();
    EXPECT_EQ(notices, QStringList{"No more mentions"});
}

TEST_F(ChatDetailUnreadTest, JumpPagesOlderHistoryCentresAndHighlightsTheMessage)
{
    test::FakeClock clock;
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = unreadTestRows(71, 110); // a view's worth and more: the list does not page by itself
    });
    // Each older page brings twenty rows; the third holds m25, with a meeting notice right above it.
    int pagesWhenFound = 0;
    source->onOlder = [this, &pagesWhenFound]() -> std::optional<bool> {
        if (source->olderPages > 3)
            return false;
        const int newestOfPage = 70 - 20 * (source->olderPages - 1);
        if (newestOfPage == 30)
            pagesWhenFound = source->olderPages;
        MessageList page = unreadTestRows(newestOfPage - 19, newestOfPage, [](ChatMessage& m) {
            if (m.id == QLatin1String("m24")) {
                m.senderId = QStringLiteral("system");
                m.messageType = MessageType::system;
                m.metadata = Json{{"system_event", "meeting_starting"}};
            }
        });
        set([&page](DetailTestInputs& in) { in.messages.items = page.items + in.messages.items; });
        return newestOfPage > 30;
    };
    ChatDetailScreen& pane = makeScreen();
    scope->read(jumpToMessageProvider).setState(JumpToMessageTarget{QStringLiteral("r1"), QStringLiteral("m25")});
    ASSERT_TRUE(test::pumpUntil([&pane] { return pane.unreadJumps().jumpHighlightId().has_value(); }));
    EXPECT_EQ(scope->read(jumpToMessageProvider).state(), std::nullopt) << "taken, so no other pane repeats it";
    EXPECT_EQ(pagesWhenFound, 3);
    EXPECT_EQ(pane.unreadJumps().jumpHighlightId(), QStringLiteral("m25"));
    EXPECT_EQ(pane.messageList()->inputs().jumpTargetId, QStringLiteral("m25"));
    KeyedList* rows = pane.messageList()->list();
    const QRect row = rows->rowRect(QStringLiteral("m25"));
    EXPECT_GT(row.height(), 0);
    EXPECT_LE(std::abs(row.center().y() - rows->viewport()->height() / 2), row.height())
        << "the message's own row is centred, not one shifted by the hidden notice";

    clock.advanceMs(RoomUnreadJumps::kJumpHighlightDelayMs + RoomUnreadJumps::kJumpHighlightMs - 1);
    EXPECT_EQ(pane.unreadJumps().jumpHighlightId(), QStringLiteral("m25"));
    clock.advanceMs(1);
    EXPECT_EQ(pane.unreadJumps().jumpHighlightId(), std::nullopt);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(ChatDetailUnreadTest, JumpRequestsForOtherRoomsWaitAndMissingMessagesAreReported)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = unreadTestRows(1, 40);
    });
    ChatDetailScreen& pane = makeScreen();
    const JumpToMessageTarget elsewhere{QStringLiteral("r2"), QStringLiteral("m1")};
    scope->read(jumpToMessageProvider).setState(elsewhere);
    test::drainEvents();
    EXPECT_EQ(scope->read(jumpToMessageProvider).state(), elsewhere);
    EXPECT_EQ(pane.unreadJumps().jumpHighlightId(), std::nullopt);

    pane.unreadJumps().jumpToMessage(QStringLiteral("gone"));
    ASSERT_TRUE(test::pumpUntil([this] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{"Original message not found"});
    EXPECT_EQ(source->olderPages, 1) << "paged until the history ended";
    EXPECT_EQ(pane.unreadJumps().jumpHighlightId(), std::nullopt);
}

} // namespace
} // namespace tolvik
