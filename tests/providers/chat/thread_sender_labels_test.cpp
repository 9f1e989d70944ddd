#include "providers/chat/threads/thread_sender_labels.h"

#include "models/user/user.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/users/user_cache_notifier.h"
#include "support/fixtures/own_assistant_known.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const Provider<ValueNotifier<QHash<QString, QList<ChatParticipant>>>> labelTestRosters{
    "labelTestRosters",
    [](StateContainer&) { return std::make_unique<ValueNotifier<QHash<QString, QList<ChatParticipant>>>>(); }};

// The viewer's direct room with the assistant, and a group room.
QList<ChatRoom> labelTestRooms()
{
    ChatRoom direct;
    direct.id = QStringLiteral("dm-own");
    direct.type = ChatRoomType::direct;
    ChatRoom group;
    group.id = QStringLiteral("group");
    group.type = ChatRoomType::direct;
    return {direct, group};
}

ChatParticipant labelPerson(const QString& id, const QString& name, const char* kind = "user")
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    p.actorKind = QString::fromLatin1(kind);
    return p;
}

class ThreadSenderLabelsTest : public ::testing::Test
{
protected:
    ThreadSenderLabelsTest()
        : state(root, std::vector<ProviderOverride>{
              chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
              ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
              allRoomsProvider.overrideWithValue(labelTestRooms()),
              agentViewerProvider.overrideWith([](Watch& w) {
                  AgentViewer viewer;
                  viewer.ownAssistantActorId = w.watch(ownAssistantProvider).actorId();
                  if (viewer.ownAssistantActorId)
                      viewer.ownAssistantDisplayName = w.watch(ownAssistantDisplayNameProvider);
                  viewer.viewerUserId = QStringLiteral("u-me");
                  viewer.viewerName = QStringLiteral("Mia Berg");
                  return viewer;
              }),
              chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString& id) {
                  return ComputedNotifier<QList<ChatParticipant>>::create(
                      c, [id](Watch& w) { return w.watch(labelTestRosters).value(id); });
              }),
              // Built here, so it reads the rosters above.
              ownAssistantRoomTitleProvider.inScope(),
          })
    {
    }

    static ChatRoom room(const QString& senderId, const QString& storedName, const char* kind = "user")
    {
        ChatRoom r;
        r.id = QStringLiteral("thread");
        r.parentRoomId = QStringLiteral("room");
        r.lastMessageSenderId = senderId;
        r.lastMessageSender = storedName;
        r.lastMessageSenderKind = QString::fromLatin1(kind);
        return r;
    }

    // The label as a view would compute it, so later changes of what it watches show.
    std::unique_ptr<ComputedNotifier<QString>> watchLabel(const ChatRoom& r, const QList<ChatParticipant>& people)
    {
        return ComputedNotifier<QString>::create(state, [r, people](Watch& w) { return roomSenderLabel(w, r, people); });
    }

    void cacheUser(const QString& id, const QString& name)
    {
        User user;
        user.id = id;
        user.displayName = name;
        state.read(userCacheProvider).upsert(user);
    }

    StateContainer root;
    StateContainer state;
};

TEST_F(ThreadSenderLabelsTest, PeopleAreNamedByTheFirstWordOfTheCachedNameThatTheLabelFollows)
{
    auto label = watchLabel(room(QStringLiteral("u-ana"), QStringLiteral("Old Name")), {});
    EXPECT_EQ(label->state(), "Old") << "no cached record: the stored name";
    cacheUser(QStringLiteral("u-ana"), QStringLiteral("Ana Maria Lopez"));
    EXPECT_EQ(label->state(), "Ana") << "the cached name arrived";

    // A room fed from outside keeps the name the message came with.
    ChatRoom bridged = room(QStringLiteral("u-ana"), QStringLiteral("Slack Person"));
    bridged.externalSource = QStringLiteral("slack");
    EXPECT_EQ(watchLabel(bridged, {})->state(), "Slack");

    // No sender id: only the stored name counts, even for an agent kind.
    ChatRoom anonymous = room(QString(), QStringLiteral("Helper Bot"), "agent");
    anonymous.lastMessageSenderId.reset();
    EXPECT_EQ(watchLabel(anonymous, {})->state(), "Helper");
    ChatRoom nobody = room(QString(), QString());
    nobody.lastMessageSenderId.reset();
    nobody.lastMessageSender.reset();
    EXPECT_EQ(watchLabel(nobody, {})->state(), "");
}

