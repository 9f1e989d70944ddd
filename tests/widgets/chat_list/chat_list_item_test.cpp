#include "widgets/chat_list/chat_list_item.h"

#include "screens/chat_list/chat_list_room_binding.h"

#include "providers/agents/pending_agent_turns_notifier.h"
#include "utils/json/json.h"

#include "models/user/user.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/sends/chat_list_ticks_notifier.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "support/fixtures/own_assistant_known.h"
#include "widgets/ui/controls/app_glyph.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat_list/chat_list_threads.h"
#include "widgets/people/person_avatar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

namespace tolvik {
namespace {

// The state a row reads, held by the test.
const Provider<ValueNotifier<QHash<QString, ChatListTick>>> itemTestTicks{
    "itemTestTicks", [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, ChatListTick>>>(); }};
const Provider<ValueNotifier<QHash<QString, QList<ChatParticipant>>>> itemTestRosters{
    "itemTestRosters",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, QList<ChatParticipant>>>>(); }};

const QString kItemMe = QStringLiteral("u-me");
const QString kItemBob = QStringLiteral("u-bob");
const QString kItemCara = QStringLiteral("u-cara");

ChatParticipant itemPerson(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

// A row bound to the holders the way the chat list binds a row on screen:
// drawn again whenever what it shows changes.
class BoundItem : public ChatListItem
{
public:
    BoundItem(StateContainer& state, ChatRoom room)
        : _binding(state, std::move(room), {}, [this] { setValue(_binding.value()); })
    {
        setValue(_binding.value());
    }
    void setRoom(const ChatRoom& room)
    {
        _binding.setRoom(room, {});
        setValue(_binding.value());
    }

private:
    ChatListRoomBinding _binding;
};

class ChatListItemTest : public ::testing::Test
{
protected:
    ChatListItemTest()
        : state(root, std::vector<ProviderOverride>{
              ownUserIdProvider.overrideWithValue(std::optional<QString>(kItemMe)),
              // The own assistant's home room goes by the assistant's name for the viewer.
              ownAssistantRoomTitleProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<std::optional<QString>>::create(c, [id](Watch&) -> std::optional<QString> {
                      if (id == QLatin1String("home"))
                          return QStringLiteral("Pixel");
                      return std::nullopt;
                  });
              }),
              agentViewerProvider.overrideWith([](Watch& w) {
                  AgentViewer viewer;
                  viewer.ownAssistantActorId = w.watch(ownAssistantProvider).actorId();
                  if (viewer.ownAssistantActorId)
                      viewer.ownAssistantDisplayName = w.watch(ownAssistantDisplayNameProvider);
                  viewer.viewerUserId = kItemMe;
                  viewer.viewerName = QStringLiteral("Mia Berg");
                  return viewer;
              }),
              chatListTickForRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<std::optional<ChatListTick>>::create(
                      c, [id](Watch& w) -> std::optional<ChatListTick> {
                          const auto& ticks = w.watch(itemTestTicks);
                          return ticks.contains(id) ? std::optional(ticks.value(id)) : std::nullopt;
                      });
              }),
              chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<QList<ChatParticipant>>::create(
                      c, [id](Watch& w) { return w.watch(itemTestRosters).value(id); });
              }),
              viewerSeatFloorsInRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                  return ComputedNotifier<std::optional<SeatFloors>>::create(
                      c, [](Watch&) { return std::optional<SeatFloors>(); });
              }),
              typingInRoomProvider.overrideWith(
                  [](StateContainer&, const QString&) { return std::make_unique<TypingInRoomHolder>(QStringList()); }),
          })
    {
        User bob;
        bob.id = kItemBob;
        bob.displayName = QStringLiteral("Bob Stone");
        User cara;
        cara.id = kItemCara;
        cara.displayName = QStringLiteral("Cara Lind");
        state.read(userCacheProvider).upsert(bob);
        state.read(userCacheProvider).upsert(cara);
        state.read(itemTestRosters)
            .setState({{QStringLiteral("dm"), {itemPerson(kItemMe, QStringLiteral("Me")), itemPerson(kItemBob, QStringLiteral("Bob Stone"))}},
                       {QStringLiteral("g"),
                        {itemPerson(kItemMe, QStringLiteral("Me")), itemPerson(kItemBob, QStringLiteral("Bob Stone")),
                         itemPerson(kItemCara, QStringLiteral("Cara Lind"))}}});
    }

    static ChatRoom directRoom()
    {
        ChatRoom room;
        room.id = QStringLiteral("dm");
        room.type = ChatRoomType::direct;
        room.participantIds = {kItemMe, kItemBob};
        room.lastMessageId = QStringLiteral("m1");
        room.lastMessageContent = QStringLiteral("hello");
        room.lastMessageSenderId = kItemBob;
        return room;
    }
    static ChatRoom groupRoom()
    {
        ChatRoom room;
        room.id = QStringLiteral("g");
        room.type = ChatRoomType::group;
        room.name = QStringLiteral("Design");
        room.participantIds = {kItemMe, kItemBob, kItemCara};
        room.lastMessageId = QStringLiteral("m2");
        room.lastMessageContent = QStringLiteral("shipped it");
        room.lastMessageSenderId = kItemMe;
        return room;
    }

    StateContainer root;
    StateContainer state;
};

