#include "providers/chat/rooms/room_list_loader.h"

#include "chat_state_backend_fixture.h"

#include "chat/chat_service.h"

#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

ChatParticipant roomListMember(const QString& id, const QString& name)
{
    ChatParticipant member;
    member.id = id;
    member.name = name;
    return member;
}

class RoomListLoaderTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        loader = std::make_unique<RoomListLoader>(listHost(), *service, *cache, rooms, lists, *writes, *prefs);
    }

    RoomListHost listHost()
    {
        RoomListHost host;
        host.signedInUserId = [this] { return signedIn ? std::optional<QString>(alice.userId) : std::nullopt; };
        host.activeWorkspaceId = [this] { return activeWorkspaceId; };
        host.personalTeamId = [this] { return personalTeamId; };
        host.selectedChatId = [this] { return selectedChatId; };
        host.selectedChat = [] { return std::optional<ChatRoom>(); };
        host.isLoadingRooms = [this] { return isLoadingRooms; };
        host.participantsByChatId = [this] { return participantsByChatId; };
        host.publish = [this](const RoomListStateChange& change) {
            if (change.isLoadingRooms)
                isLoadingRooms = *change.isLoadingRooms;
            if (change.error)
                error = *change.error;
            if (change.participantsByChatId)
                participantsByChatId = *change.participantsByChatId;
        };
        host.refreshSession = [this]() -> QCoro::Task<void> {
            ++sessionRefreshes;
            co_return;
        };
        host.holdsLocalRead = [this](const QString& roomId) { return locallyRead.contains(roomId); };
        host.runImmediateCountVerification = [this] { ++countVerifications; };
        host.reloadOpenRoomFromCache = [this](const ChatRoom& room, const QList<ChatParticipant>&) {
            openRoomReloads.append(room.id);
        };
        host.prefetchMedia = [](const QMap<QString, QList<ChatMessage>>&) {};
        return host;
    }

    ChatRoom cachedRoom(const QString& id, const char* lastMessageAt, ChatRoomType type = ChatRoomType::group)
    {
        ChatRoom room;
        room.id = id;
        room.name = id;
        room.type = type;
        room.createdAt = at("2025-01-01T00:00:00Z");
        room.updatedAt = room.createdAt;
        room.lastMessageAt = at(lastMessageAt);
        return room;
    }

    QStringList listedIds() const
    {
        QStringList ids;
        for (const ChatRoom& room : rooms.state().chatRooms)
            ids.append(room.id);
        return ids;
    }


    void cacheRooms(const QList<ChatRoom>& cached) { test::waitForTask(cache->rooms().saveChatRooms(cached)); }
    int fullSummaryReads()
    {
        int reads = 0;
        for (const devbackend::HttpRequest& request :
             backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries"), "GET")) {
            if (!QUrlQuery(request.query).hasQueryItem(QStringLiteral("after")))
                ++reads;
        }
        return reads;
    }
    void bobSends(const QString& roomId, const QString& bobId, const char* id)
    {
        backend->chat().send(bobId, Json{{"id", id}, {"room_id", roomId.toStdString()}, {"content", id}}, QString());
    }

    std::unique_ptr<RoomListLoader> loader;
    bool signedIn = true;
    std::optional<QString> activeWorkspaceId;
    std::optional<QString> personalTeamId;
    bool isLoadingRooms = true;
    std::optional<QString> error;
    QMap<QString, QList<ChatParticipant>> participantsByChatId;
    QSet<QString> locallyRead;
    int sessionRefreshes = 0;
    int countVerifications = 0;
    QStringList openRoomReloads;
};

TEST_F(RoomListLoaderTest, CachedRoomsSurviveSummariesAnsweringNoRooms)
{
    cacheRooms({cachedRoom(QStringLiteral("c-1"), "2025-03-01T10:00:00Z"),
                cachedRoom(QStringLiteral("c-2"), "2025-03-02T10:00:00Z")});
    test::waitForTask(loader->loadChatRooms());

    EXPECT_EQ(listedIds(), (QStringList{"c-2", "c-1"})) << "shown from the cache, kept after two empty answers";
    EXPECT_EQ(sessionRefreshes, 1);
    EXPECT_EQ(fullSummaryReads(), 2) << "one request and one repeat";
    EXPECT_FALSE(isLoadingRooms);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/departed")).isEmpty())
        << "the load stopped at the second empty answer";
}

