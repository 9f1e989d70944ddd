// Switching rooms through the router keeps the chats page and its room screen
// and swaps what they show.
#include "screens/chats/chats_page.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"
#include "screens/links/chats_route.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "core/routing/location_history.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/room/pinned_messages_panel.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "screens/chat/room_selection.h"
#include "screens/chat/room_side_slot.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/routing/navigator.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "widgets/layout/resizable_pane.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTextEdit>

namespace tolvik {
namespace {

ChatMessage chatsSwitchTestMessage(const char* roomId, int n)
{
    ChatMessage message = detailTestMessage(QString::fromLatin1(roomId), n);
    message.id = QStringLiteral("%1-m%2").arg(QString::fromLatin1(roomId)).arg(n);
    return message;
}

class ChatsPageSwitchTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        // The composer's drafts in a chat cache of the test's own.
        const QString file = draftsDir.filePath(QStringLiteral("chat.db"));
        draftsDb = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(draftsDb->database());
        LocationHistory::resetForTesting();
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        RouterSources sources;
        sources.auth = [] { return RedirectAuthSnapshot{false, true}; };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        router = makeWindowRouter(std::move(sources), scope.get(), window.get());
        router->setGeometry(window->rect());
        router->setPageBuilder(
            QStringLiteral("HomeScreen"),
            [this](const RouteMatch&) -> QWidget* {
                ++built;
                ChatDetailEnv env;
                env.reportViewedRoom = [](const std::optional<QString>&) {};
                env.lastReadMessageId = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
                env.notice = [](const QString&, int) {};
                env.pinnedMessages = [](QString) -> QCoro::Task<QList<ChatMessage>> { co_return {}; };
                MessageInputState::Deps deps;
                deps.inMemoryDraft = [this](QString roomId) { return remembered.value(roomId); };
                deps.drafts = &draftsDb->drafts();
                env.composerDeps = deps;
                return new ChatsPage(*scope, std::move(env));
            },
            retargetChatsRoutePage);
        window->show();
    }
    void TearDown() override
    {
        if (ChatsPage* shown = page()) {
            RoomComposer* composer = shown->room()->composer();
            test::pumpUntil([composer] { return composer->inputState()->drafts().loadsRunning() == 0; }, 2000);
        }
        window.reset();
        test::drainEvents();
        LocationHistory::resetForTesting();
        ChatDetailScreenTest::TearDown();
        // The last draft the composer kept lands before its cache closes.
        test::waitForTask(draftsDb->drafts().getDraft(QStringLiteral("switch-a")));
        draftsDb.reset();
    }