TEST_F(ChatListItemTest, DraftPreviewJoinsTextAndAttachmentsAndHidesTheTick)
{
    struct Case
    {
        QString text;
        QList<Json> attachments;
        QString preview;
    };
    const QList<Case> cases = {
        {QStringLiteral("see the plan"), {Json{{"message_type", "image"}}}, QStringLiteral("see the plan + [Photo]")},
        {QString(), {Json{{"message_type", "file"}, {"name", "a.pdf"}}}, QStringLiteral("[File]")},
        {QStringLiteral("x"), {Json{{"message_type", "video"}}, Json{{"message_type", "audio"}}},
         QStringLiteral("x + [Video] + [Audio]")},
        {QStringLiteral("   "), {}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chatListDraftPreview(c.text, c.attachments), c.preview) << c.preview.toStdString();

    state.read(itemTestTicks).setState({{QStringLiteral("dm"), ChatListTick::read}});
    BoundItem item(state, directRoom());
    ASSERT_TRUE(item.row()->config().marker.has_value());

    state.read(draftsNotifierProvider).setText(QStringLiteral("dm"), QStringLiteral("see the plan"));
    state.read(draftsNotifierProvider).setAttachments(QStringLiteral("dm"), {Json{{"message_type", "image"}}});
    EXPECT_TRUE(item.isDraft());
    EXPECT_EQ(item.row()->config().previewPrefix, kChatListDraftPrefix);
    EXPECT_EQ(item.row()->config().preview, QStringLiteral("see the plan + [Photo]"));
    EXPECT_FALSE(item.row()->config().marker.has_value());

    // Clearing the draft brings the room's own preview back at once.
    state.read(draftsNotifierProvider).setText(QStringLiteral("dm"), QString());
    state.read(draftsNotifierProvider).setAttachments(QStringLiteral("dm"), {});
    EXPECT_FALSE(item.isDraft());
    EXPECT_EQ(item.row()->config().preview, QStringLiteral("hello"));
    EXPECT_FALSE(item.row()->config().previewPrefix.has_value());
}

TEST_F(ChatListItemTest, TickMarkerFollowsTheKnownTickOrTheOwnLastMessage)
{
    const QColor blue = QColor::fromRgba(0xFF53BDEBu);
    EXPECT_EQ(chatListTickMarker(ChatListTick::read, false, false, false, true)->color, blue);
    EXPECT_NE(chatListTickMarker(ChatListTick::delivered, false, false, false, true)->color, blue);
    EXPECT_FALSE(chatListTickMarker(std::nullopt, true, false, false, true)->doubled);
    EXPECT_FALSE(chatListTickMarker(ChatListTick::single, false, false, false, true)->doubled);
    EXPECT_TRUE(chatListTickMarker(ChatListTick::delivered, false, false, false, true)->doubled);
    EXPECT_FALSE(chatListTickMarker(std::nullopt, false, false, false, true));  // someone else's, no tick known
    EXPECT_FALSE(chatListTickMarker(ChatListTick::read, true, true, false, true));  // draft
    EXPECT_FALSE(chatListTickMarker(ChatListTick::read, true, false, true, true));  // hidden preview
    EXPECT_FALSE(chatListTickMarker(ChatListTick::read, true, false, false, false)); // no content

    BoundItem item(state, groupRoom());
    EXPECT_EQ(item.row()->config().preview, QStringLiteral("You: shipped it"));
    ASSERT_TRUE(item.row()->config().marker.has_value());
    EXPECT_NE(item.row()->config().marker->color, blue);
}

// The row's mark follows the delivery state the room holds for the viewer's last message,
// the state its bubble draws: pending, failed, and never below what the message itself says.
TEST_F(ChatListItemTest, TickFollowsTheRoomsOwnDeliveryStateOfTheLastMessage)
{
    BoundItem item(state, groupRoom());
    const QColor blue = QColor::fromRgba(0xFF53BDEBu);
    auto markerNow = [&item] { return item.row()->config().marker; };
    const std::optional<ChatListMarker> sentLook = markerNow();
    ASSERT_TRUE(sentLook) << "not held: the own last message shows one check";

    ChatMessage last;
    last.id = QStringLiteral("local_1");
    last.clientKey = QStringLiteral("m2");
    last.roomId = QStringLiteral("g");
    last.senderId = kItemMe;
    last.content = QStringLiteral("shipped it");
    last.createdAt = Instant::fromSeconds(1'717'000'000);
    struct Case
    {
        const char* name;
        MessageStatus status;
        std::optional<ChatListTick> listTick;
        bool tick;       // a check glyph (single or double)
        bool doubled;
        bool blue;
    };
    const Case cases[] = {
        {"pending", MessageStatus::pending, std::nullopt, false, false, false},
        {"pending, whatever the list knew", MessageStatus::pending, ChatListTick::single, false, false, false},
        {"sent", MessageStatus::sent, std::nullopt, true, false, false},
        {"delivered by the room's receipts", MessageStatus::delivered, ChatListTick::single, true, true, false},
        {"read", MessageStatus::read, std::nullopt, true, true, true},
        {"the list knows more", MessageStatus::sent, ChatListTick::read, true, true, true},
        {"failed", MessageStatus::failed, std::nullopt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QHash<QString, ChatListTick> ticks;
        if (c.listTick)
            ticks.insert(QStringLiteral("g"), *c.listTick);
        state.read(itemTestTicks).setState(ticks);
        ChatMessage held = last;
        held.status = c.status;
        state.read(messageCacheNotifierProvider).setCacheFor(QStringLiteral("g"), {held});
        const std::optional<ChatListMarker> marker = markerNow();
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->glyph == sentLook->glyph, c.tick);
        EXPECT_EQ(marker->doubled, c.doubled);
        EXPECT_EQ(marker->color == blue, c.blue);
        if (c.status == MessageStatus::pending || c.status == MessageStatus::failed)
            EXPECT_NE(marker->glyph, sentLook->glyph) << "a clock or the failure mark, as in the room";
    }
    // A pending mark and a failure mark differ.
    EXPECT_NE(chatListTickMarker(std::nullopt, true, false, false, true, MessageStatus::pending)->glyph,
              chatListTickMarker(std::nullopt, true, false, false, true, MessageStatus::failed)->glyph);
    // Someone else's last message held by the room: no own state.
    ChatMessage theirs = last;
    theirs.senderId = kItemBob;
    EXPECT_EQ(chatListOwnLastStatus(groupRoom(), {theirs}, kItemMe), std::nullopt);
}

TEST_F(ChatListItemTest, DirectRoomsShowThePersonWithPresenceAndGroupsTheRoomAvatar)
{
    BoundItem direct(state, directRoom());
    EXPECT_TRUE(direct.showsPersonAvatar());
    EXPECT_TRUE(direct.showsPresence());
    EXPECT_EQ(direct.title(), QStringLiteral("Bob Stone"));

    BoundItem group(state, groupRoom());
    EXPECT_FALSE(group.showsPersonAvatar());
    EXPECT_FALSE(group.showsPresence());
    EXPECT_EQ(chatListPresenceColor(UserStatus::offline), QColor::fromRgba(0xFF8E8E93u));
    EXPECT_EQ(chatListPresenceColor(UserStatus::online), QColor::fromRgba(0xFF30D158u));
}

TEST_F(ChatListItemTest, TypingReplacesThePreviewLineWithFirstNames)
{
    BoundItem item(state, groupRoom());
    EXPECT_TRUE(item.row()->showsPreviewLine());
    state.read(typingInRoomProvider(QStringLiteral("g"))).setState({kItemCara, QStringLiteral("u-stranger")});
    ASSERT_FALSE(item.row()->showsPreviewLine());
    auto* line = qobject_cast<QLabel*>(item.row()->config().activityLine);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->text().contains(QStringLiteral("Cara")));
    EXPECT_FALSE(line->text().contains(QStringLiteral("Lind")));
}

TEST_F(ChatListItemTest, AgentsAtWorkReplaceThePreviewLineUntilTheirTurnEnds)
{
    BoundItem item(state, groupRoom());
    Json accepted = Json::object();
    accepted["trigger_message_id"] = "m2";
    accepted["actor_id"] = "a-scout";
    accepted["state"] = "accepted";
    accepted["agent_name"] = "Scout";
    state.read(pendingAgentTurnsProvider).applyTurnEvent(QStringLiteral("g"), accepted, kItemMe, {}, {});
    ASSERT_FALSE(item.row()->showsPreviewLine());
    auto* line = qobject_cast<QLabel*>(item.row()->config().activityLine);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), QStringLiteral("Scout is thinking…"));

    Json finished = accepted;
    finished["state"] = "finished";
    state.read(pendingAgentTurnsProvider).applyTurnEvent(QStringLiteral("g"), finished, kItemMe, {}, {});
    EXPECT_TRUE(item.row()->showsPreviewLine());
}

