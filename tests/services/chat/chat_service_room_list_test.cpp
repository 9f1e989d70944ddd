#include "services/chat/chat_service.h"

#include "chat_service_backend_fixture.h"

#include "chat/chat_service.h"
#include "../../../devbackend/src/store.h"
#include "core/config/app_constants.h"
#include "core/chat/chat_wire_readers.h"
#include "core/chat/room_work.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/calls/call_rings.h"
#include "services/chat/data/room_summaries.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/main_thread_gaps.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <QUrlQuery>

namespace tolvik {
namespace {

const ChatRoom* roomListFind(const QList<ChatRoom>& rooms, const QString& id)
{
    for (const ChatRoom& room : rooms) {
        if (room.id == id)
            return &room;
    }
    return nullptr;
}

class ChatRoomListTest : public test::ChatServiceBackendTest
{
protected:
    QString room(const QString& name, const QString& teamId = QString())
    {
        return backend->createRoom(QStringLiteral("group"), name, teamId, alice.userId, {alice.userId});
    }
    void send(const QString& roomId, const QString& id, const QString& createdAt = QString())
    {
        Json body{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", "hi"}};
        if (!createdAt.isEmpty())
            body["created_at"] = createdAt.toStdString();
        test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    }
    void setSeat(const QString& roomId, const Json& seat)
    {
        backend->store().setRoomSeat(roomId, alice.userId, seat, Clock::instance().now().micros());
    }
    // A list of many rooms takes seconds in a Debug build on a loaded machine: `capMs` only stops a hang.
    QList<ChatRoom> list(int capMs = 10000) { return test::waitForTask(service->getChatRooms(alice.userId), capMs); }
    std::optional<ChatSyncStateStore::KeysetCursor> storedCursor()
    {
        return test::waitForTask(cache->syncState().roomListCursor(alice.userId));
    }
    QList<QUrlQuery> queries(const QString& path)
    {
        QList<QUrlQuery> out;
        for (const devbackend::HttpRequest& request : backend->requestsTo(path, "GET"))
            out.append(QUrlQuery(request.query));
        return out;
    }

};

TEST_F(ChatRoomListTest, FirstReadIsAFullListThenADeltaAndTheCursorMovesOnlyWithTheServer)
{
    EXPECT_TRUE(list().isEmpty());
    QList<QUrlQuery> asked = queries(QStringLiteral("/api/v1/chat/rooms/summaries"));
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    EXPECT_FALSE(asked[0].hasQueryItem(QStringLiteral("after")));
    EXPECT_TRUE(asked[1].queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded).startsWith(u"1970-01-01T00:00:00"));
    EXPECT_TRUE(asked[1].queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded).endsWith(u'Z'));
    EXPECT_EQ(storedCursor(), std::nullopt) << "nothing came back to store";

    // The room is new to the cache: a full read again; the delta after it is
    // empty, so the cursor is the room's own time.
    const QString first = room(QStringLiteral("First"));
    backend->clearRequestLog();
    QList<ChatRoom> rooms = list();
    ASSERT_EQ(rooms.size(), 1);
    const auto afterFull = storedCursor();
    ASSERT_TRUE(afterFull);
    EXPECT_EQ(parseIsoStrict(afterFull->after), rooms[0].updatedAt);

    // From now on a delta from the cursor; a message moves the room and the cursor.
    const QString second = room(QStringLiteral("Second"));
    send(first, QStringLiteral("m1"));
    backend->clearRequestLog();
    rooms = list();
    asked = queries(QStringLiteral("/api/v1/chat/rooms/summaries"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded), afterFull->after);
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].id, first) << "newest activity first";
    EXPECT_EQ(rooms[0].lastMessageId, QStringLiteral("m1"));
    const auto afterDelta = storedCursor();
    ASSERT_TRUE(afterDelta);
    EXPECT_NE(afterDelta, afterFull);
    ASSERT_TRUE(afterDelta->afterId);
    EXPECT_TRUE(*afterDelta->afterId == first || *afterDelta->afterId == second);

    // The list was saved: the cache holds both rooms.
    EXPECT_EQ(test::waitForTask(cache->rooms().getChatRooms()).size(), 2);
}

