#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/room_unread_jumps.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "providers/chat/rooms/chat_node_source.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/composer/message_input.h"
#include "screens/chat/room_composer.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/calls/call_row.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/chat/threads/thread_row_view.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/skeleton.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include "providers/chat/rooms/room_side_items.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

TEST_F(ChatDetailScreenTest, MessageAreaWithNothingToListShowsEmptySkeletonOrError)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("empty"));
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("messageAreaEmpty"))->text(),
              QStringLiteral("No messages yet. Start the conversation!"));

    set([](DetailTestInputs& in) { in.synced = false; });
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("skeleton"));
    QWidget* skeleton = pane.findChild<QWidget*>(QStringLiteral("messageListSkeleton"));
    ASSERT_TRUE(skeleton);
    int rows = 0;
    for (QObject* child : skeleton->children())
        rows += dynamic_cast<SkeletonMessageBubble*>(child) ? 1 : 0;
    EXPECT_EQ(rows, 8);

    // Only the retained room shown: the skeleton, even when synced.
    set([](DetailTestInputs& in) {
        in.synced = true;
        in.selected.reset();
    });
    EXPECT_EQ(pane.currentRoomId(), QStringLiteral("r1"));
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("skeleton"));

    // A node that failed to load, with nothing to list: the error and Retry.
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    scope->read(chatNodeErrorProvider).setState(QStringLiteral("boom"));
    test::drainEvents();
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("error"));
    EXPECT_EQ(errorText(), QStringLiteral("Couldn't load this conversation"));
    pane.findChild<AppButton*>(QStringLiteral("messageAreaRetry"))->activate();
    test::drainEvents();
    EXPECT_EQ(source->refreshes, 1);

    set([](DetailTestInputs& in) {
        ChatRoom thread = detailTestRoom("t1");
        thread.parentRoomId = QStringLiteral("r1");
        in.selected = thread;
    });
    EXPECT_EQ(errorText(), QStringLiteral("Couldn't load this thread"));

    // Rows already there stay shown whatever the node reports.
    set([](DetailTestInputs& in) { in.messages = MessageList{{detailTestMessage(QStringLiteral("t1"), 1)}}; });
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("list"));
}

TEST_F(ChatDetailScreenTest, SilentAgentRepliesAndFoldedDelegationsAreNotListed)
{
    test::FakeClock clock;
    const auto agentRow = [&clock](const char* id, std::optional<AgentGenerationStatus> status, const char* aiContext,
                                   const char* metadata) {
        ChatMessage m = detailTestMessage(QStringLiteral("r1"), 9);
        m.id = QString::fromLatin1(id);
        m.senderId = QStringLiteral("agent");
        m.actorKind = QStringLiteral("agent");
        m.messageType = MessageType::aiResponse;
        m.generationStatus = status;
        m.content = status == AgentGenerationStatus::queued ? QString() : QStringLiteral("Plan");
        m.createdAt = clock.now();
        if (aiContext)
            m.aiContext = *parseJson(QString::fromUtf8(aiContext));
        if (metadata)
            m.metadata = *parseJson(QString::fromUtf8(metadata));
        return m;
    };
    set([&](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages.items = {
            detailTestMessage(QStringLiteral("r1"), 1),
            agentRow("parent", AgentGenerationStatus::complete,
                     R"({"agent": {"run_id": "p1", "steps": [{"kind": "delegation", "thread_room_id": "t1"}]}})",
                     nullptr),
            agentRow("anchor", AgentGenerationStatus::complete, nullptr,
                     R"({"delegation": {"parent_run_id": "p1", "thread_room_id": "t1"}})"),
            agentRow("silent", AgentGenerationStatus::queued, nullptr, nullptr),
        };
    });
    ChatDetailScreen& pane = makeScreen();
    const auto listed = [&pane] {
        QStringList ids;
        for (const ChatMessage& m : pane.messageList()->inputs().messages)
            ids << m.id;
        return ids;
    };
    EXPECT_EQ(listed(), (QStringList{"m1", "parent"}));
    EXPECT_EQ(pane.messageList()->inputs().allMessages.size(), 4) << "the divider still sees every room row";

    // Once the silent reply has been quiet for 300 s it is drawn as stalled, without another change.
    clock.advanceMs(299'000);
    test::drainEvents();
    EXPECT_EQ(listed(), (QStringList{"m1", "parent"}));
    clock.advanceMs(1'000);
    test::drainEvents();
    EXPECT_EQ(listed(), (QStringList{"m1", "parent", "silent"}));
}

TEST_F(ChatDetailScreenTest, WithNoRoomThePaneShowsItsEmptyStateInBothThemes)
{
    struct BrightnessBack
    {
        ~BrightnessBack() { ThemeController::instance().setBrightness(Brightness::Light); }
    } back;
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(brightness == Brightness::Dark ? "dark" : "light");
        ThemeController::instance().setBrightness(brightness);
        set([](DetailTestInputs& in) { in.selected.reset(); });
        ChatDetailScreen& pane = makeScreen();
        auto* empty = pane.findChild<AppEmptyState*>(QStringLiteral("chatNoRoomState"));
        ASSERT_TRUE(empty);
        ASSERT_TRUE(empty->isVisible());
        EXPECT_EQ(empty->titleLabel()->text(), chatNoRoomTitle());
        EXPECT_EQ(empty->messageLabel()->text(), chatNoRoomMessage());

        // Centred in the pane, and its title drawn in ink that stands off the canvas.
        const QRect title(empty->titleLabel()->mapTo(&pane, QPoint(0, 0)), empty->titleLabel()->size());
        EXPECT_LE(std::abs(empty->mapTo(&pane, empty->rect().center()).y() - pane.rect().center().y()), 2);
        EXPECT_LE(std::abs(title.center().x() - pane.rect().center().x()), 2);
        const QImage shot = pane.grab().toImage();
        const QColor canvas = chatCanvasColor();
        int inked = 0;
        for (int y = title.top(); y <= title.bottom(); ++y) {
            for (int x = title.left(); x <= title.right(); ++x) {
                const QColor at = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
                if (std::abs(at.lightness() - canvas.lightness()) > 60)
                    ++inked;
            }
        }
        EXPECT_GT(inked, 0);

        // A room takes the pane; the state comes back once nothing is shown again.
        set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1", QStringLiteral("team-a")); });
        EXPECT_FALSE(empty->isVisible());
        set([](DetailTestInputs& in) {
            in.selected.reset();
            in.workspace = QStringLiteral("team-b");
        });
        EXPECT_FALSE(pane.shownRoom());
        EXPECT_TRUE(empty->isVisible());
        dropScreen();
        set([](DetailTestInputs& in) { in.workspace.reset(); });
    }
}

TEST_F(ChatDetailScreenTest, RetainedRoomStaysUntilItLeavesTheActiveWorkspace)
{
    set([](DetailTestInputs& in) {
        in.workspace = QStringLiteral("team-a");
        in.selected = detailTestRoom("r1", QStringLiteral("team-a"));
    });
    ChatDetailScreen& pane = makeScreen();
    set([](DetailTestInputs& in) { in.selected.reset(); });
    ASSERT_TRUE(pane.shownRoom());
    EXPECT_EQ(pane.shownRoom()->id, QStringLiteral("r1"));

    set([](DetailTestInputs& in) { in.workspace = QStringLiteral("team-b"); });
    EXPECT_FALSE(pane.shownRoom());
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("none"));

    // With no active workspace a room of a team is not retained; a room without one is.
    set([](DetailTestInputs& in) {
        in.workspace.reset();
        in.selected = detailTestRoom("r2");
    });
    set([](DetailTestInputs& in) { in.selected.reset(); });
    ASSERT_TRUE(pane.shownRoom());
    EXPECT_EQ(pane.shownRoom()->id, QStringLiteral("r2"));
}

