#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/views/threads/thread_header.h"
#include "screens/chat/room_side_slot.h"
#include "screens/meetings/meeting_window_toggle.h"

#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/state/computed.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/phone/phone_layout.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"
#include "support/ui/paint_count.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace tolvik {
namespace {

ChatParticipant headerTestPerson(const QString& id, const QString& name, const QString& kind = QStringLiteral("user"))
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    person.actorKind = kind;
    return person;
}

ChatRoom headerTestRoom(const QString& id, std::optional<QString> parent = std::nullopt)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Room ") + id;
    room.type = ChatRoomType::group;
    room.parentRoomId = std::move(parent);
    return room;
}

class ChatHeaderTest : public ::testing::Test
{
protected:
    std::unique_ptr<StateContainer> scopeOf(ChatPane pane)
    {
        return std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      chatPaneProvider.overrideWith(
                          [pane](StateContainer&) { return std::make_unique<ValueNotifier<ChatPane>>(pane); }),
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                  });
    }

    ChatHeader& header(StateContainer& state, ChatHeaderInputs inputs, int width = 1200)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 200);
        auto* made = new ChatHeader(state, window.get());
        made->setGeometry(0, 0, width, 48);
        window->show();
        made->setInputs(std::move(inputs));
        test::drainEvents();
        return *made;
    }

    template <typename T = QWidget>
    T* child(const QString& name) const
    {
        return window->findChild<T*>(name);
    }

    QStringList actionIds(const ChatHeader& made) const
    {
        QStringList ids;
        for (const ChatHeaderAction& action : made.actions())
            ids.append(action.id);
        return ids;
    }

    StateContainer root;
    std::unique_ptr<QWidget> window;
};

const Provider<ValueNotifier<QString>> headerTestAssistantName{
    "headerTestAssistantName", [](StateContainer&) { return std::make_unique<ValueNotifier<QString>>(QStringLiteral("My Wendo")); }};

// The own assistant's room is titled by the assistant's name, the name its row in the
// list reads, not by the room's stored name; a rename follows.
TEST_F(ChatHeaderTest, TheOwnAssistantRoomReadsUnderTheAssistantsNameAsItsListRowDoes)
{
    StateContainer scope(root, std::vector<ProviderOverride>{
                                   chatPaneProvider.overrideWith([](StateContainer&) {
                                       return std::make_unique<ValueNotifier<ChatPane>>(ChatPane::primary);
                                   }),
                                   chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                                   ownAssistantRoomTitleProvider.overrideWith([](StateContainer& c, const QString& id) {
                                       return ComputedNotifier<std::optional<QString>>::create(
                                           c, [id](Watch& w) -> std::optional<QString> {
                                               if (id != QLatin1String("home"))
                                                   return std::nullopt;
                                               return w.watch(headerTestAssistantName);
                                           });
                                   }),
                               });
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("home"));
    in.room.type = ChatRoomType::assistant;
    in.room.name = QStringLiteral("Assistant");
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("wendo", "Demo User's Wendo", "agent")};
    ChatHeader& made = header(scope, in);
    EXPECT_EQ(made.title(), QStringLiteral("My Wendo"));
    EXPECT_EQ(child<QLabel>("chat_header_title")->text(), QStringLiteral("My Wendo"));

    scope.read(headerTestAssistantName).setState(QStringLiteral("Pixel"));
    test::drainEvents();
    EXPECT_EQ(made.title(), QStringLiteral("Pixel"));

    // Any other room keeps its own name.
    in.room = headerTestRoom(QStringLiteral("g"));
    made.setInputs(in);
    test::drainEvents();
    EXPECT_EQ(made.title(), QStringLiteral("Room g"));
}

TEST_F(ChatHeaderTest, ScheduleMeetingShowsOnlyWhileSmartSchedulingIsOn)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.room = headerTestRoom(QStringLiteral("g"));
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("z", "Zed")};
    ChatHeader& made = header(*scope, in);
    EXPECT_EQ(actionIds(made), (QStringList{"search", "pinned", "members"}));
    EXPECT_EQ(child("chat_header_schedule"), nullptr);

    in.smartScheduling = true;
    made.setInputs(in);
    test::drainEvents();
    EXPECT_EQ(actionIds(made), (QStringList{"search", "pinned", "schedule", "members"}));
    EXPECT_NE(child("chat_header_schedule"), nullptr);
}

