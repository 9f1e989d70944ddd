#include "services/chat/chat_service.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_participant_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include "../../../devbackend/src/gateway.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

Json roomsTestBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

class ChatRoomsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        cache = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(cache->bindOwner(alice.userId));
        service = serviceFor(alice);
        bobService = serviceFor(bob);
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    std::unique_ptr<ChatService> serviceFor(const test::DevBackendAccount& account)
    {
        const QString token = account.accessToken;
        const QString userId = account.userId;
        ChatService::Options options{[token] { return std::optional<QString>(token); },
                                     [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                     [userId] { return std::optional<QString>(userId); }, &HttpTransport::instance(), 0};
        options.chatCache = cache.get();
        auto made = std::make_unique<ChatService>(options);
        made->setReceiptGateway([] { return nullptr; });
        return made;
    }

    // A message of alice's in the room, by its id.
    void aliceSays(const QString& roomId, const QString& id)
    {
        const Json body{{"id", id.toStdString()}, {"room_id", roomId.toStdString()}, {"content", "hello"}};
        test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
    }

    SendPermit permitOf(const test::DevBackendAccount& account, bool allowed)
    {
        SendPermit permit;
        permit.ownerUserId = account.userId;
        permit.maySend = [allowed] { return allowed; };
        return permit;
    }

    QTemporaryDir dir;
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    test::DevBackendAccount bob;
    std::unique_ptr<ChatDatabaseHelper> cache;
    std::unique_ptr<ChatService> service;
    std::unique_ptr<ChatService> bobService;
};

TEST_F(ChatRoomsTest, RostersOverlayTheCacheAndCarryTheViewersFloors)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    ChatParticipant stale;
    stale.id = QStringLiteral("gone");
    ChatParticipant onlyCached;
    onlyCached.id = QStringLiteral("kept");
    test::waitForTask(cache->participants().saveParticipantsForRooms(
        {{roomId, {stale}}, {QStringLiteral("cached-only"), {onlyCached}}}));

    SeatFloors floors;
    floors.internalVisibleFrom = *parseIsoStrict(QStringLiteral("2025-03-01T12:00:00Z"));
    service->holdViewerFloors(alice.userId, {{roomId, floors}});
    const auto rosters = test::waitForTask(service->getRostersForRooms({roomId, QStringLiteral("cached-only")}));

    const QList<ChatParticipant> roster = rosters.value(roomId);
    ASSERT_EQ(roster.size(), 2);
    const bool aliceFirst = roster[0].id == alice.userId;
    const ChatParticipant& me = roster[aliceFirst ? 0 : 1];
    const ChatParticipant& other = roster[aliceFirst ? 1 : 0];
    EXPECT_EQ(me.id, alice.userId);
    EXPECT_EQ(me.name, QStringLiteral("Alice"));
    EXPECT_EQ(me.accessLevel, QStringLiteral("manage"));
    ASSERT_TRUE(me.seatFloors);
    EXPECT_EQ(me.seatFloors->internalVisibleFrom, floors.internalVisibleFrom) << "the held floors, not the row's";
    EXPECT_EQ(me.seatFloors->membershipClass, QStringLiteral("internal")) << "the member's own class filled in";
    EXPECT_EQ(other.id, bob.userId);
    EXPECT_EQ(other.accessLevel, QStringLiteral("participate"));
    EXPECT_EQ(other.seatFloors->internalVisibleFrom, seatFloorOpen());
    EXPECT_EQ(rosters.value(QStringLiteral("cached-only")).size(), 1) << "rooms the backend did not answer keep the cache";
    // The fresh roster was stored.
    const auto stored = test::waitForTask(cache->participants().getParticipants(roomId));
    EXPECT_EQ(stored.size(), 2);

    // Without held floors (gone with the account) the rows come back as read;
    // unknown rooms give an empty list.
    service->forgetAccountState();
    const auto plain = test::waitForTask(service->getParticipants(roomId));
    ASSERT_EQ(plain.size(), 2);
    for (const ChatParticipant& member : plain)
        EXPECT_EQ(member.seatFloors->internalVisibleFrom, seatFloorOpen());
    EXPECT_TRUE(test::waitForTask(service->getParticipants(QStringLiteral("nobody-knows"))).isEmpty());
    EXPECT_TRUE(service->takeRostersFromRoomList().isEmpty());
}