TEST_F(ChatDetailScreenTest, SmartSchedulingGatesTheHeaderAndTheComposersCreateEvent)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& pane = makeScreen();
    pane.resize(1000, 800);
    test::drainEvents();
    ComposerAttachmentActions* attachments = pane.composer()->input()->attachmentActions();
    EXPECT_EQ(pane.findChild<QWidget*>(QStringLiteral("chat_header_schedule")), nullptr);
    EXPECT_FALSE(attachments->menuActions().event);

    set([](DetailTestInputs& in) { in.smartScheduling = true; });
    EXPECT_NE(pane.findChild<QWidget*>(QStringLiteral("chat_header_schedule")), nullptr);
    DesktopAttachmentMenuActions actions = attachments->menuActions();
    ASSERT_TRUE(actions.event);
    actions.event();
    const std::optional<SchedulePanelRequest> docked = scope->read(dockedSchedulePanelProvider).state();
    ASSERT_TRUE(docked);
    EXPECT_EQ(docked->roomId, QStringLiteral("r1"));

    // Turned off again, the action is withdrawn.
    scope->read(dockedSchedulePanelProvider).setState(std::nullopt);
    set([](DetailTestInputs& in) { in.smartScheduling = false; });
    EXPECT_EQ(pane.findChild<QWidget*>(QStringLiteral("chat_header_schedule")), nullptr);
    EXPECT_FALSE(attachments->menuActions().event);
}

// Where the room and the docked schedule panel fit side by side the panel docks; on a window
// between that and the sheet width it opens over the room, which stays, instead of covering it.
TEST_F(ChatDetailScreenTest, TheSchedulePanelDocksOnlyWhereTheRoomKeepsItsWidth)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.smartScheduling = true;
    });
    ChatDetailScreen& pane = makeScreen();
    int sheets = 0;
    auto views = std::make_shared<RoomSideViews>(*scope->read(roomSideViewsProvider).state());
    views->showSchedulePanel = [&sheets](QWidget*, StateContainer&, SchedulePanelRequest request) {
        EXPECT_EQ(request.roomId, QStringLiteral("r1"));
        ++sheets;
    };
    scope->read(roomSideViewsProvider).setState(views);
    const struct
    {
        int width;
        bool docked;
    } cases[] = {{1000, true}, {820, false}, {1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        scope->read(dockedSchedulePanelProvider).setState(std::nullopt);
        pane.resize(c.width, 800);
        test::drainEvents();
        const int sheetsBefore = sheets;
        ComposerAttachmentActions* attachments = pane.composer()->input()->attachmentActions();
        DesktopAttachmentMenuActions actions = attachments->menuActions();
        ASSERT_TRUE(actions.event);
        actions.event();
        EXPECT_EQ(scope->read(dockedSchedulePanelProvider).state().has_value(), c.docked);
        EXPECT_EQ(sheets - sheetsBefore, c.docked ? 0 : 1);
    }
    scope->read(dockedSchedulePanelProvider).setState(std::nullopt);
}

