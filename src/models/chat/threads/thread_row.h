#pragma once

#include "models/agents/agent_activity.h"
#include "models/chat/rooms/embed_room_records.h"
#include "models/chat/threads/thread_reply_summary.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace tolvik {

struct AgentDelegation;
struct ChatMessage;
struct ChatRoom;
struct EmbedRecordStatus;
struct ThreadReference;

// The vocabulary of a thread row: its kind glyph, status line, chip, ring,
// home label and accessibility label. Pure; the screens draw what it picks.

enum class ThreadRowKind {
    agent, approval, callEnded, callLive, callMissed, doc, docComment, email, folder, goal, meeting,
    people, pr, process, record, release, run, shared, task
};

// The Lucide name of the kind's glyph.
QString threadKindIcon(ThreadRowKind kind);

// A short coloured label. Tones: "neutral", "running", "success", "warning",
// "failure", "needs-you".
struct ThreadRowChip
{
    QString label;
    QString tone;

    bool operator==(const ThreadRowChip&) const = default;
};

// A named state: "needs-you", "working", "done" or "idle".
struct ThreadRowState
{
    QString state;

    bool operator==(const ThreadRowState&) const = default;
};

// A partly filled circle.
struct ThreadRowProgress
{
    qint64 done = 0;
    qint64 total = 0;

    bool operator==(const ThreadRowProgress&) const = default;
};

using ThreadRowRing = std::variant<ThreadRowState, ThreadRowProgress>;

struct ThreadRowTypingStatus
{
    QString text;
    bool operator==(const ThreadRowTypingStatus&) const = default;
};
struct ThreadRowAgentStatus
{
    AgentActivity activity;
    bool operator==(const ThreadRowAgentStatus&) const = default;
};
struct ThreadRowReplyStatus
{
    ThreadReplySummary reply;
    bool operator==(const ThreadRowReplyStatus&) const = default;
};
struct ThreadRowEmptyStatus
{
    bool operator==(const ThreadRowEmptyStatus&) const = default;
};

using ThreadRowStatus =
    std::variant<ThreadRowEmptyStatus, ThreadRowTypingStatus, ThreadRowAgentStatus, ThreadRowReplyStatus>;

struct ThreadRowSignal
{
    std::optional<ThreadRowChip> chip;
    std::optional<ThreadRowRing> ring;

    bool operator==(const ThreadRowSignal&) const = default;
};

using RoomsById = QHash<QString, ChatRoom>;

// agent for a delegation; shared for a shared reference or a row shown with a
// home label; people for a person's message; email otherwise.
ThreadRowKind threadGlyphKind(const ChatMessage& message, const std::optional<ThreadReference>& reference,
                              const std::optional<QString>& homeLabel = std::nullopt);

// The chip of an outside record's status; tones "info" and "danger" read as
// "running" and "failure".
std::optional<ThreadRowChip> recordChip(const std::optional<EmbedRecordStatus>& status);

ThreadRowSignal threadRowSignal(const std::optional<AgentDelegation>& delegation, const ThreadRowStatus& status);

// Typing first, then the agents at work, a running delegation, the last reply.
ThreadRowStatus threadRowStatus(const std::optional<AgentActivity>& activity,
                                const std::optional<AgentDelegation>& delegation,
                                const std::optional<ThreadReplySummary>& lastReply, const QStringList& typingNames);

// The top room a room hangs under, walking parent links through the index;
// an id the index lacks is its own top.
QString threadRootIdOf(const RoomsById& rooms, const QString& roomId);

// "#" and the name of the thread's top room, when the viewer is in another
// tree and that top room is a named room that is not a direct chat.
std::optional<QString> threadHomeLabel(const RoomsById& rooms, const ChatRoom& thread,
                                       const std::optional<QString>& currentRoomId);

// "Open thread Plan, private, 2 replies, 3 unread, 1 mention".
QString threadRowLabel(bool isPrivate, qint64 mentionCount, std::optional<qint64> replyCount, const QString& title,
                       qint64 unreadCount);

} // namespace tolvik
