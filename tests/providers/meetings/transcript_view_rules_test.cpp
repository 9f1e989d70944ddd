#include "providers/meetings/transcript_view_rules.h"

#include "models/user/user.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

SpeakerRename renameTo(const QString& name, SpeakerRenameStatus status = SpeakerRenameStatus::done,
                       std::optional<QString> error = std::nullopt, bool canMerge = false)
{
    SpeakerRename rename;
    rename.name = name;
    rename.status = status;
    rename.error = std::move(error);
    rename.canMerge = canMerge;
    return rename;
}

CallSpeakersSource finishedSource()
{
    CallSpeakersSource source;
    source.key = {QStringLiteral("doc-1"), QStringLiteral("s-1")};
    source.guesses.insert(QStringLiteral("Speaker A"), QStringLiteral("Ada"));
    return source;
}

TEST(SpeakerPillRules, GuessShowsUntilAnyRenameAndFallsBackOnFailure)
{
    const CallSpeakersSource source = finishedSource();
    const QString label = QStringLiteral("Speaker A");
    CallSpeakersState state;

    SpeakerPickerArgs args{source, label, std::nullopt, std::nullopt, std::nullopt, {}, {}};
    EXPECT_EQ(speakerShownFor(args, state, QString()),
              (SpeakerShown{QStringLiteral("Ada?"), SpeakerPillTone::guess}));

    // A rename to another placeholder still drops the guess.
    state.renames.insert(label, renameTo(QStringLiteral("Speaker B"), SpeakerRenameStatus::sending));
    EXPECT_EQ(speakerGuess(source, state, label), std::nullopt);
    EXPECT_EQ(speakerShownFor(args, state, QString()),
              (SpeakerShown{QStringLiteral("Speaker B"), SpeakerPillTone::unnamed}));

    state.renames.insert(label, renameTo(QStringLiteral("Grace")));
    EXPECT_EQ(speakerShownFor(args, state, QString()),
              (SpeakerShown{QStringLiteral("Grace"), SpeakerPillTone::named}));

    // A failed rename gives the old label, and with it the guess, back.
    state.renames.insert(label, renameTo(QStringLiteral("Grace"), SpeakerRenameStatus::failed));
    EXPECT_EQ(speakerShownFor(args, state, QString()),
              (SpeakerShown{QStringLiteral("Ada?"), SpeakerPillTone::guess}));

    // A named label has no guess even when the source holds one.
    CallSpeakersSource named = source;
    named.guesses.insert(QStringLiteral("Bob"), QStringLiteral("Robert"));
    EXPECT_EQ(speakerGuess(named, CallSpeakersState{}, QStringLiteral("Bob")), std::nullopt);
}

TEST(SpeakerPillRules, LiveLineWithoutSpeakerIsSomeoneUntilItsVoiceIsNamed)
{
    CallSpeakersSource source;
    source.key = {QString(), QStringLiteral("s-1")};
    source.guesses.insert(QStringLiteral("Someone"), QStringLiteral("Ada"));
    SpeakerPickerArgs args{source, QStringLiteral("Someone"), QStringLiteral("v1"), std::nullopt, std::nullopt, {}, {}};
    CallSpeakersState state;
    EXPECT_EQ(args.renameKey(), QStringLiteral("v1"));
    EXPECT_EQ(speakerShownFor(args, state, QStringLiteral("Someone")),
              (SpeakerShown{QStringLiteral("Someone"), SpeakerPillTone::unnamed}));

    state.renames.insert(QStringLiteral("v1"), renameTo(QStringLiteral("Lin")));
    EXPECT_EQ(speakerShownFor(args, state, QString()),
              (SpeakerShown{QStringLiteral("Lin"), SpeakerPillTone::named}));

    // A live placeholder label never shows a guess: guesses belong to finished transcripts.
    SpeakerPickerArgs placeholder{source, QStringLiteral("Speaker A"), QStringLiteral("v2"), std::nullopt,
                                  std::nullopt, {}, {}};
    source.guesses.insert(QStringLiteral("Speaker A"), QStringLiteral("Ada"));
    placeholder.source = source;
    EXPECT_EQ(speakerShownFor(placeholder, CallSpeakersState{}, QString()).tone, SpeakerPillTone::unnamed);
}