    // Selects the room with its transcript, then goes to "/chats" as a click in the chat list does.
    void open(const char* id, QList<ChatMessage> messages)
    {
        set([&](DetailTestInputs& in) {
            in.selected = detailTestRoom(id);
            in.messages = MessageList{std::move(messages)};
        });
        router->go(QStringLiteral("/chats"));
        test::drainEvents();
        if (ChatsPage* shown = page()) {
            RoomComposer* composer = shown->room()->composer();
            test::pumpUntil([composer] { return composer->inputState()->drafts().loadsRunning() == 0; }, 2000);
        }
    }
    ChatsPage* page() const { return dynamic_cast<ChatsPage*>(router->rootNavigator()->rootPage()); }
    // Opens the first room on a window this wide: once bound to the room's rows, the
    // transcript is not laid out again at another height.
    void firstRoomAt(int width)
    {
        window->resize(width, 800);
        router->setGeometry(window->rect());
        set([](DetailTestInputs& in) { in.selected.reset(); });
        router->go(QStringLiteral("/chats"));
        test::drainEvents();
        ChatsPage* shown = page();
        ASSERT_NE(shown, nullptr);
        auto* pageHeader = shown->findChild<QWidget*>(QStringLiteral("chatsPageHeader"));
        ASSERT_NE(pageHeader, nullptr);
        ASSERT_TRUE(pageHeader->isVisible()) << "no room: the page shows its own header";

        struct ResizesWithRows : QObject
        {
            MessageListView* list = nullptr;
            QList<int> heights;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Resize && !list->inputs().messages.isEmpty())
                    heights.append(static_cast<QResizeEvent*>(event)->size().height());
                return false;
            }
        } watch;
        watch.list = shown->room()->messageList();
        watch.list->installEventFilter(&watch);
        // The room's rows are read first, as from the chat cache, then it is selected.
        set([](DetailTestInputs& in) {
            in.messages = MessageList{{chatsSwitchTestMessage("switch-a", 1), chatsSwitchTestMessage("switch-a", 2)}};
        });
        set([](DetailTestInputs& in) { in.selected = detailTestRoom("switch-a"); });
        test::drainEvents();
        watch.list->removeEventFilter(&watch);
        EXPECT_FALSE(pageHeader->isVisible());
        EXPECT_EQ(shown->room()->height(), shown->height());
        EXPECT_EQ(listedIds(), (QStringList{"switch-a-m1", "switch-a-m2"}));
        EXPECT_TRUE(watch.heights.isEmpty())
            << "laid out again at " << watch.heights.size() << " more heights, first " << watch.heights.value(0);
    }
    // Readies the first room at idle on a window this wide, then opens it: it shows
    // with nothing left to lay out, and nothing of it showed before.
    void readiedFirstRoomAt(int width)
    {
        window->resize(width, 800);
        router->setGeometry(window->rect());
        set([](DetailTestInputs& in) {
            in.selected.reset();
            in.messages = {};
        });
        router->go(QStringLiteral("/chats"));
        test::drainEvents();
        ChatsPage* shown = page();
        ASSERT_NE(shown, nullptr);
        ChatDetailScreen* screen = shown->room();
        ASSERT_FALSE(screen->shownRoom());
        // Listed, as the chat list has it: the header is readied for a room of its kind.
        root.read(roomsNotifierProvider).setRooms({detailTestRoom("switch-a")});
        test::drainEvents();
        auto visibleParts = [screen] {
            QSet<const QWidget*> parts;
            for (const QWidget* part : screen->findChildren<QWidget*>())
                if (part->isVisible())
                    parts.insert(part);
            return parts;
        };
        const QSet<const QWidget*> before = visibleParts();
        shown->prepareFirstRoom();
        test::drainEvents();
        // Readied out of sight: nothing more shows, is reached or is read out while no room is open.
        EXPECT_EQ(visibleParts(), before);
        EXPECT_FALSE(screen->headerArea().header()->isVisible());
        EXPECT_FALSE(screen->composer()->isVisible());
        EXPECT_FALSE(screen->headerArea().sideSlot()->sidePane()->isVisible());

        struct Moves : QObject
        {
            QSet<const QObject*> watched;
            QStringList seen;
            bool eventFilter(QObject* object, QEvent* event) override
            {
                if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched.contains(object))
                    seen << QStringLiteral("%1 %2").arg(object->objectName()).arg(int(event->type()));
                return false;
            }
        } moves;
        moves.watched = {screen->headerArea().header(), screen->composer(), screen->messageList(), screen->headerArea().sideSlot()->sidePane(),
                         screen->messageList()->parentWidget(), screen->composer()->parentWidget()};
        qApp->installEventFilter(&moves);
        set([](DetailTestInputs& in) {
            in.messages = MessageList{{chatsSwitchTestMessage("switch-a", 1), chatsSwitchTestMessage("switch-a", 2)}};
        });
        set([](DetailTestInputs& in) { in.selected = detailTestRoom("switch-a"); });
        test::drainEvents();
        qApp->removeEventFilter(&moves);
        EXPECT_TRUE(screen->headerArea().header()->isVisible());
        EXPECT_EQ(screen->headerArea().header()->title(), QStringLiteral("Room switch-a"));
        EXPECT_EQ(listedIds(), (QStringList{"switch-a-m1", "switch-a-m2"}));
        EXPECT_EQ(screen->height(), shown->height());
        EXPECT_EQ(screen->headerArea().sideSlot()->sidePane()->isVisible(), screen->headerArea().sideSlot()->plan().usesSlot);
        // The header, the room's column and the side pane were already where the room put them.
        EXPECT_TRUE(moves.seen.isEmpty()) << moves.seen.join(u',').toStdString();
    }
    QStringList listedIds() const
    {
        QStringList ids;
        for (const ChatMessage& message : page()->room()->messageList()->inputs().messages)
            ids.append(message.id);
        return ids;
    }

    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    int built = 0;
    QHash<QString, QString> remembered;
    QTemporaryDir draftsDir;
    std::unique_ptr<ChatDatabaseHelper> draftsDb;
};

