#include "services/calls/media/gst/livekit_signal.h"

#include <gtest/gtest.h>

namespace tolvik::livekit {
namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Bytes as the service writes them: the field numbers are the wire's, so a change of one breaks
// talking to the service while every round trip inside the app still passes.
TEST(LivekitSignal, ReadsTheServicesBytes)
{
    // SignalRequest{trickle (3): {candidateInit (1): "c", target (2): SUBSCRIBER}}
    const std::optional<SignalRequest> trickle = decodeRequest(hex("1a05" "0a0163" "1001"));
    ASSERT_TRUE(trickle);
    EXPECT_EQ(trickle->kind, SignalRequest::Kind::trickle);
    EXPECT_EQ(trickle->trickle.candidateInit, QStringLiteral("c"));
    EXPECT_EQ(trickle->trickle.target, SignalTarget::subscriber);

    // SignalRequest{mute (5): {sid (1): "TR", muted (2): true}}
    const std::optional<SignalRequest> mute = decodeRequest(hex("2a06" "0a025452" "1001"));
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->kind, SignalRequest::Kind::mute);
    EXPECT_EQ(mute->mute, (MuteTrack{QStringLiteral("TR"), true}));

    // SignalResponse{offer (3): {type (1): "offer", sdp (2): "v=0"}}
    const std::optional<SignalResponse> offer = decodeResponse(hex("1a0c" "0a056f66666572" "1203763d30"));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->kind, SignalResponse::Kind::offer);
    EXPECT_EQ(offer->description, (SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0")}));

    // SignalResponse{answer (2): {type (1): "answer", sdp (2): "v=0", id (3): 7}}: the number of the
    // offer it answers.
    const std::optional<SignalResponse> answer = decodeResponse(hex("120f" "0a06616e73776572" "1203763d30" "1807"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, SignalResponse::Kind::answer);
    EXPECT_EQ(answer->description, (SessionDescription{QStringLiteral("answer"), QStringLiteral("v=0"), 7}));

    // SignalResponse{join (1): {participant (2): {identity (2): "u1"}, other (3): {identity: "u2",
    // tracks (4): {sid (1): "TA", type (2): VIDEO, source (9): CAMERA}}}}
    const std::optional<SignalResponse> join
        = decodeResponse(hex("0a16" "1204" "12027531" "1a0e" "12027532" "2208" "0a025441" "1001" "4801"));
    ASSERT_TRUE(join);
    ASSERT_EQ(join->kind, SignalResponse::Kind::join);
    EXPECT_EQ(join->join.participant.identity, QStringLiteral("u1"));
    ASSERT_EQ(join->join.otherParticipants.size(), 1);
    ASSERT_EQ(join->join.otherParticipants[0].tracks.size(), 1);
    const TrackInfo& track = join->join.otherParticipants[0].tracks[0];
    EXPECT_EQ(track.sid, QStringLiteral("TA"));
    EXPECT_EQ(track.type, TrackType::video);
    EXPECT_EQ(track.source, TrackSource::camera);

    // What we write is what the service reads.
    SignalRequest add;
    add.kind = SignalRequest::Kind::mute;
    add.mute = MuteTrack{QStringLiteral("TR"), true};
    EXPECT_EQ(encodeRequest(add), hex("2a06" "0a025452" "1001"));
}

// The keep-alive, the join's periods and server info, and a leave's action, as the service and its
// clients write them: a client whose ping is not answered in these bytes drops the call.
TEST(LivekitSignal, ReadsAndWritesTheKeepAliveAndJoinFieldsOfTheService)
{
    // SignalRequest{ping_req (16): {timestamp (1): 5, rtt (2): 7}}
    const std::optional<SignalRequest> ping = decodeRequest(hex("820104" "0805" "1007"));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->kind, SignalRequest::Kind::pingReq);
    EXPECT_EQ(ping->pingReq, (Ping{5, 7}));

    // SignalResponse{pong_resp (20): {last_ping_timestamp (1): 5, timestamp (2): 9}}
    SignalResponse pong;
    pong.kind = SignalResponse::Kind::pongResp;
    pong.pongResp = Pong{5, 9};
    EXPECT_EQ(encodeResponse(pong), hex("a20104" "0805" "1009"));

    // SignalResponse{join (1): {ping_timeout (10): 15, ping_interval (11): 5,
    // server_info (12): {version (2): "1.9", protocol (3): 16}}}
    const std::optional<SignalResponse> join = decodeResponse(hex("0a0d" "500f" "5805" "6207" "1203312e39" "1810"));
    ASSERT_TRUE(join);
    EXPECT_EQ(join->join.pingTimeout, 15);
    EXPECT_EQ(join->join.pingInterval, 5);
    EXPECT_EQ(join->join.serverVersion, QStringLiteral("1.9"));
    EXPECT_EQ(join->join.serverProtocol, 16);

    // SignalResponse{leave (8): {can_reconnect (1): true, reason (2): STATE_MISMATCH, action (3): RECONNECT}}
    const std::optional<SignalResponse> leave = decodeResponse(hex("4206" "0801" "1006" "1802"));
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->leave, (Leave{true, DisconnectReason::stateMismatch, Leave::Action::reconnect}));

    // A participant's version (10), which a client compares before it takes an update.
    const std::optional<SignalResponse> update = decodeResponse(hex("2a04" "0a02" "5007"));
    ASSERT_TRUE(update);
    ASSERT_EQ(update->participants.size(), 1);
    EXPECT_EQ(update->participants[0].version, 7u);
}

