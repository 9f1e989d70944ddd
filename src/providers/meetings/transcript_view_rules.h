#pragma once

#include "models/calls/transcript_speakers.h"
#include "models/calls/transcript_view_texts.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/meeting_capture/live_transcript_line.h"
#include "providers/calls/call_speakers.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

struct User;

// What a speaker pill and its picker work on.
struct SpeakerPickerArgs
{
    CallSpeakersSource source;
    QString label; // the line's label; "Someone" for a live line without speaker
    std::optional<QString> voice; // a live line's voice id; none in a finished transcript
    std::optional<QString> teamId;
    std::optional<QString> roomId;
    QStringList extraPeople;
    QList<ChatParticipant> participants;

    // Renames go by the voice when there is one, else by the label.
    QString renameKey() const { return voice ? *voice : label; }
    bool isLive() const { return voice.has_value(); }

    bool operator==(const SpeakerPickerArgs&) const = default;
};

// The backend's guess for a label still unnamed and not renamed; none otherwise.
std::optional<QString> speakerGuess(const CallSpeakersSource& source, const CallSpeakersState& state,
                                    const QString& label);
// The pill's text and tone. `fallback`: the label is the "Someone" of a live line without speaker.
SpeakerShown speakerShown(const CallSpeakersState& state, const QString& label, const std::optional<QString>& guess,
                          const QString& key, bool fallback, const QString& viewerName);
// The pill as it stands for these args: the guess only for a finished transcript.
SpeakerShown speakerShownFor(const SpeakerPickerArgs& args, const CallSpeakersState& state,
                             const QString& viewerName);

// A person the picker offers as one of the meeting.
struct MeetingPerson
{
    std::optional<QString> avatarUrl;
    QString id;
    QString name;

    bool operator==(const MeetingPerson&) const = default;
};

using CachedUserLookup = std::function<std::optional<User>(const QString& id)>;

// The distinct ids in order with a name from the participants (the first with a non-blank name
// wins), else from the cached user; an id with neither is left out.
QList<MeetingPerson> meetingPeople(const QStringList& ids, const QList<ChatParticipant>& participants,
                                   const CachedUserLookup& cached);

// The people as the picker lists them: the one whose name is the guess (ignoring case) first.
struct SpeakerPickerPeople
{
    QList<MeetingPerson> listed;
    bool guessedFirst = false;      // the first listed is the guessed person
    std::optional<QString> loneGuess; // a guess that matched nobody: its own row
};
SpeakerPickerPeople speakerPickerPeople(const QList<MeetingPerson>& people, const std::optional<QString>& guess);

// A live line's speaker is its voice's unfailed rename, else its speaker, else "Someone"; a line
// without voice keeps its speaker even when empty.
QList<TranscriptCopyEntry> liveCopyEntries(const QList<LiveTranscriptLine>& lines,
                                           const QMap<QString, SpeakerRename>& renames);
// A turn's speaker is its unfailed rename's name; an empty speaker stays empty.
QList<TranscriptCopyEntry> callCopyEntries(const QList<TranscriptTurn>& turns,
                                           const QMap<QString, SpeakerRename>& renames);
// Each voice of the lines to the speaker of its last line ("Someone" when empty).
QMap<QString, QString> liveLabelNames(const QList<LiveTranscriptLine>& lines);

QList<SpeakerRenameFailure> speakerRenameFailures(const QMap<QString, SpeakerRename>& renames,
                                                  const QMap<QString, QString>& labelNames);


// The live view's rows: a pill only while live and on a line with a voice.
QList<TranscriptRowValue> liveTranscriptRows(const QList<LiveTranscriptLine>& lines,
                                             const QMap<QString, SpeakerRename>& renames, const QString& viewerName,
                                             bool live);

// The finished view's rows: one per turn, no label or time, a pill on each turn with a speaker.
QList<TranscriptRowValue> callTranscriptRows(const CallSpeakersSource& source, const CallSpeakersState& state,
                                             const QString& viewerName);

} // namespace tolvik