TEST_F(ChatRoomsTest, RosterFetchesGoInThousandsAndAnyFaultAnswersNothing)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId});
    QStringList ids{roomId};
    for (int i = 1; i < 2500; ++i)
        ids.append(QStringLiteral("r%1").arg(i));
    backend->clearRequestLog();
    const auto fetched = test::waitForTask(service->getFreshRostersForMentions(ids));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->value(roomId).size(), 1);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/rosters"), "POST");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(roomsTestBody(sent[0])["room_ids"].size(), 1000u);
    EXPECT_EQ(roomsTestBody(sent[1])["room_ids"].size(), 1000u);
    EXPECT_EQ(roomsTestBody(sent[2])["room_ids"].size(), 500u);

    ChatParticipant cached;
    cached.id = QStringLiteral("cached");
    test::waitForTask(cache->participants().saveParticipantsForRooms({{roomId, {cached}}}));
    const struct
    {
        const char* name;
        devbackend::ScriptedAnswer answer;
    } faults[] = {
        {"refused", devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}})},
        {"bad last_seen", devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rosters": {"x": [{"user_id": "u", "last_seen": "yesterday"}]}})"))},
        {"row not an object", devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rosters": {"x": [3]}})"))},
        {"flag of another form", devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rosters": {"x": [{"user_id": "u", "is_online": "yes"}]}})"))},
    };
    for (const auto& fault : faults) {
        devbackend::ScriptedAnswer always = fault.answer;
        always.times = 0;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/rosters"), always);
        EXPECT_EQ(test::waitForTask(service->fetchRostersFromNetwork({roomId})), std::nullopt) << fault.name;
        const auto rosters = test::waitForTask(service->getRostersForRooms({roomId}));
        ASSERT_EQ(rosters.value(roomId).size(), 1) << fault.name;
        EXPECT_EQ(rosters.value(roomId)[0].id, QStringLiteral("cached")) << fault.name;
        backend->clearOverrides();
    }
    // A joined time that does not parse is only left out.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/rosters"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rosters": {"x": [{"user_id": "u", "joined_at": "yesterday"}]}})")));
    const auto lenient = test::waitForTask(service->fetchRostersFromNetwork({QStringLiteral("x")}));
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->value(QStringLiteral("x")).at(0).joinedAt, std::nullopt);
    EXPECT_EQ(lenient->value(QStringLiteral("x")).at(0).membershipClass, QStringLiteral("internal"));
    EXPECT_EQ(lenient->value(QStringLiteral("x")).at(0).accessLevel, QStringLiteral("participate"));
}

TEST_F(ChatRoomsTest, RostersAskNothingOnceTheAccountsTokenIsGone)
{
    // A room load that outlived its sign-in: the cached rosters stand and nothing is sent.
    auto token = std::make_shared<std::optional<QString>>(alice.accessToken);
    ChatService::Options options{[token] { return *token; },
                                 [token]() -> QCoro::Task<std::optional<QString>> { co_return *token; },
                                 [] { return std::optional<QString>(); }, &HttpTransport::instance(), 0};
    options.chatCache = cache.get();
    ChatService signedOut(options);
    signedOut.setReceiptGateway([] { return nullptr; });
    ChatParticipant cached;
    cached.id = QStringLiteral("cached");
    const QString roomId = QStringLiteral("room-left-behind");
    test::waitForTask(cache->participants().saveParticipantsForRooms({{roomId, {cached}}}));
    token->reset();
    backend->clearRequestLog();

    EXPECT_EQ(test::waitForTask(signedOut.fetchRostersFromNetwork({roomId})), std::nullopt);
    const auto rosters = test::waitForTask(signedOut.getRostersForRooms({roomId}));
    ASSERT_EQ(rosters.value(roomId).size(), 1);
    EXPECT_EQ(rosters.value(roomId)[0].id, QStringLiteral("cached"));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/rosters"), "POST").isEmpty());
    // Nor does any other call of the service leave the machine without the account's token.
    EXPECT_THROW(test::waitForTask(signedOut.getBackendJson(
                     ChatService::backendUrl(QStringLiteral("/api/v1/chat/unread-counts")))),
                 NotSignedInException);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/unread-counts"), "GET").isEmpty());
}