TEST(LivekitSignal, EveryMessageWeSendReadsBackTheSame)
{
    SignalRequest offer;
    offer.kind = SignalRequest::Kind::offer;
    offer.description = {QStringLiteral("offer"), QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"), 3};
    SignalRequest add;
    add.kind = SignalRequest::Kind::addTrack;
    add.addTrack = {QStringLiteral("cam-1"), QStringLiteral("camera"), TrackType::video, 640, 480, false, false,
                    TrackSource::camera};
    SignalRequest leave;
    leave.kind = SignalRequest::Kind::leave;
    leave.leave = {false, DisconnectReason::clientInitiated};
    for (const SignalRequest& request : {offer, add, leave}) {
        const std::optional<SignalRequest> read = decodeRequest(encodeRequest(request));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, request);
    }

    SignalResponse join;
    join.kind = SignalResponse::Kind::join;
    join.join.room = {QStringLiteral("RM_1"), QStringLiteral("call-1"), 2, true};
    join.join.participant = {QStringLiteral("PA_1"), QStringLiteral("u1"), QStringLiteral("Ann"),
                             ParticipantInfo::State::joined, {}, false};
    join.join.otherParticipants = {{QStringLiteral("PA_2"), QStringLiteral("u2"), QStringLiteral("Bo"),
                                    ParticipantInfo::State::active,
                                    {{QStringLiteral("TR_1"), TrackType::audio, QStringLiteral("mic"), true, 0, 0,
                                      TrackSource::microphone, QStringLiteral("audio/opus"), QStringLiteral("0")}},
                                    true}};
    join.join.iceUrls = {QStringLiteral("stun:127.0.0.1:3478")};
    SignalResponse update;
    update.kind = SignalResponse::Kind::update; // an update naming nobody is still an update
    SignalResponse speakers;
    speakers.kind = SignalResponse::Kind::speakersChanged;
    speakers.speakers = {{QStringLiteral("PA_2"), 0.5f, true}};
    for (const SignalResponse& response : {join, update, speakers}) {
        const std::optional<SignalResponse> read = decodeResponse(encodeResponse(response));
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, response);
    }
}

TEST(LivekitSignal, RefusesWhatIsNotAMessage)
{
    // Truncated inside a field, a wrong wire type, and more than we read.
    EXPECT_FALSE(decodeResponse(hex("1a0c0a056f66")));
    EXPECT_FALSE(decodeRequest(hex("0f")));
    EXPECT_FALSE(decodeResponse(QByteArray(kMaxSignalBytes + 1, '\0')));

    // A message of a kind we do not use reads as none and is dropped by the caller; a number out
    // of an enum's range reads as its first value.
    const std::optional<SignalResponse> unknown = decodeResponse(hex("aa0100")); // field 21, empty
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->kind, SignalResponse::Kind::none);
    const std::optional<SignalRequest> target = decodeRequest(hex("1a02" "1063")); // target 99
    ASSERT_TRUE(target);
    EXPECT_EQ(target->trickle.target, SignalTarget::publisher);
}

} // namespace
} // namespace tolvik::livekit
