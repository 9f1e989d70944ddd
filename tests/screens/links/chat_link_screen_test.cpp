#include "screens/links/chat_link_screen.h"

#include "core/links/internal_links.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_room.h"
#include "core/routing/route_table.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/links/chats_route.h"
#include "support/fakes/fake_connectivity_source.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// A chat cache on a real file, with room "cached" in it, and connectivity the test sets.
class ChatLinkScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("chat.db"));
        database = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(database->bindOwner(QStringLiteral("me")));
        ChatRoom room;
        room.id = QStringLiteral("cached");
        room.name = QStringLiteral("Cached");
        room.type = ChatRoomType::group;
        test::waitForTask(database->rooms().saveChatRooms({room}));
        scope = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{connectivityProvider.overrideWith([this](StateContainer&) {
                connectivity = new test::FakeConnectivitySource;
                return std::make_unique<ConnectivityNotifier>(std::unique_ptr<ConnectivitySource>(connectivity));
            })});
    }
    void TearDown() override
    {
        screen.reset();
        scope.reset();
    }

    void goOffline()
    {
        scope->read(connectivityProvider);
        connectivity->change({ConnectivityResult::none});
        ASSERT_TRUE(test::pumpUntil([this] { return !scope->read(connectivityProvider).state(); }, 2000));
    }
    // Opens a link and waits until the screen decided.
    ChatLinkScreen& openLink(const QString& roomId, std::optional<QString> messageId)
    {
        ChatLinkScreenEnv env;
        env.database = database.get();
        env.openRoom = [this](QString id) { opened.append(id); };
        env.navigate = [this](QString location) { navigated.append(location); };
        env.lookUpRoom = [this](QString id) -> QCoro::Task<RoomLookup> {
            lookedUp.append(id);
            co_return serverAnswer;
        };
        screen = std::make_unique<ChatLinkScreen>(*scope, roomId, std::move(messageId), std::move(env));
        screen->show();
        test::pumpUntil([this] { return !opened.isEmpty() || screen->notAvailable() || screen->notFound(); }, 2000);
        return *screen;
    }
    std::optional<JumpToMessageTarget> jump() { return scope->read(jumpToMessageProvider).state(); }

    QTemporaryDir folder;
    std::unique_ptr<ChatDatabaseHelper> database;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    test::FakeConnectivitySource* connectivity = nullptr;
    std::unique_ptr<ChatLinkScreen> screen;
    QStringList opened;
    QStringList navigated;
    QStringList lookedUp;
    RoomLookup serverAnswer = RoomLookup::found;
};

TEST_F(ChatLinkScreenTest, OfflineACachedRoomOpensAndAsksForTheJump)
{
    goOffline();
    openLink(QStringLiteral("cached"), QStringLiteral("m7"));
    EXPECT_EQ(opened, QStringList{"cached"});
    EXPECT_FALSE(screen->notAvailable());
    ASSERT_TRUE(jump());
    EXPECT_EQ(*jump(), (JumpToMessageTarget{QStringLiteral("cached"), QStringLiteral("m7")}));
}

