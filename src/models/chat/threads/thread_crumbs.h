#pragma once

#include "models/chat/threads/thread_row.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// The path of rooms above a thread and the one-line latest reply of a thread
// list row. Pure.

// The rooms above the thread, outermost first, without the thread itself. The
// walk follows parent ids and stops at a top-level room, at a parent the index
// lacks, or at an id seen before (parent links that loop).
QList<ChatRoom> roomsAbove(const ChatRoom& thread, const RoomsById& rooms);

// The crumbs drawn for a path: every room up to five, else the first, a gap
// (none, drawn as "…") and the last.
QList<std::optional<ChatRoom>> threadCrumbSlots(const QList<ChatRoom>& rooms);

// The thread's latest reply as one line, behind "<sender label>: " when the
// label is not empty; none without a last message, when the last message is
// the one the thread grew from, or when its preview is empty.
std::optional<QString> threadLatestReplyLine(const ChatRoom& thread, const QString& senderLabel);

} // namespace tolvik