TEST_F(ChatHeaderTest, AGroupSummarisesItsOtherMembersAndShowsItsActionsUnfoldedInTheMainPane)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("g"));
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.pinnedCount = 2;
    in.participants = {headerTestPerson("me", "Me"),       headerTestPerson("z", "Zed"),
                       headerTestPerson("b", "Bob"),       headerTestPerson("a", "alice"),
                       headerTestPerson("p", "+15551234"), headerTestPerson("e", "ops@example.com")};
    ChatHeader& made = header(*scope, in);
    EXPECT_EQ(made.title(), QStringLiteral("Room g"));
    EXPECT_EQ(made.statusText(), QStringLiteral("alice, Bob, Zed"));
    EXPECT_EQ(child<QLabel>("chat_header_status")->text(), QStringLiteral("alice, Bob, Zed"));
    EXPECT_FALSE(made.folded());
    EXPECT_EQ(actionIds(made), (QStringList{"search", "pinned", "schedule", "members"}));
    ASSERT_NE(child<HeaderCountIconButton>("chat_header_pinned"), nullptr);
    EXPECT_EQ(child<HeaderCountIconButton>("chat_header_pinned")->badge()->text(), QStringLiteral("2"));
    EXPECT_NE(child("chat_header_call"), nullptr);
    EXPECT_EQ(child("chat_header_more"), nullptr);
    EXPECT_EQ(child("chat_header_back"), nullptr);
    EXPECT_EQ(child("chat_header_close_secondary"), nullptr);

    // Pressing an action tells the room screen.
    int searches = 0;
    QObject::connect(&made, &ChatHeader::searchToggled, [&searches] { ++searches; });
    child<HeaderCountIconButton>("chat_header_search")->button()->activate();
    EXPECT_EQ(searches, 1);

    // The same inputs again keep the drawn controls.
    QWidget* search = child("chat_header_search");
    made.setInputs(in);
    EXPECT_EQ(child("chat_header_search"), search);

    // The viewer alone: no status line.
    in.participants = {headerTestPerson("me", "Me")};
    made.setInputs(in);
    EXPECT_EQ(made.statusText(), QString());
    EXPECT_EQ(child("chat_header_status"), nullptr);
}

// A tap whose handler redraws the header for another room: the tapped button
// outlives its own signal, and only the new parts show or answer to their names.
TEST_F(ChatHeaderTest, ATapThatRedrawsTheHeaderLeavesOnlyTheNewPartsShownAndNamed)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("g"));
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("b", "Bob")};
    ChatHeader& made = header(*scope, in);
    ChatHeaderInputs next = in;
    next.room = headerTestRoom(QStringLiteral("h"));
    QObject::connect(&made, &ChatHeader::searchToggled, &made, [&made, next] { made.setInputs(next); });
    child<HeaderCountIconButton>("chat_header_search")->button()->activate();

    const QList<QLabel*> titles = window->findChildren<QLabel*>(QStringLiteral("chat_header_title"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first()->text(), QStringLiteral("Room h"));
    test::drainEvents();
    int shownButtons = 0;
    for (HeaderCountIconButton* button : made.findChildren<HeaderCountIconButton*>())
        shownButtons += button->isVisible() ? 1 : 0;
    EXPECT_EQ(shownButtons, int(made.actions().size()) + (made.folded() ? 1 : 0));
    EXPECT_EQ(window->findChildren<QLabel*>(QStringLiteral("chat_header_title")).size(), 1);
}