TEST_F(ChatRoomListTest, TenThousandRoomsAreMappedOffTheMainThreadInTheirOrder)
{
    // Ten thousand rows shaped as the stand-in shapes one room, the newest last, in one long page,
    // and a delta that keeps them all.
    constexpr int kRooms = 10000;
    const QString real = room(QStringLiteral("Model"));
    const Json model = backend->chat().roomJson(*backend->store().room(real), alice.userId);
    const Instant start = Clock::instance().now();
    Json rows = Json::array();
    Json live = Json::array();
    for (int i = 0; i < kRooms; ++i) {
        Json row = model;
        const std::string id = "r-" + std::to_string(i);
        row["id"] = id;
        row["name"] = "Room " + std::to_string(i);
        row["created_at"] = formatWireTime(start.plusMillis(qint64(i) * 1000)).toStdString();
        row["updated_at"] = row["created_at"];
        rows.push_back(std::move(row));
        live.push_back(id);
    }
    const Json page{{"rooms", rows}, {"has_more", false}};
    const Json delta{{"rooms", Json::array()}, {"has_more", false}, {"live_room_ids", live}};
    const auto summaries = QStringLiteral("/api/v1/chat/rooms/summaries");
    // The latest override answers first.
    backend->overrideRoute("GET", summaries, devbackend::ScriptedAnswer::json(200, delta));
    backend->overrideRoute("GET", summaries, devbackend::ScriptedAnswer::json(200, page));

    // What mapping the same rows here costs.
    std::vector<Json> asRows(rows.begin(), rows.end());
    QElapsedTimer mapping;
    mapping.start();
    const qsizetype mappedHere = parseRoomRows(asRows, {}).size();
    const qint64 mapOnMainMs = mapping.elapsed();
    ASSERT_EQ(mappedHere, kRooms);

    QList<ChatRoom> rooms;
    qint64 longestMs = 0;
    QElapsedTimer whole;
    whole.start();
    {
        const test::MainThreadGaps gaps;
        rooms = list(120000);
        longestMs = gaps.longestMs();
    }
    std::printf("[ room list ] %d rooms (%lld KB) in %lld ms, mapping on the main thread %lld ms, longest main-thread "
                "gap %lld ms\n",
                kRooms, qint64(page.dump().size() / 1024), qint64(whole.elapsed()), qint64(mapOnMainMs),
                qint64(longestMs));
    ASSERT_EQ(rooms.size(), kRooms);
    EXPECT_EQ(rooms.first().id, QStringLiteral("r-%1").arg(kRooms - 1)) << "newest first";
    EXPECT_EQ(rooms.last().id, QStringLiteral("r-0"));
    EXPECT_LT(longestMs, mapOnMainMs / 2);
}

TEST_F(ChatRoomListTest, AnUnreadableDeltaRowIsReportedAndHoldsTheCursorBack)
{
    test::RecordingAnalytics analytics;
    const QString kept = room(QStringLiteral("Kept"));
    const QString renamed = room(QStringLiteral("Old name"));
    list();
    const auto before = storedCursor();
    ASSERT_TRUE(before);

    // The delta carries one good row, one it cannot read, and a seat with a
    // deleted time that is not text.
    Json good = backend->chat().roomJson(*backend->store().room(renamed), alice.userId);
    good["name"] = "New name";
    good["participant_ids"] = Json::array({alice.userId.toStdString()});
    const Json answer{{"rooms", Json::array({good, Json{{"id", "bad"}, {"created_at", 5}}})},
                      {"has_more", false},
                      {"next_after", "2099-01-01T00:00:00Z"},
                      {"seats", Json::array({Json{{"chat_id", kept.toStdString()}, {"deleted_at", 5},
                                                  {"cleared_at", true}, {"notification_level", 3},
                                                  {"is_muted", true}}})},
                      {"live_room_ids", Json::array({kept.toStdString(), renamed.toStdString()})}};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/summaries"),
                           devbackend::ScriptedAnswer::json(200, answer));

    const QList<ChatRoom> rooms = list();
    ASSERT_EQ(rooms.size(), 2) << "a seat with a deleted time that is not text hides nothing";
    EXPECT_EQ(roomListFind(rooms, renamed)->name, QStringLiteral("New name"));
    EXPECT_TRUE(roomListFind(rooms, kept)->notificationSettings.value(QStringLiteral("muted")));
    const auto reports = analytics.captured(QStringLiteral("chat_room_row_unreadable"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].properties["room_id"], "bad");
    EXPECT_EQ(reports[0].properties["error"], "format_error");
    EXPECT_EQ(storedCursor(), before) << "the row is asked for again next time";
}

