#pragma once


#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

struct ChatMessage;
struct ChatRoom;

// Thread structure derived from the flat room list, and who may start, manage
// and share threads. Pure: nothing here changes a room or reads storage.

// The totals of a thread tree.
struct ThreadActivity
{
    qint64 unreadCount = 0;
    qint64 unreadMentionCount = 0;

    bool operator==(const ThreadActivity&) const = default;
};

using ThreadsByParent = QHash<QString, QList<ChatRoom>>;
using RoomsByMessage = QHash<QString, ChatRoom>;

// Newest activity first; a room's activity is its last message, else its creation.
bool byRecentActivity(const ChatRoom& a, const ChatRoom& b);

bool isStandaloneThread(const ChatRoom& room);
// Each of these also reads the room list's shared rooms in place, so a change to one room of
// thousands copies none of the others out.
// Threads that have a message (or are standalone), by parent, newest first.
ThreadsByParent threadsByParent(const QList<ChatRoom>& rooms);
ThreadsByParent threadsByParent(const QList<std::shared_ptr<const ChatRoom>>& rooms);
// Threads with a message, by the message they were started on; later rooms win.
RoomsByMessage threadsBySourceMessage(const QList<ChatRoom>& rooms);
RoomsByMessage threadsBySourceMessage(const QList<std::shared_ptr<const ChatRoom>>& rooms);
// Asides by the message they hang on; later rooms win.
RoomsByMessage asidesByMessage(const QList<ChatRoom>& rooms);
RoomsByMessage asidesByMessage(const QList<std::shared_ptr<const ChatRoom>>& rooms);
// Every room below the root, each once, newest first; never the root itself.
QList<ChatRoom> threadsUnder(const QList<ChatRoom>& rooms, const QString& rootRoomId);
QList<ChatRoom> threadsUnder(const QList<std::shared_ptr<const ChatRoom>>& rooms, const QString& rootRoomId);
// The root of the room's tree, then its members newest first; empty when unknown.
QList<ChatRoom> conversationTree(const QList<ChatRoom>& rooms, const QString& roomId);
ThreadActivity descendantActivity(const QList<ChatRoom>& rooms, const QString& rootRoomId);
ThreadActivity descendantActivity(const QList<std::shared_ptr<const ChatRoom>>& rooms, const QString& rootRoomId);

// Depths 0 to 4 of the threadable room types, not bridged from outside.
bool canStartThread(const ChatRoom* room);
bool offersStartThread(const ChatRoom& room, const ChatMessage& message, const RoomsByMessage& threadsBySourceMessage);
// The new thread's preview and reply count filled from its first message where missing.
ChatRoom roomForCreatedThread(const ChatRoom& thread, const ChatMessage& firstMessage);
// A document or task room made for an item and never used.
bool isDormantRoom(const ChatRoom& room);

bool canEditRoomIdentity(const ChatRoom* room, const std::optional<QString>& viewerId);
bool viewerMayManageRoom(const ChatRoom& room, const std::optional<QString>& viewerId);
bool viewerMayShareThread(const ChatRoom& thread, const ChatRoom* parent, const std::optional<QString>& viewerId);

} // namespace tolvik
