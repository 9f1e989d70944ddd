#include "screens/chat_list/chats_secondary_sidebar.h"

#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/presence/gateway_presence_service.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/pump_until.h"
#include "support/fixtures/quiet_chat_list_rows.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QHash>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom presenceTestRoom(const QString& id, ChatRoomType type, const QStringList& people)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.name = id;
    room.participantIds = people;
    room.lastMessageId = id + QStringLiteral("-m");
    room.lastMessageContent = QStringLiteral("hi");
    return room;
}

// The sidebar over a direct room with Ann and a group with Ann, presence
// reports delivered by hand on Ann's topic; the row menu opens from it.
class ChatsSidebarRowsTest : public ::testing::Test
{
protected:
    ChatsSidebarRowsTest()
        : gateway([this](const QString&, const std::optional<QString>&) {
              auto made = std::make_unique<test::HandGatewayConnection>();
              connection = made.get();
              return made;
          }),
          service(gateway),
          state(root,
                test::withQuietChatListRows({
                    ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                    userPresenceProvider.overrideWith([this](StateContainer&, const QString& id) {
                        return std::make_unique<UserPresenceNotifier>(service, id);
                    }),
                    userStatusProvider.overrideWith([](StateContainer& c, const QString& id) {
                        return std::make_unique<UserStatusNotifier>(c.read(userPresenceProvider(id)));
                    }),
                    chatRoomsProvider.overrideWithValue(QList<ChatRoom>{
                        presenceTestRoom(QStringLiteral("d"), ChatRoomType::direct, {"me", "ann"}),
                        presenceTestRoom(QStringLiteral("g"), ChatRoomType::group, {"me", "ann", "bo"})}),
                    chatRoomsLoadingProvider.overrideWithValue(false),
                    selectedChatProvider.overrideWithValue(std::optional<ChatRoom>()),
                    secondaryChatNodeProvider.inScope(),
                }))
    {
    }

    void report(const QString& userId, const Json& data)
    {
        connection->deliver(QStringLiteral("presence:") + userId, Json{{"type", "presence.changed"}, {"data", data}});
    }

    ChatListItem* item(const ChatsSecondarySidebar& sidebar, const QString& id)
    {
        for (ChatListItem* row : sidebar.items())
            if (row->objectName() == id)
                return row;
        return nullptr;
    }

    test::FakeClock clock;
    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway;
    GatewayPresenceService service;
    StateContainer root;
    StateContainer state;
};

TEST_F(ChatsSidebarRowsTest, DirectRowsFollowTheirPersonsPresence)
{
    ChatsSecondarySidebar sidebar(state, {});
    ASSERT_TRUE(item(sidebar, QStringLiteral("d")) && item(sidebar, QStringLiteral("g")));
    EXPECT_TRUE(item(sidebar, QStringLiteral("d"))->showsPresence());
    EXPECT_EQ(item(sidebar, QStringLiteral("d"))->status(), UserStatus::offline);

    report(QStringLiteral("ann"), Json{{"online", true}});
    ASSERT_TRUE(test::pumpUntil([&] { return item(sidebar, QStringLiteral("d"))->status() == UserStatus::online; }));
    report(QStringLiteral("ann"), Json{{"online", true}, {"chosen_status", "busy"}});
    ASSERT_TRUE(test::pumpUntil([&] { return item(sidebar, QStringLiteral("d"))->status() == UserStatus::busy; }));

    // A group row draws no presence, whoever is in it.
    EXPECT_FALSE(item(sidebar, QStringLiteral("g"))->showsPresence());
}

