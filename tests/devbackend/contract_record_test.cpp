#include "contract_record.h"
#include "request_body.h"

#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

using devbackend::BodyReads;
using devbackend::ContractAllowList;
using devbackend::ContractRequest;
using devbackend::RequestBody;

// A message with two attachments, as a client would send it.
Json contractRecordMessage()
{
    return Json{{"room_id", "r1"},
                {"message", {{"text", "hi"},
                             {"attachments", Json::array({{{"name", "a.png"}, {"size", 3}}, {{"name", "b.png"}, {"size", 4}}})},
                             {"meta", {{"source", "paste"}}}}}};
}

// The record of one request whose route read `read` of the message above.
ContractRequest contractRecordRead(const std::function<void(const RequestBody&)>& read)
{
    const Json sent = contractRecordMessage();
    auto reads = std::make_shared<BodyReads>();
    read(RequestBody(sent, reads));
    ContractRequest entry;
    entry.method = "POST";
    entry.path = QStringLiteral("/api/v1/messages");
    entry.route = entry.path;
    entry.status = 200;
    entry.sentKeys = devbackend::bodyKeyPaths(sent);
    devbackend::contractNoteReads(*reads, &entry);
    return entry;
}

TEST(ContractRecordTest, NestedKeysAreNamedByPathAndJudgedWhereTheRouteReadBesideThem)
{
    EXPECT_EQ(devbackend::bodyKeyPaths(contractRecordMessage()),
              (QStringList{"room_id", "message", "message.text", "message.attachments", "message.attachments[].name",
                           "message.attachments[].size", "message.meta", "message.meta.source"}));

    struct Case
    {
        const char* what;
        std::function<void(const RequestBody&)> read;
        QStringList gaps;
    };
    const QString line = QStringLiteral("POST /api/v1/messages ");
    const QList<Case> cases{
        {"every key read",
         [](const RequestBody& body) {
             (void)body["room_id"];
             const RequestBody& message = body["message"];
             (void)devbackend::jsonString(message, "text");
             for (const RequestBody& attachment : message["attachments"].elements())
                 (void)attachment.value("name", std::string()) ;
             for (const RequestBody& attachment : message.at("attachments").elements())
                 (void)attachment["size"].get<int>();
             (void)message.value("meta", Json::object()).contains("source");
         },
         {}},
        {"an attachment's name never read",
         [](const RequestBody& body) {
             (void)body["room_id"];
             const RequestBody& message = body["message"];
             (void)message["text"];
             for (const RequestBody& attachment : message["attachments"].elements())
                 (void)attachment["size"];
             (void)message["meta"]["source"];
         },
         {"message.attachments[].name"}},
        {"a nested object's key never read, a top-level key never read",
         [](const RequestBody& body) {
             (void)body["message"]["text"];
             (void)body["message"]["attachments"];
             (void)body["message"]["meta"].contains("other");
         },
         {"room_id", "message.meta.source"}},
        {"a value kept whole (stored, dumped)",
         [](const RequestBody& body) {
             (void)body["room_id"];
             const Json kept = body["message"];
             (void)kept;
         },
         {}},
        {"a value read as a plain Json is not judged",
         [](const RequestBody& body) {
             (void)body["room_id"];
             const Json& plain = body["message"];
             (void)plain.contains("text");
         },
         {}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& key : c.gaps)
            expected << line + key;
        EXPECT_EQ(contractRecordRead(c.read).gaps(), expected) << c.what;
    }
}

TEST(ContractRecordTest, ANestedReadFailsAsThePlainJsonsWouldAndAMissingKeyNamesIt)
{
    auto reads = std::make_shared<BodyReads>();
    const RequestBody body(contractRecordMessage(), reads);
    EXPECT_THROW((void)body["message"]["due_at"], devbackend::MissingBodyKey);
    EXPECT_THROW((void)body["room_id"]["x"], std::exception);
    EXPECT_THROW((void)body["message"]["attachments"].at(5), std::exception);
    EXPECT_EQ(reads->lastKey, "message.attachments");
    // References to nested values stay good while the body lives.
    const RequestBody& text = body["message"]["text"];
    (void)body["message"]["meta"];
    EXPECT_EQ(text.get<std::string>(), "hi");
    EXPECT_EQ(&text, &body["message"]["text"]);
}

TEST(ContractRecordTest, KeysIgnoredOnPurposeNeedTheirReasonAndWritesThatToldNoOneAreReported)
{
    const ContractAllowList list = ContractAllowList::parse(QStringLiteral(
        "POST /a stray\nIGNORED POST /b hint # the service reads no hints\nIGNORED POST /c hint\n"));
    EXPECT_TRUE(list.allows(QStringLiteral("POST /a stray")));
    EXPECT_TRUE(list.allows(QStringLiteral("POST /b hint")));
    EXPECT_TRUE(list.ignores(QStringLiteral("POST /b hint")));
    EXPECT_FALSE(list.allows(QStringLiteral("POST /c hint")));
    EXPECT_EQ(list.entries(), QStringList{QStringLiteral("POST /a stray")});

    devbackend::ContractRecord record;
    ContractRequest write;
    write.method = "PATCH";
    write.route = QStringLiteral("/api/v1/tasks/{task}");
    write.status = 200;
    write.told = 0;
    record.addRequest(write);
    write.told = 1;
    record.addRequest(write);
    ContractRequest read = write;
    read.method = "GET";
    read.told = 0;
    record.addRequest(read);
    ContractRequest refused = write;
    refused.status = 403;
    refused.told = 0;
    record.addRequest(refused);
    // A write that said it changed nothing is not counted as silent.
    ContractRequest repeat = write;
    repeat.told = 0;
    repeat.unchanged = true;
    record.addRequest(repeat);
    EXPECT_FALSE(repeat.untoldWrite());
    EXPECT_EQ(record.untoldWrites(), QStringList{QStringLiteral("PATCH /api/v1/tasks/{task} (x1)")});
    EXPECT_TRUE(record.summary().contains(QStringLiteral("   told no one: PATCH /api/v1/tasks/{task} (x1)")));
}