TEST_F(RoomListLoaderTest, NothingCachedShowsWhatTheServerSaysOrItsFailure)
{
    // An empty answer with nothing shown is an empty list, not an error.
    test::waitForTask(loader->loadChatRooms());
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_EQ(sessionRefreshes, 0);
    EXPECT_FALSE(isLoadingRooms);
    EXPECT_EQ(error, std::nullopt);

    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}});
    refused.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/summaries"), refused);
    test::waitForTask(loader->loadChatRooms());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("500"))) << error->toStdString();
    EXPECT_FALSE(isLoadingRooms);

    // With rooms shown the same failure publishes no error.
    error.reset();
    countVerifications = 0;
    cacheRooms({cachedRoom(QStringLiteral("c-1"), "2025-03-01T10:00:00Z")});
    test::waitForTask(loader->loadChatRooms());
    EXPECT_EQ(listedIds(), QStringList{"c-1"});
    EXPECT_EQ(error, std::nullopt);
    EXPECT_FALSE(isLoadingRooms);
    EXPECT_EQ(countVerifications, 1) << "verified once from the cache";
}

TEST_F(RoomListLoaderTest, UnnamedDirectRoomTakesItsOnePeersNameFromTheCachedRoster)
{
    cacheRooms({cachedRoom(QStringLiteral("d-ann"), "2025-03-02T10:00:00Z", ChatRoomType::direct),
                cachedRoom(QStringLiteral("d-two"), "2025-03-01T10:00:00Z", ChatRoomType::direct)});
    // The cache keeps the rooms without a name.
    QList<ChatRoom> unnamed = test::waitForTask(cache->rooms().getChatRooms());
    for (ChatRoom& room : unnamed)
        room.name.reset();
    cacheRooms(unnamed);
    test::waitForTask(cache->participants().saveParticipants(
        QStringLiteral("d-ann"), {roomListMember(alice.userId, QStringLiteral("Alice")),
                                   roomListMember(QStringLiteral("u-ann"), QStringLiteral("Ann"))}));
    test::waitForTask(cache->participants().saveParticipants(
        QStringLiteral("d-two"), {roomListMember(alice.userId, QStringLiteral("Alice")),
                                   roomListMember(QStringLiteral("u-ann"), QStringLiteral("Ann")),
                                   roomListMember(QStringLiteral("u-bo"), QStringLiteral("Bo"))}));

    // What the list first shows, and whether the server was asked by then.
    QMap<QString, std::optional<QString>> firstNames;
    int summariesBeforeShown = -1;
    QObject probe;
    QObject::connect(&rooms, &StateNotifierBase::changed, &probe, [&] {
        if (summariesBeforeShown >= 0 || rooms.state().chatRooms.isEmpty())
            return;
        summariesBeforeShown = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries")).size();
        for (const ChatRoom& room : rooms.state().chatRooms)
            firstNames.insert(room.id, room.name);
    });
    test::waitForTask(loader->loadChatRooms());

    EXPECT_EQ(summariesBeforeShown, 0);
    EXPECT_EQ(firstNames.value(QStringLiteral("d-ann")), QStringLiteral("Ann"));
    EXPECT_EQ(firstNames.value(QStringLiteral("d-two")).value_or(QString()), QString()) << "two peers: no name";
    const std::optional<ChatRoom> saved = test::waitForTask(cache->rooms().getCachedChatRoom(QStringLiteral("d-ann")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->name, QStringLiteral("Ann"));
    EXPECT_EQ(participantsByChatId.value(QStringLiteral("d-ann")).size(), 2) << "the rosters read are published";
}

TEST_F(RoomListLoaderTest, AFreshLocalReadKeepsTheUnreadCountAtZero)
{
    test::RecordingAnalytics analytics;
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString readHere = backend->createRoom(QStringLiteral("group"), QStringLiteral("Read here"), QString(),
                                                 alice.userId, {alice.userId, bob.userId});
    const QString other = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(),
                                              alice.userId, {alice.userId, bob.userId});
    for (const QString& roomId : {readHere, other}) {
        bobSends(roomId, bob.userId, roomId == readHere ? "r1" : "o1");
        bobSends(roomId, bob.userId, roomId == readHere ? "r2" : "o2");
    }
    ChatRoom shownRead = cachedRoom(readHere, "2025-03-01T10:00:00Z");
    ChatRoom shownOther = cachedRoom(other, "2025-03-01T09:00:00Z");
    rooms.setRooms({shownRead, shownOther});
    locallyRead.insert(readHere);

    test::waitForTask(loader->loadChatRooms());

    const std::optional<ChatRoom> kept = listedRoom(rooms.state().chatRooms, readHere);
    const std::optional<ChatRoom> counted = listedRoom(rooms.state().chatRooms, other);
    ASSERT_TRUE(kept && counted);
    EXPECT_EQ(kept->unreadCount, 0);
    EXPECT_EQ(counted->unreadCount, 2) << "no local read: the server's count";
    const auto reports = analytics.captured(QStringLiteral("chat_unread_resurrected"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].properties.value("reason", ""), "rehydrate");
    EXPECT_EQ(reports[0].properties.value("room_id", ""), readHere.toStdString());
}