TEST_F(ChatHeaderTest, OnANarrowWindowTheHeaderAndThePhoneLayoutsTopInsetShareOneColour)
{
    struct BrightnessBack
    {
        ~BrightnessBack() { ThemeController::instance().setBrightness(Brightness::Light); }
    } back;
    auto scope = scopeOf(ChatPane::primary);
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        ThemeController::instance().setBrightness(brightness);
        window = std::make_unique<QWidget>();
        window->resize(400, 600);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* made = new ChatHeader(*scope, page);
        column->addWidget(made);
        column->addStretch(1);
        PhoneLayoutConfig config;
        config.activeFeature = QStringLiteral("chats");
        config.navigation.activeFeature = config.activeFeature;
        config.chatsSidebar = new QLabel(QStringLiteral("conversations"));
        config.roomSelected = true;
        config.roomPage = page;
        auto* phone = new PhoneLayout(std::move(config), window.get());
        phone->setGeometry(0, 0, 400, 600);
        new OverlayHost(window.get());
        window->show();
        ChatHeaderInputs in;
        in.smartScheduling = true;
        in.room = headerTestRoom(QStringLiteral("g"));
        made->setInputs(in);
        test::drainEvents();
        ASSERT_EQ(made->mapTo(window.get(), QPoint(0, 0)).y(), int(PhoneLayout::kTopInset));

        const QImage shot = window->grab().toImage();
        const auto at = [&shot](int x, int y) { return shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio()).rgb(); };
        // Right of the header's controls, in the inset and just under it.
        for (const int x : {2, 200, 397})
            EXPECT_EQ(at(x, 3), at(x, int(PhoneLayout::kTopInset) + 2)) << int(brightness) << " x " << x;
    }
}

TEST_F(ChatHeaderTest, MemberNamesFollowTheUserCacheAsItFills)
{
    auto scope = scopeOf(ChatPane::primary);
    UserCacheNotifier& users = scope->read(userCacheProvider);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("g"));
    in.loadState = ChatLoadState::loadedNonEmpty;
    // Only an address is known of b at first, and addresses are left out of the summary.
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("a", "alice"),
                       headerTestPerson("b", "b@example.com")};
    ChatHeader& made = header(*scope, in);
    EXPECT_EQ(made.statusText(), QStringLiteral("alice"));

    User bob;
    bob.id = QStringLiteral("b");
    bob.displayName = QStringLiteral("Bob Stone");
    users.upsert(bob);
    test::drainEvents();
    EXPECT_EQ(made.statusText(), QStringLiteral("alice, Bob Stone"));
}

// Opening a room and messages arriving touch only fields the header does not show: its parts
// stay as built. A name arriving for someone outside the room leaves them too; a new title
// is set on the same label.
TEST_F(ChatHeaderTest, PartsAreRedrawnOnlyWhenWhatTheHeaderShowsChanges)
{
    auto scope = scopeOf(ChatPane::primary);
    UserCacheNotifier& users = scope->read(userCacheProvider);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("g"));
    in.loadState = ChatLoadState::loadedNonEmpty;
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("a", "alice")};
    ChatHeader& made = header(*scope, in);
    const QPointer<QLabel> title = child<QLabel>(QStringLiteral("chat_header_title"));
    ASSERT_TRUE(title);

    ChatHeaderInputs arrived = in;
    arrived.room.lastMessageId = QStringLiteral("m-9");
    arrived.room.lastMessageContent = QStringLiteral("hello");
    arrived.room.lastMessageSender = QStringLiteral("alice");
    arrived.room.lastMessageAt = Instant::fromMillis(1'700'000'000'000);
    arrived.room.updatedAt = Instant::fromMillis(1'700'000'000'000);
    arrived.room.messageCount = 12;
    arrived.room.unreadCount = 0;
    arrived.room.mirrorKnown = false;
    made.setInputs(arrived);
    User stranger;
    stranger.id = QStringLiteral("z");
    stranger.displayName = QStringLiteral("Zed Outside");
    users.upsert(stranger);
    test::drainEvents();
    EXPECT_EQ(child<QLabel>(QStringLiteral("chat_header_title")), title.data());

    ChatHeaderInputs renamed = arrived;
    renamed.room.name = QStringLiteral("Renamed room");
    made.setInputs(renamed);
    test::drainEvents();
    QLabel* shown = child<QLabel>(QStringLiteral("chat_header_title"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown, title.data());
    EXPECT_EQ(shown->text(), QStringLiteral("Renamed room"));
    EXPECT_EQ(made.title(), QStringLiteral("Renamed room"));
}

// The header's controls in keyboard order, each by its part's name, with what it says and counts.
QStringList headerTabStops(QWidget& made)
{
    QStringList stops;
    for (QWidget* at = made.nextInFocusChain(); at && at != &made; at = at->nextInFocusChain()) {
        if (!made.isAncestorOf(at) || !at->isVisible() || !(at->focusPolicy() & Qt::TabFocus))
            continue;
        QString name;
        for (QWidget* up = at; up && up != &made && name.isEmpty(); up = up->parentWidget())
            name = up->objectName().startsWith(QLatin1String("chat_header_")) ? up->objectName() : QString();
        QString count;
        if (auto* counted = dynamic_cast<HeaderCountIconButton*>(at->parentWidget()))
            count = counted->badge() && counted->badge()->isVisible() ? counted->badge()->text() : QStringLiteral("-");
        stops << name + QLatin1Char('|') + at->accessibleName() + QLatin1Char('|') + at->toolTip() + QLatin1Char('|')
                     + count;
    }
    return stops;
}