TEST_F(ChatRoomsTest, ReceiptReadsShareOneRequestAndKeepOnlyGoodAnswersOfTheCurrentGeneration)
{
    EXPECT_EQ(ChatService::receiptCacheKey(QStringLiteral("r"), {"b", "a", " "}), QStringLiteral("r|a,b"));

    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    aliceSays(roomId, QStringLiteral("m1"));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(roomId)));
    const QString receipts = QStringLiteral("/api/v1/chat/rooms/receipts");
    backend->clearRequestLog();

    // Two identical asks at once: one request, one answer for both.
    auto first = service->getAllReadReceiptsForMessages(roomId, {"m1", " "});
    auto second = service->getAllReadReceiptsForMessages(roomId, {"m1"});
    const auto a = test::waitForTask(std::move(first));
    const auto b = test::waitForTask(std::move(second));
    EXPECT_EQ(a.value(QStringLiteral("m1")), QSet<QString>{bob.userId});
    EXPECT_EQ(a, b);
    EXPECT_EQ(backend->requestsTo(receipts, "POST").size(), 1);
    EXPECT_EQ(roomsTestBody(backend->requestsTo(receipts, "POST")[0]),
              Json::parse(QStringLiteral(R"({"rooms": {"%1": ["m1"]}})").arg(roomId).toStdString()));
    // Answered from memory now.
    EXPECT_EQ(test::waitForTask(service->getReadStatusForMessages(roomId, bob.userId, {"m1"})),
              (QMap<QString, bool>{{"m1", true}}));
    EXPECT_EQ(backend->requestsTo(receipts, "POST").size(), 1);

    // A failed read answers empty and is not kept: the next ask asks again.
    service->clearReceiptCache();
    backend->overrideRoute("POST", receipts, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_TRUE(test::waitForTask(service->getAllReadReceiptsForMessages(roomId, {"m1"})).isEmpty());
    EXPECT_EQ(test::waitForTask(service->getAllReadReceiptsForMessages(roomId, {"m1"})).value(QStringLiteral("m1")),
              QSet<QString>{bob.userId});
    EXPECT_EQ(backend->requestsTo(receipts, "POST").size(), 3);

    // An answer that lands after a clear (sign-out, switch) is not kept.
    service->clearReceiptCache();
    backend->clearOverrides();
    auto inFlight = service->getAllDeliveryReceiptsForMessages(roomId, {"m1"});
    service->clearReceiptCache();
    EXPECT_EQ(test::waitForTask(std::move(inFlight)).value(QStringLiteral("m1")), QSet<QString>{bob.userId});
    test::waitForTask(service->getAllDeliveryReceiptsForMessages(roomId, {"m1"}));
    EXPECT_EQ(backend->requestsTo(receipts, "POST").size(), 5);
}

QStringList gChatRoomsReceiptWarnings;

// Offline, a receipt read that finds the backend out of reach answers empty and warns of nothing.
TEST_F(ChatRoomsTest, AReceiptReadWithTheBackendOutOfReachAnswersEmptyWithoutAWarning)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    aliceSays(roomId, QStringLiteral("m1"));
    ASSERT_TRUE(test::waitForTask(bobService->markRoomAsRead(roomId)));
    backend.stop();
    gChatRoomsReceiptWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& where, const QString& text) {
        if ((type == QtWarningMsg || type == QtCriticalMsg) && where.category
            && QByteArrayView(where.category) == "tolvik.chat.receipts")
            gChatRoomsReceiptWarnings << text;
    });
    const auto offline = test::waitForTask(service->getAllReadReceiptsForMessages(roomId, {"m1"}));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(offline.isEmpty());
    EXPECT_TRUE(gChatRoomsReceiptWarnings.isEmpty()) << gChatRoomsReceiptWarnings.join(u'\n').toStdString();

    backend.startAgain();
    EXPECT_EQ(test::waitForTask(service->getAllReadReceiptsForMessages(roomId, {"m1"})).value(QStringLiteral("m1")),
              QSet<QString>{bob.userId})
        << "nothing of the failed read was kept";
}