TEST(SpeakerPillRules, ViewerIsMarkedWhateverTheCaseAndSpaces)
{
    const struct
    {
        QString viewer;
        QString label;
        SpeakerShown shown;
    } cases[] = {
        {QStringLiteral("  ada LOVELACE "), QStringLiteral("Ada Lovelace"),
         {QStringLiteral("Ada Lovelace (you)"), SpeakerPillTone::self}},
        {QStringLiteral("Ada Lovelace"), QStringLiteral("ada lovelace"),
         {QStringLiteral("ada lovelace (you)"), SpeakerPillTone::self}},
        {QStringLiteral("   "), QStringLiteral("Ada"), {QStringLiteral("Ada"), SpeakerPillTone::named}},
        {QStringLiteral("Ada"), QStringLiteral("Ada B"), {QStringLiteral("Ada B"), SpeakerPillTone::named}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(speakerShown(CallSpeakersState{}, c.label, std::nullopt, c.label, false, c.viewer), c.shown)
            << c.viewer.toStdString() << " / " << c.label.toStdString();
    }
}

TEST(SpeakerPickerRules, MeetingPeopleNameFromParticipantsThenCacheAndSkipNameless)
{
    QList<ChatParticipant> participants;
    ChatParticipant blank;
    blank.id = QStringLiteral("u1");
    blank.name = QStringLiteral("  ");
    ChatParticipant named;
    named.id = QStringLiteral("u1");
    named.name = QStringLiteral(" Ada ");
    named.avatar = QStringLiteral("https://a/ada.png");
    ChatParticipant later;
    later.id = QStringLiteral("u1");
    later.name = QStringLiteral("Not Ada");
    participants << blank << named << later;

    const CachedUserLookup cached = [](const QString& id) -> std::optional<User> {
        if (id != QStringLiteral("u2"))
            return std::nullopt;
        User user;
        user.id = id;
        user.displayName = QStringLiteral(" Grace ");
        user.avatarUrl = QStringLiteral("https://a/grace.png");
        return user;
    };
    const QList<MeetingPerson> people = meetingPeople(
        {QStringLiteral("u2"), QStringLiteral("u1"), QStringLiteral("u3"), QStringLiteral("u2")}, participants, cached);
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0], (MeetingPerson{QStringLiteral("https://a/grace.png"), QStringLiteral("u2"),
                                        QStringLiteral("Grace")}));
    EXPECT_EQ(people[1], (MeetingPerson{QStringLiteral("https://a/ada.png"), QStringLiteral("u1"),
                                        QStringLiteral("Ada")}));
}

TEST(SpeakerPickerRules, GuessedPersonComesFirstAndAnUnmatchedGuessStandsAlone)
{
    const QList<MeetingPerson> people{{std::nullopt, QStringLiteral("u1"), QStringLiteral("Grace")},
                                      {std::nullopt, QStringLiteral("u2"), QStringLiteral("Ada")},
                                      {std::nullopt, QStringLiteral("u3"), QStringLiteral("Lin")}};
    const SpeakerPickerPeople matched = speakerPickerPeople(people, QStringLiteral("ADA"));
    EXPECT_TRUE(matched.guessedFirst);
    EXPECT_EQ(matched.loneGuess, std::nullopt);
    ASSERT_EQ(matched.listed.size(), 3);
    EXPECT_EQ(matched.listed[0].id, QStringLiteral("u2"));
    EXPECT_EQ(matched.listed[1].id, QStringLiteral("u1"));
    EXPECT_EQ(matched.listed[2].id, QStringLiteral("u3"));

    const SpeakerPickerPeople alone = speakerPickerPeople(people, QStringLiteral("Zoe"));
    EXPECT_FALSE(alone.guessedFirst);
    EXPECT_EQ(alone.loneGuess, QStringLiteral("Zoe"));
    EXPECT_EQ(alone.listed, people);

    EXPECT_EQ(speakerPickerPeople(people, std::nullopt).listed, people);
}

TEST(SpeakerPickerRules, NoteCountsTheLabelsLines)
{
    EXPECT_EQ(speakerPickerNote(false, 1), QStringLiteral("Renames the 1 line from this voice."));
    EXPECT_EQ(speakerPickerNote(false, 3), QStringLiteral("Renames all 3 lines from this voice."));
    EXPECT_EQ(speakerPickerNote(false, 0), QString());
    EXPECT_EQ(speakerPickerNote(true, 0), QStringLiteral("Names this voice for the rest of the meeting."));
}

TEST(TranscriptCopy, BlocksJoinHeaderPartsAndKeepEmptyBlocks)
{
    const QList<TranscriptCopyEntry> entries{
        {QStringLiteral(" Speaker A "), QStringLiteral("00:01:05"), QStringLiteral(" Hello ")},
        {QString(), QStringLiteral("00:01:09"), QStringLiteral("Yes")},
        {QString(), QString(), QString()},
        {QStringLiteral("Ada"), QString(), QStringLiteral("Bye")},
    };
    EXPECT_EQ(transcriptText(entries),
              QStringLiteral("Speaker A  00:01:05\nHello\n\n00:01:09\nYes\n\n\n\nAda\nBye"));
    EXPECT_EQ(transcriptText({}), QString());
}