// What a header shows, part by part: its lines and its controls in keyboard order.
QStringList headerParts(QWidget& window, QWidget& made)
{
    QStringList parts = headerTabStops(made);
    for (const QString& name : {QStringLiteral("chat_header_title"), QStringLiteral("chat_header_status")}) {
        const QList<QLabel*> labels = window.findChildren<QLabel*>(name);
        parts << name + QLatin1Char('=')
                     + (labels.size() == 1 && labels.first()->isVisible() ? labels.first()->text()
                                                                          : QString::number(labels.size()));
    }
    return parts;
}

// Switching between rooms that draw the same parts sets texts, counts and the avatar on the parts
// already there: the same widgets, in the same keyboard order, showing what a fresh header shows.
// A room whose parts differ (threads under it) is built again, in order.
TEST_F(ChatHeaderTest, SwitchingBetweenRoomsOfOneKindUpdatesThePartsInPlace)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs first;
    first.smartScheduling = true;
    first.room = headerTestRoom(QStringLiteral("g"));
    first.loadState = ChatLoadState::loadedNonEmpty;
    first.pinnedCount = 2;
    first.participants = {headerTestPerson("me", "Me"), headerTestPerson("a", "alice"), headerTestPerson("b", "Bob")};

    ChatHeaderInputs group;

    group.smartScheduling = true;
    group.room = headerTestRoom(QStringLiteral("h"));
    group.loadState = ChatLoadState::loadedNonEmpty;
    group.upcomingMeetings = 3;
    group.participants = {headerTestPerson("me", "Me"), headerTestPerson("c", "Cara")};
    ChatHeaderInputs direct;
    direct.smartScheduling = true;
    direct.room = headerTestRoom(QStringLiteral("d"));
    direct.room.type = ChatRoomType::direct;
    direct.loadState = ChatLoadState::loadedNonEmpty;
    direct.pinnedCount = 120;
    direct.participants = {headerTestPerson("me", "Me"), headerTestPerson("p", "Pia")};
    ChatHeaderInputs starting = group;
    starting.isStartingCall = true;
    ChatHeaderInputs onCall = direct;
    onCall.isOnCall = true;

    for (const ChatHeaderInputs& next : {group, direct, starting, onCall, first}) {
        // The parts a header built for `next` alone shows.
        header(*scope, next);
        const QStringList fresh = headerParts(*window, *child<ChatHeader>("chat_header"));
        ASSERT_TRUE(fresh.filter(QStringLiteral("chat_header_pinned|")).size() == 1) << fresh.join(u' ').toStdString();
        const bool freshPerson = !child<QWidget>("chat_header_avatar")->findChildren<PersonAvatar*>().isEmpty();

        ChatHeader& made = header(*scope, first);
        const QPointer<QLabel> title = child<QLabel>("chat_header_title");
        const QPointer<QWidget> avatar = child("chat_header_avatar");
        const QPointer<QWidget> pinned = child("chat_header_pinned");
        const QPointer<QWidget> call = child("chat_header_call");
        made.setInputs(next);
        test::drainEvents();
        SCOPED_TRACE(next.room.id.toStdString());
        EXPECT_EQ(headerParts(*window, made), fresh);
        EXPECT_EQ(child<QLabel>("chat_header_title"), title.data());
        EXPECT_EQ(child("chat_header_avatar"), avatar.data());
        EXPECT_EQ(child("chat_header_pinned"), pinned.data());
        EXPECT_EQ(child("chat_header_call"), call.data());
        // One picture in the box, of the kind a fresh header draws.
        int pictures = 0;
        for (QWidget* part : avatar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            pictures += dynamic_cast<PersonAvatar*>(part) || dynamic_cast<InitialAvatar*>(part) ? 1 : 0;
        EXPECT_EQ(pictures, 1);
        EXPECT_EQ(!avatar->findChildren<PersonAvatar*>().isEmpty(), freshPerson);
    }

    // The call follows the room shown: a tap on the kept button calls only when no call is under way.
    ChatHeader& made = header(*scope, first);
    QList<CallType> calls;
    QObject::connect(&made, &ChatHeader::callRequested, [&calls](CallType type) { calls.append(type); });
    made.setInputs(onCall);
    child<AppIconButton>("chat_header_call")->activate();
    made.setInputs(direct);
    child<AppIconButton>("chat_header_call")->activate();
    EXPECT_EQ(calls, QList<CallType>{CallType::voice});

    // Threads under the next room add a button: built again, in keyboard order.
    ChatRoom parent = group.room;
    root.read(roomsNotifierProvider).setRooms({parent, headerTestRoom(QStringLiteral("t"), parent.id)});
    made.setInputs(group);
    test::drainEvents();
    QStringList order;
    for (const QString& stop : headerTabStops(made))
        order << stop.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(order, (QStringList{"chat_header_search", "chat_header_threads", "chat_header_pinned",
                                  "chat_header_schedule", "chat_header_members", "chat_header_call"}));
}