TEST_F(ChatRoomsTest, ReceiptAnswersLiveTenSecondsOrUntilTheirRoomIsDropped)
{
    test::FakeClock clock;
    const QString receipts = QStringLiteral("/api/v1/chat/rooms/receipts");
    devbackend::ScriptedAnswer always = devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rooms": {}})"));
    always.times = 0;
    backend->overrideRoute("POST", receipts, always);
    const auto asks = [&] { return backend->requestsTo(receipts, "POST").size(); };

    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r"), {"m1"}));
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r2"), {"m1"}));
    ASSERT_EQ(asks(), 2);
    clock.advanceMs(ChatService::kReceiptCacheMs - 1);
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r"), {"m1"}));
    EXPECT_EQ(asks(), 2) << "still fresh";
    clock.advanceMs(1);
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r"), {"m1"}));
    EXPECT_EQ(asks(), 3) << "ten seconds old";

    // Dropping "r" leaves "r2" (its key does not begin with "r|").
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r2"), {"m1"}));
    EXPECT_EQ(asks(), 4);
    service->dropRoomReceiptCache(QStringLiteral("r"));
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r2"), {"m1"}));
    EXPECT_EQ(asks(), 4);
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("r"), {"m1"}));
    EXPECT_EQ(asks(), 5);

    // Answers past their ten seconds are let go when the next is kept, not held for every room ever asked about.
    for (const char* room : {"a", "b", "c"})
        test::waitForTask(service->getAllReadReceiptsForMessages(QString::fromLatin1(room), {"m1"}));
    EXPECT_EQ(service->heldReceiptAnswers(), 5);
    clock.advanceMs(ChatService::kReceiptCacheMs);
    test::waitForTask(service->getAllReadReceiptsForMessages(QStringLiteral("d"), {"m1"}));
    EXPECT_EQ(service->heldReceiptAnswers(), 1);
}

TEST_F(ChatRoomsTest, ReceiptEntriesAreReadPerUseAndBigAsksAreSliced)
{
    const QString roomId = QStringLiteral("r");
    const Json answer = Json::parse(R"({"rooms": {"r": {
        "read": {"m1": [{"user_id": "u1", "read_at": "2025-03-01T10:00:00Z"}, {"user_id": "u2", "read_at": null}, 7],
                 "m2": [{"user_id": "u3"}]},
        "delivered": {"m1": [{"user_id": "u1", "delivered_at": "2025-03-01T09:00:00"}, {"user_id": "u2", "delivered_at": "soon"}],
                      "m2": []}}}})");
    devbackend::ScriptedAnswer always = devbackend::ScriptedAnswer::json(200, answer);
    always.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/receipts"), always);

    EXPECT_EQ(test::waitForTask(service->getReadStatusForMessages(roomId, QStringLiteral("u2"), {"m1", "m2"})),
              (QMap<QString, bool>{{"m1", false}}));
    const auto readers = test::waitForTask(service->getReadStatusForMessage(roomId, QStringLiteral("m1")));
    ASSERT_EQ(readers.size(), 2);
    EXPECT_EQ(readers[0].readAt, parseIsoStrict(QStringLiteral("2025-03-01T10:00:00Z")));
    EXPECT_EQ(readers[1].readAt, std::nullopt);
    const auto times = test::waitForTask(service->getDeliveryReceiptTimesForMessages(roomId, {"m1", "m2"}));
    EXPECT_EQ(times, (QMap<QString, QMap<QString, Instant>>{
                         {"m1", {{"u1", *parseIsoStrict(QStringLiteral("2025-03-01T09:00:00Z"))}}}}));
    EXPECT_EQ(test::waitForTask(service->getAllReadReceiptsForMessages(QString(), {"m1"})), ChatService::ReceiptUserIds{});

    // 250 ids of one room and 150 rooms: slices of 100 ids, requests of 100 rooms, all at once.
    backend->clearOverrides();
    backend->clearRequestLog();
    QMap<QString, QStringList> asked;
    for (int i = 0; i < 250; ++i)
        asked[QStringLiteral("big")].append(QStringLiteral("m%1").arg(i));
    for (int i = 0; i < 149; ++i)
        asked[QStringLiteral("room%1").arg(i, 3, 10, QLatin1Char('0'))] = QStringList{QStringLiteral("x")};
    const auto many = test::waitForTask(service->getRoomsReceiptUserIds(asked));
    ASSERT_TRUE(many);
    QList<std::pair<size_t, size_t>> shapes; // rooms, ids of "big"
    for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/receipts"), "POST")) {
        const Json rooms = roomsTestBody(request)["rooms"];
        shapes.append({rooms.size(), rooms.contains("big") ? rooms["big"].size() : 0});
    }
    std::sort(shapes.begin(), shapes.end());
    EXPECT_EQ(shapes, (QList<std::pair<size_t, size_t>>{{1, 50}, {1, 100}, {50, 0}, {100, 100}}));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/receipts"),
                           devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(service->getRoomsReceiptUserIds(asked)), std::nullopt);
}

