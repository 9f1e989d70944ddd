#pragma once

#include "models/calls/transcript_speakers.h"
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

// The placeholder of a live line that names no speaker.
inline constexpr const char* kSomeoneSpeaker = "Someone";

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

enum class SpeakerPillTone { self, named, guess, unnamed };

struct SpeakerShown
{
    QString text;
    SpeakerPillTone tone = SpeakerPillTone::named;

    bool operator==(const SpeakerShown&) const = default;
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

// The note under the picker: the live voice's, the count of the label's lines, or empty.
QString speakerPickerNote(bool live, int lines);

// One block of the copied transcript.
struct TranscriptCopyEntry
{
    QString speaker;
    QString time;
    QString words;

    bool operator==(const TranscriptCopyEntry&) const = default;
};

// "speaker  time\nwords" blocks (empty header parts left out) joined by blank lines.
QString transcriptText(const QList<TranscriptCopyEntry>& entries);
// A live line's speaker is its voice's unfailed rename, else its speaker, else "Someone"; a line
// without voice keeps its speaker even when empty.
QList<TranscriptCopyEntry> liveCopyEntries(const QList<LiveTranscriptLine>& lines,
                                           const QMap<QString, SpeakerRename>& renames);
// A turn's speaker is its unfailed rename's name; an empty speaker stays empty.
QList<TranscriptCopyEntry> callCopyEntries(const QList<TranscriptTurn>& turns,
                                           const QMap<QString, SpeakerRename>& renames);
QString unnamedVoicesBanner(int count);
// Each voice of the lines to the speaker of its last line ("Someone" when empty).
QMap<QString, QString> liveLabelNames(const QList<LiveTranscriptLine>& lines);

// One failed rename as a view lists it.
struct SpeakerRenameFailure
{
    QString key;
    QString text; // "<name>: <error>"
    bool canMerge = false;

    bool operator==(const SpeakerRenameFailure&) const = default;
};
QList<SpeakerRenameFailure> speakerRenameFailures(const QMap<QString, SpeakerRename>& renames,
                                                  const QMap<QString, QString>& labelNames);

// A reader within this many pixels of the end keeps following new lines.
inline constexpr int kFollowSlackPx = 24;
// Follows while nothing is laid out yet, or when at most 24 px above the end.
bool followsTranscriptEnd(bool attached, int offset, int maxOffset);

// What a Page Up or Page Down does over a transcript list.
struct TranscriptPageKey
{
    int direction = 0; // -1 up, +1 down, 0 for other keys
    bool release = false;
    bool attached = true;      // the list has a scroll position
    bool modifier = false;     // Shift, Control, Alt or Meta held
    bool focusKeepsKeys = false; // a writable field, or another vertical scroller, has the focus
};
// The direction to page by; 0: the key is passed on.
int transcriptPageDirection(const TranscriptPageKey& key);

} // namespace tolvik