// A switch between rooms of one kind gives every part its values again. Only the parts whose
// values changed repaint: the title and status lines; a button whose icon, tooltip and count
// stay as they were does not, and one whose count changes does.
TEST_F(ChatHeaderTest, ASwitchRepaintsTheLinesButNotTheButtonsThatShowTheSame)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs first;
    first.smartScheduling = true;
    first.room = headerTestRoom(QStringLiteral("g"));
    first.loadState = ChatLoadState::loadedNonEmpty;
    first.participants = {headerTestPerson("me", "Me"), headerTestPerson("a", "alice"), headerTestPerson("b", "Bob")};
    ChatHeaderInputs next = first;
    next.room = headerTestRoom(QStringLiteral("h"));
    next.participants = {headerTestPerson("me", "Me"), headerTestPerson("c", "Cara")};
    ChatHeader& made = header(*scope, first);
    QList<QWidget*> buttons;
    for (const char* name : {"chat_header_search", "chat_header_pinned", "chat_header_schedule", "chat_header_members",
                             "chat_header_call"})
        buttons << (child<HeaderCountIconButton>(name) ? child<HeaderCountIconButton>(name)->button()
                                                       : child<QWidget>(name));
    ASSERT_FALSE(buttons.contains(nullptr));
    auto* title = child<QLabel>("chat_header_title");
    auto* status = child<QLabel>("chat_header_status");
    ASSERT_TRUE(title && status);
    test::PaintCount painted{title, status};
    for (QWidget* button : buttons)
        painted.watch(button);

    painted.countAfter([&] { made.setInputs(next); });
    EXPECT_EQ(title->text(), QStringLiteral("Room h"));
    EXPECT_GE(painted.count(title), 1);
    EXPECT_GE(painted.count(status), 1);
    for (QWidget* button : buttons)
        EXPECT_EQ(painted.count(button), 0) << button->parentWidget()->objectName().toStdString();

    // Pinned messages give the pinned button its count; the buttons after it stay as they were.
    ChatHeaderInputs pinned = next;
    pinned.pinnedCount = 4;
    painted.countAfter([&] { made.setInputs(pinned); });
    const HeaderCountBadge* badge = child<HeaderCountIconButton>("chat_header_pinned")->badge();
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("4"));
    EXPECT_EQ(painted.count(buttons[3]), 0);
    EXPECT_EQ(painted.count(buttons[4]), 0);
}

