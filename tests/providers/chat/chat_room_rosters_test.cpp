#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/user/user.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

ChatParticipant rostersMember(const QString& id, const QString& name = QStringLiteral("Someone"))
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

ChatRoom rostersRoom(const QString& id, ChatRoomType type = ChatRoomType::group)
{
    ChatRoom room;
    room.id = id;
    room.type = type;
    room.createdBy = QStringLiteral("me");
    room.createdAt = Instant::fromMillis(1'750'000'000'000);
    room.updatedAt = room.createdAt;
    return room;
}

} // namespace

// The chat state's side of the rosters: what it holds and how often it published.
class RostersTestSeam final : public RosterStateSeam
{
public:
    const RoomRosterMap& participantsByChatId() const override { return byChat; }
    const QList<ChatParticipant>& participants() const override { return open; }
    void publishRosters(RoomRosterMap map, QList<ChatParticipant> roster) override
    {
        byChat = std::move(map);
        open = std::move(roster);
        ++published;
    }
    std::optional<QString> openRoomId() const override { return openId; }
    std::optional<QString> signedInUserId() const override { return QStringLiteral("me"); }

    RoomRosterMap byChat;
    QList<ChatParticipant> open;
    std::optional<QString> openId;
    int published = 0;
};

class RoomRostersTest : public ::testing::Test
{
protected:
    RoomRostersTest()
        : cacheDb([file = dir.filePath(QStringLiteral("brisko_chat.db"))] { return file; }),
          rosters(seam, window.read(roomsNotifierProvider),
                  [this](QStringList ids) -> QCoro::Task<RoomRosterMap> {
                      asked.append(ids);
                      if (failFetch)
                          throw std::runtime_error("offline");
                      RoomRosterMap answer;
                      for (const QString& id : ids) {
                          if (server.contains(id))
                              answer.insert(id, server.value(id));
                      }
                      co_return answer;
                  },
                  cacheDb)
    {
    }

    RoomsNotifier& rooms() { return window.read(roomsNotifierProvider); }

    QTemporaryDir dir;
    StateContainer window;
    ChatDatabaseHelper cacheDb;
    RostersTestSeam seam;
    RoomRosterMap server;
    QList<QStringList> asked;
    bool failFetch = false;
    RoomRosters rosters;
};

TEST_F(RoomRostersTest, CachedRostersKeepTheThirtyMostRecentRoomsAndNeverTheOpenOne)
{
    for (int i = 1; i <= 30; ++i)
        rosters.cacheParticipants(QStringLiteral("r%1").arg(i), {rostersMember(QStringLiteral("u%1").arg(i))});
    seam.byChat.insert(QStringLiteral("loaded"), {rostersMember(QStringLiteral("x"))}); // from a load: not tracked

    // The same roster again only moves r1 to the recent end.
    const int before = seam.published;
    rosters.cacheParticipants(QStringLiteral("r1"), {rostersMember(QStringLiteral("u1"))});
    EXPECT_EQ(seam.published, before);
    EXPECT_EQ(rosters.participantsLru().last(), QStringLiteral("r1"));

    seam.openId = QStringLiteral("r2"); // the least recently used now
    rosters.cacheParticipants(QStringLiteral("r31"), {rostersMember(QStringLiteral("u31"))});
    EXPECT_EQ(rosters.participantsLru().size(), 30);
    EXPECT_TRUE(seam.byChat.contains(QStringLiteral("r2")));
    EXPECT_FALSE(seam.byChat.contains(QStringLiteral("r3")));
    EXPECT_TRUE(seam.byChat.contains(QStringLiteral("r1")));
    EXPECT_TRUE(seam.byChat.contains(QStringLiteral("loaded")));
    EXPECT_EQ(seam.byChat.size(), 31);
}