TEST_F(RoomListLoaderTest, ListedDepartedRoomsStayWhenTheDepartedRequestFails)
{
    const QString live = backend->createRoom(QStringLiteral("group"), QStringLiteral("Live"), QString(), alice.userId,
                                             {alice.userId});
    ChatRoom left = cachedRoom(QStringLiteral("left-room"), "2025-03-01T10:00:00Z");
    left.leftAt = at("2025-03-02T10:00:00Z");
    rooms.setRooms({left});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/departed"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    selectedChatId = live;

    test::waitForTask(loader->loadChatRooms());

    EXPECT_TRUE(listedIds().contains(live));
    EXPECT_TRUE(listedIds().contains(QStringLiteral("left-room")));
    EXPECT_EQ(openRoomReloads, QStringList{live}) << "the open room is merged again from the cache";
    EXPECT_TRUE(participantsByChatId.contains(live)) << "rosters fetched for rooms without one";
}

TEST_F(RoomListLoaderTest, OnlyTheNewestOfTwoLoadsUsesItsAnswer)
{
    backend->createRoom(QStringLiteral("group"), QStringLiteral("Live"), QString(), alice.userId, {alice.userId});
    bool firstDone = false;
    // The coroutine takes what it needs as arguments: a closure would be gone before it resumes.
    spawn(
        [](RoomListLoader* load, bool* done) -> QCoro::Task<void> {
            co_await load->loadChatRooms();
            *done = true;
        }(loader.get(), &firstDone),
        "first load");
    test::waitForTask(loader->loadChatRooms());
    test::pumpUntil([&] { return firstDone; });

    EXPECT_EQ(loader->roomsLoadGeneration(), 2u);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/departed")).size(), 1)
        << "the older load dropped its answer before going on";
    EXPECT_EQ(listedIds().size(), 1);
    EXPECT_FALSE(isLoadingRooms);
}

TEST_F(RoomListLoaderTest, ArchiveFlagRollsBackWhenRefused)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("A"), QString(), alice.userId,
                                               {alice.userId});
    rooms.setRooms({cachedRoom(roomId, "2025-03-01T10:00:00Z")});

    EXPECT_TRUE(test::waitForTask(loader->setArchived(roomId, true)));
    EXPECT_TRUE(listedRoom(rooms.state().chatRooms, roomId)->isArchived);

    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}});
    refused.times = 0;
    backend->overrideRoute("PATCH", QStringLiteral("/api/v1/chats/%1/settings").arg(roomId), refused);
    EXPECT_FALSE(test::waitForTask(loader->setArchived(roomId, false)));
    EXPECT_TRUE(listedRoom(rooms.state().chatRooms, roomId)->isArchived) << "put back as it was";
}