TEST(TranscriptCopy, LiveLinesNameVoicesAndCallTurnsKeepEmptySpeakers)
{
    const QList<LiveTranscriptLine> lines{
        {QStringLiteral("00:00:01"), QString(), QStringLiteral("hi"), QStringLiteral("v1")},
        {QStringLiteral("00:00:02"), QString(), QStringLiteral("hey"), std::nullopt},
        {QStringLiteral("00:00:03"), QStringLiteral("Speaker B"), QStringLiteral("so"), QStringLiteral("v2")},
        {QStringLiteral("00:00:04"), QStringLiteral("Speaker C"), QStringLiteral("ok"), QStringLiteral("v3")},
    };
    QMap<QString, SpeakerRename> renames;
    renames.insert(QStringLiteral("v2"), renameTo(QStringLiteral("Ada"), SpeakerRenameStatus::sending));
    renames.insert(QStringLiteral("v3"), renameTo(QStringLiteral("Grace"), SpeakerRenameStatus::failed));
    EXPECT_EQ(transcriptText(liveCopyEntries(lines, renames)),
              QStringLiteral("Someone  00:00:01\nhi\n\n00:00:02\nhey\n\nAda  00:00:03\nso\n\nSpeaker C  00:00:04\nok"));

    const QList<TranscriptTurn> turns{{QString(), QStringLiteral("Intro")},
                                      {QStringLiteral("Speaker A"), QStringLiteral("Hello")}};
    QMap<QString, SpeakerRename> callRenames;
    callRenames.insert(QStringLiteral("Speaker A"), renameTo(QStringLiteral("Ada")));
    EXPECT_EQ(transcriptText(callCopyEntries(turns, callRenames)), QStringLiteral("Intro\n\nAda\nHello"));

    const QMap<QString, QString> names = liveLabelNames(lines);
    EXPECT_EQ(names.value(QStringLiteral("v1")), QStringLiteral("Someone"));
    EXPECT_EQ(names.value(QStringLiteral("v2")), QStringLiteral("Speaker B"));
    EXPECT_FALSE(names.contains(QString()));
}

TEST(TranscriptViewRules, BannerFailuresFollowingAndPaging)
{
    EXPECT_EQ(unnamedVoicesBanner(1), QStringLiteral("1 voice isn't named yet. Tap a name to set it."));
    EXPECT_EQ(unnamedVoicesBanner(3), QStringLiteral("3 voices aren't named yet. Tap a name to set it."));

    QMap<QString, SpeakerRename> renames;
    renames.insert(QStringLiteral("v1"), renameTo(QStringLiteral("Ada"), SpeakerRenameStatus::failed));
    renames.insert(QStringLiteral("v2"), renameTo(QStringLiteral("Bo"), SpeakerRenameStatus::failed,
                                                  QStringLiteral("Taken."), true));
    renames.insert(QStringLiteral("v3"), renameTo(QStringLiteral("Cy")));
    const QList<SpeakerRenameFailure> failures =
        speakerRenameFailures(renames, {{QStringLiteral("v2"), QStringLiteral("Speaker B")}});
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], (SpeakerRenameFailure{QStringLiteral("v1"),
                                                 QStringLiteral("v1: Couldn't rename this speaker."), false}));
    EXPECT_EQ(failures[1], (SpeakerRenameFailure{QStringLiteral("v2"), QStringLiteral("Speaker B: Taken."), true}));

    EXPECT_TRUE(followsTranscriptEnd(false, 0, 500));
    EXPECT_TRUE(followsTranscriptEnd(true, 476, 500));
    EXPECT_FALSE(followsTranscriptEnd(true, 475, 500));

    EXPECT_EQ(transcriptPageDirection({1, false, true, false, false}), 1);
    EXPECT_EQ(transcriptPageDirection({-1, false, true, false, false}), -1);
    EXPECT_EQ(transcriptPageDirection({1, false, true, true, false}), 0);  // Shift and the like
    EXPECT_EQ(transcriptPageDirection({1, false, true, false, true}), 0);  // a writable field
    EXPECT_EQ(transcriptPageDirection({1, true, true, false, false}), 0);  // a release
    EXPECT_EQ(transcriptPageDirection({1, false, false, false, false}), 0); // nothing laid out
    EXPECT_EQ(transcriptPageDirection({0, false, true, false, false}), 0);
}

} // namespace
} // namespace tolvik