// A write route that tells no one by design is an UNTOLD line with its reason; without one it
// allows nothing, and it never allows a gap.
TEST(ContractRecordTest, AWriteThatTellsNoOneByDesignSaysWhy)
{
    const ContractAllowList list = ContractAllowList::parse(QStringLiteral(
        "UNTOLD POST /api/v1/search # read by POST\nUNTOLD PUT /api/v1/things\n"
        "PATCH /api/v1/cycles/{id} told no one\n"));
    EXPECT_TRUE(list.tellsNoOne(QStringLiteral("POST /api/v1/search")));
    EXPECT_EQ(list.untold().value(QStringLiteral("POST /api/v1/search")), QStringLiteral("read by POST"));
    EXPECT_FALSE(list.tellsNoOne(QStringLiteral("PUT /api/v1/things")));
    EXPECT_FALSE(list.allows(QStringLiteral("POST /api/v1/search")));
    EXPECT_FALSE(list.tellsNoOne(QStringLiteral("PATCH /api/v1/cycles/{id}")));
    EXPECT_TRUE(list.allows(QStringLiteral("PATCH /api/v1/cycles/{id} told no one")));
    EXPECT_EQ(list.entries(), QStringList{QStringLiteral("PATCH /api/v1/cycles/{id} told no one")});
}

// The frames a client sends the gateway are kept per op with the keys their handler read.
TEST(ContractRecordTest, AFrameKeyNoHandlerReadsIsAGap)
{
    DevBackendFixture server;
    const auto alice = server.createAccount(QStringLiteral("contract-frames@example.com"), QStringLiteral("Alice"));
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), QString(), alice.userId,
                                            {alice.userId});
    GatewayProbe probe;
    ASSERT_TRUE(probe.openWithToken(server.gatewayUrl(), alice.accessToken));
    ASSERT_TRUE(probe.next(QStringLiteral("ready")));
    server->contract().clear();
    probe.send(Json{{"op", "typing"}, {"hint", 1}, {"data", {{"room_id", room.toStdString()}, {"is_typing", true}, {"stray", 2}}}});
    // A refused frame stops reading where it refuses, as a refused request does.
    probe.send(Json{{"op", "typing"}, {"data", {{"room_id", "no-such-room"}, {"is_typing", true}, {"stray", 2}}}});
    probe.send(Json{{"op", "bogus"}});
    probe.send(Json{{"op", "ping"}});
    ASSERT_TRUE(probe.next(QStringLiteral("pong")));

    QStringList gaps;
    QStringList served;
    for (const ContractRequest& request : server->contract().requests()) {
        gaps << request.gaps();
        served << request.routeLine();
    }
    EXPECT_EQ(served, (QStringList{"WS typing", "WS typing", "WS bogus", "WS ping"}));
    EXPECT_EQ(gaps, (QStringList{"WS typing hint", "WS typing data.stray", "WS bogus 404"}));
}

// A send repeated after a lost answer (an outbox replay) is answered with the first message; the
// service reads its body as it read the first, so the replay is no gap of the contract.
TEST(ContractRecordTest, ARepeatedSendReadsItsBodyAsTheFirstDid)
{
    DevBackendFixture server;
    const auto alice = server.createAccount(QStringLiteral("contract-replay@example.com"), QStringLiteral("Alice"));
    const auto bob = server.createAccount(QStringLiteral("contract-replay-bob@example.com"), QStringLiteral("Bob"));
    const QString room = server->createRoom(QStringLiteral("group"), QStringLiteral("General"), QString(), alice.userId,
                                            {alice.userId, bob.userId});
    HttpProbe http{server.baseUrl()};
    const Json body = {{"id", "replayed-1"},        {"room_id", room.toStdString()},
                       {"content", "once"},         {"message_type", "text"},
                       {"sender_name", "Alice"},    {"is_forwarded", false},
                       {"metadata", Json::object()}, {"created_at", "2027-01-03T05:00:00Z"}};
    server->contract().clear();
    for (int i = 0; i < 2; ++i) {
        const HttpResult answer = http.postJson(QStringLiteral("/api/v1/chat/send"), body, alice.accessToken);
        ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
        EXPECT_EQ(answer.json().value("duplicate", false), i == 1);
    }
    QStringList gaps;
    for (const ContractRequest& request : server->contract().requests())
        gaps << request.gaps();
    EXPECT_EQ(gaps, QStringList());
    EXPECT_EQ(server->roomMessages(room).size(), 1);
    // The replay changed nothing, and says so: it is no write that told no one.
    EXPECT_EQ(server->contract().untoldWrites(), QStringList());
}

} // namespace
} // namespace tolvik::test
