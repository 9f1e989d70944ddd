#include "models/calls/transcript_speakers.h"

#include "models/chat/agents/call_facts.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TranscriptTurns, SplitsParagraphsAndTakesTheirLabels)
{
    const QString content = QStringLiteral("Speaker A: Hello   there\nsecond line\n\nSpeaker B: Hi\n \nSpeaker A:  Again\r\n\t\r\n");
    const QList<TranscriptTurn> turns = transcriptTurns(content);
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(turns[0], (TranscriptTurn{QStringLiteral("Speaker A"), QStringLiteral("Hello   there\nsecond line")}));
    EXPECT_EQ(turns[1], (TranscriptTurn{QStringLiteral("Speaker B"), QStringLiteral("Hi")}));
    EXPECT_EQ(turns[2], (TranscriptTurn{QStringLiteral("Speaker A"), QStringLiteral("Again")}));
    const QList<TranscriptSpeaker> speakers = speakersOfTurns(turns);
    ASSERT_EQ(speakers.size(), 2);
    EXPECT_EQ(speakers[0], (TranscriptSpeaker{QStringLiteral("Speaker A"), QStringLiteral("Hello there")}));
    EXPECT_EQ(speakers[1], (TranscriptSpeaker{QStringLiteral("Speaker B"), QStringLiteral("Hi")}));
    EXPECT_EQ(turns[1].toString(), QStringLiteral("TranscriptTurn(Speaker B: Hi)"));
}

TEST(TranscriptTurns, LabelsNeedAColonBeforeWhiteSpaceAndAtMostTwoHundredCharacters)
{
    struct Case
    {
        QString paragraph;
        QString speaker;
        QString text;
    };
    const QString longLabel(201, u'x');
    const QString fullLabel(200, u'x');
    const Case cases[] = {
        {QStringLiteral("Ana: we start"), QStringLiteral("Ana"), QStringLiteral("we start")},
        {QStringLiteral("10:30 start"), QString(), QStringLiteral("10:30 start")},
        {QStringLiteral("Ana:"), QStringLiteral("Ana"), QString()},
        {QStringLiteral("Ana:no space"), QString(), QStringLiteral("Ana:no space")},
        {QStringLiteral("   : nothing before"), QString(), QStringLiteral(": nothing before")},
        {longLabel + QStringLiteral(": said"), QString(), longLabel + QStringLiteral(": said")},
        {fullLabel + QStringLiteral(": said"), fullLabel, QStringLiteral("said")},
    };
    for (const Case& c : cases) {
        const QList<TranscriptTurn> turns = transcriptTurns(c.paragraph);
        ASSERT_EQ(turns.size(), 1) << c.paragraph.toStdString();
        EXPECT_EQ(turns[0].speaker, c.speaker) << c.paragraph.toStdString();
        EXPECT_EQ(turns[0].text, c.text) << c.paragraph.toStdString();
    }
    EXPECT_TRUE(transcriptTurns(std::nullopt).isEmpty());
    EXPECT_TRUE(transcriptTurns(QString()).isEmpty());
    EXPECT_TRUE(transcriptTurns(QStringLiteral("\n\n  \n\n")).isEmpty());
}

TEST(TranscriptSpeakers, SampleIsTheFirstNonEmptyLineCutToTwoHundred)
{
    const QString line(250, u'w');
    const QList<TranscriptSpeaker> speakers
        = speakersOfTurns({TranscriptTurn{QStringLiteral("Bo"), QStringLiteral("   \n") + line},
                           TranscriptTurn{QString(), QStringLiteral("no one")}});
    ASSERT_EQ(speakers.size(), 1);
    EXPECT_EQ(speakers[0].sample.size(), 200);
}

TEST(SpeakerNames, UnnamedGrammarAndAcceptableNames)
{
    for (const char* unnamed : {"Speaker A", "Speaker AB"})
        EXPECT_TRUE(isUnnamedSpeaker(QString::fromUtf8(unnamed))) << unnamed;
    for (const char* named : {"Speaker A1", "Speaker a", "speaker A", "Speaker A.", "Speaker ", "Ana"})
        EXPECT_FALSE(isUnnamedSpeaker(QString::fromUtf8(named))) << named;

    EXPECT_EQ(speakerName(QStringLiteral("  Ana   Lee ")), std::optional<QString>(QStringLiteral("Ana Lee")));
    EXPECT_EQ(speakerName(QString(200, u'n')), std::optional<QString>(QString(200, u'n')));
    for (const QString& refused : {QStringLiteral("Ana: Lee"), QStringLiteral("   "), QString(201, u'n')})
        EXPECT_FALSE(speakerName(refused)) << refused.toStdString();
}

TEST(CallSpeakersSource, ComesFromCallFactsWithBothKeysAndPeopleWithoutRepeats)
{
    CallFacts facts;
    facts.sessionPk = QStringLiteral("pk1");
    EXPECT_FALSE(CallSpeakersSource::ofFacts(facts)) << "no transcript document";
    facts.transcriptDocId = QStringLiteral("doc1");
    facts.callerId = QStringLiteral("u1");
    facts.joinedIds = {QStringLiteral("u2"), QStringLiteral("u1"), QString()};
    facts.inviteeIds = {QStringLiteral("u3"), QStringLiteral("u2")};
    facts.speakerGuesses = {{QStringLiteral("Speaker A"), QStringLiteral("Ana")}};
    const std::optional<CallSpeakersSource> source = CallSpeakersSource::ofFacts(facts);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->key, (CallSpeakersKey{QStringLiteral("doc1"), QStringLiteral("pk1")}));
    EXPECT_EQ(source->people, (QStringList{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}));
    EXPECT_EQ(source->guesses.value(QStringLiteral("Speaker A")), QStringLiteral("Ana"));
    facts.sessionPk.reset();
    EXPECT_FALSE(CallSpeakersSource::ofFacts(facts));
}

} // namespace
} // namespace tolvik