TEST_F(ChatDetailScreenTest, AKeptRoomShowsItsCachedMessagesNotTheSkeleton)
{
    const auto listed = [this] {
        QStringList ids;
        for (const ChatMessage& m : screen->messageList()->inputs().messages)
            ids << m.id;
        return ids;
    };
    MessageCacheNotifier& cache = scope->read(messageCacheNotifierProvider);
    cache.setCacheFor(QStringLiteral("r1"), {detailTestMessage(QStringLiteral("r1"), 1),
                                             detailTestMessage(QStringLiteral("r1"), 2)});
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 1), detailTestMessage(QStringLiteral("r1"), 2)}};
    });
    ChatDetailScreen& pane = makeScreen();
    ASSERT_EQ(pane.areaShowing(), QStringLiteral("list"));

    // The selection goes (a filter hid the room) and the open list with it.
    set([](DetailTestInputs& in) {
        in.selected.reset();
        in.messages = MessageList{};
    });
    ASSERT_EQ(pane.currentRoomId(), QStringLiteral("r1"));
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("list"));
    EXPECT_EQ(listed(), (QStringList{"m1", "m2"}));

    // What reaches the room meanwhile arrives in its cached list, and shows; other rooms' rows do not.
    cache.append(QStringLiteral("r1"), detailTestMessage(QStringLiteral("r1"), 3));
    cache.setCacheFor(QStringLiteral("r2"), {detailTestMessage(QStringLiteral("r2"), 9)});
    test::drainEvents();
    EXPECT_EQ(listed(), (QStringList{"m1", "m2", "m3"}));

    // Selected again, the open list is what shows.
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 2)}};
    });
    EXPECT_EQ(listed(), (QStringList{"m2"}));
    cache.append(QStringLiteral("r1"), detailTestMessage(QStringLiteral("r1"), 4));
    test::drainEvents();
    EXPECT_EQ(listed(), (QStringList{"m2"}));
}

// Counts the paints a widget takes.
class DetailPaintCount final : public QObject
{
public:
    explicit DetailPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(ChatDetailScreenTest, ASwitchToARoomStillReadingKeepsTheLastFrameUntilItsRowsAreIn)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 1)}};
    });
    ChatDetailScreen& pane = makeScreen();
    ASSERT_EQ(pane.areaShowing(), QStringLiteral("list"));
    DetailPaintCount skeleton(pane.findChild<QWidget*>(QStringLiteral("messageListSkeleton")));
    DetailPaintCount list(pane.messageList()->list()->viewport());

    // Switched while the new room's rows are read: no skeleton is painted, the
    // composer already writes to the new room, the rest waits for the rows.
    set([](DetailTestInputs& in) {
        ChatRoom next = detailTestRoom("r2");
        next.name = QStringLiteral("Second");
        in.selected = next;
        in.messages = MessageList{};
        in.synced = false;
        in.loadState = ChatLoadState::loading;
    });
    EXPECT_TRUE(pane.holdsFirstFrame());
    EXPECT_EQ(pane.currentRoomId(), QStringLiteral("r2"));
    EXPECT_EQ(pane.composer()->inputState()->currentChatId(), QStringLiteral("r2"));
    EXPECT_EQ(skeleton.paints, 0);
    const int listPaintsBefore = list.paints;

    // The rows and the load state come in one turn: one frame, complete.
    set([](DetailTestInputs& in) {
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r2"), 7)}};
        in.synced = true;
        in.loadState = ChatLoadState::loadedNonEmpty;
    });
    EXPECT_FALSE(pane.holdsFirstFrame());
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("list"));
    EXPECT_EQ(pane.headerArea().header()->inputs().room.id, QStringLiteral("r2"));
    EXPECT_EQ(pane.headerArea().header()->title(), QStringLiteral("Second"));
    EXPECT_EQ(pane.headerArea().header()->inputs().loadState, ChatLoadState::loadedNonEmpty);
    test::pumpUntil([&] { return list.paints > listPaintsBefore; }, 1000);
    EXPECT_GT(list.paints, listPaintsBefore);
    EXPECT_EQ(skeleton.paints, 0);

    // Rows that do not come in time: the skeleton and the header show after the hold.
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r3");
        in.messages = MessageList{};
        in.synced = false;
        in.loadState = ChatLoadState::loading;
    });
    EXPECT_TRUE(pane.holdsFirstFrame());
    EXPECT_TRUE(test::pumpUntil([&] { return !pane.holdsFirstFrame(); }, 2000));
    test::pumpUntil([&] { return skeleton.paints > 0; }, 1000);
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("skeleton"));
    EXPECT_GT(skeleton.paints, 0);
    EXPECT_EQ(pane.headerArea().header()->inputs().room.id, QStringLiteral("r3"));

    // A room with its rows at hand switches in one drawing, holding nothing.
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r4");
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r4"), 9)}};
        in.synced = true;
        in.loadState = ChatLoadState::loadedNonEmpty;
    });
    EXPECT_FALSE(pane.holdsFirstFrame());
    EXPECT_EQ(pane.headerArea().header()->inputs().room.id, QStringLiteral("r4"));
}