ChatMessage chatsSwitchMessage(const char* roomId, int n, const char* sender = "bob")
{
    ChatMessage message = detailTestMessage(QString::fromLatin1(roomId), n, sender);
    message.id = QStringLiteral("%1-m%2").arg(QString::fromLatin1(roomId)).arg(n);
    return message;
}

TEST_F(ChatsPageSwitchTest, SwitchingKeepsThePageAndScreenAndShowsTheNewRoomHeaderTranscriptAndDraft)
{
    remembered.insert(QStringLiteral("switch-b"), QStringLiteral("a reply for B"));
    open("switch-a", {chatsSwitchMessage("switch-a", 1), chatsSwitchMessage("switch-a", 2)});
    ChatsPage* first = page();
    ASSERT_NE(first, nullptr);
    ChatDetailScreen* screen = first->room();
    EXPECT_EQ(screen->headerArea().header()->title(), QStringLiteral("Room switch-a"));
    EXPECT_EQ(listedIds(), (QStringList{"switch-a-m1", "switch-a-m2"}));
    screen->composer()->inputState()->userEdited(QStringLiteral("half a thought"));

    open("switch-b", {chatsSwitchMessage("switch-b", 7)});
    EXPECT_EQ(page(), first) << "the same route keeps its page";
    EXPECT_EQ(first->room(), screen);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(screen->currentRoomId(), QStringLiteral("switch-b"));
    EXPECT_EQ(screen->headerArea().header()->title(), QStringLiteral("Room switch-b"));
    EXPECT_EQ(listedIds(), QStringList{"switch-b-m7"});
    EXPECT_EQ(screen->composer()->inputState()->text(), QStringLiteral("a reply for B"));
    EXPECT_EQ(screen->composer()->input()->field()->toPlainText(), QStringLiteral("a reply for B"));

    // Back in the first room its own unsent text is there again.
    open("switch-a", {chatsSwitchMessage("switch-a", 1), chatsSwitchMessage("switch-a", 2)});
    EXPECT_EQ(page(), first);
    EXPECT_EQ(screen->headerArea().header()->title(), QStringLiteral("Room switch-a"));
    EXPECT_EQ(listedIds(), (QStringList{"switch-a-m1", "switch-a-m2"}));
    EXPECT_EQ(screen->composer()->inputState()->text(), QStringLiteral("half a thought"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));
}