TEST_F(ChatRoomListTest, SeatsShapeTheRooms)
{
    const QString hidden = room(QStringLiteral("Hidden"));
    send(hidden, QStringLiteral("h1"), QStringLiteral("2026-01-01T10:00:00Z"));
    const QString archived = room(QStringLiteral("Archived"));
    const QString plain = room(QStringLiteral("Plain"));
    setSeat(hidden, Json{{"deleted_at", "2026-01-01T10:01:00Z"}});
    setSeat(archived, Json{{"list_section", "archive"}, {"is_archived", true}, {"marked_unread", true},
                           {"notification_level", "mentions"}, {"is_following", 1}});
    setSeat(plain, Json{{"list_section", "updates"}, {"deleted_at", "not a time"}});

    QList<ChatRoom> rooms = list();
    EXPECT_EQ(roomListFind(rooms, hidden), nullptr) << "deleted after its last activity";
    const ChatRoom* archivedRoom = roomListFind(rooms, archived);
    ASSERT_TRUE(archivedRoom);
    EXPECT_EQ(archivedRoom->listSection, std::nullopt);
    EXPECT_TRUE(archivedRoom->isArchived);
    EXPECT_TRUE(archivedRoom->markedUnread);
    EXPECT_FALSE(archivedRoom->isFollowing) << "only the value true counts";
    EXPECT_EQ(archivedRoom->notificationLevel, QStringLiteral("mentions"));
    ASSERT_TRUE(roomListFind(rooms, plain)) << "an unparsable deleted time hides nothing";
    EXPECT_EQ(roomListFind(rooms, plain)->listSection, ChatListSection::updates);

    // A newer message brings the room back.
    send(hidden, QStringLiteral("h2"), QStringLiteral("2026-01-01T10:02:00Z"));
    rooms = list();
    ASSERT_TRUE(roomListFind(rooms, hidden));
    EXPECT_EQ(roomListFind(rooms, hidden)->lastMessageId, QStringLiteral("h2"));

    // A section moved back clears what the room carried.
    setSeat(plain, Json{{"list_section", "archive"}});
    rooms = list();
    EXPECT_EQ(roomListFind(rooms, plain)->listSection, std::nullopt);
}

TEST_F(ChatRoomListTest, CountsComeInSlicesOfAHundredAndFallBackToTheCache)
{
    for (int i = 0; i < 250; ++i)
        room(QStringLiteral("Room %1").arg(i));
    QList<ChatRoom> rooms = list();
    ASSERT_EQ(rooms.size(), 250);
    QList<QUrlQuery> asked = queries(QStringLiteral("/api/v1/chat/unread-counts"));
    ASSERT_EQ(asked.size(), 3);
    QList<qsizetype> sizes;
    for (const QUrlQuery& query : asked)
        sizes.append(query.queryItemValue(QStringLiteral("room_ids")).split(QLatin1Char(',')).size());
    EXPECT_EQ(sizes, (QList<qsizetype>{100, 100, 50}));
    EXPECT_EQ(queries(QStringLiteral("/api/v1/chat/mention-counts")).size(), 3);
    const QString thirdQuery = asked[2].toString(QUrl::FullyEncoded);
    const QString firstRoom = asked[0].queryItemValue(QStringLiteral("room_ids")).section(QLatin1Char(','), 0, 0);

    // Give every cached room a count, then make them all change again.
    for (ChatRoom& room : rooms)
        room.unreadCount = 7;
    test::waitForTask(cache->rooms().saveChatRooms(rooms));
    auto everyRoomChanged = [this] {
        test::waitForTask(cache->syncState().setRoomListCursor(alice.userId, QStringLiteral("1970-01-01T00:00:00Z"), std::nullopt));
        backend->clearRequestLog();
    };

    // The third slice refused: no fresh unread counts at all.
    everyRoomChanged();
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}), thirdQuery);
    rooms = list();
    EXPECT_EQ(queries(QStringLiteral("/api/v1/chat/unread-counts")).size(), 3);
    EXPECT_TRUE(std::all_of(rooms.begin(), rooms.end(), [](const ChatRoom& room) { return room.unreadCount == 7; }));

    // A good answer that leaves rooms out: those have none unread.
    everyRoomChanged();
    devbackend::ScriptedAnswer partial = devbackend::ScriptedAnswer::json(200, Json{{"counts", {{firstRoom.toStdString(), 3}}}});
    partial.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"), partial);
    rooms = list();
    EXPECT_EQ(roomListFind(rooms, firstRoom)->unreadCount, 3);
    EXPECT_EQ(std::count_if(rooms.begin(), rooms.end(), [](const ChatRoom& room) { return room.unreadCount == 0; }), 249);
    backend->clearOverrides();

    // Unchanged rooms ask nothing and keep their counts.
    backend->clearRequestLog();
    list();
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/unread-counts")).isEmpty());
}