TEST_F(ChatDetailScreenTest, ASwitchThatChangesSeveralInputsAtOnceDrawsOnceAndLaterChangesStillDraw)
{
    ChatParticipant bob;
    bob.id = QStringLiteral("bob");
    bob.name = QStringLiteral("Bob");
    ChatParticipant ann;
    ann.id = QStringLiteral("ann");
    ann.name = QStringLiteral("Ann");
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r1"), 1)}};
    });
    ChatDetailScreen& pane = makeScreen();

    // Room, rows, people, sync and load state all change in one go: one drawing shows them all.
    int before = pane.drawings();
    set([&](DetailTestInputs& in) {
        ChatRoom next = detailTestRoom("r2");
        next.participantIds = {QStringLiteral("me"), QStringLiteral("bob"), QStringLiteral("ann")};
        in.selected = next;
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r2"), 4), detailTestMessage(QStringLiteral("r2"), 5)}};
        in.participants = {bob};
        in.synced = false;
        in.loadState = ChatLoadState::loadedNonEmpty;
    });
    EXPECT_EQ(pane.drawings() - before, 1);
    EXPECT_EQ(pane.headerArea().header()->inputs().room.id, QStringLiteral("r2"));
    ASSERT_EQ(pane.headerArea().header()->inputs().participants.size(), 1);
    EXPECT_EQ(pane.headerArea().header()->inputs().participants.first().id, QStringLiteral("bob"));
    EXPECT_EQ(pane.messageList()->inputs().messages.size(), 2);

    // Each input changing on its own afterwards is still drawn.
    struct Case
    {
        const char* name;
        std::function<void(DetailTestInputs&)> change;
        std::function<bool(ChatDetailScreen&)> shown;
    };
    const std::vector<Case> cases{
        {"people", [&](DetailTestInputs& in) { in.participants = {bob, ann}; },
         [](ChatDetailScreen& p) { return p.headerArea().header()->inputs().participants.size() == 2; }},
        {"load state", [](DetailTestInputs& in) { in.loadState = ChatLoadState::loading; },
         [](ChatDetailScreen& p) { return p.headerArea().header()->inputs().loadState == ChatLoadState::loading; }},
        {"rows", [](DetailTestInputs& in) { in.messages.items.append(detailTestMessage(QStringLiteral("r2"), 6)); },
         [](ChatDetailScreen& p) { return p.messageList()->inputs().messages.size() == 3; }},
    };
    for (const Case& c : cases) {
        before = pane.drawings();
        set(c.change);
        EXPECT_EQ(pane.drawings() - before, 1) << c.name;
        EXPECT_TRUE(c.shown(pane)) << c.name;
    }
}

TEST_F(ChatDetailScreenTest, OnlyThePrimaryPaneReportsTheViewedRoom)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    makeScreen();
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r2"); });
    dropScreen();
    // The first room is told once, although both the first drawing and the frame after it see it.
    EXPECT_EQ(viewed, (QStringList{"r1", "r2", "<none>"}));

    viewed.clear();
    source = std::make_shared<RecordingNodeSource>(false);
    makeScope();
    makeScreen();
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r3"); });
    dropScreen();
    EXPECT_TRUE(viewed.isEmpty());
}

TEST_F(ChatDetailScreenTest, ComposerSendsThroughTheNodeSourceUnlessBlocked)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_FALSE(pane.blockedText());
    pane.composer()->inputState()->userEdited(QStringLiteral("hello"));
    pane.composer()->inputState()->sends().sendFromComposer();
    test::drainEvents();
    EXPECT_EQ(source->sent, QStringList{"hello"});

    set([](DetailTestInputs& in) {
        ChatRoom left = *in.selected;
        left.leftAt = Instant::fromSeconds(1);
        left.viewerBlocksPeer = true;
        in.selected = left;
    });
    EXPECT_EQ(pane.blockedText(), QStringLiteral("You're no longer a member of this group."));
}

TEST_F(ChatDetailScreenTest, LastReadMessageIsAskedOnlyForRoomsWithUnread)
{
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_TRUE(lastReadAsked.isEmpty());
    EXPECT_FALSE(pane.unreadJumps().lastReadMessageId());

    set([](DetailTestInputs& in) {
        ChatRoom unread = detailTestRoom("r2");
        unread.unreadCount = 3;
        in.selected = unread;
        in.messages = MessageList{{detailTestMessage(QStringLiteral("r2"), 1), detailTestMessage(QStringLiteral("r2"), 2)}};
    });
    EXPECT_EQ(lastReadAsked, QStringList{"r2"});
    EXPECT_EQ(pane.unreadJumps().lastReadMessageId(), QStringLiteral("m2"));
    ASSERT_EQ(pane.areaShowing(), QStringLiteral("list"));
    EXPECT_EQ(pane.messageList()->inputs().lastSeenMessageId, QStringLiteral("m2"));
}