TEST_F(ChatListItemTest, PreviewNamesAgentsFromTheRosterAndTheOwnAssistantByItsChosenName)
{
    ChatParticipant scout = itemPerson(QStringLiteral("a-scout"), QStringLiteral("Research Scout"));
    scout.actorKind = QStringLiteral("agent");
    auto rosters = state.read(itemTestRosters).state();
    rosters[QStringLiteral("g")].append(scout);
    state.read(itemTestRosters).setState(rosters);

    // The message does not say it is an agent's; the roster does, so the name stays whole.
    ChatRoom room = groupRoom();
    room.lastMessageSenderId = scout.id;
    room.lastMessageSender = QStringLiteral("Research Scout (Mia Berg)");
    BoundItem item(state, room);
    EXPECT_EQ(item.preview(), QStringLiteral("Research Scout: shipped it"));

    // The own assistant goes by the name the viewer gave it, as soon as it is known.
    test::knowOwnAssistant(state, scout.id, QStringLiteral("Pixel"));
    EXPECT_EQ(item.preview(), QStringLiteral("Pixel: shipped it"));

    // A person's cached name that arrives later replaces the stored one.
    ChatRoom fromDee = groupRoom();
    fromDee.lastMessageSenderId = QStringLiteral("u-dee");
    fromDee.lastMessageSender = QStringLiteral("dee@example.com");
    item.setRoom(fromDee);
    EXPECT_EQ(item.preview(), QStringLiteral("dee@example.com: shipped it"));
    User dee;
    dee.id = QStringLiteral("u-dee");
    dee.displayName = QStringLiteral("Dee Park");
    state.read(userCacheProvider).upsert(dee);
    EXPECT_EQ(item.preview(), QStringLiteral("Dee: shipped it"));
}

