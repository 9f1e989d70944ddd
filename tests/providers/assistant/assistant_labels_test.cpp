#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/auth/session_manager.h"
#include "support/fixtures/own_assistant_known.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

ChatParticipant assistantLabelsMember(const QString& id, const QString& name, const char* kind = "user")
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = QString::fromLatin1(kind);
    return p;
}

ChatRoom assistantLabelsRoom(const QString& id, ChatRoomType type, QStringList members = {})
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.participantIds = std::move(members);
    return room;
}

const Provider<ValueNotifier<QHash<QString, QList<ChatParticipant>>>> assistantLabelsRosters{
    "assistantLabelsRosters",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, QList<ChatParticipant>>>>(); }};

} // namespace

TEST(IsOwnAssistantRoom, OnlyTheViewersPrivateRoomsWithTheAssistant)
{
    const QString me = QStringLiteral("u-me");
    const ChatParticipant viewer = assistantLabelsMember(me, QStringLiteral("Mia"));
    const ChatParticipant own = assistantLabelsMember(QStringLiteral("a-own"), QStringLiteral("Wendo"), "agent");
    const ChatParticipant scout = assistantLabelsMember(QStringLiteral("a-scout"), QStringLiteral("Scout"), "agent");
    const ChatParticipant ana = assistantLabelsMember(QStringLiteral("u-ana"), QStringLiteral("Ana"));
    ChatRoom mirrored = assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::direct);
    mirrored.externalSource = QStringLiteral("whatsapp");
    struct Case
    {
        const char* what;
        ChatRoom room;
        QList<ChatParticipant> participants;
        bool expected;
    };
    const Case cases[] = {
        {"direct with the viewer, the assistant and other agents",
         assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::direct), {viewer, own, scout}, true},
        {"assistant room naming the assistant among its members only",
         assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::assistant, {me, QStringLiteral("a-own")}), {}, true},
        {"direct that also holds another person", assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::direct),
         {viewer, own, ana}, false},
        {"mirrored from an outside messenger", mirrored, {viewer, own}, false},
        {"group room", assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::group), {viewer, own}, false},
        {"direct without the assistant", assistantLabelsRoom(QStringLiteral("r"), ChatRoomType::direct),
         {viewer, scout}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOwnAssistantRoom(c.room, QStringLiteral("a-own"), c.participants, me), c.expected) << c.what;
    // Without a viewer id every person counts as someone else.
    EXPECT_FALSE(isOwnAssistantRoom(cases[0].room, QStringLiteral("a-own"), {viewer, own}, std::nullopt));
}

// Mia is signed in; no backend or gateway: the holder learns the assistant by hand.
class AssistantLabelsTest : public ::testing::Test
{
protected:
    AssistantLabelsTest()
        : state(root, std::vector<ProviderOverride>{
              ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
              signedInUserNameProvider.overrideWithValue(std::optional<QString>(QStringLiteral("Mia Berg"))),
              gatewayConnectProvider.overrideWithValue(GatewayConnect{[](std::function<void()>) {
                  return std::function<void()>([] {});
              }}),
              assistantHomeEventsProvider.overrideWithValue(AssistantHomeEvents{[](std::function<void(int)>) {
                  return std::function<void()>([] {});
              }}),
              ownAssistantProvider.overrideWith(
                  [this](StateContainer& c) { return std::make_unique<OwnAssistantNotifier>(c, &sessions); }),
              assistantHomeRoomProvider.overrideWith(
                  [](StateContainer&) { return std::make_unique<AssistantHomeRoomNotifier>(); }),
              rememberedAssistantHomeIdProvider.overrideWith(
                  [](StateContainer&) { return std::make_unique<RememberedAssistantHomeIdNotifier>(); }),
              ownAssistantHomeIdProvider.inScope(),
              ownAssistantStoredNameProvider.inScope(),
              ownAssistantDisplayNameProvider.inScope(),
              ownAssistantSharedNameProvider.inScope(),
              ownAssistantParticipantProvider.inScope(),
              participantForViewerProvider.inScope(),
              allRoomsProvider.overrideWithValue(
                  QList<ChatRoom>{assistantLabelsRoom(QStringLiteral("dm"), ChatRoomType::direct)}),
              chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<QList<ChatParticipant>>::create(
                      c, [id](Watch& w) { return w.watch(assistantLabelsRosters).value(id); });
              }),
              ownAssistantRoomTitleProvider.inScope(),
          })
    {
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SessionManager sessions{&prefs};
    StateContainer root;
    StateContainer state;
};