TEST_F(RoomListLoaderTest, TopRoomsPrefetchSkipsTheOpenAndTheCachedRooms)
{
    QStringList ids;
    for (const char* name : {"open", "cached", "empty"}) {
        const QString roomId = backend->createRoom(QStringLiteral("group"), QString::fromLatin1(name), QString(),
                                                   alice.userId, {alice.userId});
        test::waitForTask(service->postBackendJson(
            ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")),
            Json{{"id", QStringLiteral("m-%1").arg(QString::fromLatin1(name)).toStdString()},
                 {"room_id", roomId.toStdString()}, {"content", "hi"}}));
        ids.append(roomId);
    }
    rooms.setRooms({cachedRoom(ids[0], "2025-03-03T10:00:00Z"), cachedRoom(ids[1], "2025-03-02T10:00:00Z"),
                    cachedRoom(ids[2], "2025-03-01T10:00:00Z")});
    selectedChatId = ids[0];
    const QList<ChatMessage> held{message(QStringLiteral("held"), ids[1], 1, "2025-03-02T10:00:00Z")};
    lists.setCacheFor(ids[1], held);

    test::waitForTask(loader->prefetchTopChats());

    EXPECT_FALSE(lists.hasCache(ids[0]));
    EXPECT_TRUE(isSameMessageList(lists.state().messagesByChatId.value(ids[1]), held));
    ASSERT_TRUE(lists.hasCache(ids[2]));
    EXPECT_EQ(lists.state().messagesByChatId.value(ids[2]).first().id, QStringLiteral("m-empty"));

    // The workspace changes while the batch is asked: its answer is dropped.
    lists.evictChat(ids[2]);
    RoomListHost host = listHost();
    int workspaceReads = 0;
    host.activeWorkspaceId = [&workspaceReads] {
        return std::optional<QString>(++workspaceReads == 1 ? QStringLiteral("t-a") : QStringLiteral("t-b"));
    };
    loader = std::make_unique<RoomListLoader>(std::move(host), *service, *cache, rooms, lists, *writes, *prefs);
    test::waitForTask(loader->prefetchTopChats());
    EXPECT_EQ(workspaceReads, 2);
    EXPECT_FALSE(lists.hasCache(ids[2]));
}

TEST_F(RoomListLoaderTest, WorkspaceSwitchShowsItsCachedRoomsOnce)
{
    ChatRoom acme = cachedRoom(QStringLiteral("acme-room"), "2025-03-02T10:00:00Z");
    acme.teamId = QStringLiteral("t-acme");
    ChatRoom mine = cachedRoom(QStringLiteral("own-room"), "2025-03-01T10:00:00Z");
    cacheRooms({acme, mine});
    activeWorkspaceId = QStringLiteral("t-acme");
    personalTeamId = QStringLiteral("t-me");
    QList<QStringList> shown;
    QObject probe;
    QObject::connect(&rooms, &StateNotifierBase::changed, &probe, [&] { shown.append(listedIds()); });

    test::waitForTask(loader->loadChatRooms());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), QStringList{"acme-room"}) << "the workspace's cached rooms before the server answers";
    EXPECT_EQ(loader->listedWorkspaceId(), QStringLiteral("t-acme"));

    // Not signed in: nothing at all.
    signedIn = false;
    shown.clear();
    test::waitForTask(loader->loadChatRooms());
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(RoomListLoaderTest, APreloadOfManyRoomsPublishesTheirListsOnce)
{
    // More rooms than one read group, fewer than the cache holds.
    QList<ChatRoom> cached;
    QList<ChatMessage> held;
    for (int i = 0; i < 25; ++i) {
        const QString id = QStringLiteral("pre-%1").arg(i);
        cached.append(cachedRoom(id, "2025-03-01T10:00:00Z"));
        held.append(message(QStringLiteral("m-%1").arg(i), id, i + 1, "2025-03-01T10:00:00Z"));
    }
    cacheRooms(cached);
    test::waitForTask(cache->messages().saveMessages(held));
    QList<QSet<QString>> published;
    QObject probe;
    QObject::connect(&lists, &StateNotifierBase::changed, &probe,
                     [&] { published.append(lists.deliveredChanges().ids(MessageCacheChange::messages)); });

    test::waitForTask(loader->loadChatRooms());
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(published.first().size(), 25) << "every preloaded room in the first publish";
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(lists.state().messagesByChatId.value(QStringLiteral("pre-%1").arg(i)).size(), 1);
}