TEST_F(ChatListItemTest, TheOwnAssistantHomeReadsUnderTheAssistantsName)
{
    ChatRoom home;
    home.id = QStringLiteral("home");
    home.type = ChatRoomType::assistant;
    home.name = QStringLiteral("Assistant");
    EXPECT_EQ(BoundItem(state, home).title(), QStringLiteral("Pixel"));
    // Another room keeps its own name.
    EXPECT_EQ(BoundItem(state, groupRoom()).title(), QStringLiteral("Design"));
}

TEST_F(ChatListItemTest, OpensOnTapAndTagsEmbedDeskRooms)
{
    QString opened;
    ChatRoom desk = groupRoom();
    desk.embed = EmbedRoomInfo{};
    desk.embed->group = EmbedRoomGroup::desk;
    BoundItem item(state, desk);
    QObject::connect(&item, &ChatListItem::opened, [&](const QString& id) { opened = id; });
    EXPECT_EQ(item.row()->config().tag, QStringLiteral("Ask"));
    Q_EMIT item.row()->tapped();
    EXPECT_EQ(opened, QStringLiteral("g"));

    ChatRoom team = groupRoom();
    team.embed = EmbedRoomInfo{};
    team.embed->group = EmbedRoomGroup::team;
    EXPECT_EQ(chatListRoomTag(team), QStringLiteral("Team"));
    team.embed->group = EmbedRoomGroup::assistant;
    EXPECT_FALSE(chatListRoomTag(team));
    EXPECT_FALSE(chatListRoomTag(groupRoom()));
}