// The counts are made again only for changes to rooms below the shown one; each step checks
// them against a count over the whole list.
TEST_F(ChatHeaderTest, ThreadCountsFollowEveryChangeToTheRoomsBelow)
{
    RoomsNotifier& rooms = root.read(roomsNotifierProvider);
    ChatRoom parent = headerTestRoom(QStringLiteral("p"));
    ChatRoom first = headerTestRoom(QStringLiteral("t1"), QStringLiteral("p"));
    first.unreadCount = 3;
    ChatRoom second = headerTestRoom(QStringLiteral("t2"), QStringLiteral("p"));
    second.unreadCount = 2;
    ChatRoom elsewhere = headerTestRoom(QStringLiteral("o"));
    rooms.setRooms({parent, first, second, elsewhere});

    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.room = parent;
    ChatHeader& made = header(*scope, in);

    const auto withUnread = [](int unread) {
        return [unread](const ChatRoom& r) {
            ChatRoom next = r;
            next.unreadCount = unread;
            return next;
        };
    };
    ChatRoom nested = headerTestRoom(QStringLiteral("t3"), QStringLiteral("t1"));
    nested.rootRoomId = QStringLiteral("p");
    nested.unreadCount = 4;
    struct Step
    {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"a room elsewhere changes", [&] { rooms.updateRoomBy(QStringLiteral("o"), withUnread(9)); }},
        {"the shown room changes", [&] { rooms.updateRoomBy(QStringLiteral("p"), withUnread(1)); }},
        {"a thread gets unread messages", [&] { rooms.updateRoomBy(QStringLiteral("t1"), withUnread(7)); }},
        {"a thread of a thread arrives", [&] { rooms.addRoom(nested); }},
        {"a thread moves to another room",
         [&] {
             rooms.updateRoomBy(QStringLiteral("t2"), [](const ChatRoom& r) {
                 ChatRoom next = r;
                 next.parentRoomId = QStringLiteral("o");
                 return next;
             });
         }},
        {"a thread of the other room comes back",
         [&] {
             rooms.updateRoomBy(QStringLiteral("t2"), [](const ChatRoom& r) {
                 ChatRoom next = r;
                 next.parentRoomId = QStringLiteral("p");
                 next.unreadCount = 5;
                 return next;
             });
         }},
        {"a thread goes", [&] { rooms.removeRoomById(QStringLiteral("t1")); }},
        {"the whole list is set again", [&] { rooms.setRooms({parent, second, elsewhere}); }},
    };
    for (const Step& step : steps) {
        step.change();
        test::drainEvents();
        const QList<ChatRoomList::Item>& all = rooms.state().chatRooms.items();
        EXPECT_EQ(made.threadCount(), threadsUnder(all, QStringLiteral("p")).size()) << step.what;
        EXPECT_EQ(made.threadUnread(), descendantActivity(all, QStringLiteral("p")).unreadCount) << step.what;
    }
    // The steps moved the figures, so the checks above were not all of one unchanged count.
    EXPECT_EQ(made.threadCount(), 1);
    EXPECT_EQ(made.threadUnread(), 2);
}

TEST_F(ChatHeaderTest, ThreadUnreadCountsShowNinetyNinePlusOnTheThreadsButtonAndTheFoldedMenu)
{
    ChatRoom parent = headerTestRoom(QStringLiteral("p"));
    ChatRoom busy = headerTestRoom(QStringLiteral("t1"), QStringLiteral("p"));
    busy.unreadCount = 100;
    ChatRoom quiet = headerTestRoom(QStringLiteral("t2"), QStringLiteral("p"));
    quiet.unreadCount = 20;
    root.read(roomsNotifierProvider).setRooms({parent, busy, quiet});

    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = parent;
    ChatHeader& wide = header(*scope, in);
    EXPECT_EQ(wide.threadCount(), 2);
    auto* threads = child<HeaderCountIconButton>("chat_header_threads");
    ASSERT_NE(threads, nullptr);
    EXPECT_EQ(threads->badge()->text(), QStringLiteral("99+"));
    EXPECT_EQ(threads->config().tooltip, QStringLiteral("Threads (2)"));
    EXPECT_EQ(threads->config().spokenLabel, QStringLiteral("Threads, 2 in this chat, 120 unread"));

    // A linked-work toggle around the header replaces the threads button.
    in.linkedColumnToggle = true;
    wide.setInputs(in);
    EXPECT_FALSE(actionIds(wide).contains(QStringLiteral("threads")));
    ASSERT_NE(child<HeaderCountIconButton>("chat_header_side_column"), nullptr);
    EXPECT_EQ(child<HeaderCountIconButton>("chat_header_side_column")->badge()->text(), QStringLiteral("99+"));

    // Folded on a narrow window: the count sits on "More room actions".
    in.linkedColumnToggle = false;
    header(*scope, in, 700);
    EXPECT_EQ(child("chat_header_threads"), nullptr);
    ASSERT_NE(child<HeaderCountBadge>("chat_header_more_count"), nullptr);
    EXPECT_EQ(child<HeaderCountBadge>("chat_header_more_count")->text(), QStringLiteral("99+"));
    EXPECT_EQ(child<HeaderCountIconButton>("chat_header_more")->config().tooltip, QStringLiteral("More room actions"));
    // Narrow windows lead with a way back to the conversations.
    ASSERT_NE(child("chat_header_back"), nullptr);
    EXPECT_EQ(child("chat_header_back")->toolTip(), QStringLiteral("Back to conversations"));

    // The live room list moves the counts.
    busy.unreadCount = 79;
    root.read(roomsNotifierProvider).setRooms({parent, busy, quiet});
    test::pumpUntil([this] {
        auto* badge = child<HeaderCountBadge>("chat_header_more_count");
        return badge && badge->text() == QLatin1String("99");
    });
    EXPECT_EQ(child<HeaderCountBadge>("chat_header_more_count")->text(), QStringLiteral("99"));
}

