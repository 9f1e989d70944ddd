#include "calls/capture_audio_live.h"
#include "devbackend/wire_probes.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

const std::string kCaptureAudioTopic = "capture:s1:audio";

class CaptureAudioLiveTest : public ::testing::Test
{
protected:
    CaptureAudioLiveTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        eve = server.createAccount(QStringLiteral("eve@example.com"), QStringLiteral("Eve"));
        room = server->createRoom(QStringLiteral("group"), QStringLiteral("Standup"), QString(), ada.userId, {ada.userId});
        server->store().setMetaJson(QStringLiteral("meeting_capture_session:s1"),
                                    Json{{"id", "s1"},
                                         {"room_id", room.toStdString()},
                                         {"notes_document_id", "n1"},
                                         {"captures", Json::array({Json{{"user_id", ada.userId.toStdString()}}})}});
    }

    Json join(GatewayProbe& probe, const DevBackendAccount& who)
    {
        EXPECT_TRUE(probe.openWithToken(server.gatewayUrl(), who.accessToken));
        EXPECT_TRUE(probe.next(QStringLiteral("ready")));
        probe.send(Json{{"op", "sub"},
                        {"topics", Json::array({kCaptureAudioTopic, "user:" + who.userId.toStdString() + ":inbox"})}});
        const std::optional<Json> subscribed = probe.next(QStringLiteral("subscribed"));
        return subscribed.value_or(Json());
    }

    void stream(GatewayProbe& probe, const char* track, const QByteArray& bytes)
    {
        probe.send(Json{{"op", "stream"},
                        {"topic", kCaptureAudioTopic},
                        {"data", {{"track", track}, {"pcm", bytes.toBase64().toStdString()}}}});
    }

    DevBackendFixture server;
    DevBackendAccount ada, eve;
    QString room;
};

TEST_F(CaptureAudioLiveTest, CountsTheStreamedAudioOfItsMembersPerTrack)
{
    GatewayProbe outsider;
    EXPECT_EQ(join(outsider, eve)["denied"], Json::array({kCaptureAudioTopic}));

    GatewayProbe probe;
    EXPECT_EQ(join(probe, ada)["denied"], Json::array());
    stream(probe, "mic", QByteArray(3200, 'a'));
    stream(probe, "system", QByteArray(4, 'b'));
    stream(probe, "mic", QByteArray(3200, 'c'));
    stream(probe, "screen", QByteArray(10, 'd'));
    probe.send(Json{{"op", "stream"}, {"topic", kCaptureAudioTopic}, {"data", {{"track", "mic"}, {"pcm", "%%%"}}}});
    ASSERT_TRUE(pumpUntil([this] { return server->captureAudio().received(QStringLiteral("s1")).value("frames", 0) == 3; }));
    probe.settle();
    EXPECT_EQ(server->captureAudio().received(QStringLiteral("s1")),
              (Json{{"bytes", {{"mic", 6400}, {"system", 4}}}, {"frames", 3}}));

    server->captureAudio().end(QStringLiteral("s1"), QStringLiteral("capture_ended"));
    const std::optional<Json> ended = probe.next(QStringLiteral("msg"));
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["topic"], kCaptureAudioTopic);
    EXPECT_EQ((*ended)["data"], (Json{{"type", "ended"}, {"reason", "capture_ended"}}));
}

TEST_F(CaptureAudioLiveTest, ScriptedRefusalsAndEnds)
{
    server->store().setMetaJson(QStringLiteral("capture_audio_script:s1"), Json{{"join", "busy"}});
    GatewayProbe busy;
    const Json refused = join(busy, ada);
    EXPECT_EQ(refused["denied"], Json::array({kCaptureAudioTopic}));
    EXPECT_EQ(refused["busy"], Json::array({kCaptureAudioTopic}));

    server->store().setMetaJson(QStringLiteral("capture_audio_script:s1"),
                                Json{{"end_after_frames", 2}, {"end_reason", "paused"}});
    GatewayProbe probe;
    EXPECT_EQ(join(probe, ada)["denied"], Json::array());
    stream(probe, "mic", "abc");
    stream(probe, "mic", "def");
    const std::optional<Json> ended = probe.next(QStringLiteral("msg"));
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["data"], (Json{{"type", "ended"}, {"reason", "paused"}}));

    server->captureAudio().revoke(QStringLiteral("s1"));
    EXPECT_TRUE(probe.next(QStringLiteral("unsubscribed")));
}

TEST_F(CaptureAudioLiveTest, TheRoomHearsTheCallMessageAndTheTranscript)
{
    GatewayProbe probe;
    join(probe, ada);
    HttpProbe http(server.baseUrl());
    const HttpResult live = http.postJson(QStringLiteral("/api/v1/calls/s1/live"), Json{{"listening", false}}, ada.accessToken);
    EXPECT_EQ(live.status, 200);
    const std::optional<Json> updated = probe.next(QStringLiteral("msg"));
    ASSERT_TRUE(updated);
    EXPECT_EQ((*updated)["data"]["type"], "chat.message.updated");
    EXPECT_EQ((*updated)["data"]["scope"], "chat:" + room.toStdString());
    const Json context = (*updated)["data"]["data"]["message"]["ai_context"];
    EXPECT_EQ(context["session_pk"], "s1");
    EXPECT_EQ(context["notes_document_id"], "n1");
    EXPECT_EQ(context["live"]["state"], "off");

    server->captureAudio().writeTranscript(
        QStringLiteral("s1"),
        Json{{"document_id", nullptr},
             {"live", true},
             {"lines", Json::array({Json{{"text", "[0:01] A: raw"}}})},
             {"merged_lines", Json::array({Json{{"text", "[0:01] Ada: one"}, {"voice", "v1"}},
                                           Json{{"text", "[0:02] Ada: two"}, {"voice", "v1"}}})}});
    const std::optional<Json> told = probe.next(QStringLiteral("msg"));
    ASSERT_TRUE(told);
    EXPECT_EQ((*told)["data"]["type"], "meeting.transcript.updated");
    EXPECT_EQ((*told)["data"]["data"]["session_id"], "s1");

    const HttpResult merged =
        http.get(QStringLiteral("/api/v1/call_history/calls/s1/transcript?merged_only=true&tail=1"), ada.accessToken);
    ASSERT_EQ(merged.status, 200);
    EXPECT_EQ(merged.json()["lines"], Json::array({Json{{"text", "[0:02] Ada: two"}, {"voice", "v1"}}}));
    EXPECT_FALSE(merged.json().contains("merged_lines"));
    EXPECT_EQ(http.get(QStringLiteral("/api/v1/call_history/calls/s1/transcript"), ada.accessToken).json()["lines"].size(), 1u);

    for (const int refusal : {403, 404}) {
        server->store().setMetaJson(QStringLiteral("call_transcript_refusal:s1"), Json(refusal));
        EXPECT_EQ(http.get(QStringLiteral("/api/v1/call_history/calls/s1/transcript"), ada.accessToken).status, refusal);
    }
}

} // namespace
} // namespace tolvik::test