TEST_F(AssistantLabelsTest, WithoutAnAssistantNothingIsRelabelled)
{
    EXPECT_EQ(state.read(ownAssistantParticipantProvider).state(), std::nullopt);
    EXPECT_EQ(state.read(ownAssistantSharedNameProvider).state(), QStringLiteral("Mia Berg's Wendo"));
    const ChatParticipant scout = assistantLabelsMember(QStringLiteral("a-scout"), QStringLiteral("Scout"), "agent");
    EXPECT_EQ(state.read(participantForViewerProvider).state()(scout), scout);
    state.read(assistantLabelsRosters)
        .setState({{QStringLiteral("dm"), {assistantLabelsMember(QStringLiteral("u-me"), QStringLiteral("Mia"))}}});
    EXPECT_EQ(state.read(ownAssistantRoomTitleProvider(QStringLiteral("dm"))).state(), std::nullopt);
}

TEST_F(AssistantLabelsTest, TheOwnAssistantIsShownUnderTheOwnersNameForIt)
{
    test::knowOwnAssistant(state, QStringLiteral("a-own"));
    const std::optional<ChatParticipant> own = state.read(ownAssistantParticipantProvider).state();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->id, QStringLiteral("a-own"));
    EXPECT_EQ(own->name, QStringLiteral("My Wendo"));
    EXPECT_TRUE(own->isAgent());
    EXPECT_EQ(own->membershipClass, QStringLiteral("internal"));
    EXPECT_EQ(own->accessLevel, QStringLiteral("participate"));
    EXPECT_FALSE(own->purposeBuiltSeat);

    test::knowOwnAssistant(state, QStringLiteral("a-own"), QStringLiteral("Pixel"));
    EXPECT_EQ(state.read(ownAssistantParticipantProvider).state()->name, QStringLiteral("Pixel"));
    EXPECT_EQ(state.read(ownAssistantSharedNameProvider).state(), QStringLiteral("Mia Berg's Wendo"));

    const ParticipantForViewer forViewer = state.read(participantForViewerProvider).state();
    const ChatParticipant seat = assistantLabelsMember(QStringLiteral("a-own"), QStringLiteral("Mia Berg's Wendo"), "agent");
    EXPECT_EQ(forViewer(seat).name, QStringLiteral("Pixel"));
    const ChatParticipant other =
        assistantLabelsMember(QStringLiteral("a-scout"), QStringLiteral("Scout (Mia Berg)"), "agent");
    EXPECT_EQ(forViewer(other), other) << "only the own assistant is relabelled here";
}

TEST_F(AssistantLabelsTest, RoomTitlesForTheHomeRoomAndTheViewersOwnRooms)
{
    auto title = [&](const QString& id) { return state.read(ownAssistantRoomTitleProvider(id)).state(); };
    state.read(rememberedAssistantHomeIdProvider).setState(QStringLiteral("home"));
    // The home room is titled even before the assistant is known.
    EXPECT_EQ(title(QStringLiteral("home")), QStringLiteral("My Wendo"));

    state.read(assistantLabelsRosters)
        .setState({{QStringLiteral("dm"),
                    {assistantLabelsMember(QStringLiteral("u-me"), QStringLiteral("Mia")),
                     assistantLabelsMember(QStringLiteral("a-own"), QStringLiteral("Wendo"), "agent")}}});
    EXPECT_EQ(title(QStringLiteral("dm")), std::nullopt) << "no assistant known yet";
    test::knowOwnAssistant(state, QStringLiteral("a-own"), QStringLiteral("Pixel"));
    EXPECT_EQ(title(QStringLiteral("dm")), QStringLiteral("Pixel"));
    state.read(assistantLabelsRosters)
        .setState({{QStringLiteral("dm"),
                    {assistantLabelsMember(QStringLiteral("u-me"), QStringLiteral("Mia")),
                     assistantLabelsMember(QStringLiteral("u-ana"), QStringLiteral("Ana")),
                     assistantLabelsMember(QStringLiteral("a-own"), QStringLiteral("Wendo"), "agent")}}});
    EXPECT_EQ(title(QStringLiteral("dm")), std::nullopt) << "Ana joined";
    EXPECT_EQ(title(QStringLiteral("home")), QStringLiteral("Pixel"));
    EXPECT_EQ(title(QStringLiteral("unlisted")), std::nullopt);

    // The loaded home wins over the remembered one.
    ChatRoom loaded = assistantLabelsRoom(QStringLiteral("home-2"), ChatRoomType::assistant);
    state.read(assistantHomeRoomProvider).setState(loaded);
    EXPECT_EQ(state.read(ownAssistantHomeIdProvider).state(), QStringLiteral("home-2"));
    EXPECT_EQ(title(QStringLiteral("home-2")), QStringLiteral("Pixel"));
}

} // namespace tolvik