TEST_F(ChatsSidebarRowsTest, ASecondaryClickOpensTheRoomsMenuAtThePointer)
{
    QWidget window;
    window.resize(900, 700);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 340, 700);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ChatListItem* direct = item(*sidebar, QStringLiteral("d"));
    ASSERT_TRUE(direct);
    // As a person clicks: the pointer rests on the row first.
    QTest::mouseMove(direct->row(), QPoint(40, 20));
    QTest::mouseClick(direct->row(), Qt::RightButton, {}, QPoint(40, 20));
    AnchoredMenu* menu = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        menu = sidebar->findChild<AnchoredMenu*>(QStringLiteral("chatRowMenu"));
        return menu && menu->isOpen();
    }));
    QStringList names;
    for (QWidget* row : menu->rows())
        names.append(row->objectName());
    EXPECT_EQ(names, (QStringList{"chatRowMenu-pin", "chatRowMenu-mute", "chatRowMenu-archive",
                                  "chatRowMenu-clear_chat", "chatRowMenu-block", "chatRowMenu-delete"}));
    // The row stays lit while its menu shows, also once the pointer has left.
    QPointer<ChatListRow> row(direct->row());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(row, &leave);
    EXPECT_TRUE(row->isMenuOpen());
    EXPECT_NE(row->fill(), QColor(Qt::transparent));
    // A closed menu goes away and the row goes dark.
    QPointer<AnchoredMenu> closed(menu);
    menu->close();
    EXPECT_TRUE(test::pumpUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closed.isNull();
    }));
    // The item may have drawn its row anew meanwhile: the row shown now is the one that must be dark.
    auto shownRow = [&]() -> ChatListRow* {
        ChatListItem* now = item(*sidebar, QStringLiteral("d"));
        return now ? now->row() : nullptr;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return shownRow() && !shownRow()->isMenuOpen(); }));
    // The pointer that came back over the row as the menu went leaves it again.
    QEvent leaveAgain(QEvent::Leave);
    QCoreApplication::sendEvent(shownRow(), &leaveAgain);
    EXPECT_EQ(shownRow()->fill(), QColor(Qt::transparent));
}

TEST_F(ChatsSidebarRowsTest, AMenuThatCannotShowLeavesTheRowDark)
{
    // No overlay layer in this window: the menu cannot open.
    QWidget window;
    window.resize(900, 700);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 340, 700);
    window.show();
    ChatListRow* row = item(*sidebar, QStringLiteral("d"))->row();
    QTest::mouseClick(row, Qt::RightButton, {}, QPoint(40, 20));
    EXPECT_TRUE(test::pumpUntil([&] { return !row->isMenuOpen(); }));
}

TEST_F(ChatsSidebarRowsTest, ATapOnTheAvatarAsksForTheRoomsInfoAndOpensNothing)
{
    QStringList asked;
    ChatsSidebarOptions options;
    options.onRoomInfo = [&asked](const ChatRoom& room) { asked.append(room.id); };
    QWidget window;
    window.resize(900, 700);
    auto* sidebar = new ChatsSecondarySidebar(state, std::move(options), &window);
    sidebar->setGeometry(0, 0, 340, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString& id : {QStringLiteral("g"), QStringLiteral("d")}) {
        ChatListItem* row = item(*sidebar, id);
        ASSERT_TRUE(row);
        QWidget* avatar = row->row()->config().leading;
        ASSERT_TRUE(avatar);
        EXPECT_EQ(avatar->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(avatar, Qt::LeftButton, {}, avatar->rect().center());
    }
    EXPECT_EQ(asked, (QStringList{QStringLiteral("g"), QStringLiteral("d")}));
    EXPECT_FALSE(state.read(chatSelectHookProvider).state().has_value()) << "the avatar does not open the room";
}

// Counts the paints of the widgets it watches.
class RowPaintCount : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched->objectName()];
        return false;
    }
    int total() const
    {
        int sum = 0;
        for (const int n : paints)
            sum += n;
        return sum;
    }
    QHash<QString, int> paints;
};

TEST_F(ChatsSidebarRowsTest, TheListTakingAndLosingFocusRepaintsNoRow)
{
    QWidget window;
    window.resize(900, 700);
    auto* sidebar = new ChatsSecondarySidebar(state, {}, &window);
    sidebar->setGeometry(0, 0, 340, 700);
    auto* elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(400, 10, 200, 30);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* list = sidebar->findChild<KeyedList*>(QStringLiteral("chatsSidebarList"));
    ASSERT_TRUE(list);
    RowPaintCount counter;
    for (const QString& id : {QStringLiteral("g"), QStringLiteral("d")}) {
        ChatListItem* row = item(*sidebar, id);
        ASSERT_TRUE(row);
        row->installEventFilter(&counter);
    }
    test::drainEvents();
    counter.paints.clear();

    // As a click on a row gives it: the list takes the focus (it still scrolls by keys), then loses it.
    list->setFocus(Qt::MouseFocusReason);
    test::drainEvents();
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(counter.total(), 0) << "taking the focus repainted rows";
    elsewhere->setFocus(Qt::TabFocusReason);
    test::drainEvents();
    EXPECT_FALSE(list->hasFocus());
    EXPECT_EQ(counter.total(), 0) << "losing the focus repainted rows";

    // A row asked to repaint still does.
    item(*sidebar, QStringLiteral("g"))->update();
    test::drainEvents();
    EXPECT_GE(counter.paints.value(QStringLiteral("g")), 1);
}

} // namespace
} // namespace tolvik