// A pending thread started from m5 of r1: its source stands above its rows
// (from the parent's cache, else the copy kept when it was opened) until the
// thread exists on the server.
TEST_F(ChatDetailScreenTest, APendingThreadHoldsItsSourceMessageAboveItsRows)
{
    ChatRoom pending = detailTestRoom("pending-thread:m5");
    pending.isPending = true;
    pending.parentRoomId = QStringLiteral("r1");
    pending.sourceMessageId = QStringLiteral("m5");
    set([&](DetailTestInputs& in) {
        in.selected = pending;
        in.loadState = ChatLoadState::loadedEmpty;
    });
    ChatDetailScreen& pane = makeScreen();
    EXPECT_EQ(pane.areaShowing(), QStringLiteral("empty")) << "no source known yet";

    ChatMessage kept = detailTestMessage(QStringLiteral("r1"), 5);
    kept.content = QStringLiteral("kept copy");
    root.read(pendingThreadAnchorsProvider).setState(PendingThreadAnchors{{pending.id, kept}});
    test::drainEvents();
    ASSERT_EQ(pane.areaShowing(), QStringLiteral("list")) << "the source shows above an empty thread";
    MessageListView* list = pane.messageList();
    ASSERT_TRUE(list->inputs().heldAnchor);
    EXPECT_EQ(list->inputs().heldAnchor->content, QStringLiteral("kept copy"));
    EXPECT_EQ(list->list()->count(), 1);
    const QString anchorKey = list->list()->keyAt(0);
    EXPECT_EQ(list->rowKeyOf(QStringLiteral("m5")), anchorKey) << "a jump to the source lands on it";
    const auto* anchorRow = list->list()->rowForKey(anchorKey)->findChild<MessageBubble*>();
    ASSERT_NE(anchorRow, nullptr);
    EXPECT_TRUE(anchorRow->inputs().actionsHidden) << "the held anchor is inert";

    // The parent's cached copy is the live one: it wins over the kept copy.
    ChatMessage cached = kept;
    cached.content = QStringLiteral("edited in the room");
    root.read(messageCacheNotifierProvider)
        .setCacheFor(QStringLiteral("r1"), {detailTestMessage(QStringLiteral("r1"), 4), cached});
    test::drainEvents();
    ASSERT_TRUE(list->inputs().heldAnchor);
    EXPECT_EQ(list->inputs().heldAnchor->content, QStringLiteral("edited in the room"));

    // The first reply stands below it, the anchor staying on top; same day, so no separator between.
    ChatMessage reply = detailTestMessage(pending.id, 6, "me");
    set([&](DetailTestInputs& in) {
        in.messages = MessageList{{reply}};
        in.loadState = ChatLoadState::loadedNonEmpty;
    });
    ASSERT_EQ(list->list()->count(), 2);
    EXPECT_EQ(list->list()->keyAt(0), anchorKey);
    EXPECT_EQ(list->list()->keyAt(1), QStringLiteral("m6"));
    ASSERT_EQ(list->plan().rows.size(), 1);
    EXPECT_FALSE(list->plan().rows.first().daySeparator) << "the anchor of the same day carries the day";

    // Created on the server: its own transcript carries the source, nothing is held.
    ChatRoom created = pending;
    created.id = QStringLiteral("thread-1");
    created.isPending = false;
    set([&](DetailTestInputs& in) {
        in.selected = created;
        in.messages = MessageList{{detailTestMessage(QStringLiteral("thread-1"), 7)}};
    });
    EXPECT_FALSE(list->inputs().heldAnchor);
    EXPECT_FALSE(list->rowKeyOf(QStringLiteral("m5")));
    EXPECT_EQ(list->list()->count(), 1);
}

class MessageListViewTest : public ChatDetailScreenTest
{
};

TEST_F(MessageListViewTest, EmptyStateOffersTheTaskOnlyWhileOnline)
{
    struct Case
    {
        bool online;
        ChatLoadState load;
        const char* showing;
        const char* title;
        bool openTask;
    };
    const Case cases[] = {
        {true, ChatLoadState::loadedEmpty, "empty", "No messages yet", true},
        {false, ChatLoadState::loadedEmpty, "empty", "You're offline", false},
        {true, ChatLoadState::loading, "skeleton", nullptr, false},
    };
    QStringList opened;
    root.read(taskLinkHooksProvider).hooks().openTaskFromChat = [&opened](QWidget*, const QString& taskId) {
        opened.append(taskId);
        return true;
    };
    for (const Case& c : cases) {
        set([&c](DetailTestInputs& in) { in.online = c.online; });
        MessageListView list(*scope);
        MessageListInputs inputs;
        inputs.room = detailTestRoom("task-room");
        inputs.room.type = ChatRoomType::task;
        inputs.room.taskId = QStringLiteral("task-7");
        inputs.loadState = c.load;
        list.setInputs(inputs);
        EXPECT_EQ(list.showing(), QString::fromLatin1(c.showing));
        auto* title = list.findChild<QLabel*>(QStringLiteral("emptyTitle"));
        if (c.title) {
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), QString::fromLatin1(c.title));
        }
        auto* open = list.findChild<AppButton*>(QStringLiteral("empty-open-task"));
        EXPECT_EQ(open != nullptr, c.openTask);
        if (open)
            open->activate();
    }
    EXPECT_EQ(opened, QStringList{"task-7"});
}