TEST_F(ChatRoomsTest, ReadAndDeliveryMarksAndReplays)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    aliceSays(roomId, QStringLiteral("m1"));
    const QString readPath = QStringLiteral("/api/v1/chat/rooms/%1/read").arg(roomId);
    backend->clearRequestLog();

    // A withheld permit sends nothing.
    EXPECT_THROW(test::waitForTask(bobService->markRoomAsRead(roomId, permitOf(bob, false))), SendWithheldException);
    EXPECT_THROW(test::waitForTask(bobService->markRoomAsRead(roomId, permitOf(alice, true))), SendWithheldException)
        << "the token is not the permit owner's";
    EXPECT_TRUE(backend->requestsTo(readPath).isEmpty());

    // No gateway: over HTTP with the device id.
    EXPECT_TRUE(test::waitForTask(bobService->markRoomAsRead(roomId, permitOf(bob, true))));
    const auto sent = backend->requestsTo(readPath, "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = roomsTestBody(sent[0]);
    EXPECT_TRUE(body.contains("device_id"));
    EXPECT_TRUE(parseIsoStrict(QString::fromStdString(body["read_at"].get<std::string>())));
    EXPECT_EQ(test::waitForTask(service->getReadStatusForMessages(roomId, bob.userId, {"m1"})),
              (QMap<QString, bool>{{"m1", true}}));
    EXPECT_FALSE(test::waitForTask(bobService->markRoomAsRead(QStringLiteral("a/b")))) << "a refused id is false";

    test::waitForTask(bobService->markRoomDelivered(roomId, QString(), QStringLiteral("realtime")));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/delivered").arg(roomId)).isEmpty());
    test::waitForTask(bobService->markRoomDelivered(roomId, bob.userId, QStringLiteral("catchup")));
    const auto delivered = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/delivered").arg(roomId), "POST");
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(roomsTestBody(delivered[0])["delivered_via"], "catchup");

    // The four replays of queued room actions.
    EXPECT_TRUE(test::waitForTask(bobService->applyReadAt(roomId, QStringLiteral("2025-03-01T10:00:00Z"))));
    EXPECT_TRUE(test::waitForTask(bobService->applyClearAt(roomId, QStringLiteral("2025-03-01T10:00:00Z"))));
    EXPECT_TRUE(test::waitForTask(bobService->applyBlockAt(roomId, alice.userId)));
    EXPECT_TRUE(test::waitForTask(bobService->applyDeleteAt(roomId)));
    EXPECT_FALSE(test::waitForTask(bobService->applyDeleteAt(roomId))) << "no longer a member";
    EXPECT_FALSE(test::waitForTask(bobService->applyBlockAt(QStringLiteral(".."), alice.userId)));
}

TEST_F(ChatRoomsTest, MarksGoOverAnOpenGatewayAndOverHttpWhenItIsClosed)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    aliceSays(roomId, QStringLiteral("m1"));
    ChatGateway gateway([this](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions o;
        o.tokenSource = [t = bob.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(t); };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, o);
    });
    gateway.setUserIdSource([id = bob.userId] { return std::optional<QString>(id); });
    const auto inbox = gateway.listenInbox(bob.userId, [](const QString&, const QString&, const Json&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return gateway.isConnected(); }));
    bobService->setReceiptGateway([&gateway] { return gateway.client(); });
    backend->clearRequestLog();

    EXPECT_TRUE(test::waitForTask(bobService->markRoomAsRead(roomId, permitOf(bob, true))));
    test::waitForTask(bobService->markRoomDelivered(roomId, bob.userId, QStringLiteral("realtime")));
    QList<Json> receipts;
    for (const auto& [user, frame] : backend->gateway().receivedFrames()) {
        if (frame.value("op", "") == "receipt" && user == bob.userId)
            receipts.append(frame["data"]);
    }
    ASSERT_EQ(receipts.size(), 2);
    EXPECT_EQ(receipts[0]["kind"], "read");
    EXPECT_TRUE(receipts[0].contains("read_at"));
    EXPECT_EQ(receipts[1]["delivered_via"], "realtime");
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/read").arg(roomId)).isEmpty());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/delivered").arg(roomId)).isEmpty());
    EXPECT_EQ(test::waitForTask(service->getReadStatusForMessages(roomId, bob.userId, {"m1"})),
              (QMap<QString, bool>{{"m1", true}}));

    // The gateway closed: the same marks go over HTTP, the read mark with the device id.
    test::waitForTask(gateway.client()->close());
    EXPECT_TRUE(test::waitForTask(bobService->markRoomAsRead(roomId)));
    test::waitForTask(bobService->markRoomDelivered(roomId, bob.userId, QStringLiteral("realtime")));
    const auto read = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/read").arg(roomId), "POST");
    ASSERT_EQ(read.size(), 1);
    EXPECT_TRUE(roomsTestBody(read[0]).contains("device_id"));
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/delivered").arg(roomId), "POST").size(), 1);
    inbox();
    test::waitForTask(gateway.reset());
}

