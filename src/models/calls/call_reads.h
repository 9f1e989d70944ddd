#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// The lens of the call history; its wire form is the name, sent as "kind".
enum class CallLensKind { all, calls, meetings };

QString callLensKindName(CallLensKind kind);

// The rows of a reply value: only a JSON list counts, and only its objects.
std::vector<Json> callReplyRows(const Json& value);

// One line of a live call's captions: a live segment or a line read from the transcript.
struct CallCaption
{
    QString id; // the segment id, or "seq:" and the line's whole sequence number
    std::optional<qint64> seq;
    QString speaker = QStringLiteral("Someone");
    std::optional<QString> userId;
    QString text;
    bool isFinal = true;
    std::optional<qint64> startMs;
    bool guest = false;

    // One element of a "calls.captions" event's "segments"; none unless "id" is non-empty text
    // and "text" is text.
    static std::optional<CallCaption> fromEvent(const Json& segment);
    // None unless "seq" is a number and "said" is text.
    static std::optional<CallCaption> fromTranscriptLine(const Json& line);

    bool operator==(const CallCaption&) const = default;
};

// A call's transcript as far as it is written.
struct CallTranscript
{
    std::optional<QString> documentId;
    QStringList lines;
    // Parallel to `lines`: the line's voice label, none when it had none.
    QList<std::optional<QString>> voices;
    bool live = false;

    static CallTranscript fromReply(const Json& reply);

    bool operator==(const CallTranscript&) const = default;
};

// A word the workspace learnt from naming a speaker.
struct LearnedTranscriptWord
{
    QString teamId;
    QString word;

    // None unless the value is an object whose "team_id" and "word" are text.
    static std::optional<LearnedTranscriptWord> fromJson(const Json& value);

    bool operator==(const LearnedTranscriptWord&) const = default;
};

// The word a speaker rename's answer says the workspace learnt ("word_added"); none otherwise.
std::optional<LearnedTranscriptWord> learnedTranscriptWord(const Json& renameAnswer);

// Where the next page of the call history begins.
struct CallHistoryCursor
{
    Instant before;
    QString beforeId;

    bool operator==(const CallHistoryCursor&) const = default;
};

// One page of the call history. The rows stay as the backend sent them (objects only) until the
// call log's entry record reads them.
struct CallHistoryPage
{
    std::vector<Json> calls;
    std::vector<Json> ongoing;
    std::optional<CallHistoryCursor> next;

    // std::invalid_argument when "next_before" is text that is not a time.
    static CallHistoryPage fromReply(const Json& reply);
};

} // namespace tolvik