TEST_F(ChatRoomListTest, BatchReadsAnswerByTheirOwnRules)
{
    const QString a = room(QStringLiteral("A"));
    const QString b = room(QStringLiteral("B"));
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    backend->store().addParticipant(a, bob.userId, QStringLiteral("member"), 0);
    backend->chat().send(bob.userId, Json{{"id", "b1"}, {"room_id", a.toStdString()}, {"content", "x"},
                                          {"mentions", Json::array({Json{{"user_id", alice.userId.toStdString()}}})}},
                         QString());
    backend->chat().send(bob.userId, Json{{"id", "b2"}, {"room_id", a.toStdString()}, {"content", "y"}}, QString());

    const auto unread = test::waitForTask(service->getBatchUnreadCounts({a, b, QStringLiteral("unknown")}));
    ASSERT_TRUE(unread);
    EXPECT_EQ(*unread, (ChatService::RoomCounts{{a, 2}, {b, 0}, {QStringLiteral("unknown"), 0}}));
    const auto mentions = test::waitForTask(service->getBatchUnreadMentionCounts({a}));
    EXPECT_EQ(mentions, (ChatService::RoomCounts{{a, 1}}));
    // Watermarks leave missing ids out and answer empty on failure.
    EXPECT_EQ(test::waitForTask(service->getBatchReadWatermarks({a, QStringLiteral("unknown")})),
              (ChatService::RoomCounts{{a, 0}}));
    EXPECT_EQ(test::waitForTask(service->getBatchUnreadCounts({})), ChatService::RoomCounts());

    for (const Json& body : {Json{{"counts", {{"x", "3"}}}}, Json{{"counts", 4}}}) {
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"), devbackend::ScriptedAnswer::json(200, body));
        EXPECT_EQ(test::waitForTask(service->getBatchUnreadCounts({a})), std::nullopt) << body.dump();
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"),
                           devbackend::ScriptedAnswer::json(200, Json{{"counts", {{"x", 2.9}, {"y", nullptr}}}}));
    EXPECT_EQ(test::waitForTask(service->getBatchUnreadCounts({QStringLiteral("x"), QStringLiteral("y")})),
              (ChatService::RoomCounts{{QStringLiteral("x"), 2}, {QStringLiteral("y"), 0}}));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/read-watermarks"), devbackend::ScriptedAnswer::json(503, Json()));
    EXPECT_TRUE(test::waitForTask(service->getBatchReadWatermarks({a})).isEmpty());
}

