#include "services/calls/call_backend_client.h"

#include "core/config/app_constants.h"
#include "services/calls/calls_v2_client.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"

#include "store.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/http_test_server.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CallBackendClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), QString(), ada.userId,
                                     {ada.userId, bob.userId});
        otherRoom = backend->createRoom(QStringLiteral("group"), QStringLiteral("Hidden"), QString(), bob.userId,
                                        {bob.userId});
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    qsizetype sentTo(const QString& path) { return backend->requestsTo(path).size(); }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    QString otherRoom;
    CallBackendClient client{[this]() -> std::optional<QString> { return ada.accessToken; }};
};

TEST_F(CallBackendClientTest, SingleReadsGiveNothingForMissingForbiddenOrUnsendableIds)
{
    for (const QString& id : {QStringLiteral("/"), QStringLiteral(".."), QString()})
        EXPECT_FALSE(test::waitForTask(client.call(id))) << id.toStdString();
    EXPECT_EQ(backend->requestLog().size(), 0) << "an id that is no path segment sends nothing";

    EXPECT_FALSE(test::waitForTask(client.call(QStringLiteral("missing"))));
    EXPECT_FALSE(test::waitForTask(client.room(otherRoom))) << "403 reads as nothing";
    const std::optional<Json> room = test::waitForTask(client.room(roomId));
    ASSERT_TRUE(room);

    CallsV2Client intents({HttpTransport::instance(), clock, [this] { return backend.baseUrl().toString(); }});
    ASSERT_TRUE(test::waitForTask(intents.create(ada.accessToken, QStringLiteral("c1"), {bob.userId}, roomId,
                                                 QStringLiteral("video"))));
    const std::optional<Json> call = test::waitForTask(client.call(QStringLiteral("c1")));
    ASSERT_TRUE(call);
    EXPECT_EQ((*call)["status"], "initiated");

    const std::optional<Json> live = test::waitForTask(client.liveCall(roomId));
    ASSERT_TRUE(live);
    EXPECT_EQ((*live)["session_id"], "c1");
    EXPECT_FALSE(test::waitForTask(client.liveCall(otherRoom))) << "no entry for the room";
    const std::vector<Json> joined = test::waitForTask(client.joinedCalls());
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined[0]["call_id"], "c1");
}

TEST_F(CallBackendClientTest, LookupSendsEachIdOnceAndNothingWithoutIds)
{
    EXPECT_TRUE(test::waitForTask(client.lookupRooms({QString(), QString()})).isEmpty());
    EXPECT_EQ(sentTo(QStringLiteral("/api/v1/chat/rooms/lookup")), 0);

    const QHash<QString, Json> rooms = test::waitForTask(client.lookupRooms({roomId, QString(), roomId, otherRoom}));
    const QList<devbackend::HttpRequest> sent = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/lookup"));
    ASSERT_EQ(sent.size(), 1);
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body["room_ids"], Json::array({roomId.toStdString(), otherRoom.toStdString()}));
    ASSERT_EQ(rooms.size(), 1) << "the stand-in answers only rooms the caller is in";
    EXPECT_EQ(rooms.value(roomId)["name"], "Ops");
}

TEST_F(CallBackendClientTest, TranscriptsAndCaptionsReadOnlyWhatTheyMay)
{
    EXPECT_FALSE(test::waitForTask(client.transcript(QStringLiteral("c9"))));
    backend->store().setMetaJson(
        QStringLiteral("call_transcript:c9"),
        Json{{"document_id", "d1"},
             {"live", false},
             {"lines", Json::array({Json{{"text", "a"}, {"seq", 1}, {"said", "a"}}, Json{{"text", "b"}, {"seq", 2}, {"said", "b"}}})}});
    const std::optional<CallTranscript> transcript = test::waitForTask(client.transcript(QStringLiteral("c9"), true, 1));
    ASSERT_TRUE(transcript);
    EXPECT_EQ(transcript->lines, QStringList{QStringLiteral("b")});
    const devbackend::HttpRequest read = backend->requestsTo(QStringLiteral("/api/v1/call_history/calls/c9/transcript")).last();
    EXPECT_EQ(read.queryValue(QStringLiteral("merged_only")), QStringLiteral("true"));
    EXPECT_EQ(read.queryValue(QStringLiteral("tail")), QStringLiteral("1"));

    EXPECT_FALSE(test::waitForTask(client.liveCaptions(QStringLiteral("c9"), std::nullopt))) << "not live";
    Json live = backend->store().metaJson(QStringLiteral("call_transcript:c9"), Json());
    live["live"] = true;
    backend->store().setMetaJson(QStringLiteral("call_transcript:c9"), live);
    const std::optional<QList<CallCaption>> captions = test::waitForTask(client.liveCaptions(QStringLiteral("c9"), 5));
    ASSERT_TRUE(captions);
    ASSERT_EQ(captions->size(), 2);
    EXPECT_EQ((*captions)[1].id, QStringLiteral("seq:2"));
}