TEST_F(ChatHeaderTest, TheCallButtonFollowsLoadingMembersAndTheCallState)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("r"));
    in.loadState = ChatLoadState::loading;
    ChatHeader& made = header(*scope, in);
    EXPECT_NE(child("chat_header_call"), nullptr);

    in.loadState = ChatLoadState::loadedNonEmpty;
    in.participants = {headerTestPerson("me", "Me"), headerTestPerson("bot", "Helper", "agent")};
    made.setInputs(in);
    EXPECT_EQ(child("chat_header_call"), nullptr);

    in.participants.append(headerTestPerson("ann", "Ann"));
    made.setInputs(in);
    auto* call = child<AppIconButton>("chat_header_call");
    ASSERT_NE(call, nullptr);
    QList<CallType> calls;
    QObject::connect(&made, &ChatHeader::callRequested, [&calls](CallType type) { calls.append(type); });
    call->activate();
    EXPECT_EQ(calls, QList<CallType>{CallType::voice});

    in.isStartingCall = true;
    made.setInputs(in);
    call = child<AppIconButton>("chat_header_call");
    EXPECT_TRUE(call->spinnerShown());
    call->activate();
    EXPECT_EQ(calls.size(), 1);

    in.isStartingCall = false;
    in.isOnCall = true;
    made.setInputs(in);
    call = child<AppIconButton>("chat_header_call");
    EXPECT_EQ(call->toolTip(), QStringLiteral("You are already on a call"));
    call->activate();
    EXPECT_EQ(calls.size(), 1);
}

TEST_F(ChatHeaderTest, AThreadBesideTheRoomFoldsIntoItsThreadActionsAndClosesThroughTheNavigator)
{
    auto scope = scopeOf(ChatPane::secondary);
    const ChatRoom thread = headerTestRoom(QStringLiteral("t"), QStringLiteral("p"));
    root.read(secondaryChatNodeProvider).setState(thread);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = thread;
    ChatHeader& made = header(*scope, in);
    EXPECT_TRUE(made.folded());
    EXPECT_EQ(child("chat_header_avatar"), nullptr);
    EXPECT_EQ(child("chat_header_status"), nullptr);
    EXPECT_EQ(child("chat_header_more"), nullptr);
    // The header's own actions lead the thread's menu.
    auto* threadActions = child<ThreadHeaderActions>("thread-header-actions");
    ASSERT_NE(threadActions, nullptr);
    QStringList labels;
    for (const ThreadMenuAction& action : threadActions->menuActions())
        labels << action.label;
    EXPECT_EQ(labels, (QStringList{"Search messages", "Pinned messages", "Schedule meeting", "Members"}));
    EXPECT_NE(child("thread_header_more"), nullptr);
    EXPECT_EQ(child("chat_header_search"), nullptr);
    auto* close = child<PanelCloseButton>("chat_header_close_secondary");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close thread"));
    close->activate();
    EXPECT_EQ(root.read(secondaryChatNodeProvider).state(), std::nullopt);
}