TEST_F(ChatLinkScreenTest, OfflineAnUnknownRoomIsNotAvailable)
{
    goOffline();
    ChatLinkScreen& shown = openLink(QStringLiteral("never-seen"), QStringLiteral("m7"));
    EXPECT_TRUE(shown.notAvailable());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(jump());
    auto* notice = shown.findChild<AppEmptyState*>(QStringLiteral("chatLinkNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("This chat isn't on this device yet"));
    EXPECT_EQ(notice->messageLabel()->text(), QStringLiteral("Connect to the internet to open it."));
    auto* back = shown.findChild<AppInteraction*>(QStringLiteral("chatLinkGoToChats"));
    ASSERT_NE(back, nullptr);
    Q_EMIT back->tapped();
    EXPECT_EQ(navigated, QStringList{"/chats"});
}

TEST_F(ChatLinkScreenTest, OnlineAnUnknownRoomOpensAndAnEmptyMessageSetsNoJump)
{
    openLink(QStringLiteral("never-seen"), QString());
    EXPECT_EQ(lookedUp, QStringList{"never-seen"});
    EXPECT_EQ(opened, QStringList{"never-seen"});
    EXPECT_FALSE(jump());
}

TEST_F(ChatLinkScreenTest, OnlineARoomTheServerDoesNotHaveIsNotFoundAndOpensNothing)
{
    struct Case
    {
        const char* name;
        RoomLookup answer;
        bool opens;
    };
    const Case cases[] = {
        {"missing", RoomLookup::missing, false},
        // No answer to go by: the chat state may still fetch it.
        {"unknown", RoomLookup::unknown, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        serverAnswer = c.answer;
        ChatLinkScreen& shown = openLink(QStringLiteral("no-such-room"), QStringLiteral("m7"));
        EXPECT_EQ(opened.isEmpty(), !c.opens);
        EXPECT_EQ(shown.notFound(), !c.opens);
        EXPECT_EQ(jump().has_value(), c.opens);
        scope->read(jumpToMessageProvider).setState(std::nullopt);
        if (c.opens)
            continue;
        auto* notice = shown.findChild<AppEmptyState*>(QStringLiteral("chatLinkNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->titleLabel()->text(), QStringLiteral("Chat not found"));
        Q_EMIT shown.findChild<AppInteraction*>(QStringLiteral("chatLinkGoToChats"))->tapped();
        EXPECT_EQ(navigated, QStringList{"/chats"});
    }
    // A room this device knows is opened without asking.
    lookedUp.clear();
    opened.clear();
    serverAnswer = RoomLookup::missing;
    openLink(QStringLiteral("cached"), QString());
    EXPECT_TRUE(lookedUp.isEmpty());
    EXPECT_EQ(opened, QStringList{"cached"});
}

TEST_F(ChatLinkScreenTest, ASearchHitsChatsLocationOpensItsRoomWithTheThreadBesideAndTheJump)
{
    ChatRoom thread;
    thread.id = QStringLiteral("t1");
    thread.name = QStringLiteral("Launch thread");
    thread.type = ChatRoomType::group;
    thread.parentRoomId = QStringLiteral("cached");
    scope->read(roomsNotifierProvider).setRooms({thread});

    const std::optional<RouteMatch> match =
        RouteTable::app().match(QStringLiteral("/chats?id=cached&thread=t1&msg=m7"));
    ASSERT_TRUE(match);
    std::unique_ptr<QWidget> page(buildChatsRoutePage(*scope, *match));
    auto* link = qobject_cast<ChatLinkScreen*>(page.get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->roomId(), QStringLiteral("cached"));
    page->show();
    ASSERT_TRUE(test::pumpUntil([this] { return scope->read(autoOpenThreadProvider).state().has_value(); }, 2000));
    EXPECT_EQ(scope->read(autoOpenThreadProvider).state()->id, QStringLiteral("t1"));
    ASSERT_TRUE(jump());
    EXPECT_EQ(*jump(), (JumpToMessageTarget{QStringLiteral("cached"), QStringLiteral("m7")}));
}

TEST_F(ChatLinkScreenTest, AnUnreadableCacheCountsAsNotFound)
{
    // A folder where the database file should be: the cache cannot be opened.
    const QString blocked = folder.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/x")));
    database = std::make_unique<ChatDatabaseHelper>([blocked] { return blocked; });
    goOffline();
    EXPECT_TRUE(openLink(QStringLiteral("cached"), QStringLiteral("m1")).notAvailable());
    EXPECT_FALSE(jump());
}

TEST(ChatLinkLocationTest, BuildsTheChatLocation)
{
    EXPECT_EQ(chatLinkLocation(QString()), QStringLiteral("/chats"));
    EXPECT_EQ(chatLinkLocation(QStringLiteral("r1")), QStringLiteral("/chats/r1"));
    EXPECT_EQ(chatLinkLocation(QStringLiteral("a/b c")), QStringLiteral("/chats/a%2Fb%20c"));
    EXPECT_EQ(chatLinkLocation(QStringLiteral("..")), QStringLiteral("/chats/%252E%252E"));
}

} // namespace
} // namespace tolvik