TEST_F(ChatRoomListTest, SeatCommandsAndLookUps)
{
    const QString a = room(QStringLiteral("A"));
    const QString b = room(QStringLiteral("B"));
    setSeat(a, Json{{"is_pinned", false}});

    // Seats are read once, then held and kept up to date by the commands.
    EXPECT_TRUE(test::waitForTask(service->getPinnedChatIdsForUser(alice.userId)).isEmpty());
    test::waitForTask(service->updatePinStatus(a, true));
    // Without a held seat for the room the command still succeeds; nothing is held for it.
    test::waitForTask(service->updatePinStatus(b, true));
    EXPECT_EQ(backend->store().roomSeat(b, alice.userId)["is_pinned"], true);
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service->getPinnedChatIdsForUser(alice.userId)), (QSet<QString>{a}));
    EXPECT_TRUE(backend->requestLog().isEmpty());
    list();
    EXPECT_EQ(test::waitForTask(service->getPinnedChatIdsForUser(alice.userId)), (QSet<QString>{a, b}));

    test::waitForTask(service->updateMuteStatus(a, true));
    test::waitForTask(service->updateListSection(a, ChatListSection::updates));
    test::waitForTask(service->updateArchiveStatus(a, true));
    EXPECT_EQ(backend->store().roomSeat(a, alice.userId)["list_section"], "updates");
    EXPECT_EQ(backend->store().roomSeat(a, alice.userId)["is_archived"], true);
    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(service->isChatMutedForUser(a, alice.userId)));
    EXPECT_FALSE(test::waitForTask(service->isChatMutedForUser(b, alice.userId)));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries")).isEmpty()) << "the held seats answer";

    EXPECT_TRUE(test::waitForTask(service->markChatAsUnread(a)));
    EXPECT_EQ(backend->store().roomSeat(a, alice.userId)["marked_unread"], true);
    test::waitForTask(service->clearMarkedUnread(a));
    EXPECT_EQ(backend->store().roomSeat(a, alice.userId)["marked_unread"], false);

    // Refusals: the server's text; an id that cannot be a path segment sends nothing.
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString bobs = backend->createRoom(QStringLiteral("group"), QStringLiteral("Bob's"), QString(), bob.userId, {bob.userId});
    try {
        test::waitForTask(service->updatePinStatus(bobs, true));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const RoomCommandException& error) {
        EXPECT_EQ(error.statusCode(), 403);
        EXPECT_EQ(error.message(), QStringLiteral("You are not a member of this room."));
    }
    EXPECT_FALSE(test::waitForTask(service->markChatAsUnread(bobs)));
    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(service->markChatAsUnread(QStringLiteral("a/b"))));
    test::waitForTask(service->clearMarkedUnread(QStringLiteral("..")));
    EXPECT_ANY_THROW(test::waitForTask(service->updateMuteStatus(QString(), true)));
    EXPECT_TRUE(backend->requestLog().isEmpty());
    // Another user's seats are read afresh; an error answers false.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/summaries"), devbackend::ScriptedAnswer::json(500, Json()));
    EXPECT_FALSE(test::waitForTask(service->isChatMutedForUser(a, QStringLiteral("someone-else"))));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/summaries")).size(), 1);
}

TEST_F(ChatRoomListTest, DepartedRoomsCarryTheirDepartureTime)
{
    const QString left = room(QStringLiteral("Left"));
    room(QStringLiteral("Stayed"));
    setSeat(left, Json{{"left_at", "2026-02-01T08:00:00Z"}});
    const auto departed = test::waitForTask(service->getDepartedRooms());
    ASSERT_TRUE(departed);
    ASSERT_EQ(departed->size(), 1);
    EXPECT_EQ(departed->first().id, left);
    EXPECT_EQ(departed->first().leftAt, parseIsoStrict(u"2026-02-01T08:00:00Z"));
    EXPECT_EQ(departed->first().createdAt, parseIsoStrict(u"2026-02-01T08:00:00Z"));
    EXPECT_EQ(list().size(), 1) << "a departed room is not live";

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/departed"),
                           devbackend::ScriptedAnswer::json(200, Json{{"rooms", Json::array({Json{{"id", "x"}}, 3})}}));
    EXPECT_EQ(test::waitForTask(service->getDepartedRooms()), QList<ChatRoom>());
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/departed"), devbackend::ScriptedAnswer::json(500, Json()));
    EXPECT_EQ(test::waitForTask(service->getDepartedRooms()), std::nullopt);
}

TEST_F(ChatRoomListTest, TheListIsScopedToTheActiveWorkspace)
{
    const QString personal = backend->createTeam(QStringLiteral("Personal"), QStringLiteral("personal"), alice.userId);
    const QString work = backend->createTeam(QStringLiteral("Work"), QStringLiteral("company"), alice.userId);
    const QString mine = room(QStringLiteral("Mine"));
    const QString home = room(QStringLiteral("Home"), personal);
    const QString office = room(QStringLiteral("Office"), work);
    auto ids = [](const QList<ChatRoom>& rooms) {
        QSet<QString> out;
        for (const ChatRoom& room : rooms)
            out.insert(room.id);
        return out;
    };
    EXPECT_EQ(ids(test::waitForTask(service->getChatRooms(alice.userId, personal, personal))), (QSet<QString>{mine, home}));
    EXPECT_EQ(ids(test::waitForTask(service->getChatRooms(alice.userId, work, personal))), (QSet<QString>{office}));
    EXPECT_EQ(ids(test::waitForTask(service->getChatRooms(alice.userId))), (QSet<QString>{mine, home, office}));
    EXPECT_EQ(test::waitForTask(cache->rooms().getChatRooms()).size(), 3) << "the whole list is saved";
}