// A delivery mark still waiting on the gateway when its service goes (a session ending) is
// failed as the gateway closes; it sends nothing over HTTP and reads nothing of the gone service.
TEST_F(ChatRoomsTest, ADeliveryMarkFailedByTheClosingGatewayAfterItsServiceWentSendsNothing)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    auto gateway = std::make_unique<ChatGateway>([this](const QString&, const std::optional<QString>& userId) {
        GatewayClientOptions o;
        o.tokenSource = [t = bob.accessToken]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(t); };
        return makeGatewayClientConnection(backend.baseUrl().toString(), userId, o);
    });
    gateway->setUserIdSource([id = bob.userId] { return std::optional<QString>(id); });
    const auto inbox = gateway->listenInbox(bob.userId, [](const QString&, const QString&, const Json&) {});
    ASSERT_TRUE(test::pumpUntil([&] { return gateway->isConnected(); }));
    ChatGateway* shared = gateway.get();
    bobService->setReceiptGateway([shared] { return shared->client(); });
    backend->clearRequestLog();

    QCoro::Task<void> mark = bobService->markRoomDelivered(roomId, bob.userId, QStringLiteral("realtime"));
    bobService.reset();
    inbox();
    gateway.reset();
    test::drainEvents();
    EXPECT_TRUE(mark.isReady());
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/%1/delivered").arg(roomId)).isEmpty());
}

TEST_F(ChatRoomsTest, CreatingRoomsTakesTheDirectPathOnlyForADistinctPeer)
{
    // [creator, creator] has no other actor: the group path.
    const ChatRoom self = test::waitForTask(service->createChatRoom(alice.userId, QStringLiteral("Me"),
                                                                    {alice.userId, alice.userId}, ChatRoomType::direct,
                                                                    std::nullopt));
    const auto posted = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms"), "POST");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(roomsTestBody(posted[0])["type"], "direct");
    EXPECT_FALSE(roomsTestBody(posted[0]).contains("guest_addresses"));
    EXPECT_EQ(self.adminIds, QStringList{alice.userId});
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/direct")).isEmpty());

    const ChatRoom direct = test::waitForTask(service->createChatRoom(alice.userId, std::nullopt, {alice.userId, bob.userId},
                                                                      ChatRoomType::direct, std::nullopt));
    EXPECT_EQ(direct.participantIds, (QStringList{alice.userId, bob.userId}));
    EXPECT_EQ(direct.adminIds, QStringList{alice.userId});
    EXPECT_EQ(roomsTestBody(backend->requestsTo(QStringLiteral("/api/v1/chat/direct"))[0]),
              Json::parse(QStringLiteral(R"({"other_actor_id": "%1", "chat_name": null, "team_id": null})")
                              .arg(bob.userId).toStdString()));
    // Asking again finds the same room.
    EXPECT_EQ(test::waitForTask(service->createChatRoom(alice.userId, std::nullopt, {alice.userId, bob.userId},
                                                        ChatRoomType::direct, std::nullopt)).id,
              direct.id);

    // Bob blocks alice: her direct creation is the peer's refusal.
    ASSERT_TRUE(test::waitForTask(bobService->applyBlockAt(direct.id, alice.userId)));
    try {
        test::waitForTask(service->createChatRoom(alice.userId, std::nullopt, {alice.userId, bob.userId},
                                                  ChatRoomType::direct, std::nullopt));
        ADD_FAILURE() << "created despite the block";
    } catch (const RoomCommandException& error) {
        EXPECT_TRUE(ChatService::isBlockedByPeerRefusal(error));
    }
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"),
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "this person is not accepting messages from you"}}));
    try {
        test::waitForTask(service->createChatRoom(alice.userId, std::nullopt, {alice.userId, bob.userId},
                                                  ChatRoomType::direct, std::nullopt));
        ADD_FAILURE() << "created despite the refusal";
    } catch (const RoomCommandException& error) {
        EXPECT_FALSE(ChatService::isBlockedByPeerRefusal(error));
    }
    EXPECT_FALSE(ChatService::isBlockedByPeerRefusal(std::runtime_error("this person is not accepting messages from you")));
}