// A message id finds its own row: by its client key when it has one, never
// through another message's key; with an id twice the later row is the one,
// also when two rows share a key.
TEST_F(MessageListViewTest, MessageIdsFindTheirOwnRowsWhateverTheRowsAreKeyedBy)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    auto keyed = [](int n, const char* clientKey) {
        ChatMessage m = detailTestMessage(QStringLiteral("r1"), n);
        if (clientKey)
            m.clientKey = QString::fromLatin1(clientKey);
        return m;
    };
    auto withId = [](ChatMessage m, const char* id) {
        m.id = QString::fromLatin1(id);
        return m;
    };
    struct Case
    {
        const char* name;
        QList<ChatMessage> messages;
        QList<std::pair<const char*, std::optional<QString>>> expected;
    };
    const QList<Case> cases{
        {"client keys",
         {keyed(1, nullptr), keyed(2, "local_2"), keyed(3, nullptr)},
         {{"m1", QStringLiteral("m1")}, {"m2", QStringLiteral("local_2")}, {"local_2", std::nullopt}, {"m9", std::nullopt}}},
        {"an id twice, the later keyed",
         {keyed(1, nullptr), withId(keyed(2, "local_2"), "m1")},
         {{"m1", QStringLiteral("local_2")}}},
        {"an id twice, the later by id",
         {keyed(2, "local_2"), withId(keyed(3, nullptr), "m2")},
         {{"m2", QStringLiteral("m2")}}},
        {"a key twice",
         {keyed(1, nullptr), withId(keyed(2, "m1"), "m2"), keyed(3, nullptr)},
         {{"m1", QStringLiteral("m1")}, {"m2", QStringLiteral("m1")}, {"m3", QStringLiteral("m3")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListInputs inputs;
        inputs.room = detailTestRoom("r1");
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.messages = c.messages;
        list.setInputs(inputs);
        test::drainEvents();
        for (const auto& [id, key] : c.expected)
            EXPECT_EQ(list.rowKeyOf(QString::fromLatin1(id)), key) << id;
    }
}

TEST_F(MessageListViewTest, RowsAreKeyedByClientKeyAndHiddenRowsTakeNoHeight)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    ChatMessage notice = detailTestMessage(QStringLiteral("r1"), 1, "system");
    notice.messageType = MessageType::system;
    notice.metadata = Json{{"system_event", "meeting_starting"}};
    ChatMessage sent = detailTestMessage(QStringLiteral("r1"), 2, "me");
    sent.clientKey = QStringLiteral("local_9");
    for (int n = 3; n < 40; ++n) {
        inputs.messages.append(detailTestMessage(QStringLiteral("r1"), n));
        if (n == 20)
            inputs.messages << notice << sent; // a hidden row right above the jump's message
    }
    inputs.messages.last().replyToId = QStringLiteral("m2"); // its quote is found by id, not by row key
    list.setInputs(inputs);
    test::drainEvents();
    const auto* newest = list.list()->rowForKey(QStringLiteral("m39"))->findChild<MessageBubble*>();
    ASSERT_NE(newest, nullptr);
    ASSERT_TRUE(newest->inputs().repliedMessage.has_value());
    EXPECT_EQ(newest->inputs().repliedMessage->id, QStringLiteral("m2"));

    EXPECT_EQ(list.list()->count(), 39);
    EXPECT_EQ(list.rowKeyOf(QStringLiteral("m2")), QStringLiteral("local_9"));
    EXPECT_TRUE(list.list()->isAtBottom()) << "opens at the newest end";
    EXPECT_TRUE(list.scrollToMessage(QStringLiteral("m1")));
    EXPECT_EQ(list.list()->rowRect(QStringLiteral("m1")).height(), 0) << "a meeting notice never shows";
    EXPECT_TRUE(list.scrollToMessage(QStringLiteral("m2")));
    const QRect row = list.list()->rowRect(QStringLiteral("local_9"));
    EXPECT_GT(row.height(), 0);
    EXPECT_LE(std::abs(row.center().y() - list.list()->viewport()->height() / 2), row.height())
        << "the jump centres the message's own row";
    EXPECT_FALSE(list.scrollToMessage(QStringLiteral("unknown")));
}

// Calls are drawn by their card among the messages.
TEST_F(MessageListViewTest, CallMessagesShowTheirCard)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    inputs.participants = {ChatParticipant{QStringLiteral("ada"), QStringLiteral("Ada Lind")}};
    ChatMessage recording = detailTestMessage(QStringLiteral("r1"), 1, "me");
    recording.messageType = MessageType::call;
    recording.content.clear();
    recording.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                              {"title", "Weekly sync"}};
    ChatMessage missed = detailTestMessage(QStringLiteral("r1"), 2, "ada");
    missed.messageType = MessageType::call;
    missed.callStatus = CallStatus::missed;
    missed.metadata = Json{{"invitee_ids", {"me"}}};
    inputs.messages = {recording, missed, detailTestMessage(QStringLiteral("r1"), 3)};
    list.setInputs(inputs);
    test::drainEvents();

    auto cardOf = [&list](const char* key) -> CallRow* {
        QWidget* row = list.list()->rowForKey(QString::fromLatin1(key));
        return row ? row->findChild<CallRow*>() : nullptr;
    };
    CallRow* live = cardOf("m1");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->row()->inputs().title, QStringLiteral("Weekly sync"));
    EXPECT_EQ(live->row()->inputs().meta, QStringList{"Recording · Meeting"});
    EXPECT_EQ(std::get<ThreadRowState>(*live->row()->inputs().ring).state, QStringLiteral("live"));
    CallRow* from = cardOf("m2");
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->row()->inputs().title, QStringLiteral("Call from Ada"));
    EXPECT_EQ(from->row()->inputs().kind, ThreadRowKind::callMissed);
    EXPECT_EQ(from->row()->inputs().meta, (QStringList{"You missed this", "No answer"}));
    EXPECT_EQ(list.list()->rowForKey(QStringLiteral("m1"))->findChild<MessageBubble*>(), nullptr);
    EXPECT_NE(list.list()->rowForKey(QStringLiteral("m3"))->findChild<MessageBubble*>(), nullptr);
}

