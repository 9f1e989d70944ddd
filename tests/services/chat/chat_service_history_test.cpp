#include "services/chat/chat_service.h"

#include "chat_service_backend_fixture.h"

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "models/chat/rooms/chat_room.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/wait_for_task.h"

#include "chat/chat_service.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrlQuery>

namespace tolvik {
namespace {

QStringList historyIds(const QList<ChatMessage>& messages)
{
    QStringList ids;
    for (const ChatMessage& message : messages)
        ids.append(message.id);
    return ids;
}

class ChatHistoryTest : public test::ChatServiceBackendTest
{
protected:
    // A room of alice's with `count` messages "<prefix>1".. sent through the stand-in.
    QString roomWith(int count, const QString& prefix = QStringLiteral("m"))
    {
        const QString roomId = backend->createRoom(QStringLiteral("group"), prefix, QString(), alice.userId, {alice.userId});
        for (int i = 1; i <= count; ++i) {
            const Json body{{"id", QString(prefix + QString::number(i)).toStdString()},
                            {"room_id", roomId.toStdString()},
                            {"content", "text"},
                            {"created_at", formatWireTime(Instant::fromMicros(1'700'000'000'000'000 + i * 60'000'000LL)).toStdString()}};
            test::waitForTask(service->postBackendJson(ChatService::backendUrl(QStringLiteral("/api/v1/chat/send")), body));
        }
        return roomId;
    }

    QUrlQuery lastQuery(const QString& path)
    {
        const auto sent = backend->requestsTo(path, "GET");
        return sent.isEmpty() ? QUrlQuery() : QUrlQuery(sent.last().query);
    }

};

TEST_F(ChatHistoryTest, ClearedAtGoesOnNewestAndOlderPagesButNotOnCatchUp)
{
    const QString roomId = roomWith(6);
    const QString clearedAt = QStringLiteral("2023-11-14T22:16:00+00:00"); // between m2 and m3
    test::waitForTask(cache->rooms().setRoomClearedAt(roomId, clearedAt));
    backend->clearRequestLog();

    const auto newest = test::waitForTask(service->getNewestMessages(roomId, 100));
    ASSERT_TRUE(newest);
    EXPECT_EQ(historyIds(*newest), (QStringList{"m3", "m4", "m5", "m6"}));
    QUrlQuery query = lastQuery(QStringLiteral("/api/v1/chat/messages"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("cleared_at"), QUrl::FullyDecoded), clearedAt);

    // The page before m6 as the open room asks it: its own limit, the anchor's time and id.
    const ChatMessage anchor = newest->last();
    const auto older = test::waitForTask(service->getMessagesBefore(roomId, anchor.createdAt, anchor.id, 2));
    ASSERT_TRUE(older);
    EXPECT_EQ(historyIds(*older), (QStringList{"m4", "m5"}));
    query = lastQuery(QStringLiteral("/api/v1/chat/messages"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("before_id")), QStringLiteral("m6"));
    EXPECT_EQ(parseIsoStrict(query.queryItemValue(QStringLiteral("before"), QUrl::FullyDecoded)), anchor.createdAt);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("2"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("cleared_at"), QUrl::FullyDecoded), clearedAt);

    const auto since = test::waitForTask(service->getMessages(roomId, 1000, qint64(4), SinceReason::reconnect));
    ASSERT_TRUE(since);
    EXPECT_EQ(historyIds(*since), (QStringList{"m5", "m6"}));
    EXPECT_EQ((*since)[0].serverSeqId, 5);
    query = lastQuery(QStringLiteral("/api/v1/chat/since"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("after_seq")), QStringLiteral("4"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1000"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("reason")), QStringLiteral("reconnect"));
    EXPECT_FALSE(query.hasQueryItem(QStringLiteral("cleared_at")));

    test::waitForTask(service->getMessages(roomId, 10, qint64(6)));
    EXPECT_FALSE(lastQuery(QStringLiteral("/api/v1/chat/since")).hasQueryItem(QStringLiteral("reason")));
    EXPECT_EQ(sinceReasonText(SinceReason::reconnect), QStringLiteral("SinceReason.reconnect"));
}

// Rows private to others never come out of a page, a catch-up or a search: the client holds no
// message it is not in, whatever the server sends. One without a list is its sender's only.
TEST_F(ChatHistoryTest, PagesCatchUpAndSearchLeaveOutMessagesPrivateToOthers)
{
    const QString roomId = roomWith(0);
    const std::string me = alice.userId.toStdString();
    auto row = [&](const char* id, const std::string& sender, const Json& audience, const Json& to) {
        Json r{{"id", id},           {"room_id", roomId.toStdString()},     {"sender_id", sender},
               {"content", "x"},      {"created_at", "2024-05-01T10:00:00Z"}, {"server_seq_id", 1}};
        if (!audience.is_null())
            r["audience"] = audience;
        if (!to.is_null())
            r["private_to"] = to;
        return r;
    };
    const Json rows = Json::array({row("shared", "u-bob", Json(), Json()),
                                   row("others", "u-bob", "private", Json{"u-bob", "u-cy"}),
                                   row("bare", "u-bob", "private", Json()),
                                   row("empty", "u-bob", "private", Json::array()),
                                   row("mine-bare", me, "private", Json()),
                                   row("to-me", "u-bob", "private", Json{"u-bob", me}),
                                   row("internal", "u-bob", "internal", Json{"u-cy"})});
    const QStringList expected{"shared", "mine-bare", "to-me", "internal"};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", rows}}));
    const auto newest = test::waitForTask(service->getNewestMessages(roomId, 100));
    ASSERT_TRUE(newest);
    EXPECT_EQ(historyIds(*newest), expected);

    Json since = Json::object();
    since[roomId.toStdString()] = Json{{"messages", rows}};
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/since"),
                           devbackend::ScriptedAnswer::json(200, Json{{"rooms", since}}));
    const auto caughtUp = test::waitForTask(service->getMessagesSinceBatch({{roomId, 0}}));
    ASSERT_TRUE(caughtUp);
    EXPECT_EQ(historyIds(caughtUp->value(roomId)), expected);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/search"),
                           devbackend::ScriptedAnswer::json(200, Json{{"messages", rows}}));
    EXPECT_EQ(historyIds(test::waitForTask(service->searchMessagesInChat(roomId, QStringLiteral("x"), 20))), expected);
}

TEST_F(ChatHistoryTest, AFailedReadIsNoneAndNeverAnEmptyPage)
{
    const QString roomId = roomWith(1);
    const auto oldest = test::waitForTask(service->getMessagesBefore(roomId, Instant::fromMicros(0), QStringLiteral("gone")));
    ASSERT_TRUE(oldest) << "an empty page is an answer";
    EXPECT_TRUE(oldest->isEmpty());

    for (const devbackend::ScriptedAnswer& failure :
         {devbackend::ScriptedAnswer{500, {}, "{}"}, devbackend::ScriptedAnswer{200, {}, "not json"},
          devbackend::ScriptedAnswer{200, {}, R"({"messages": 3})"}}) {
        devbackend::ScriptedAnswer always = failure;
        always.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages"), always);
        backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/since"), always);
        EXPECT_EQ(test::waitForTask(service->getMessagesBefore(roomId, Instant::fromMicros(0), QStringLiteral("m1"))),
                  std::nullopt) << failure.body.constData();
        EXPECT_EQ(test::waitForTask(service->getNewestMessages(roomId, 50)), std::nullopt);
        EXPECT_EQ(test::waitForTask(service->getMessages(roomId, 50, qint64(0))), std::nullopt);
        EXPECT_ANY_THROW(test::waitForTask(service->fetchMessagesBefore(roomId, Instant::fromMicros(0), QStringLiteral("m1"))));
        backend->clearOverrides();
    }
}

TEST_F(ChatHistoryTest, NewestBatchGoesInSlicesOfAHundredOneAfterAnother)
{
    const QString known = roomWith(3, QStringLiteral("k"));
    ChatService::RoomClearedAtList rooms{{known, std::nullopt}};
    for (int i = 1; i < 250; ++i)
        rooms.append({QStringLiteral("room-%1").arg(i), i == 7 ? std::optional<QString>(QStringLiteral("2024-01-01T00:00:00Z"))
                                                                : std::nullopt});
    int inFlight = 0;
    int mostInFlight = 0;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestReceived, [&](const QByteArray&, const QString& path) {
        if (path == QLatin1String("/api/v1/chat/messages/batch"))
            mostInFlight = std::max(mostInFlight, ++inFlight);
    });
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestAnswered, [&](const devbackend::HttpRequest& request, int) {
        if (request.path == QLatin1String("/api/v1/chat/messages/batch"))
            --inFlight;
    });
    backend->clearRequestLog();

    const auto pages = test::waitForTask(service->getNewestMessagesBatch(rooms));
    ASSERT_TRUE(pages);
    EXPECT_EQ(historyIds(pages->value(known)), (QStringList{"k1", "k2", "k3"}));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/batch"), "POST");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(mostInFlight, 1);
    QList<int> sizes;
    QStringList order;
    for (const auto& request : sent) {
        const Json body = Json::parse(request.body.toStdString());
        EXPECT_EQ(body["limit"], 50);
        sizes.append(int(body["rooms"].size()));
        for (const Json& room : body["rooms"]) {
            ASSERT_TRUE(room.contains("cleared_at"));
            order.append(QString::fromStdString(room["room_id"].get<std::string>()));
        }
    }
    EXPECT_EQ(sizes, (QList<int>{100, 100, 50}));
    EXPECT_EQ(order.first(), known);
    EXPECT_EQ(order.at(7), QStringLiteral("room-7"));
    EXPECT_EQ(Json::parse(sent[0].body.toStdString())["rooms"][7]["cleared_at"], "2024-01-01T00:00:00Z");
    EXPECT_TRUE(Json::parse(sent[0].body.toStdString())["rooms"][1]["cleared_at"].is_null());

    // A refusal of the last slice takes back what the first two brought.
    int answered = 0;
    QObject::connect(&backend.backend(), &devbackend::DevBackend::requestAnswered, [&](const devbackend::HttpRequest& request, int) {
        if (request.path == QLatin1String("/api/v1/chat/messages/batch") && ++answered == 2)
            backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/batch"), devbackend::ScriptedAnswer{500, {}, "{}"});
    });
    EXPECT_EQ(test::waitForTask(service->getNewestMessagesBatch(rooms)), std::nullopt);
    EXPECT_EQ(answered, 3);

    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service->getNewestMessagesBatch({})), ChatService::RoomMessages());
    EXPECT_EQ(test::waitForTask(service->getMessagesSinceBatch({})), ChatService::RoomMessages());
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(ChatHistoryTest, SinceBatchIsOneRequestAndRejectsAnswersOfTheWrongShape)
{
    const QString a = roomWith(3, QStringLiteral("a"));
    const QString b = roomWith(2, QStringLiteral("b"));
    backend->clearRequestLog();
    const auto caughtUp = test::waitForTask(service->getMessagesSinceBatch({{b, 1}, {a, 2}}, SinceReason::reconnect));
    ASSERT_TRUE(caughtUp);
    EXPECT_EQ(historyIds(caughtUp->value(a)), QStringList{"a3"});
    EXPECT_EQ(historyIds(caughtUp->value(b)), QStringList{"b2"});
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "POST");
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body, (Json{{"cursors", Json::array({Json{{"room_id", b.toStdString()}, {"after_seq", 1}},
                                                   Json{{"room_id", a.toStdString()}, {"after_seq", 2}}})},
                          {"limit", 100},
                          {"reason", "reconnect"}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + alice.accessToken.toUtf8());

    struct Case
    {
        const char* answer;
        bool none;
    };
    const Case cases[] = {
        {R"({"rooms": {"r1": [{"id": "x", "created_at": "2024-01-01T00:00:00Z"}]}})", true},
        {R"({"rooms": []})", true},
        {R"({"rooms": {"r1": {"messages": null}, "r2": {"messages": [{"id": "x", "created_at": "2024-01-01T00:00:00Z"}, 4]}}})", false},
        {"[]", true},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/since"), devbackend::ScriptedAnswer{200, {}, c.answer});
        const auto result = test::waitForTask(service->getMessagesSinceBatch({{a, 0}}));
        EXPECT_EQ(!result, c.none) << c.answer;
        if (result) {
            EXPECT_TRUE(result->value(QStringLiteral("r1")).isEmpty());
            EXPECT_EQ(historyIds(result->value(QStringLiteral("r2"))), QStringList{"x"});
        }
    }
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/since"), devbackend::ScriptedAnswer{503, {}, "{}"});
    EXPECT_EQ(test::waitForTask(service->getMessagesSinceBatch({{a, 0}})), std::nullopt);
}

TEST_F(ChatHistoryTest, PrefetchCatchesUpKnownRoomsAndLoadsNewOnesIntoTheCache)
{
    const QString known = roomWith(4, QStringLiteral("k"));
    const QString fresh = roomWith(2, QStringLiteral("f"));
    // The device holds k1 and k2 of the known room.
    const auto firstTwo = test::waitForTask(service->getMessages(known, 2, qint64(0)));
    test::waitForTask(cache->messages().saveMessages(*firstTwo));
    backend->clearRequestLog();

    ChatRoom knownRoom;
    knownRoom.id = known;
    ChatRoom freshRoom;
    freshRoom.id = fresh;
    test::waitForTask(service->prefetchMessagesForRooms({knownRoom, freshRoom}));

    const auto since = backend->requestsTo(QStringLiteral("/api/v1/chat/since"), "POST");
    ASSERT_EQ(since.size(), 1);
    EXPECT_EQ(Json::parse(since[0].body.toStdString())["cursors"],
              (Json::array({Json{{"room_id", known.toStdString()}, {"after_seq", 2}}})));
    EXPECT_FALSE(Json::parse(since[0].body.toStdString()).contains("reason"));
    const auto newest = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/batch"), "POST");
    ASSERT_EQ(newest.size(), 1);
    EXPECT_EQ(Json::parse(newest[0].body.toStdString())["rooms"],
              (Json::array({Json{{"room_id", fresh.toStdString()}, {"cleared_at", nullptr}}})));

    EXPECT_EQ(historyIds(test::waitForTask(cache->messages().getMessages(known))).size(), 4);
    EXPECT_EQ(historyIds(test::waitForTask(cache->messages().getMessages(fresh))).size(), 2);

    // One batch failing still stores what the other brought.
    ChatRoom other;
    other.id = roomWith(1, QStringLiteral("o"));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/since"), devbackend::ScriptedAnswer{500, {}, "{}"});
    test::waitForTask(service->prefetchMessagesForRooms({knownRoom, other}));
    EXPECT_EQ(test::waitForTask(cache->messages().getMessages(other.id)).size(), 1);
}

TEST_F(ChatHistoryTest, APrefetchOfMoreRoomsThanOneRequestStoresEveryRoom)
{
    QList<ChatRoom> rooms;
    for (int i = 0; i <= ChatService::kBatchRoomsPerRequest; ++i) {
        ChatRoom room;
        room.id = roomWith(1, QStringLiteral("g%1-").arg(i));
        rooms.append(room);
    }

    test::waitForTask(service->prefetchMessagesForRooms(rooms));

    for (const ChatRoom& room : rooms)
        EXPECT_EQ(test::waitForTask(cache->messages().getMessages(room.id)).size(), 1) << qPrintable(room.id);
    const auto newest = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/batch"), "POST");
    ASSERT_EQ(newest.size(), 2);
    EXPECT_EQ(Json::parse(newest[0].body.toStdString())["rooms"].size(), size_t(ChatService::kBatchRoomsPerRequest));
    EXPECT_EQ(Json::parse(newest[1].body.toStdString())["rooms"].size(), 1u);
}

TEST_F(ChatHistoryTest, MessageByIdTellsMissingFromFailures)
{
    const QString roomId = roomWith(1);
    const auto found = test::waitForTask(service->getMessageById(QStringLiteral("m1")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->roomId, roomId);
    EXPECT_EQ(found->serverSeqId, 1);
    EXPECT_EQ(test::waitForTask(service->getMessageSenderId(QStringLiteral("m1"))), alice.userId);

    EXPECT_EQ(test::waitForTask(service->getMessageById(QStringLiteral("nope"))), std::nullopt);
    EXPECT_EQ(test::waitForTask(service->getMessageById(QStringLiteral("a/b"))), std::nullopt);

    // Someone else's room is not readable.
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString bobsRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("B"), QString(), bob.userId, {bob.userId});
    backend->chat().send(bob.userId, Json{{"id", "secret"}, {"room_id", bobsRoom.toStdString()}, {"content", "x"}}, QString());
    EXPECT_EQ(test::waitForTask(service->getMessageById(QStringLiteral("secret"))), std::nullopt);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages/m1"), devbackend::ScriptedAnswer{500, {}, "{}"});
    try {
        test::waitForTask(service->getMessageById(QStringLiteral("m1")));
        ADD_FAILURE() << "a 500 was read as a message";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "getMessageById failed (status 500)");
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages/m1"), devbackend::ScriptedAnswer{200, {}, R"({"id": "m1"})"});
    try {
        test::waitForTask(service->getMessageById(QStringLiteral("m1")));
        ADD_FAILURE() << "a row without a time was read as a message";
    } catch (const JsonFormatError& error) {
        EXPECT_STREQ(error.what(), "The message could not be read.");
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages/m1"), devbackend::ScriptedAnswer{500, {}, "{}"});
    EXPECT_EQ(test::waitForTask(service->getMessageSenderId(QStringLiteral("m1"))), std::nullopt);
}

TEST_F(ChatHistoryTest, ReplyParentsShareOneLookupForgetFailuresAndKeepMisses)
{
    roomWith(2);
    backend->clearRequestLog();
    const QString path = QStringLiteral("/api/v1/chat/messages/m1");

    // Two callers while the first is running: one request.
    auto first = service->getReplyParent(QStringLiteral("m1"));
    auto second = service->getReplyParent(QStringLiteral("m1"));
    EXPECT_EQ(test::waitForTask(std::move(first))->id, QStringLiteral("m1"));
    EXPECT_EQ(test::waitForTask(std::move(second))->id, QStringLiteral("m1"));
    EXPECT_EQ(test::waitForTask(service->getReplyParent(QStringLiteral("m1")))->id, QStringLiteral("m1"));
    EXPECT_EQ(backend->requestsTo(path, "GET").size(), 1);

    // A message the cache holds is not asked for.
    const auto m2 = test::waitForTask(service->getMessageById(QStringLiteral("m2")));
    test::waitForTask(cache->messages().saveMessages({*m2}));
    backend->clearRequestLog();
    EXPECT_EQ(test::waitForTask(service->getReplyParent(QStringLiteral("m2")))->id, QStringLiteral("m2"));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    // A failure reaches the caller and is tried again next time.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/messages/m9"), devbackend::ScriptedAnswer{502, {}, "{}"});
    EXPECT_ANY_THROW(test::waitForTask(service->getReplyParent(QStringLiteral("m9"))));
    EXPECT_EQ(test::waitForTask(service->getReplyParent(QStringLiteral("m9"))), std::nullopt);
    // A miss stays a miss until the cache is cleared.
    EXPECT_EQ(test::waitForTask(service->getReplyParent(QStringLiteral("m9"))), std::nullopt);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/m9"), "GET").size(), 2);
    service->clearReplyParents();
    EXPECT_EQ(test::waitForTask(service->getReplyParent(QStringLiteral("m9"))), std::nullopt);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/m9"), "GET").size(), 3);
}

} // namespace
} // namespace tolvik
