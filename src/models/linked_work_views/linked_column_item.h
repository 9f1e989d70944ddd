#pragma once

#include "models/chat/rooms/chat_room.h"

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

struct Document;

// One thing a linked-work column can show instead of its list.
enum class LinkedColumnItemKind { task, goal, document, thread, room, terminal };

struct LinkedColumnItem
{
    LinkedColumnItemKind kind = LinkedColumnItemKind::task;
    // The task, goal or document id; a room's or thread's id; a terminal's task id.
    QString id;
    QString executionId = {};                     // a terminal session
    std::optional<ChatRoom> room = std::nullopt;  // a room or thread
    // The loaded record when the opener has it (the document then opens in its editor).
    std::shared_ptr<const Document> document = nullptr;

    static LinkedColumnItem task(QString taskId);
    static LinkedColumnItem goal(QString goalId);
    static LinkedColumnItem ofDocument(QString documentId, std::shared_ptr<const Document> loaded = nullptr);
    // A room with a parent room is a thread.
    static LinkedColumnItem ofRoom(ChatRoom room);
    static LinkedColumnItem terminal(QString taskId, QString executionId);

    // Names the item's view: another key builds a fresh view, the same key keeps it.
    QString key() const;
    // Same kind and key; the loaded document and room record do not count.
    bool sameAs(const LinkedColumnItem& other) const { return kind == other.kind && key() == other.key(); }
};

// The page key under which an item can be the primary page ("task:", "goal:",
// "document:" and its id), the same text its page uses as its column's subject
// key; none for a thread, room or terminal, which never become a page.
std::optional<QString> hostedPageKey(const LinkedColumnItem& item);

} // namespace tolvik