TEST_F(ChatRoomListTest, ChangedRoomsBringRostersAndThreadReplyCounts)
{
    const QString parent = room(QStringLiteral("Parent"));
    const QString thread = room(QStringLiteral("Thread"));
    backend->store().setRoomExtras(thread, Json{{"parent_room_id", parent.toStdString()}, {"thread_depth", 1},
                                                {"source_message_id", "src"}});
    send(thread, QStringLiteral("src"));
    send(thread, QStringLiteral("r1"));
    send(thread, QStringLiteral("r2"));

    QList<ChatRoom> rooms = list();
    const ChatRoom* counted = roomListFind(rooms, thread);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->replyCount, 2) << "the source message is no reply";
    EXPECT_EQ(counted->replyCountSeq, 3);
    EXPECT_TRUE(counted->replyCountAt);
    EXPECT_EQ(roomListFind(rooms, parent)->replyCount, std::nullopt);
    const ChatService::RosterMap rosters = service->takeRostersFromRoomList();
    EXPECT_EQ(QSet<QString>(rosters.keyBegin(), rosters.keyEnd()), (QSet<QString>{parent, thread}));
    EXPECT_TRUE(service->takeRostersFromRoomList().isEmpty());

    // Nothing changed: no counts, rosters or reply counts are asked, and the cached count stays.
    backend->clearRequestLog();
    rooms = list();
    EXPECT_EQ(roomListFind(rooms, thread)->replyCount, 2);
    for (const char* path : {"/api/v1/chat/rooms/rosters", "/api/v1/chat/reply-counts", "/api/v1/chat/mention-counts"})
        EXPECT_TRUE(backend->requestsTo(QString::fromLatin1(path)).isEmpty()) << path;
}

TEST_F(ChatRoomListTest, RefreshForATeamNeedsSomeoneSignedIn)
{
    const QString roomId = room(QStringLiteral("R"));
    EXPECT_TRUE(test::waitForTask(service->refreshRoomsForTeam(std::nullopt, std::nullopt)));
    EXPECT_EQ(test::waitForTask(cache->rooms().getChatRooms()).size(), 1);
    ChatService signedOut(optionsFor([] { return std::optional<QString>(); }));
    EXPECT_FALSE(test::waitForTask(signedOut.refreshRoomsForTeam(std::nullopt, std::nullopt)));
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(500, Json());
    refused.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/summaries"), refused);
    EXPECT_FALSE(test::waitForTask(service->refreshRoomsForTeam(std::nullopt, std::nullopt)));
    EXPECT_THROW(test::waitForTask(service->getChatRooms(alice.userId)), ChatHttpException)
        << "a failed summaries read fails the list, which keeps the cache";
    EXPECT_EQ(test::waitForTask(cache->rooms().getChatRooms()).first().id, roomId);
}

