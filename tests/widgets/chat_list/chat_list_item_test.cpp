#include "widgets/chat_list/chat_list_item.h"

#include "screens/chat_list/chat_list_room_binding.h"

#include "providers/agents/pending_agent_turns_notifier.h"
#include "utils/json/json.h"

#include "models/user/user.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/open_room_views.h"
#include "providers/assistant/own_assistant.h"
#include "providers/chat/assistant_room_title.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/chat/thread_sender_labels.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "support/own_assistant_known.h"
#include "widgets/ui/app_glyph.h"

#include <gtest/gtest.h>

#include <QLabel>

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
    BoundItem(StateContainer& state, ChatRoom room, ChatListItemActions actions = {})
        : ChatListItem(std::move(actions)),
          _binding(state, std::move(room), {}, [this] { setValue(_binding.value()); })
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
    ChatListItemActions actions;
    actions.onOpen = [&](const QString& id) { opened = id; };
    BoundItem item(state, desk, std::move(actions));
    EXPECT_EQ(item.row()->config().tag, QStringLiteral("Ask"));
    item.row()->config().onTap();
    EXPECT_EQ(opened, QStringLiteral("g"));

    ChatRoom team = groupRoom();
    team.embed = EmbedRoomInfo{};
    team.embed->group = EmbedRoomGroup::team;
    EXPECT_EQ(chatListRoomTag(team), QStringLiteral("Team"));
    team.embed->group = EmbedRoomGroup::assistant;
    EXPECT_FALSE(chatListRoomTag(team));
    EXPECT_FALSE(chatListRoomTag(groupRoom()));
}

} // namespace
} // namespace tolvik