TEST_F(RoomRostersTest, RefreshesReplaceWhatTheServerAnswersAndKeepTheRestOnFailure)
{
    const QString reserved = ChatRoomExtensions::reservedActorId();
    seam.byChat = {{QStringLiteral("dmNoPeer"), {rostersMember(QStringLiteral("me")), rostersMember(reserved)}},
                   {QStringLiteral("dmPeer"), {rostersMember(QStringLiteral("me")), rostersMember(QStringLiteral("ann"))}},
                   {QStringLiteral("groupEmpty"), {}},
                   {QStringLiteral("open"), {rostersMember(QStringLiteral("old"))}}};
    server = {{QStringLiteral("dmNoPeer"), {rostersMember(QStringLiteral("me")), rostersMember(QStringLiteral("bob"))}},
              {QStringLiteral("groupEmpty"), {rostersMember(QStringLiteral("cy"))}},
              {QStringLiteral("open"), {}},
              {QStringLiteral("other"), {rostersMember(QStringLiteral("dee"))}}};

    // Only rooms without a usable roster are asked for, in one read.
    test::waitForTask(rosters.refreshParticipantsForRooms(
        {rostersRoom(QStringLiteral("dmNoPeer"), ChatRoomType::direct), rostersRoom(QStringLiteral("dmPeer"), ChatRoomType::direct),
         rostersRoom(QStringLiteral("groupEmpty")), rostersRoom(QStringLiteral("unknown"))}));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), (QStringList{"dmNoPeer", "groupEmpty", "unknown"}));
    EXPECT_EQ(seam.byChat.value(QStringLiteral("dmNoPeer")).at(1).id, QStringLiteral("bob"));

    // After a reconnect an empty answer keeps the held roster.
    seam.openId = QStringLiteral("open");
    seam.open = seam.byChat.value(QStringLiteral("open"));
    test::waitForTask(rosters.hydrateRoomRosters({QStringLiteral("open"), QStringLiteral("other")}));
    EXPECT_EQ(seam.byChat.value(QStringLiteral("open")).first().id, QStringLiteral("old"));
    EXPECT_EQ(seam.byChat.value(QStringLiteral("other")).first().id, QStringLiteral("dee"));

    // One room: published for the open room only when it is that room.
    server[QStringLiteral("open")] = {rostersMember(QStringLiteral("new"))};
    test::waitForTask(rosters.refreshParticipantsForChat(QStringLiteral("other")));
    EXPECT_EQ(seam.open.first().id, QStringLiteral("old"));
    test::waitForTask(rosters.refreshParticipantsForChat(QStringLiteral("open")));
    EXPECT_EQ(seam.open.first().id, QStringLiteral("new"));

    failFetch = true;
    const RoomRosterMap held = seam.byChat;
    test::waitForTask(rosters.refreshParticipantsForChat(QStringLiteral("open")));
    test::waitForTask(rosters.hydrateRoomRosters({QStringLiteral("open")}));
    EXPECT_EQ(seam.byChat, held);
}

TEST_F(RoomRostersTest, AnIdentityAnswerTouchesOnlyTheRoomsOfThePeopleItNames)
{
    // 200 rooms; Ann sent the last message of two, Bob of one, Zed of the rest.
    QList<ChatRoom> listed;
    for (int i = 0; i < 200; ++i) {
        ChatRoom room = rostersRoom(QStringLiteral("r%1").arg(i));
        const QString sender = i == 7 || i == 150 ? QStringLiteral("ann") : i == 42 ? QStringLiteral("bob") : QStringLiteral("zed");
        room.lastMessageSenderId = sender;
        room.lastMessageSender = sender;
        listed.append(room);
    }
    rooms().setRooms(listed);
    seam.byChat = {{QStringLiteral("r7"), {rostersMember(QStringLiteral("ann"), QStringLiteral("ann"))}}};
    QObject counter;
    QList<KeyChanges> told;
    listenKeys(rooms(), &counter, kAllFields, [&](const KeyChanges& changes) { told.append(changes); });
    const quint64 compared = rooms().roomsCompared();
    const int published = seam.published;

    // The answer names its people one by one: they are taken in together at the end of the turn.
    User ann;
    ann.id = QStringLiteral("ann");
    ann.displayName = QStringLiteral("Ann");
    User bob;
    bob.id = QStringLiteral("bob");
    bob.displayName = QStringLiteral("Bob");
    rosters.queuePersonIdentity(ann);
    rosters.queuePersonIdentity(bob);
    EXPECT_TRUE(told.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return !told.isEmpty(); }));

    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().everything());
    EXPECT_EQ(QSet<QString>(told.first().byId().keyBegin(), told.first().byId().keyEnd()),
              (QSet<QString>{QStringLiteral("r7"), QStringLiteral("r150"), QStringLiteral("r42")}));
    EXPECT_EQ(rooms().roomsCompared() - compared, 3u); // not every listed room
    EXPECT_EQ(rooms().state().chatRooms.at(7).lastMessageSender, QStringLiteral("Ann"));
    EXPECT_EQ(rooms().state().chatRooms.at(42).lastMessageSender, QStringLiteral("Bob"));
    EXPECT_EQ(rooms().state().chatRooms.at(8).lastMessageSender, QStringLiteral("zed"));
    EXPECT_EQ(rooms().state().chatRooms.indexOf(QStringLiteral("r150")), 150); // the order stays
    EXPECT_EQ(seam.published, published + 1);
    EXPECT_EQ(seam.byChat.value(QStringLiteral("r7")).first().name, QStringLiteral("Ann"));
}