TEST_F(ChatRoomsTest, MembershipCommands)
{
    const ChatRoom direct = test::waitForTask(service->createChatRoom(alice.userId, std::nullopt, {alice.userId, bob.userId},
                                                                      ChatRoomType::direct, std::nullopt));
    const auto carol = backend.createAccount(QStringLiteral("carol@example.com"), QStringLiteral("Carol"));
    // A third person in a direct room moves everyone to a new group.
    const QString moved = test::waitForTask(service->addParticipant(direct.id, carol.userId));
    EXPECT_NE(moved, direct.id);
    const auto roster = test::waitForTask(service->getParticipants(moved));
    EXPECT_EQ(roster.size(), 3);
    EXPECT_EQ(test::waitForTask(service->addParticipant(moved, carol.userId, true)), moved);
    EXPECT_EQ(roomsTestBody(backend->requestsTo(QStringLiteral("/api/v1/chats/%1/participants").arg(moved)).last()),
              Json::parse(QStringLiteral(R"({"actor_ids": ["%1"], "share_history": true})").arg(carol.userId).toStdString()));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chats/%1/participants").arg(moved),
                           devbackend::ScriptedAnswer::json(200, Json{{"status", "moved"}}));
    EXPECT_EQ(test::waitForTask(service->addParticipant(moved, carol.userId)), moved);

    QStringList admins = test::waitForTask(service->setRoomMemberLevel(moved, bob.userId, QStringLiteral("manage")));
    admins.sort();
    QStringList expectedAdmins{alice.userId, bob.userId};
    expectedAdmins.sort();
    EXPECT_EQ(admins, expectedAdmins);
    try {
        test::waitForTask(service->setRoomMemberLevel(moved, bob.userId, QStringLiteral("owner")));
        ADD_FAILURE();
    } catch (const RoomCommandException& error) {
        EXPECT_EQ(error.statusCode(), 422);
    }

    test::waitForTask(service->removeParticipant(moved, carol.userId));
    EXPECT_EQ(test::waitForTask(service->getParticipants(moved)).size(), 2);
    try {
        test::waitForTask(service->removeParticipant(moved, carol.userId));
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("DELETE /api/v1/chats/%1/participants/%2 failed: 404 {\"detail\":\"Not a member.\"}")
                      .arg(moved, carol.userId));
    }
    // 304 is done for the account removal, a failure for the member removal.
    const QString removal = QStringLiteral("/api/v1/chats/%1/participants/%2").arg(moved, bob.userId);
    backend->overrideRoute("DELETE", removal, devbackend::ScriptedAnswer{304, {}, {}});
    test::waitForTask(service->removeGroupChatFromAccount(moved, bob.userId));
    backend->overrideRoute("DELETE", removal, devbackend::ScriptedAnswer{304, {}, {}});
    EXPECT_ANY_THROW(test::waitForTask(service->removeParticipant(moved, bob.userId)));
    test::waitForTask(service->exitGroup(moved, bob.userId));
    EXPECT_EQ(test::waitForTask(service->getParticipants(moved)).size(), 1);

    test::waitForTask(bobService->deleteDirectChat(direct.id));
    EXPECT_ANY_THROW(test::waitForTask(bobService->deleteDirectChat(direct.id)));
    EXPECT_ANY_THROW(test::waitForTask(service->deleteRoom(QStringLiteral("a/b"))));
    test::waitForTask(service->deleteRoom(moved));
    const auto afterDelete = test::waitForTask(service->fetchRostersFromNetwork({moved}));
    ASSERT_TRUE(afterDelete);
    EXPECT_FALSE(afterDelete->contains(moved));
}