// The small-window toggle sits in the header of the room being recorded, and of its threads (for
// the parent room and that thread); a header switched to another room in place follows it.
TEST_F(ChatHeaderTest, TheMeetingWindowToggleFollowsTheRecordedRoomAndItsThreads)
{
    QList<std::pair<QString, std::optional<QString>>> asked;
    MeetingWindowControls controls;
    controls.recordingIn = [&asked](const QString& roomId, const std::optional<QString>& threadId) {
        asked.append({roomId, threadId});
        return roomId == QLatin1String("g");
    };
    controls.smallWindow = [] { return false; };
    auto views = std::make_shared<RoomSideViews>();
    views->meetingWindowToggle = [controls](StateContainer&, const QString& roomId,
                                            const std::optional<QString>& threadId, QWidget* parent) -> QWidget* {
        return new MeetingWindowToggle(roomId, threadId, controls, parent);
    };
    views->retargetMeetingWindowToggle = [](QWidget* toggle, const QString& roomId,
                                            const std::optional<QString>& threadId) {
        static_cast<MeetingWindowToggle*>(toggle)->setTarget(roomId, threadId);
    };
    root.read(roomSideViewsProvider).setState(views);
    const auto shownToggle = [this]() -> QWidget* {
        QWidget* toggle = child("chat_header_meeting_window");
        return toggle && toggle->isVisibleTo(window.get()) ? toggle : nullptr;
    };

    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs recorded;
    recorded.room = headerTestRoom(QStringLiteral("g"));
    recorded.loadState = ChatLoadState::loadedNonEmpty;
    ChatHeader& made = header(*scope, recorded);
    ASSERT_NE(shownToggle(), nullptr);
    EXPECT_NE(window->findChild<QWidget*>(QStringLiteral("meeting-window-small")), nullptr);

    ChatHeaderInputs other = recorded;
    other.room = headerTestRoom(QStringLiteral("h"));
    QPointer<QWidget> before = child("chat_header_meeting_window");
    made.setInputs(other);
    test::drainEvents();
    EXPECT_EQ(child("chat_header_meeting_window"), before.data());
    EXPECT_EQ(shownToggle(), nullptr);

    auto side = scopeOf(ChatPane::secondary);
    ChatHeaderInputs thread;
    thread.room = headerTestRoom(QStringLiteral("t"), QStringLiteral("g"));
    root.read(secondaryChatNodeProvider).setState(thread.room);
    header(*side, thread);
    ASSERT_NE(shownToggle(), nullptr);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), (std::pair<QString, std::optional<QString>>{QStringLiteral("g"), QStringLiteral("t")}));
}

TEST_F(ChatHeaderTest, TheRailNeverFoldsHasNoMembersButtonAndClosesTheChat)
{
    auto scope = scopeOf(ChatPane::rail);
    root.read(railDraftNodeProvider).setState(headerTestRoom(QStringLiteral("pending-thread:x"), QStringLiteral("r")));
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("r"));
    ChatHeader& made = header(*scope, in, 700);
    EXPECT_FALSE(made.folded());
    EXPECT_FALSE(actionIds(made).contains(QStringLiteral("members")));
    EXPECT_EQ(child("chat_header_more"), nullptr);
    auto* close = child<PanelCloseButton>("chat_header_close_rail");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Close chat"));
    close->activate();
    EXPECT_EQ(root.read(railDraftNodeProvider).state(), std::nullopt);
}

TEST_F(ChatHeaderTest, EmbedRoomsAndPendingStandaloneThreadsTrimTheirHeaders)
{
    auto scope = scopeOf(ChatPane::primary);
    ChatHeaderInputs in;
    in.smartScheduling = true;
    in.room = headerTestRoom(QStringLiteral("e"));
    in.room.type = ChatRoomType::embed;
    in.room.embed = EmbedRoomInfo{};
    in.room.embed->members = 1;
    in.loadState = ChatLoadState::loading;
    ChatHeader& made = header(*scope, in);
    EXPECT_EQ(made.statusText(), QStringLiteral("1 person"));
    EXPECT_EQ(actionIds(made), (QStringList{"search", "pinned"}));
    EXPECT_EQ(child("chat_header_call"), nullptr);

    auto secondary = scopeOf(ChatPane::secondary);
    ChatHeaderInputs pending;
    pending.smartScheduling = true;
    pending.room = headerTestRoom(QStringLiteral("pending-standalone:1700000000000000"), QStringLiteral("p"));
    pending.room.isPending = true;
    header(*secondary, pending);
    EXPECT_EQ(child("thread-header-actions"), nullptr);
    EXPECT_EQ(child("thread-header-rename"), nullptr);
    EXPECT_NE(child("thread-header-title"), nullptr);
    EXPECT_EQ(child("chat_header_search"), nullptr);
    EXPECT_EQ(child("chat_header_call"), nullptr);
    EXPECT_NE(child("chat_header_close_secondary"), nullptr);
}

} // namespace
} // namespace tolvik