TEST_F(ChatsPageSwitchTest, WhatWasOpenInOneRoomDoesNotFollowIntoTheNext)
{
    ChatMessage own = chatsSwitchMessage("switch-c", 1, "me");
    own.status = MessageStatus::sent;
    open("switch-c", {own, chatsSwitchMessage("switch-c", 2)});
    ChatDetailScreen* screen = page()->room();
    screen->headerArea().togglePinnedPanel();
    ASSERT_NE(screen->headerArea().pinnedPanel(), nullptr);
    ASSERT_TRUE(screen->messageList()->editMessage(own.id));
    screen->messageMenus().selection()->toggle(chatsSwitchMessage("switch-c", 2));
    ASSERT_TRUE(screen->messageMenus().selection()->isOn());
    // A page laid over the chats page goes as a new one would.
    router->rootNavigator()->push(new QWidget());
    ASSERT_EQ(router->rootNavigator()->depth(), 2);

    open("switch-d", {chatsSwitchMessage("switch-d", 1)});
    ASSERT_EQ(page()->room(), screen);
    EXPECT_EQ(router->rootNavigator()->depth(), 1);
    EXPECT_EQ(screen->headerArea().pinnedPanel(), nullptr);
    EXPECT_EQ(screen->messageList()->editTarget(), std::nullopt);
    EXPECT_FALSE(screen->messageMenus().selection()->isOn());

    // Nor does it come back with the room.
    open("switch-c", {own, chatsSwitchMessage("switch-c", 2)});
    EXPECT_EQ(screen->headerArea().pinnedPanel(), nullptr);
    EXPECT_EQ(screen->messageList()->editTarget(), std::nullopt);
}

TEST_F(ChatsPageSwitchTest, RoundsOverTheSameRoomsLeaveNothingBehind)
{
    const char* rooms[] = {"switch-r1", "switch-r2", "switch-r3", "switch-r4", "switch-r5"};
    auto round = [&] {
        for (const char* id : rooms) {
            QList<ChatMessage> messages;
            for (int n = 1; n <= 6; ++n)
                messages.append(chatsSwitchMessage(id, n, n % 2 ? "bob" : "me"));
            open(id, messages);
        }
        test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The transcript's rows go by what each room shows; the rest is the same for every room.
        return page()->findChildren<QObject*>().size() - page()->room()->messageList()->findChildren<QObject*>().size();
    };
    open(rooms[0], {});
    // Nothing asked of the network, so each round's rows come out the same.
    TranscriptFetches::Targets quiet;
    quiet.receipts = [](const QString&, const QStringList&, bool) {};
    quiet.deliveryStates = [](const QString&) {};
    quiet.cacheMedia = [](const ChatMessage&) {};
    quiet.reconcile = [](const QString&) {};
    page()->room()->messageList()->fetches().setTargets(quiet);
    round();
    ChatsPage* first = page();
    const qsizetype objects = round();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(round(), objects) << "round " << k;
    EXPECT_EQ(page(), first);
    EXPECT_EQ(built, 1);
}

TEST_F(ChatsPageSwitchTest, ALocationNamingARoomStillOpensThroughItsLinkPage)
{
    open("switch-e", {chatsSwitchMessage("switch-e", 1)});
    ChatsPage* first = page();
    ASSERT_NE(first, nullptr);
    RouteMatch match;
    match.queryParams.insert(QStringLiteral("id"), QStringLiteral("switch-f"));
    match.query = QStringLiteral("id=switch-f");
    EXPECT_FALSE(retargetChatsRoutePage(first, match));
    EXPECT_FALSE(retargetChatsRoutePage(router, RouteMatch{}));
    EXPECT_TRUE(retargetChatsRoutePage(first, RouteMatch{}));
}

TEST_F(ChatsPageSwitchTest, TheFirstRoomIsLaidOutAtTheScreensFullHeightOnce)
{
    // Narrow, the header stands in the room's column.
    firstRoomAt(1000);
}

TEST_F(ChatsPageSwitchTest, TheFirstRoomBesideItsDirectoryIsLaidOutAtTheScreensFullHeightOnce)
{
    // Wide, the header spans the room and its directory.
    firstRoomAt(1440);
}

TEST_F(ChatsPageSwitchTest, AFirstRoomReadiedAtIdleShowsWithNothingLeftToLayOut)
{
    // Narrow, the header stands in the room's column.
    readiedFirstRoomAt(1000);
}

TEST_F(ChatsPageSwitchTest, AFirstRoomReadiedAtIdleBesideItsDirectoryShowsWithNothingLeftToLayOut)
{
    // Wide, the header spans the room and its directory.
    readiedFirstRoomAt(1440);
}

} // namespace
} // namespace tolvik
