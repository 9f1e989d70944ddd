#include "providers/meetings/transcript_view_rules.h"

#include "models/user/user.h"

#include <QSet>

namespace tolvik {

namespace {

std::optional<QString> unfailedRenameName(const QMap<QString, SpeakerRename>& renames, const QString& key)
{
    const auto found = renames.constFind(key);
    if (found == renames.constEnd() || found->status == SpeakerRenameStatus::failed)
        return std::nullopt;
    return found->name;
}

} // namespace

std::optional<QString> speakerGuess(const CallSpeakersSource& source, const CallSpeakersState& state,
                                    const QString& label)
{
    if (state.nameOf(label) != label || !isUnnamedSpeaker(label))
        return std::nullopt;
    const auto found = source.guesses.constFind(label);
    if (found == source.guesses.constEnd())
        return std::nullopt;
    return *found;
}

SpeakerShown speakerShown(const CallSpeakersState& state, const QString& label, const std::optional<QString>& guess,
                          const QString& key, bool fallback, const QString& viewerName)
{
    const QString name = unfailedRenameName(state.renames, key).value_or(label);
    if (fallback && name == label)
        return {name, SpeakerPillTone::unnamed};
    if (isUnnamedSpeaker(name)) {
        if (guess && !guess->isEmpty() && name == label)
            return {*guess + u'?', SpeakerPillTone::guess};
        return {name, SpeakerPillTone::unnamed};
    }
    const QString viewer = viewerName.trimmed().toLower();
    if (!viewer.isEmpty() && viewer == name.toLower())
        return {name + QStringLiteral(" (you)"), SpeakerPillTone::self};
    return {name, SpeakerPillTone::named};
}

SpeakerShown speakerShownFor(const SpeakerPickerArgs& args, const CallSpeakersState& state,
                             const QString& viewerName)
{
    const bool fallback = args.voice && args.label == QLatin1String(kSomeoneSpeaker);
    const std::optional<QString> guess =
        args.voice ? std::nullopt : speakerGuess(args.source, state, args.label);
    return speakerShown(state, args.label, guess, args.renameKey(), fallback, viewerName);
}

QList<MeetingPerson> meetingPeople(const QStringList& ids, const QList<ChatParticipant>& participants,
                                   const CachedUserLookup& cached)
{
    QMap<QString, ChatParticipant> byId;
    for (const ChatParticipant& participant : participants) {
        const auto stored = byId.constFind(participant.id);
        if (stored != byId.constEnd() && !stored->name.trimmed().isEmpty())
            continue;
        byId.insert(participant.id, participant);
    }
    QList<MeetingPerson> people;
    QSet<QString> seen;
    for (const QString& id : ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        const auto participant = byId.constFind(id);
        const std::optional<User> user = cached ? cached(id) : std::nullopt;
        QString name = participant != byId.constEnd() ? participant->name.trimmed() : QString();
        if (name.isEmpty() && user)
            name = user->displayName.trimmed();
        if (name.isEmpty())
            continue;
        std::optional<QString> avatar = participant != byId.constEnd() ? participant->avatar : std::nullopt;
        if (!avatar && user)
            avatar = user->avatarUrl;
        people.append(MeetingPerson{std::move(avatar), id, std::move(name)});
    }
    return people;
}

SpeakerPickerPeople speakerPickerPeople(const QList<MeetingPerson>& people, const std::optional<QString>& guess)
{
    SpeakerPickerPeople out;
    qsizetype guessed = -1;
    if (guess) {
        for (qsizetype i = 0; i < people.size(); ++i) {
            if (people[i].name.compare(*guess, Qt::CaseInsensitive) == 0) {
                guessed = i;
                break;
            }
        }
        if (guessed < 0)
            out.loneGuess = guess;
    }
    if (guessed >= 0) {
        out.listed.append(people[guessed]);
        out.guessedFirst = true;
    }
    for (qsizetype i = 0; i < people.size(); ++i) {
        if (i != guessed)
            out.listed.append(people[i]);
    }
    return out;
}

QList<TranscriptCopyEntry> liveCopyEntries(const QList<LiveTranscriptLine>& lines,
                                           const QMap<QString, SpeakerRename>& renames)
{
    QList<TranscriptCopyEntry> entries;
    entries.reserve(lines.size());
    for (const LiveTranscriptLine& line : lines) {
        QString speaker = line.speaker;
        if (line.voice) {
            if (const std::optional<QString> renamed = unfailedRenameName(renames, *line.voice))
                speaker = *renamed;
            else if (speaker.isEmpty())
                speaker = QString::fromLatin1(kSomeoneSpeaker);
        }
        entries.append(TranscriptCopyEntry{speaker, line.time, line.words});
    }
    return entries;
}

QList<TranscriptCopyEntry> callCopyEntries(const QList<TranscriptTurn>& turns,
                                           const QMap<QString, SpeakerRename>& renames)
{
    QList<TranscriptCopyEntry> entries;
    entries.reserve(turns.size());
    for (const TranscriptTurn& turn : turns) {
        QString speaker = turn.speaker;
        if (!speaker.isEmpty()) {
            if (const std::optional<QString> renamed = unfailedRenameName(renames, speaker))
                speaker = *renamed;
        }
        entries.append(TranscriptCopyEntry{speaker, QString(), turn.text});
    }
    return entries;
}

QMap<QString, QString> liveLabelNames(const QList<LiveTranscriptLine>& lines)
{
    QMap<QString, QString> names;
    for (const LiveTranscriptLine& line : lines) {
        if (line.voice)
            names.insert(*line.voice, line.speaker.isEmpty() ? QString::fromLatin1(kSomeoneSpeaker) : line.speaker);
    }
    return names;
}

QList<SpeakerRenameFailure> speakerRenameFailures(const QMap<QString, SpeakerRename>& renames,
                                                  const QMap<QString, QString>& labelNames)
{
    QList<SpeakerRenameFailure> failures;
    for (auto it = renames.constBegin(); it != renames.constEnd(); ++it) {
        if (it->status != SpeakerRenameStatus::failed)
            continue;
        const QString name = labelNames.value(it.key(), it.key());
        const QString error = it->error.value_or(QStringLiteral("Couldn't rename this speaker."));
        failures.append(SpeakerRenameFailure{it.key(), name + QStringLiteral(": ") + error, it->canMerge});
    }
    return failures;
}

QList<TranscriptRowValue> liveTranscriptRows(const QList<LiveTranscriptLine>& lines,
                                             const QMap<QString, SpeakerRename>& renames, const QString& viewerName,
                                             bool live)
{
    CallSpeakersState state;
    state.renames = renames;
    QList<TranscriptRowValue> rows;
    rows.reserve(lines.size());
    for (const LiveTranscriptLine& line : lines) {
        TranscriptRowValue row{line.speaker, std::nullopt, line.time, line.words};
        if (live && line.voice) {
            SpeakerPickerArgs args;
            args.label = line.speaker.isEmpty() ? QString::fromLatin1(kSomeoneSpeaker) : line.speaker;
            args.voice = line.voice;
            const auto rename = renames.constFind(*line.voice);
            const bool busy = rename != renames.constEnd() && rename->status == SpeakerRenameStatus::sending;
            row.pill = TranscriptRowValue::Pill{*line.voice, args.label, speakerShownFor(args, state, viewerName), busy};
        }
        rows.append(std::move(row));
    }
    return rows;
}

QList<TranscriptRowValue> callTranscriptRows(const CallSpeakersSource& source, const CallSpeakersState& state,
                                             const QString& viewerName)
{
    QList<TranscriptRowValue> rows;
    rows.reserve(state.turns.size());
    for (const TranscriptTurn& turn : state.turns) {
        TranscriptRowValue row{QString(), std::nullopt, QString(), turn.text};
        if (!turn.speaker.isEmpty()) {
            SpeakerPickerArgs args;
            args.source = source;
            args.label = turn.speaker;
            const auto rename = state.renames.constFind(turn.speaker);
            const bool busy = rename != state.renames.constEnd() && rename->status == SpeakerRenameStatus::sending;
            row.pill = TranscriptRowValue::Pill{turn.speaker, turn.speaker, speakerShownFor(args, state, viewerName), busy};
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace tolvik