TEST_F(CallBackendClientTest, WritesSendTheirBodies)
{
    test::waitForTask(client.setMuted(QStringLiteral("c1"), true));
    CallQualityFigures figures;
    figures.rttMs = 40;
    figures.screenShareHeight = 720;
    test::waitForTask(client.reportQuality(QStringLiteral("c1"), 2, 61, figures, std::nullopt));
    const Json kept = backend->store().metaJson(QStringLiteral("call_reports"), Json());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0]["body"], (Json{{"session_id", "c1"}, {"is_muted", true}}));
    EXPECT_EQ(kept[1]["body"], (Json{{"session_id", "c1"},
                                     {"connection_quality", "unknown"},
                                     {"duration_seconds", 61},
                                     {"connection_drops", 2},
                                     {"rtt_ms", 40.0},
                                     {"screen_share_height", 720}}));

    CallBackendClient::SpeakerRename both;
    both.name = QStringLiteral("Ada");
    both.speaker = QStringLiteral("Speaker 1");
    both.voice = QStringLiteral("v1");
    EXPECT_EQ(CallBackendClient::speakerRenameBody(both), (Json{{"voice", "v1"}, {"name", "Ada"}}));
    CallBackendClient::SpeakerRename none;
    none.name = QStringLiteral("Ada");
    none.userId = QStringLiteral("u1");
    none.merge = true;
    EXPECT_EQ(CallBackendClient::speakerRenameBody(none),
              (Json{{"speaker", nullptr}, {"name", "Ada"}, {"user_id", "u1"}, {"merge", true}}));
}

TEST(CallBackendClientHistory, PagesWithTheCursorAndRefusesABadTime)
{
    test::HttpTestServer server;
    const QString base = server.url(QString()).toString();
    AppConstants::setBackendUrl(base);
    HttpTransport::setTrustedHosts({base});
    QByteArray body = R"({"calls": [{"id": "a"}], "ongoing": [], "next_before": "2024-05-01T10:00:00Z"})";
    server.setHandler([&](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::json(200, body); });
    const CallBackendClient client([]() -> std::optional<QString> { return QStringLiteral("tok"); });

    CallHistoryPage page = test::waitForTask(client.history(CallLensKind::meetings));
    EXPECT_EQ(page.calls.size(), 1u);
    EXPECT_FALSE(page.next) << "no next_before_id: no next page";
    EXPECT_EQ(server.requests().last().target, QByteArray("/api/v1/call_history/list?kind=meetings&limit=50"));

    body = R"({"calls": [], "next_before": "2024-05-01T10:00:00Z", "next_before_id": "a"})";
    page = test::waitForTask(client.history(CallLensKind::all, CallHistoryCursor{Instant::fromSeconds(1714557600), "b"}));
    ASSERT_TRUE(page.next);
    EXPECT_EQ(page.next->beforeId, QStringLiteral("a"));
    EXPECT_TRUE(server.requests().last().target.contains("before=2024-05-01T10%3A00%3A00.000Z&before_id=b")
                || server.requests().last().target.contains("before=2024-05-01T10:00:00.000Z&before_id=b"))
        << server.requests().last().target.toStdString();

    body = R"({"next_before": "soon", "next_before_id": "a"})";
    EXPECT_THROW(test::waitForTask(client.history()), JsonFormatError);
    body = "[]";
    EXPECT_THROW(test::waitForTask(client.history()), JsonFormatError);
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace
} // namespace tolvik
