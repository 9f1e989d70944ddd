#pragma once

#include "models/agents/agent_activity.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_reply_summary.h"
#include "models/chat/threads/thread_row.h"
#include "widgets/chat/threads/thread_row_view.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

// The title of a thread the viewer was seated in after its discussion.
inline constexpr const char* kLockedThreadTitle = "Earlier discussion \u2014 not shared with you";

// A thread that discusses a comment in a document.
struct ThreadDocComment
{
    QString documentId;
    QString anchorText;
    bool resolved = false;
    bool orphaned = false; // the anchor text was edited away
};

// How the senders of a thread's replies are named.
struct ThreadSenderLabels
{
    // The sender of the room's last message, from its summary.
    std::function<QString(const ChatRoom& room)> roomSender;
    // The sender of one reply; `agent` when the message is marked as an agent's.
    std::function<QString(const QString& senderId, const QString& storedName, bool agent)> replySender;
};

// What a thread room row reads of the chat state.
struct ThreadRoomRowFacts
{
    ChatRoom thread;
    ChatMessage head;
    QList<ChatMessage> cached; // the thread's cached messages, oldest first
    RoomsById rooms;
    bool open = false;   // the thread is the chat node open beside the room
    bool locked = false; // the viewer was seated after the discussion
    QStringList typingNames;
    std::optional<AgentActivity> activity;
    std::optional<ThreadDocComment> docComment;
    ThreadSenderLabels labels;
};

// Values that replace the derived ones, and the row's actions.
struct ThreadRoomRowSpec
{
    std::optional<QString> title;
    std::optional<ThreadRowKind> kind;
    std::optional<ThreadRowRing> ring;
    std::optional<ThreadRowChip> chip;
    std::optional<QStringList> meta;
    bool opens = false; // a tap on the row opens the thread
    std::function<void()> linkAction;
    std::optional<QString> linkLabel;
    // Opens a document at a comment; a comment thread's link runs it.
    std::function<void(const QString& documentId)> openDocument;
    bool showHome = false; // show where the thread lives when it is another tree
    bool runHead = false;
    QString key;
};

// The latest reply a thread row shows: the newest cached reply, or the room's
// own summary when nothing is cached or the summary is newer.
std::optional<ThreadReplySummary> threadLatestReply(const ChatRoom& thread, const ChatMessage& head,
                                                    const QList<ChatMessage>& cached,
                                                    const ThreadSenderLabels& labels);

// The inputs of the row of a thread room under its head message.
ThreadRowInputs threadRoomRowInputs(const ThreadRoomRowSpec& spec, const ThreadRoomRowFacts& facts);

// The row of a thread known only by the card its head carries.
ThreadRowInputs threadReferenceRowInputs(const ChatMessage& head, const ThreadReference& reference,
                                         bool opens, bool runHead);

} // namespace tolvik
