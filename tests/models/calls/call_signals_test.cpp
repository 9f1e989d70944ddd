#include "models/calls/call_deltas.h"
#include "models/calls/call_reads.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

TEST(BoundedSignalDedup, RemembersTheLatest256KeysAndNeverAnEmptyOne)
{
    BoundedSignalDedup dedup;
    EXPECT_TRUE(dedup.markIfNew(QString()));
    EXPECT_TRUE(dedup.markIfNew(QString()));
    EXPECT_EQ(dedup.size(), 0);

    EXPECT_TRUE(dedup.markIfNew(QStringLiteral("k0")));
    EXPECT_FALSE(dedup.markIfNew(QStringLiteral("k0")));
    for (int i = 1; i < BoundedSignalDedup::kCapacity; ++i)
        ASSERT_TRUE(dedup.markIfNew(QStringLiteral("k%1").arg(i)));
    EXPECT_FALSE(dedup.markIfNew(QStringLiteral("k0"))) << "256 keys fit";
    EXPECT_TRUE(dedup.markIfNew(QStringLiteral("k256")));
    EXPECT_EQ(dedup.size(), BoundedSignalDedup::kCapacity);
    EXPECT_TRUE(dedup.markIfNew(QStringLiteral("k0"))) << "the 257th key pushed the first out";
    EXPECT_FALSE(dedup.markIfNew(QStringLiteral("k256")));
}

TEST(CallSignalEnvelope, ReadsTheFourFieldsAndRefusesMistypedOrUnknownValues)
{
    const CallSignal busy = callSignalFromEnvelope(Json{{"kind", callSignalKindCode(CallSignalKind::busy)},
                                                        {"session_id", "s1"},
                                                        {"signal_id", "sig"},
                                                        {"session_seq", 7.9},
                                                        {"is_video", false},
                                                        {"media", Json::object()}});
    EXPECT_EQ(busy.kind, CallSignalKind::busy);
    EXPECT_EQ(busy.sessionId, QStringLiteral("s1"));
    EXPECT_EQ(busy.signalId, QStringLiteral("sig"));
    EXPECT_EQ(busy.sessionSeq, 7);

    const CallSignal bare = callSignalFromEnvelope(Json::object());
    EXPECT_EQ(bare.kind, callSignalKindFromInt(0));
    EXPECT_TRUE(bare.sessionId.isEmpty());
    EXPECT_EQ(bare.sessionSeq, 0);

    const struct
    {
        const char* name;
        Json envelope;
    } refused[] = {
        {"unknown kind", Json{{"kind", 99}}},
        {"kind as text", Json{{"kind", "4"}}},
        {"session as number", Json{{"session_id", 4}}},
        {"sender as bool", Json{{"from_user_id", true}}},
        {"media as text", Json{{"media", "{}"}}},
        {"video as text", Json{{"is_video", "true"}}},
        {"seq as text", Json{{"session_seq", "3"}}},
        {"not an object", Json::array()},
    };
    for (const auto& row : refused)
        EXPECT_THROW(callSignalFromEnvelope(row.envelope), std::invalid_argument) << row.name;
    EXPECT_THROW(callSignalKindFromInt(-1), std::invalid_argument);
}

TEST(CallHoldDelta, OnlyAJsonTrueHoldsAndBlankIdsAreDropped)
{
    const std::optional<CallHoldDelta> held
        = parseCallHoldDelta(Json{{"session_id", " s1 "}, {"from_user_id", "u2"}, {"held", true}, {"seq", 3}});
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, (CallHoldDelta{QStringLiteral("s1"), QStringLiteral("u2"), true, 3}));

    const std::optional<CallHoldDelta> text
        = parseCallHoldDelta(Json{{"session_id", "s1"}, {"from_user_id", "u2"}, {"held", "true"}});
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->held);
    EXPECT_EQ(text->seq, 0);

    EXPECT_FALSE(parseCallHoldDelta(Json{{"session_id", "   "}, {"from_user_id", "u2"}, {"held", true}}));
    EXPECT_FALSE(parseCallHoldDelta(Json{{"session_id", "s1"}, {"from_user_id", " "}, {"held", true}}));
    EXPECT_THROW(parseCallHoldDelta(Json{{"session_id", 1}, {"from_user_id", "u2"}}), std::invalid_argument);
}