TEST_F(ThreadSenderLabelsTest, AgentsAreNamedWholeAsTheViewerKnowsThem)
{
    test::knowOwnAssistant(state, QStringLiteral("a-own"));
    auto own = watchLabel(room(QStringLiteral("a-own"), QStringLiteral("Wendo (Mia Berg)"), "agent"), {});
    EXPECT_EQ(own->state(), "My Wendo") << "the owner's name for it while no chosen name is known";
    test::knowOwnAssistant(state, QStringLiteral("a-own"), QStringLiteral("Captain Pixel"));
    EXPECT_EQ(own->state(), "Captain Pixel") << "the chosen name follows when it arrives";

    EXPECT_EQ(watchLabel(room(QStringLiteral("a-scout"), QStringLiteral("Code Scout (Mia Berg)"), "agent"), {})->state(),
              "Code Scout");
    EXPECT_EQ(watchLabel(room(QStringLiteral("a-scout"), QStringLiteral("Code Scout (Other One)"), "agent"), {})->state(),
              "Code Scout (Other One)");

    // The message does not say agent, the roster does.
    const QList<ChatParticipant> roster{labelPerson(QStringLiteral("a-review"), QStringLiteral("Review Bot"), "agent")};
    EXPECT_EQ(watchLabel(room(QStringLiteral("a-review"), QStringLiteral("Review Bot")), roster)->state(), "Review Bot");
    auto reply = ComputedNotifier<QString>::create(state, [roster](Watch& w) {
        return threadReplySenderLabel(w, room(QString(), QString()), false, roster, QStringLiteral("a-review"),
                                      QStringLiteral("Review Bot"));
    });
    EXPECT_EQ(reply->state(), "Review Bot");
}

TEST_F(ThreadSenderLabelsTest, RosterFallsBackToTheParentRoom)
{
    const QList<ChatParticipant> parent{labelPerson(QStringLiteral("u-ana"), QStringLiteral("Ana"))};
    const QList<ChatParticipant> own{labelPerson(QStringLiteral("u-bo"), QStringLiteral("Bo"))};
    const ChatRoom thread = room(QString(), QString());
    auto roster = [&] {
        return ComputedNotifier<QList<ChatParticipant>>::create(state,
                                                                [thread](Watch& w) { return threadRoster(w, thread); });
    };
    state.read(labelTestRosters).setState({{QStringLiteral("room"), parent}});
    EXPECT_EQ(roster()->state(), parent);
    state.read(labelTestRosters).setState({{QStringLiteral("room"), parent}, {QStringLiteral("thread"), own}});
    EXPECT_EQ(roster()->state(), own);
}

TEST_F(ThreadSenderLabelsTest, AssistantRoomTitleNamesTheHomeRoomAndTheViewersOwnRoomWithIt)
{
    auto title = [&](const QString& roomId) { return state.read(ownAssistantRoomTitleProvider(roomId)).state(); };
    state.read(labelTestRosters)
        .setState({{QStringLiteral("dm-own"),
                    {labelPerson(QStringLiteral("u-me"), QStringLiteral("Mia")),
                     labelPerson(QStringLiteral("a-own"), QStringLiteral("Wendo"), "agent")}},
                   {QStringLiteral("group"),
                    {labelPerson(QStringLiteral("u-me"), QStringLiteral("Mia")),
                     labelPerson(QStringLiteral("u-ana"), QStringLiteral("Ana")),
                     labelPerson(QStringLiteral("a-own"), QStringLiteral("Wendo"), "agent")}}});
    EXPECT_EQ(title(QStringLiteral("dm-own")), std::nullopt) << "no assistant known yet";

    test::knowOwnAssistant(state, QStringLiteral("a-own"), QStringLiteral("Pixel"));
    EXPECT_EQ(title(QStringLiteral("dm-own")), std::optional<QString>("Pixel"));
    EXPECT_EQ(title(QStringLiteral("group")), std::nullopt) << "someone else is in the room";
    ChatRoom home;
    home.id = QStringLiteral("home");
    state.read(assistantHomeRoomProvider).setState(home);
    EXPECT_EQ(title(QStringLiteral("home")), std::optional<QString>("Pixel"));
}

} // namespace
} // namespace tolvik