// The room draws its list again for every arrival: a call card whose message stayed the same
// keeps its card, its row and the live state it follows; a changed message is drawn anew.
TEST_F(MessageListViewTest, ACallCardStaysThroughRedrawsOfItsUnchangedMessage)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    ChatMessage recording = detailTestMessage(QStringLiteral("r1"), 1, "me");
    recording.messageType = MessageType::call;
    recording.content.clear();
    recording.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                              {"title", "Weekly sync"}};
    inputs.messages = {recording, detailTestMessage(QStringLiteral("r1"), 2)};
    list.setInputs(inputs);
    test::drainEvents();
    auto cardOf = [&list] {
        QWidget* row = list.list()->rowForKey(QStringLiteral("m1"));
        return row ? row->findChild<CallRow*>() : nullptr;
    };
    CallRow* card = cardOf();
    ASSERT_NE(card, nullptr);
    const ThreadRow* drawn = card->row();
    // A replaced card goes later, as a row's replaced body does: each check lets it go first.

    inputs.messages.append(detailTestMessage(QStringLiteral("r1"), 3));
    list.setInputs(inputs);
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cardOf(), card);
    EXPECT_EQ(card->row(), drawn) << "nothing it draws changed";

    (*recording.metadata)["title"] = "Weekly sync, moved";
    inputs.messages[0] = recording;
    list.setInputs(inputs);
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(cardOf(), nullptr);
    EXPECT_EQ(cardOf()->row()->inputs().title, QStringLiteral("Weekly sync, moved"));
    EXPECT_EQ(cardOf()->inputs().message, recording);
}

TEST_F(MessageListViewTest, ADeclinedCallCardCallsBackThroughTheScreen)
{
    MessageListView list(*scope);
    QList<CallType> calledBack;
    list.setOnCallBack([&](CallType type) { calledBack.append(type); });
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    ChatMessage declined = detailTestMessage(QStringLiteral("r1"), 1, "ada");
    declined.messageType = MessageType::call;
    declined.callStatus = CallStatus::declined;
    declined.metadata = Json{{"invitee_ids", {"me"}}, {"call_type", "video"}};
    inputs.messages = {declined};
    list.setInputs(inputs);
    test::drainEvents();

    QWidget* row = list.list()->rowForKey(QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    auto* card = row->findChild<CallRow*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->control().label, QStringLiteral("Call back"));
    auto* press = card->findChild<SmallButton*>(QStringLiteral("call-row-action"));
    ASSERT_NE(press, nullptr);
    Q_EMIT press->tapped();
    EXPECT_EQ(calledBack, QList<CallType>{CallType::video});
}

TEST_F(MessageListViewTest, ARecordingsCardOpensItsNotepadBesideTheRoom)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    ChatMessage recording = detailTestMessage(QStringLiteral("r1"), 1, "me");
    recording.messageType = MessageType::call;
    recording.metadata = Json{{"call_source", "device"}, {"kind", "meeting"}, {"meeting_status", "started"},
                              {"notes_document_id", "doc-1"}};
    inputs.messages = {recording};
    list.setInputs(inputs);
    test::drainEvents();

    QWidget* row = list.list()->rowForKey(QStringLiteral("m1"));
    ASSERT_NE(row, nullptr);
    auto* card = row->findChild<CallRow*>();
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->control().kind, CallRowActionKind::notepad);
    auto* press = card->findChild<SmallButton*>(QStringLiteral("call-row-action"));
    ASSERT_NE(press, nullptr);
    Q_EMIT press->tapped();
    const std::optional<MeetingNotepadEntry> notepad = scope->read(meetingNotepadProvider).state();
    ASSERT_TRUE(notepad);
    EXPECT_EQ(notepad->roomId, QStringLiteral("r1"));
    EXPECT_EQ(notepad->row.id, QStringLiteral("m1"));
}

