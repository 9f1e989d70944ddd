#pragma once

#include "models/chat/threads/row_thread.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

struct ChatMessage;

// Which messages of a transcript become rows, and what stands around each row
// (day separators, the unread divider, run heads). Pure: the widgets draw it.

// "Today", "Yesterday", else "d/m/yyyy" without leading zeros, by the local
// calendar dates of `time` and `now` in `now`'s zone (a day need not be 24 h).
QString daySeparatorText(Instant time, const QDateTime& now);
bool sameLocalDay(Instant a, Instant b, const QTimeZone& zone);
// Whether the oldest row starts a new day: always without a held anchor.
bool opensNewDay(const QList<ChatMessage>& messages, std::optional<Instant> heldAnchorTime, const QTimeZone& zone);

// Scheduled, reminder and starting notices of meetings: never drawn.
bool isMeetingNotice(const ChatMessage& message);
// Call rows that repeat another row of the same call or scheduled meeting (keyed from ai_context
// alone). The row kept is the one with a thread when only one has, else the one created first,
// else the one whose id sorts first.
QSet<QString> duplicateCallRowIds(const QList<ChatMessage>& messages,
                                  const std::function<bool(const QString& messageId)>& hasThread = {});

// The id of the row the unread divider stands above: the anchor when drawn,
// else the first later drawn message that is not the user's own and counts
// as unread; none when there is no such row.
std::optional<QString> renderedUnreadAnchorId(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId, const QSet<QString>& drawnIds);
// "3 Unread Messages" (the wording stays for one).
QString unreadDividerText(int count);

// A message's row key: its client key, which survives the server's copy, else its id.
QString transcriptRowKey(const ChatMessage& message);

struct TranscriptPlan;
struct TranscriptPlanInputs;
TranscriptPlan planTranscript(const TranscriptPlanInputs& inputs);

// The ids of a plan's drawn messages. Answered through the plan's key index (a
// row keyed by its own id) and the rows keyed apart, so a plan makes no set of
// every id; with a key used twice, a set of them.
class TranscriptDrawnIds
{
public:
    bool contains(const QString& id) const;
    qsizetype size() const { return _count; }
    bool isEmpty() const { return _count == 0; }

private:
    friend TranscriptPlan planTranscript(const TranscriptPlanInputs& inputs);
    QHash<QString, int> _rowByKey; // shared with the plan's key index, never changed
    QList<ChatMessage> _messages;  // shared with the plan's rows, never changed
    std::shared_ptr<const std::vector<char>> _drawn;
    QMultiHash<QString, int> _apartById; // rows keyed apart from their id, by id
    QSet<QString> _every;                // with a key used twice
    bool _keysRepeat = false;
    qsizetype _count = 0;
};
std::optional<QString> renderedUnreadAnchorId(const QList<ChatMessage>& allMessages,
                                              const std::optional<QString>& anchorId,
                                              const std::optional<QString>& userId,
                                              const TranscriptDrawnIds& drawnIds);

struct TranscriptPlanInputs
{
    QList<ChatMessage> messages;    // the rows to draw, oldest first
    QList<ChatMessage> allMessages; // the room's rows before filtering (places the divider)
    std::optional<QString> userId;
    std::optional<QString> unreadAnchorId;
    std::optional<Instant> heldAnchorTime;
    QDateTime now;                   // its zone is the local zone of the dates
    bool detailsShown = false;       // technical rows and folded details show
    // Rows that fold behind cards of their own (release cards); none: nothing folds.
    std::function<bool(const ChatMessage&)> foldedBehindCard;
    std::function<bool(const QString& messageId)> callHasThread;
    // How a message's thread row is drawn, which groups rows into runs; none: no thread rows.
    std::function<ThreadRowDrawn(const ChatMessage&)> threadRowDrawn;
};

struct TranscriptRow
{
    // The row's message, held by the plan (a transcript is planned at every drawing: no copies).
    const ChatMessage& message() const { return *_message; }
    int position = 0; // index in `messages`, 0 the oldest
    QString key;
    bool empty = false;       // drawn as a zero-height row that keeps its key
    bool drawn = true;        // counts as drawn for dividers, runs and paging
    bool unreadDivider = false;
    std::optional<QString> daySeparator;
    bool separatorOpensRun = false;
    bool headsRun = false;
    bool roomEvent = false;   // a system row drawn as a notice pill
    bool underNotice = false; // the row right above is a notice
    bool foldedLine = false;  // a detail or activation row shown as its folded line
    std::optional<QList<ChatMessage>> albumMembers;
    bool newest = false;

private:
    friend TranscriptPlan planTranscript(const TranscriptPlanInputs& inputs);
    const ChatMessage* _message = nullptr;
};

struct TranscriptPlan
{
    QList<TranscriptRow> rows; // oldest first, one per message
    std::optional<QString> dividerRowId;
    TranscriptDrawnIds drawnIds;
    // Each row's key to its place; a key used twice points to its later row.
    QHash<QString, int> rowIndexByKey;
    QStringList keys; // each row's key, in row order
    QList<int> rowsKeyedApart; // rows whose key is not their message's id, in order
    bool uniqueKeys = true;
    bool anyCoordination = false;

private:
    friend TranscriptPlan planTranscript(const TranscriptPlanInputs& inputs);
    // What the rows point into: the caller's list, shared, never changed (so never detached).
    QList<ChatMessage> _messages;
};

// Where a newly opened transcript is scrolled to.
struct InitialScroll
{
    enum class Kind { newest, centre, firstUnread };
    Kind kind = Kind::newest;
    int position = 0; // the row's position in the messages (0 the oldest); centre and firstUnread
    bool operator==(const InitialScroll&) const = default;
};
// The later of the user's latest message and the last-read message, centred,
// unless a newer message follows it (then the newest end); with neither, the
// oldest of the `unreadCount` newest rows, else the newest end.
InitialScroll initialScrollOf(const QList<ChatMessage>& messages, const std::optional<QString>& userId,
                              const std::optional<QString>& lastSeenMessageId, qint64 unreadCount);

} // namespace tolvik