TEST_F(ChatRoomListTest, OneRoomComesWithItsMembersCountsAndMute)
{
    const QString roomId = room(QStringLiteral("Team"));
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    backend->store().addParticipant(roomId, bob.userId, QStringLiteral("member"), Clock::instance().now().micros() + 1);
    backend->chat().send(bob.userId, Json{{"id", "b1"}, {"room_id", roomId.toStdString()}, {"content", "x"}}, QString());
    setSeat(roomId, Json{{"is_muted", true}});

    std::optional<ChatRoom> fetched = test::waitForTask(service->getChatRoom(roomId));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->id, roomId);
    EXPECT_EQ(fetched->name, QStringLiteral("Team"));
    EXPECT_EQ(fetched->participantIds, (QStringList{alice.userId, bob.userId}));
    EXPECT_EQ(fetched->unreadCount, 1);
    EXPECT_EQ(fetched->notificationSettings,
              (QMap<QString, bool>{{"all_messages", true}, {"mentions_only", false}, {"muted", true}}));

    // A refused count read: the cached room's count.
    ChatRoom cached = *fetched;
    cached.unreadCount = 9;
    test::waitForTask(cache->rooms().saveChatRooms({cached}));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"), devbackend::ScriptedAnswer::json(500, Json()));
    EXPECT_EQ(test::waitForTask(service->getChatRoom(roomId))->unreadCount, 9);

    EXPECT_EQ(test::waitForTask(service->getChatRoom(QStringLiteral("no-such-room"))), std::nullopt);
    EXPECT_EQ(test::waitForTask(service->getChatRoom(QStringLiteral("a/b"))), std::nullopt);

    // Signed out: no count is asked and nothing is muted.
    ChatService signedOut(optionsFor([] { return std::optional<QString>(); }));
    backend->clearRequestLog();
    fetched = test::waitForTask(signedOut.getChatRoom(roomId));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->unreadCount, 0);
    EXPECT_FALSE(fetched->notificationSettings.value(QStringLiteral("muted")));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/unread-counts")).isEmpty());

    // The call listener's ports answer from the same reads.
    SupabaseListenerPorts ports;
    fillListenerRoomPorts(ports, *service);
    const std::optional<Json> row = test::waitForTask(ports.lookupRoom(roomId));
    ASSERT_TRUE(row);
    EXPECT_EQ(*row, (Json{{"id", roomId.toStdString()}, {"type", "group"}, {"name", "Team"}, {"team_id", nullptr}}));
    EXPECT_EQ(test::waitForTask(ports.loadCachedRooms()).size(), 1u);
    EXPECT_TRUE(test::waitForTask(ports.isRoomMuted(roomId, alice.userId)));
}

TEST_F(ChatRoomListTest, LastReadMessage)
{
    const QString roomId = room(QStringLiteral("R"));
    send(roomId, QStringLiteral("m1"));
    send(roomId, QStringLiteral("m2"));
    EXPECT_EQ(test::waitForTask(service->getLastReadMessageId(roomId)), std::nullopt);
    backend->chat().receipt(alice.userId, Json{{"room_id", roomId.toStdString()}, {"kind", "read"}});
    EXPECT_EQ(test::waitForTask(service->getLastReadMessageId(roomId)), QStringLiteral("m2"));
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service->getLastReadMessageId(QStringLiteral("   "))), std::nullopt);
    EXPECT_EQ(test::waitForTask(service->getLastReadMessageId(QStringLiteral("nope"))), std::nullopt);
    EXPECT_EQ(backend->requestLog().size(), 1) << "a blank id asks nothing";
}

TEST_F(ChatRoomListTest, ConversationsAreFoundThenOpened)
{
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const auto carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    EXPECT_EQ(ChatService::conversationBody({bob.userId}, {}, std::nullopt, QString()),
              QStringLiteral(R"({"other_actor_ids":["%1"],"guest_addresses":[],"team_id":null})").arg(bob.userId));
    EXPECT_EQ(ChatService::conversationBody({bob.userId}, {QStringLiteral("g@example.com")}, QStringLiteral("t"),
                                            QStringLiteral("Plans")),
              QStringLiteral(R"({"other_actor_ids":["%1"],"guest_addresses":["g@example.com"],"team_id":"t","chat_name":"Plans"})")
                  .arg(bob.userId));

    EXPECT_EQ(test::waitForTask(service->findConversation({bob.userId, carol.userId})), std::nullopt);
    const ChatRoom opened = test::waitForTask(
        service->openConversation(alice.userId, {}, {bob.userId, carol.userId}, QStringLiteral("Plans"), std::nullopt));
    EXPECT_EQ(opened.name, QStringLiteral("Plans"));
    EXPECT_EQ(QSet<QString>(opened.participantIds.begin(), opened.participantIds.end()),
              (QSet<QString>{alice.userId, bob.userId, carol.userId}));
    EXPECT_EQ(test::waitForTask(service->findConversation({carol.userId, bob.userId})), opened.id);
    EXPECT_EQ(test::waitForTask(service->openConversation(alice.userId, {}, {bob.userId, carol.userId}, std::nullopt,
                                                          std::nullopt)).id,
              opened.id);

    // An empty id means none; an answer without members: the user, then the others.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"),
                           devbackend::ScriptedAnswer::json(200, Json{{"preview", {{"resource", {{"room_id", ""}}}}}}));
    EXPECT_EQ(test::waitForTask(service->findConversation({bob.userId})), std::nullopt);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"),
                           devbackend::ScriptedAnswer::json(200, Json{{"id", "c1"}, {"type", "direct"}}));
    const ChatRoom bare = test::waitForTask(service->openConversation(alice.userId, {}, {bob.userId}, std::nullopt, std::nullopt));
    EXPECT_EQ(bare.participantIds, (QStringList{alice.userId, bob.userId}));
    try {
        test::waitForTask(service->findConversation({QStringLiteral("nobody")}));
        ADD_FAILURE() << "a refusal must fail";
    } catch (const RoomCommandException& error) {
        EXPECT_EQ(error.statusCode(), 404);
        EXPECT_EQ(error.message(), QStringLiteral("That person was not found."));
    }
}

