#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The placeholder of a live line that names no speaker.
inline constexpr const char* kSomeoneSpeaker = "Someone";

enum class SpeakerPillTone { self, named, guess, unnamed };

// What a speaker pill shows.
struct SpeakerShown
{
    QString text;
    SpeakerPillTone tone = SpeakerPillTone::named;

    bool operator==(const SpeakerShown&) const = default;
};

// One transcript row as a view draws it: the pill (by its rename key) or the plain label, the
// time and the words.
struct TranscriptRowValue
{
    QString label;
    struct Pill
    {
        QString key;   // the voice, else the label
        QString label; // what the picker asks about
        SpeakerShown shown;
        bool busy = false; // a rename of the key is being sent

        bool operator==(const Pill&) const = default;
    };
    std::optional<Pill> pill;
    QString time;
    QString words;

    bool operator==(const TranscriptRowValue&) const = default;
};

// One failed rename as a view lists it.
struct SpeakerRenameFailure
{
    QString key;
    QString text; // "<name>: <error>"
    bool canMerge = false;

    bool operator==(const SpeakerRenameFailure&) const = default;
};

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
QString unnamedVoicesBanner(int count);

// A reader within this many pixels of the end keeps following new lines.
inline constexpr int kFollowSlackPx = 24;
// Follows while nothing is laid out yet, or when at most 24 px above the end.
bool followsTranscriptEnd(bool attached, int offset, int maxOffset);

// What a Page Up or Page Down does over a transcript list.
struct TranscriptPageKey
{
    int direction = 0; // -1 up, +1 down, 0 for other keys
    bool release = false;
    bool attached = true;        // the list has a scroll position
    bool modifier = false;       // Shift, Control, Alt or Meta held
    bool focusKeepsKeys = false; // a writable field, or another vertical scroller, has the focus
};
// The direction to page by; 0: the key is passed on.
int transcriptPageDirection(const TranscriptPageKey& key);

} // namespace tolvik