TEST(HasRespondedToRing, CountsOnlyAnAnsweringAttendanceOfThatUser)
{
    const auto state = [](const char* user, const char* status) {
        return Json{{"participants", Json::array({"junk", Json{{"user_id", user}, {"attendance_status", status}}})}};
    };
    for (const char* status : {"declined", "joined", "left", "completed"})
        EXPECT_TRUE(hasRespondedToRing(state("u1", status), QStringLiteral("u1"))) << status;
    EXPECT_FALSE(hasRespondedToRing(state("u1", "invited"), QStringLiteral("u1")));
    EXPECT_FALSE(hasRespondedToRing(state("u2", "joined"), QStringLiteral("u1")));
    EXPECT_FALSE(hasRespondedToRing(Json::object(), QStringLiteral("u1")));
}

TEST(CallTranscript, KeepsVoicesParallelToTheLinesWithText)
{
    const CallTranscript transcript = CallTranscript::fromReply(Json{
        {"document_id", "doc1"},
        {"live", true},
        {"lines", Json::array({Json{{"text", "hello"}, {"voice", "A"}}, Json{{"voice", "B"}},
                               Json{{"text", "there"}, {"voice", ""}}, "junk"})}});
    EXPECT_EQ(transcript.documentId, std::optional<QString>(QStringLiteral("doc1")));
    EXPECT_EQ(transcript.lines, (QStringList{QStringLiteral("hello"), QStringLiteral("there")}));
    ASSERT_EQ(transcript.voices.size(), 2);
    EXPECT_EQ(transcript.voices[0], std::optional<QString>(QStringLiteral("A")));
    EXPECT_FALSE(transcript.voices[1]);
    EXPECT_TRUE(transcript.live);
    EXPECT_FALSE(CallTranscript::fromReply(Json{{"live", "true"}}).live);
}

TEST(CallCaption, NeedsANumberSeqAndTextSaid)
{
    const std::optional<CallCaption> caption
        = CallCaption::fromTranscriptLine(Json{{"seq", 4.0}, {"said", "hi"}, {"user_id", "u1"}, {"start_ms", 120}});
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->id, QStringLiteral("seq:4"));
    EXPECT_EQ(caption->userId, std::optional<QString>(QStringLiteral("u1")));
    EXPECT_FALSE(caption->guest);
    EXPECT_EQ(caption->startMs, std::optional<qint64>(120));
    const std::optional<CallCaption> guest = CallCaption::fromTranscriptLine(Json{{"seq", 5}, {"said", "x"}, {"user_id", ""}});
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->guest);
    EXPECT_FALSE(CallCaption::fromTranscriptLine(Json{{"seq", "5"}, {"said", "x"}}));
    EXPECT_FALSE(CallCaption::fromTranscriptLine(Json{{"seq", 5}}));
}

TEST(CallHistoryPage, HasANextPageOnlyWithBothCursorParts)
{
    const CallHistoryPage page = CallHistoryPage::fromReply(
        Json{{"calls", Json::array({Json{{"id", "c1"}}, 3})}, {"ongoing", "no"},
             {"next_before", "2024-05-01T10:00:00Z"}, {"next_before_id", "c1"}});
    EXPECT_EQ(page.calls.size(), 1u);
    EXPECT_TRUE(page.ongoing.empty());
    ASSERT_TRUE(page.next);
    EXPECT_EQ(page.next->beforeId, QStringLiteral("c1"));

    EXPECT_FALSE(CallHistoryPage::fromReply(Json{{"next_before", "2024-05-01T10:00:00Z"}}).next);
    EXPECT_THROW(CallHistoryPage::fromReply(Json{{"next_before", "yesterday"}, {"next_before_id", "c"}}),
                 std::invalid_argument);
    EXPECT_EQ(LearnedTranscriptWord::fromJson(Json{{"team_id", "t"}, {"word", "Tolvik"}}),
              std::optional<LearnedTranscriptWord>(LearnedTranscriptWord{QStringLiteral("t"), QStringLiteral("Tolvik")}));
    EXPECT_FALSE(LearnedTranscriptWord::fromJson(Json{{"team_id", "t"}}));
}

} // namespace
} // namespace tolvik
