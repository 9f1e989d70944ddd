#include "core/calls/call_id.h"
#include "models/calls/call_session.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json callRecordsBlock()
{
    return Json{{"url", "wss://media.example"}, {"room", "room-1"}, {"token", "tok"}, {"identity", "u1"}};
}

TEST(CallRecordsTest, CanonicalCallIdsAreLowerCasedWithOneLeadingPrefixRemoved)
{
    const struct
    {
        const char* given;
        const char* canonical;
    } cases[] = {
        {"CALL_Ab", "ab"},
        {"xcall_y", "xcall_y"},
        {"call_call_z", "call_z"},
        {"Abc", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallId::canonical(QString::fromLatin1(c.given)), QString::fromLatin1(c.canonical)) << c.given;
}

TEST(CallRecordsTest, MediaBlocksAreWholeTrimmedAndKeepTheirTokenOutOfText)
{
    const std::optional<CallMediaCredentials> spaced = CallMediaCredentials::tryParse(
        Json{{"url", "  wss://media.example  "}, {"room", "room-1"}, {"token", "tok"}, {"identity", "u1"}});
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->url, QStringLiteral("wss://media.example"));
    EXPECT_EQ(spaced->toJson(), callRecordsBlock());
    EXPECT_FALSE(spaced->toString().contains(QStringLiteral("tok")));

    Json blankToken = callRecordsBlock();
    blankToken["token"] = "   ";
    Json numberRoom = callRecordsBlock();
    numberRoom["room"] = 4;
    Json noIdentity = callRecordsBlock();
    noIdentity.erase("identity");
    for (const Json& bad : {blankToken, numberRoom, noIdentity, Json::array(), Json("text")})
        EXPECT_FALSE(CallMediaCredentials::tryParse(bad)) << bad.dump();
}

TEST(CallRecordsTest, PushMediaAsJsonTextEqualsTheBlockAndAnythingElseGivesNone)
{
    const std::optional<CallMediaCredentials> block = CallMediaCredentials::fromPushData(Json{{"media", callRecordsBlock()}});
    ASSERT_TRUE(block);
    EXPECT_EQ(CallMediaCredentials::fromPushData(Json{{"media", callRecordsBlock().dump()}}), block);
    for (const Json& media : {Json(""), Json("{not json"), Json(nullptr)})
        EXPECT_FALSE(CallMediaCredentials::fromPushData(Json{{"media", media}})) << media.dump();
    EXPECT_FALSE(CallMediaCredentials::fromPushData(Json::object()));
}

TEST(CallRecordsTest, SessionRowsReadLenientlyAndTakeTheRoomOnlyFromGivenCredentials)
{
    const Instant now = Instant::fromSeconds(1714557600);
    const Json bare{{"call_id", "c1"}, {"status", "ringing"}, {"created_at", "yesterday-ish"},
                    {"participant_ids", Json::array({"a", 5, "b"})}, {"media", callRecordsBlock()}};
    const CallSession session = CallSession::fromSnapshot(bare, now);
    EXPECT_EQ(session.id, QString());
    EXPECT_EQ(session.callerId, QString());
    EXPECT_EQ(session.callType, QStringLiteral("voice"));
    EXPECT_EQ(session.createdAt, now);
    EXPECT_EQ(session.participants, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The row's own block is used, but its room never names the media room.
    ASSERT_TRUE(session.media);
    EXPECT_EQ(session.roomName, std::nullopt);

    const CallMediaCredentials given{QStringLiteral("wss://other"), QStringLiteral("given-room"), QStringLiteral("t"),
                                     QStringLiteral("me")};
    const CallSession withGiven
        = CallSession::fromSnapshot(bare, now, given, QStringLiteral("Standup"), QStringLiteral("room-9"));
    EXPECT_EQ(withGiven.roomName, std::optional<QString>(QStringLiteral("given-room")));
    EXPECT_EQ(withGiven.media, std::optional<CallMediaCredentials>(given));
    EXPECT_EQ(withGiven.callTitle, std::optional<QString>(QStringLiteral("Standup")));
    EXPECT_EQ(withGiven.chatRoomId, std::optional<QString>(QStringLiteral("room-9")));

    for (const Json& bad : {Json{{"status", "ringing"}}, Json{{"call_id", "c1"}},
                            Json{{"call_id", "c1"}, {"status", "ringing"}, {"caller_id", 7}},
                            Json{{"call_id", "c1"}, {"status", "ringing"}, {"participant_ids", "a"}}})
        EXPECT_THROW(CallSession::fromSnapshot(bad, now), std::invalid_argument) << bad.dump();
}

TEST(CallRecordsTest, SessionObjectsNeedTheirRequiredKeysAndTimes)
{
    const Json object{{"id", "pk1"},          {"session_id", "c1"},
                      {"caller_id", "u1"},    {"call_type", "video"},
                      {"created_at", "2024-05-01T10:00:00Z"}, {"ended_at", nullptr},
                      {"status", "ongoing"},  {"participants", nullptr},
                      {"media", Json{{"url", "x"}}}, {"chat_room_id", "r1"}, {"call_title", "Weekly"}};
    const CallSession session = CallSession::fromJson(object);
    EXPECT_EQ(session.id, QStringLiteral("pk1"));
    EXPECT_EQ(session.sessionId, QStringLiteral("c1"));
    EXPECT_TRUE(session.isVideo());
    EXPECT_EQ(session.createdAt, parseIsoStrict(u"2024-05-01T10:00:00Z"));
    EXPECT_TRUE(session.participants.isEmpty());
    EXPECT_FALSE(session.media); // an invalid block reads as absent
    EXPECT_EQ(session.callTitle, std::optional<QString>(QStringLiteral("Weekly")));

    Json badTime = object;
    badTime["created_at"] = "soon";
    Json badEnd = object;
    badEnd["ended_at"] = "never";
    Json noStatus = object;
    noStatus.erase("status");
    Json numberParticipant = object;
    numberParticipant["participants"] = Json::array({"a", 1});
    for (const Json& bad : {badTime, badEnd, noStatus, numberParticipant})
        EXPECT_THROW(CallSession::fromJson(bad), std::invalid_argument) << bad.dump();
}

TEST(CallRecordsTest, StatusSetsIdentitiesAndRingKeys)
{
    EXPECT_TRUE(CallStatuses::isLive(QStringLiteral("ringing")));
    EXPECT_FALSE(CallStatuses::isLive(QStringLiteral("active")));
    EXPECT_TRUE(CallStatuses::isJoinableGroupCall(QStringLiteral("active")));
    EXPECT_FALSE(CallStatuses::isJoinableGroupCall(QStringLiteral("Ongoing")));
    EXPECT_TRUE(CallStatuses::isAccepted(std::nullopt));
    EXPECT_FALSE(CallStatuses::isAccepted(QStringLiteral("ended")));
    EXPECT_TRUE(CallStatuses::isConfirmedOver(QStringLiteral("no_answer")));
    EXPECT_FALSE(CallStatuses::isConfirmedOver(QStringLiteral("ringing")));

    EXPECT_EQ(userIdOfIdentity(QString()), std::nullopt);
    EXPECT_EQ(userIdOfIdentity(QStringLiteral("guest:jr1")), std::nullopt);
    EXPECT_EQ(userIdOfIdentity(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("u1")));
    EXPECT_EQ(ringClaimKey(QStringLiteral("Call_X")), QStringLiteral("broadcast_Call_X"));
    EXPECT_EQ(std::string(CallInviteException(QStringLiteral("group_call_live")).what()), "ring refused");
}

} // namespace
} // namespace tolvik