TEST_F(RoomListLoaderTest, APreloadReadsOnlyTheRoomsTheCacheKeepsAndTheRestAsTheirRowsShow)
{
    // 80 rooms, newest first; each has a text and every odd room an image too.
    constexpr int kRooms = 80;
    const int capacity = int(MessageCacheNotifier::kCapacity);
    QList<ChatRoom> listed;
    QList<ChatMessage> held;
    for (int i = 0; i < kRooms; ++i) {
        const QString id = QStringLiteral("many-%1").arg(i, 2, 10, QLatin1Char('0'));
        listed.append(cachedRoom(id, "2025-03-01T10:00:00Z"));
        held.append(message(QStringLiteral("t-%1").arg(i), id, 1, "2025-03-01T10:00:00Z"));
        if (i % 2 == 1) {
            ChatMessage image = message(QStringLiteral("i-%1").arg(i), id, 2, "2025-03-01T10:01:00Z");
            image.messageType = MessageType::image;
            image.fileUrl = QStringLiteral("https://media.example/%1.png").arg(i);
            held.append(image);
        }
    }
    test::waitForTask(cache->messages().saveMessages(held));
    QList<QMap<QString, QList<ChatMessage>>> prefetches;
    RoomListHost host = listHost();
    host.prefetchMedia = [&prefetches](const QMap<QString, QList<ChatMessage>>& byRoom) { prefetches.append(byRoom); };
    loader = std::make_unique<RoomListLoader>(std::move(host), *service, *cache, rooms, lists, *writes, *prefs);
    // The list's first rows on show before the preload reads them: left to the preload.
    rooms.setRooms(listed);
    loader->warmRoomsOnShow({listed[0].id, listed[3].id});
    test::drainEvents(10);
    EXPECT_TRUE(prefetches.isEmpty());

    test::waitForTask(loader->preloadMessagesFromDB(listed));

    ASSERT_EQ(lists.state().messagesByChatId.size(), capacity) << "only as many lists as the cache holds";
    for (int i = 0; i < capacity; ++i)
        EXPECT_TRUE(lists.hasCache(listed[i].id)) << "room " << i;
    ASSERT_EQ(prefetches.size(), 1);
    EXPECT_EQ(prefetches.first().size(), capacity) << "nothing read of the rooms further down";
    EXPECT_EQ(prefetches.first().value(listed[0].id).size(), 1) << "a kept room's list goes to the prefetch whole";

    // Rows further down come on show, with a kept room among them: the others' media, once.
    QStringList onShow{listed[5].id};
    for (int i = 40; i < 52; ++i)
        onShow.append(listed[i].id);
    prefetches.clear();
    loader->warmRoomsOnShow(onShow);
    ASSERT_TRUE(test::pumpUntil([&] {
        qsizetype rooms = 0;
        for (const auto& byRoom : prefetches)
            rooms += byRoom.size();
        return rooms == 6;
    }));
    QMap<QString, QList<ChatMessage>> warmed;
    for (const auto& byRoom : prefetches)
        warmed.insert(byRoom);
    for (int i = 40; i < 52; ++i) {
        const QList<ChatMessage> media = warmed.value(listed[i].id);
        ASSERT_EQ(media.size(), i % 2) << "room " << i << ": its media only";
        if (!media.isEmpty())
            EXPECT_EQ(media.first().id, QStringLiteral("i-%1").arg(i));
    }
    EXPECT_FALSE(warmed.contains(listed[5].id)) << "a cached room is not read again";
    EXPECT_EQ(lists.state().messagesByChatId.size(), capacity) << "rooms on show do not push the first ones out";

    // The same rows again, with one new: only the new room is read.
    prefetches.clear();
    loader->warmRoomsOnShow(onShow + QStringList{listed[61].id});
    ASSERT_TRUE(test::pumpUntil([&] { return !prefetches.isEmpty(); }));
    ASSERT_EQ(prefetches.size(), 1);
    EXPECT_EQ(prefetches.first().keys(), QStringList{listed[61].id});

    // The list's first room is the last the cache lets go.
    for (int i = 0; i < capacity - 1; ++i)
        lists.setCacheFor(QStringLiteral("later-%1").arg(i), {message(QStringLiteral("l-%1").arg(i), QStringLiteral("later"), 1, "2025-03-02T10:00:00Z")});
    EXPECT_TRUE(lists.hasCache(listed[0].id));
    EXPECT_FALSE(lists.hasCache(listed[1].id));
}

TEST_F(RoomListLoaderTest, ALoadStopsWhenItsHolderEnds)
{
    cacheRooms({cachedRoom(QStringLiteral("c-1"), "2025-03-01T10:00:00Z")});
    AliveToken holder;
    RoomListHost host = listHost();
    host.ownerAlive = holder.guard();
    loader = std::make_unique<RoomListLoader>(std::move(host), *service, *cache, rooms, lists, *writes, *prefs);
    bool ended = false;
    // The coroutine takes what it needs as arguments: a closure would be gone before it resumes.
    spawn(
        [](RoomListLoader* load, bool* done) -> QCoro::Task<void> {
            co_await load->loadChatRooms();
            *done = true;
        }(loader.get(), &ended),
        "load of an ending holder");
    holder.invalidate();
    ASSERT_TRUE(test::pumpUntil([&] { return ended; }));

    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries")).isEmpty());
}

} // namespace
} // namespace tolvik