TEST_F(MessageListViewTest, OpensAtTheFirstUnreadRowAndFollowsOnlyNearTheNewestEnd)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    inputs.unreadCount = 3;
    for (int n = 0; n < 50; ++n)
        inputs.messages.append(detailTestMessage(QStringLiteral("r1"), n));
    list.setInputs(inputs);
    ASSERT_TRUE(test::pumpUntil([&] { return list.initialScrollDone(); }));
    test::drainEvents();
    EXPECT_TRUE(list.list()->rowRect(QStringLiteral("m47")).isValid());
    EXPECT_TRUE(list.list()->visibleKeys().contains(QStringLiteral("m47")));
    EXPECT_TRUE(list.list()->visibleKeys().contains(QStringLiteral("m49")));

    // At the newest end a new row is followed.
    list.setOffsetFromNewest(0);
    test::drainEvents();
    inputs.messages.append(detailTestMessage(QStringLiteral("r1"), 50));
    list.setInputs(inputs);
    EXPECT_TRUE(test::pumpUntil([&] { return list.list()->visibleKeys().contains(QStringLiteral("m50")) && list.offsetFromNewest() == 0; }));
    test::pumpUntil([] { return false; }, 400); // the slide's last steps

    // Reading older rows, a new row does not move the view.
    list.setOffsetFromNewest(1500);
    test::drainEvents();
    const int reading = list.offsetFromNewest();
    ASSERT_GT(reading, MessageListView::kFollowDistance);
    inputs.messages.append(detailTestMessage(QStringLiteral("r1"), 51));
    list.setInputs(inputs);
    test::pumpUntil([] { return false; }, 400);
    EXPECT_FALSE(list.list()->visibleKeys().contains(QStringLiteral("m51")));
    EXPECT_GT(list.offsetFromNewest(), MessageListView::kFollowDistance);
}

// Lists handed in again are not planned again; what changes around them still shows.
TEST_F(MessageListViewTest, ARoomSwitchedBackToKeepsItsRowsAndMovesItsDivider)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    auto roomInputs = [](const char* roomId, int count) {
        MessageListInputs inputs;
        inputs.room = detailTestRoom(roomId);
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        for (int n = 0; n < count; ++n) {
            ChatMessage message = detailTestMessage(inputs.room.id, n);
            message.id = inputs.room.id + QStringLiteral("-") + QString::number(n);
            inputs.messages.append(message);
        }
        return inputs;
    };
    auto dividerRows = [&list] {
        QStringList ids;
        for (const TranscriptRow& row : list.plan().rows) {
            if (row.unreadDivider)
                ids.append(row.message().id);
        }
        return ids;
    };
    MessageListInputs a = roomInputs("a", 30);
    a.unreadAnchorId = QStringLiteral("a-25");
    a.unreadCount = 5;
    const MessageListInputs b = roomInputs("b", 20);
    list.setInputs(a);
    EXPECT_EQ(dividerRows(), QStringList{"a-25"});
    const TranscriptRow* plannedA = list.plan().rows.constData();
    list.setInputs(b);
    ASSERT_EQ(list.list()->count(), 20);
    EXPECT_EQ(list.list()->keyAt(0), QStringLiteral("b-0"));
    EXPECT_TRUE(dividerRows().isEmpty());

    // Back to a, the same lists, now read further: the divider moves, nothing else changes.
    a.unreadAnchorId = QStringLiteral("a-28");
    list.setInputs(a);
    ASSERT_EQ(list.list()->count(), 30);
    EXPECT_EQ(list.list()->keyAt(29), QStringLiteral("a-29"));
    EXPECT_EQ(dividerRows(), QStringList{"a-28"});
    EXPECT_EQ(list.plan().rows.constData(), plannedA) << "a switch back plans nothing";
    EXPECT_EQ(list.plan().dividerRowId, QStringLiteral("a-28"));
    a.unreadAnchorId.reset();
    list.setInputs(a);
    EXPECT_TRUE(dividerRows().isEmpty());
    EXPECT_FALSE(list.plan().dividerRowId);

    // A new list of the same length (an edit) is planned afresh.
    a.messages[29].messageType = MessageType::system;
    a.messages[29].metadata = Json{{"system_event", "meeting_starting"}};
    list.setInputs(a);
    EXPECT_FALSE(list.plan().rows.last().drawn) << "the edited row is not read from the old plan";
    EXPECT_EQ(list.rowKeyOf(QStringLiteral("b-3")), std::nullopt);
    EXPECT_EQ(list.rowKeyOf(QStringLiteral("a-3")), QStringLiteral("a-3"));
}

TEST_F(MessageListViewTest, PagesOlderHistoryOnceAtATimeUntilTheStart)
{
    MessageListView list(*scope);
    list.resize(600, 400);
    list.show();
    int calls = 0;
    auto gate = std::make_shared<Completer<std::optional<bool>>>();
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.onLoadOlder = [&calls, gate]() -> QCoro::Task<std::optional<bool>> {
        ++calls;
        co_return co_await gate->task();
    };
    for (int n = 0; n < 40; ++n)
        inputs.messages.append(detailTestMessage(QStringLiteral("r1"), n));
    list.setInputs(inputs);
    test::drainEvents();
    list.setOffsetFromNewest(100000); // the oldest end
    list.setOffsetFromNewest(99000);
    list.setOffsetFromNewest(100000);
    test::drainEvents();
    EXPECT_EQ(calls, 1) << "one page at a time";
    EXPECT_TRUE(list.loadingOlder());
    gate->complete(false);
    test::drainEvents();
    EXPECT_FALSE(list.loadingOlder());
    list.setOffsetFromNewest(0);
    list.setOffsetFromNewest(100000);
    test::drainEvents();
    EXPECT_EQ(calls, 1) << "the start was reached";
}

} // namespace
} // namespace tolvik