// The avatar of that kind in a row's avatar frame (ChatListAvatar has no meta-object of its own).
template <typename T>
T* frameAvatar(const QWidget* frame)
{
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* avatar = dynamic_cast<T*>(child))
            return avatar;
    return nullptr;
}

// A row's value drawn by hand, as the list hands it over.
ChatListItemValue itemValue(const QString& roomId, const QString& title)
{
    ChatListItemValue value;
    value.roomId = roomId;
    value.title = title;
    value.preview = QStringLiteral("hello");
    value.time = QStringLiteral("2m");
    value.roomAvatar.initial = chatListInitial(title);
    return value;
}

TEST(ChatListItemInPlaceTest, ANewValueKeepsTheRowsWidgetsAndShowsTheNewTexts)
{
    QStringList told;
    ChatListItem item;
    QObject::connect(&item, &ChatListItem::opened, [&](const QString& id) { told << QStringLiteral("open ") + id; });
    QObject::connect(&item, &ChatListItem::avatarTapped,
                     [&](const QString& id) { told << QStringLiteral("avatar ") + id; });
    QObject::connect(&item, &ChatListItem::threadToggleTapped,
                     [&](const QString& id) { told << QStringLiteral("threads ") + id; });
    ChatListItemValue first = itemValue(QStringLiteral("r1"), QStringLiteral("Design"));
    first.agentText = QStringLiteral("Pixel is thinking");
    first.threadToggle = ChatListThreadToggleValue{false, 0, false};
    item.setValue(first);
    item.resize(360, 72);
    item.show();

    const QPointer<ChatListRow> row(item.row());
    ASSERT_TRUE(row);
    const QPointer<QWidget> leading(row->config().leading);
    const QPointer<QWidget> avatar(frameAvatar<ChatListAvatar>(leading));
    const QPointer<QWidget> line(row->config().activityLine);
    const QPointer<QWidget> toggle(row->config().threadToggle);
    const QPointer<QWidget> toggleArea(row->toggleArea());
    ASSERT_TRUE(avatar && line && toggle && toggleArea);

    // New texts, counts, agent state and thread pip: every widget is the one it was.
    ChatListItemValue second = itemValue(QStringLiteral("r2"), QStringLiteral("Roadmap"));
    second.preview = QStringLiteral("shipped");
    second.time = QStringLiteral("now");
    second.unreadCount = 3;
    second.agentText = QStringLiteral("Pixel needs you");
    second.agentNeedsYou = true;
    second.threadToggle = ChatListThreadToggleValue{true, 120, false};
    item.setValue(second);
    EXPECT_EQ(item.row(), row.data());
    EXPECT_EQ(row->config().leading, leading.data());
    EXPECT_EQ(frameAvatar<ChatListAvatar>(leading), avatar.data());
    EXPECT_EQ(row->config().activityLine, line.data());
    EXPECT_EQ(row->config().threadToggle, toggle.data());
    EXPECT_EQ(row->toggleArea(), toggleArea.data());
    EXPECT_EQ(row->config().title, QStringLiteral("Roadmap"));
    EXPECT_EQ(row->config().time, QStringLiteral("now"));
    EXPECT_EQ(row->badges(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(static_cast<ChatListAvatar*>(avatar.data())->config().initial, QStringLiteral("R"));
    EXPECT_EQ(qobject_cast<QLabel*>(line)->text(), QStringLiteral("Pixel needs you"));
    EXPECT_EQ(qobject_cast<QLabel*>(line)->palette().color(QPalette::WindowText),
              currentTokens().color(ColorRole::Accent));
    auto* shownToggle = static_cast<ChatListThreadToggle*>(toggle.data());
    EXPECT_TRUE(shownToggle->isExpanded());
    EXPECT_EQ(shownToggle->pipText(), QStringLiteral("99+"));
    // The wider pip moved the area's edge: it fits its toggle again.
    EXPECT_EQ(toggleArea->width(), toggleArea->sizeHint().width());
    EXPECT_TRUE(line->isVisible());

    // The line goes with the agents and comes back, the same label, for someone typing.
    ChatListItemValue quiet = second;
    quiet.agentText.reset();
    item.setValue(quiet);
    EXPECT_TRUE(row->showsPreviewLine());
    ASSERT_TRUE(line) << "kept while no line shows";
    EXPECT_FALSE(line->isVisible());
    ChatListItemValue typing = quiet;
    typing.typingText = QStringLiteral("Bob is typing...");
    item.setValue(typing);
    EXPECT_EQ(row->config().activityLine, line.data());
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->font().italic());
    EXPECT_EQ(qobject_cast<QLabel*>(line)->text(), QStringLiteral("Bob is typing..."));

    // Taps name the room the row shows now, not the one it was made for.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 36));
    QTest::mouseClick(row->toggleArea(), Qt::LeftButton, {}, QPoint(2, 36));
    QTest::mouseClick(leading, Qt::LeftButton);
    EXPECT_EQ(told, (QStringList{QStringLiteral("open r2"), QStringLiteral("threads r2"), QStringLiteral("avatar r2")}));

    // Without threads the toggle goes.
    ChatListItemValue flat = typing;
    flat.threadToggle.reset();
    item.setValue(flat);
    EXPECT_EQ(row->toggleArea(), nullptr);
    EXPECT_FALSE(toggle);
    EXPECT_EQ(item.drawCount(), 5);
}

TEST(ChatListItemInPlaceTest, TheAvatarIsSwappedOnlyWhenTheRowTurnsFromAPersonToARoom)
{
    ChatListItem item;
    ChatListItemValue person = itemValue(QStringLiteral("d"), QStringLiteral("Bob Stone"));
    person.personAvatar = true;
    person.peerId = kItemBob;
    person.presence = true;
    person.status = UserStatus::online;
    item.setValue(person);
    item.resize(360, 72);
    item.show();
    QWidget* frame = item.row()->config().leading;
    const QPointer<PersonAvatar> face(frameAvatar<PersonAvatar>(frame));
    ASSERT_TRUE(face);
    EXPECT_EQ(frameAvatar<ChatListAvatar>(frame), nullptr);

    // Another photo and status for the same kind: the same avatar takes them.
    ChatListItemValue photo = person;
    photo.avatarUrl = QStringLiteral("https://example.test/bob.png");
    photo.status = UserStatus::away;
    item.setValue(photo);
    EXPECT_EQ(frameAvatar<PersonAvatar>(frame), face.data());
    EXPECT_EQ(face->config().avatarUrl, QStringLiteral("https://example.test/bob.png"));

    // Reused for a group: the room's avatar instead, and no presence dot.
    ChatListItemValue group = itemValue(QStringLiteral("g"), QStringLiteral("Design"));
    item.setValue(group);
    EXPECT_EQ(item.row()->config().leading, frame);
    EXPECT_FALSE(face) << "the person's avatar is gone";
    const QPointer<ChatListAvatar> room(frameAvatar<ChatListAvatar>(frame));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->config().initial, QStringLiteral("D"));
    int shownChildren = 0;
    for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        shownChildren += child->isVisible() ? 1 : 0;
    EXPECT_EQ(shownChildren, 1) << "the room's avatar alone";

    // And back: a person again, with the dot over the face.
    item.setValue(person);
    EXPECT_FALSE(room);
    ASSERT_NE(frameAvatar<PersonAvatar>(frame), nullptr);
    const QList<QWidget*> stack = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(stack.size(), 2);
    EXPECT_TRUE(stack.last()->isVisible());
    EXPECT_EQ(qobject_cast<PersonAvatar*>(stack.first()), frameAvatar<PersonAvatar>(frame)) << "the dot on top";
}

} // namespace
} // namespace tolvik