TEST_F(RoomRostersTest, ANewNameReachesRostersPreviewsAndTheChatCache)
{
    const ChatParticipant ann = rostersMember(QStringLiteral("ann"), QStringLiteral("Ann"));
    test::waitForTask(cacheDb.participants().saveParticipants(QStringLiteral("g"), {ann}));
    seam.byChat = {{QStringLiteral("g"), {ann, rostersMember(QStringLiteral("bob"))}}, {QStringLiteral("h"), {rostersMember(QStringLiteral("bob"))}}};
    seam.openId = QStringLiteral("g");
    seam.open = seam.byChat.value(QStringLiteral("g"));
    ChatRoom fromAnn = rostersRoom(QStringLiteral("g"));
    fromAnn.lastMessageSenderId = QStringLiteral("ann");
    fromAnn.lastMessageSender = QStringLiteral("Ann");
    ChatRoom external = fromAnn;
    external.id = QStringLiteral("mail");
    external.externalSource = QStringLiteral("gmail");
    rooms().setRooms({fromAnn, external, rostersRoom(QStringLiteral("h"))});

    User same;
    same.id = QStringLiteral("ann");
    same.displayName = QStringLiteral("Ann");
    const int before = seam.published;
    rosters.applyPersonIdentity(same);
    EXPECT_EQ(seam.published, before);

    User renamed = same;
    renamed.displayName = QStringLiteral("Annie");
    renamed.avatarUrl = QStringLiteral("https://x.y/a.png");
    rosters.applyPersonIdentity(renamed);
    EXPECT_EQ(seam.byChat.value(QStringLiteral("g")).first().name, QStringLiteral("Annie"));
    EXPECT_EQ(seam.byChat.value(QStringLiteral("g")).first().avatar, QStringLiteral("https://x.y/a.png"));
    EXPECT_EQ(seam.open.first().name, QStringLiteral("Annie"));
    EXPECT_EQ(rooms().state().chatRooms.at(0).lastMessageSender, QStringLiteral("Annie"));
    EXPECT_EQ(rooms().state().chatRooms.at(1).lastMessageSender, QStringLiteral("Ann")); // outside room keeps its name
    EXPECT_TRUE(test::pumpUntil([&] {
        const QList<ChatParticipant> cached = test::waitForTask(cacheDb.participants().getParticipants(QStringLiteral("g")));
        return !cached.isEmpty() && cached.first().name == QStringLiteral("Annie");
    }));
    EXPECT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatRoom> row = test::waitForTask(cacheDb.rooms().getCachedChatRoom(QStringLiteral("g")));
        return row && row->lastMessageSender == QStringLiteral("Annie");
    }));

    // Renaming an actor shows at once and publishes even when nobody matches.
    rosters.relabelActor(QStringLiteral("bob"), QStringLiteral("Robert"));
    EXPECT_EQ(seam.byChat.value(QStringLiteral("h")).first().name, QStringLiteral("Robert"));
    EXPECT_EQ(seam.open.at(1).name, QStringLiteral("Robert"));
    const int relabels = seam.published;
    rosters.relabelActor(QStringLiteral("nobody"), QStringLiteral("X"));
    EXPECT_EQ(seam.published, relabels + 1);
    rosters.persistActorName(QStringLiteral("ann"), QStringLiteral("Ann B"));
    EXPECT_TRUE(test::pumpUntil([&] {
        const QList<ChatParticipant> cached = test::waitForTask(cacheDb.participants().getParticipants(QStringLiteral("g")));
        return !cached.isEmpty() && cached.first().name == QStringLiteral("Ann B");
    }));
}

} // namespace tolvik