TEST_F(ChatRoomListTest, RoomCommandsOfTheLookups)
{
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString parent = room(QStringLiteral("Parent"));
    backend->store().addParticipant(parent, bob.userId, QStringLiteral("member"), 1);
    const QString thread = room(QStringLiteral("Thread"));
    backend->store().setRoomExtras(thread, Json{{"parent_room_id", parent.toStdString()}, {"thread_depth", 1},
                                                {"work", {{"following", {{"tasks", 2}, {"documents", 1}}}, {"own_sharing", 3}}}});

    test::waitForTask(service->openThreadToParent(thread));
    EXPECT_TRUE(backend->store().isParticipant(thread, bob.userId));
    try {
        test::waitForTask(service->openThreadToParent(parent));
        ADD_FAILURE() << "not a thread";
    } catch (const RoomCommandException& error) {
        EXPECT_EQ(error.statusCode(), 409);
        EXPECT_EQ(error.message(), QStringLiteral("This room is not a thread."));
    }

    const QList<Json> common = test::waitForTask(service->getCommonGroups(bob.userId));
    QSet<QString> commonIds;
    for (const Json& row : common)
        commonIds.insert(QString::fromStdString(row["id"].get<std::string>()));
    EXPECT_EQ(commonIds, (QSet<QString>{parent, thread}));

    EXPECT_EQ(test::waitForTask(service->getRoomWork(thread)), (RoomWork{2, 1, 3}));
    const QString bobs = backend->createRoom(QStringLiteral("group"), QStringLiteral("B"), QString(), bob.userId, {bob.userId});
    try {
        test::waitForTask(service->getRoomWork(bobs));
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("GET /api/v1/chats/%1/work failed: 403").arg(bobs));
    }

    setSeat(parent, Json{{"deleted_at", "2026-01-01T00:00:00Z"}});
    test::waitForTask(service->resurrectDirectChat(parent));
    EXPECT_FALSE(backend->store().roomSeat(parent, alice.userId).contains("deleted_at"));
    try {
        test::waitForTask(service->resurrectDirectChat(bobs));
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("POST /api/v1/chats/%1/resurrect failed: 403 {").arg(bobs)))
            << error.what();
    }
}

TEST_F(ChatRoomListTest, ReconcilePages)
{
    const QString roomId = room(QStringLiteral("R"));
    for (int i = 1; i <= 55; ++i)
        send(roomId, QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
    const RoomReconcile first = test::waitForTask(service->fetchRoomReconcile(roomId, std::nullopt, QStringLiteral("ignored")));
    QUrlQuery query(backend->requestsTo(QStringLiteral("/api/v1/chat/reconcile")).last().query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("room_id")), roomId);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("after")));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("after_id"))) << "an id alone is not sent";
    EXPECT_EQ(first.messages.size(), 50);
    EXPECT_TRUE(first.hasMore);
    ASSERT_TRUE(first.nextCursor && first.nextCursorId);

    const RoomReconcile second = test::waitForTask(service->fetchRoomReconcile(roomId, first.nextCursor, first.nextCursorId));
    query = QUrlQuery(backend->requestsTo(QStringLiteral("/api/v1/chat/reconcile")).last().query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("after_id")), *first.nextCursorId);
    EXPECT_EQ(second.messages.size(), 5);
    EXPECT_FALSE(second.hasMore);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"), devbackend::ScriptedAnswer::json(200, Json{{"runs", 1}}));
    EXPECT_ANY_THROW(test::waitForTask(service->fetchRoomReconcile(roomId)));
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/reconcile"), devbackend::ScriptedAnswer::json(204, Json()));
    try {
        test::waitForTask(service->fetchRoomReconcile(roomId));
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "chat reconcile failed: 204");
    }
}

} // namespace
} // namespace tolvik
