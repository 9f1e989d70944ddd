#pragma once

#include "models/chat/rooms/chat_room.h"
#include "models/tasks/records/task_chat_link.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tolvik {

// Each task's conversations among the rooms the user has: the rooms its chat links name and the
// rooms that name the task themselves, each once, oldest first. Links to rooms the user does not
// have are skipped.
QHash<QString, QList<ChatRoom>> roomsByTask(const QList<ChatRoom>& rooms, const QList<TaskChatLink>& links);

} // namespace tolvik
