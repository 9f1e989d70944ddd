#include "models/calls/call_captions.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CallCaption segment(const char* id, const char* text, bool isFinal, std::optional<qint64> seq = std::nullopt,
                    std::optional<qint64> startMs = std::nullopt)
{
    CallCaption line;
    line.id = QString::fromUtf8(id);
    line.text = QString::fromUtf8(text);
    line.isFinal = isFinal;
    line.seq = seq;
    line.startMs = startMs;
    return line;
}

CallCaption row(qint64 seq, const char* text, std::optional<qint64> startMs = std::nullopt)
{
    return segment(QStringLiteral("seq:%1").arg(seq).toUtf8().constData(), text, true, seq, startMs);
}

QStringList textsOf(const CallCaptions& captions)
{
    QStringList texts;
    for (const CallCaption& line : captions.lines())
        texts << line.text;
    return texts;
}

TEST(CallCaption, ReadsASegmentAndRefusesOneWithoutIdOrText)
{
    const std::optional<CallCaption> line = CallCaption::fromEvent(Json{{"id", "s1"},
                                                                        {"text", "hello"},
                                                                        {"seq", 7.9},
                                                                        {"start_ms", 1500.6},
                                                                        {"user_id", ""},
                                                                        {"speaker", "  Ana  "},
                                                                        {"final", 1},
                                                                        {"guest", true}});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->seq, std::optional<qint64>(7));
    EXPECT_EQ(line->startMs, std::optional<qint64>(1500));
    EXPECT_EQ(line->speaker, QStringLiteral("Ana"));
    EXPECT_FALSE(line->userId) << "an empty user id is none";
    EXPECT_FALSE(line->isFinal) << "only exactly true is final";
    EXPECT_TRUE(line->guest);
    EXPECT_EQ(CallCaption::fromEvent(Json{{"id", "s2"}, {"text", ""}, {"speaker", 3}})->speaker, QStringLiteral("Someone"));
    EXPECT_FALSE(CallCaption::fromEvent(Json{{"id", ""}, {"text", "x"}}));
    EXPECT_FALSE(CallCaption::fromEvent(Json{{"id", "s3"}}));
    EXPECT_FALSE(CallCaption::fromEvent(Json{{"id", 4}, {"text", "x"}}));
}

TEST(CallCaptions, APartialIsReplacedInPlaceUntilItsFinalAndLaterPartialsAreIgnored)
{
    const CallCaptions start = CallCaptions::empty().applyLive({segment("a", "one", true, std::nullopt, 10)});
    const CallCaptions partial = start.applyLive({segment("s", "hel", false, std::nullopt, 20)});
    const CallCaptions again = partial.applyLive({segment("s", "hello", false, std::nullopt, 20)});
    EXPECT_EQ(textsOf(again), (QStringList{QStringLiteral("one"), QStringLiteral("hello")}));
    EXPECT_EQ(partial.applyLive({segment("s", "hel", false, std::nullopt, 20)}), partial) << "an equal segment";

    const CallCaptions final = again.applyLive({segment("s", "hello there", true, 3, 20)});
    EXPECT_EQ(textsOf(final), (QStringList{QStringLiteral("one"), QStringLiteral("hello there")}));
    EXPECT_TRUE(final.lines()[1].isFinal);
    EXPECT_EQ(final.lastSeq(), 0) << "live segments never advance the sequence";
    EXPECT_EQ(final.applyLive({segment("s", "hello th", false, std::nullopt, 20)}), final);
}

TEST(CallCaptions, AFinalACatchUpAlreadyBroughtOnlyRemovesItsPartial)
{
    const CallCaptions read = CallCaptions::empty().applyCatchUp({row(4, "caught up", 5)});
    EXPECT_EQ(read.lastSeq(), 4);
    const CallCaptions partial = read.applyLive({segment("s", "caught", false, std::nullopt, 5)});
    ASSERT_EQ(partial.lines().size(), 2);
    const CallCaptions after = partial.applyLive({segment("s", "caught up", true, 4, 5)});
    EXPECT_EQ(textsOf(after), QStringList{QStringLiteral("caught up")});
    EXPECT_EQ(after.lines()[0].id, QStringLiteral("seq:4"));
    EXPECT_EQ(read.applyLive({segment("t", "caught up", true, 3, 5)}), read) << "nothing to remove: the same value";
}

TEST(CallCaptions, ACatchUpAddsNewSequencesOnceAndKeepsTheSameValueWhenItBringsNothing)
{
    const CallCaptions first = CallCaptions::empty().applyCatchUp({row(1, "a", 1), row(2, "b", 2)});
    EXPECT_EQ(first.applyCatchUp({row(1, "a", 1), row(2, "b", 2)}), first);
    EXPECT_EQ(first.applyCatchUp({segment("x", "no seq", true)}), first);
    // A live partial carrying sequence 3 stays beside the transcript's line 3.
    const CallCaptions partial = first.applyLive({segment("s", "thr", false, 3, 3)});
    const CallCaptions read = partial.applyCatchUp({row(2, "b", 2), row(3, "three", 3), row(3, "three", 3)});
    EXPECT_EQ(textsOf(read), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("thr"),
                                         QStringLiteral("three")}));
    EXPECT_EQ(read.lastSeq(), 3);
    // A higher sequence alone still moves lastSeq on.
    const CallCaptions held = CallCaptions::of(first.lines(), 1);
    EXPECT_EQ(held.applyCatchUp({row(2, "b", 2)}).lastSeq(), 2);
}

TEST(CallCaptions, KeepsTheFortyLatestByStartWithUntimedLinesLast)
{
    QList<CallCaption> lines;
    lines << segment("untimed", "untimed", true);
    for (int i = 0; i < 40; ++i)
        lines << segment(QByteArray::number(i).constData(), "", true, std::nullopt, 1000 - i);
    const CallCaptions captions = CallCaptions::empty().applyLive(lines);
    ASSERT_EQ(captions.lines().size(), CallCaptions::kMaxLines);
    EXPECT_EQ(captions.lines().last().id, QStringLiteral("untimed"));
    EXPECT_EQ(captions.lines().first().startMs, std::optional<qint64>(962)) << "the earliest start went";
    for (int i = 1; i + 1 < captions.lines().size(); ++i)
        EXPECT_LT(*captions.lines()[i - 1].startMs, *captions.lines()[i].startMs);
    // Equal starts keep their order.
    const CallCaptions ties
        = CallCaptions::empty().applyLive({segment("p", "first", true, std::nullopt, 5), segment("q", "second", true, std::nullopt, 5)});
    EXPECT_EQ(textsOf(ties), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

TEST(CallCaptions, TheEmptyValueIsShared)
{
    EXPECT_EQ(CallCaptions::empty(), CallCaptions());
    EXPECT_EQ(CallCaptions::empty().applyLive({}), CallCaptions::empty());
    EXPECT_FALSE(CallCaptions::of({}) == CallCaptions::empty()) << "identity, not contents";
}

} // namespace
} // namespace tolvik