TEST_F(ChatRoomsTest, RoomSettingsAndActorCommands)
{
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("G"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    const QString patchPath = QStringLiteral("/api/v1/chats/%1").arg(roomId);
    test::waitForTask(service->updateChatRoom(roomId, {}));
    EXPECT_TRUE(backend->requestsTo(patchPath, "PATCH").isEmpty()) << "nothing to change sends nothing";
    ChatService::RoomUpdate update;
    update.name = QStringLiteral("Renamed");
    update.visibility = RoomVisibility::workspace;
    update.defaultListSection = ChatListSection::updates;
    test::waitForTask(service->updateChatRoom(roomId, update));
    EXPECT_EQ(roomsTestBody(backend->requestsTo(patchPath, "PATCH")[0]),
              Json::parse(R"({"name": "Renamed", "visibility": "workspace", "default_list_section": "updates"})"));

    // A withheld permit fails before anything is sent.
    const QString levelPath = QStringLiteral("/api/v1/chat/rooms/%1/notification-level").arg(roomId);
    EXPECT_THROW(test::waitForTask(service->updateNotificationLevel(roomId, QStringLiteral("none"), permitOf(alice, false))),
                 SendWithheldException);
    EXPECT_TRUE(backend->requestsTo(levelPath).isEmpty());
    test::waitForTask(service->updateNotificationLevel(roomId, QStringLiteral("mentions"), permitOf(alice, true)));
    EXPECT_EQ(roomsTestBody(backend->requestsTo(levelPath, "PUT")[0]), Json::parse(R"({"level": "mentions"})"));

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/task-thread"),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"thread": {"id": "t1", "type": "group",
                               "created_at": "2025-03-01T10:00:00Z", "updated_at": "2025-03-01T10:00:00Z"}})")));
    EXPECT_EQ(test::waitForTask(service->createTaskThreadRoom(QStringLiteral("task1"), QStringLiteral("   "))).id,
              QStringLiteral("t1"));
    EXPECT_EQ(roomsTestBody(backend->requestsTo(QStringLiteral("/api/v1/chat/task-thread"))[0]),
              Json::parse(R"({"task_id": "task1", "name": null})"));

    const QString actorPath = QStringLiteral("/api/v1/chat/actors/a1");
    backend->overrideRoute("PATCH", actorPath, devbackend::ScriptedAnswer{204, {}, {}});
    EXPECT_THROW(test::waitForTask(service->renameActor(QStringLiteral("a1"), QStringLiteral("Wendo"))),
                 RoomCommandException);
    backend->overrideRoute("PATCH", actorPath, devbackend::ScriptedAnswer::json(200, Json{{"id", "a1"}, {"display_name", "Wendo"}}));
    EXPECT_EQ(test::waitForTask(service->renameActor(QStringLiteral("a1"), QStringLiteral("Wendo")))["display_name"], "Wendo");
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(ChatRoomsTest, MessageReceiptInfoTellsAFailedReadFromNoReceipts)
{
    const QString receipts = QStringLiteral("/api/v1/chat/rooms/receipts");
    // Refused: none, and the refusal is not kept for the next ask.
    backend->overrideRoute("POST", receipts, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_EQ(test::waitForTask(service->getMessageReceiptInfo(QStringLiteral("r"), QStringLiteral("m1"))),
              std::nullopt);
    // The older readers still answer empty on the same failure.
    backend->overrideRoute("POST", receipts, devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_TRUE(test::waitForTask(service->getReadStatusForMessage(QStringLiteral("r"), QStringLiteral("m1"))).isEmpty());

    // Answered without entries: known, and empty.
    backend->overrideRoute("POST", receipts, devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rooms": {}})")));
    const auto none = test::waitForTask(service->getMessageReceiptInfo(QStringLiteral("r"), QStringLiteral("m1")));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->reads.isEmpty());
    EXPECT_TRUE(none->deliveredAt.isEmpty());

    // A delivery without a usable time still counts as delivered.
    service->dropRoomReceiptCache(QStringLiteral("r2"));
    backend->overrideRoute("POST", receipts, devbackend::ScriptedAnswer::json(200, Json::parse(R"({"rooms": {"r2": {
        "read": {"m1": [{"user_id": "u1", "read_at": "2025-03-01T10:00:00Z"}]},
        "delivered": {"m1": [{"user_id": "u1", "delivered_at": "2025-03-01T09:00:00Z"}, {"user_id": "u2"},
                             {"user_id": "u3", "delivered_at": "soon"}]}}}})")));
    const auto some = test::waitForTask(service->getMessageReceiptInfo(QStringLiteral("r2"), QStringLiteral("m1")));
    ASSERT_TRUE(some);
    ASSERT_EQ(some->reads.size(), 1);
    EXPECT_EQ(some->reads[0].userId, QStringLiteral("u1"));
    EXPECT_EQ(some->deliveredAt.value(QStringLiteral("u1")), parseIsoStrict(QStringLiteral("2025-03-01T09:00:00Z")));
    EXPECT_TRUE(some->deliveredAt.contains(QStringLiteral("u2")));
    EXPECT_EQ(some->deliveredAt.value(QStringLiteral("u2")), std::nullopt);
    EXPECT_EQ(some->deliveredAt.value(QStringLiteral("u3")), std::nullopt);
}

} // namespace
} // namespace tolvik
