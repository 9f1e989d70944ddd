#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// One chat room (a conversation, a call or an e-mail thread) that belongs to one task.
struct TaskChatLink
{
    QString taskId;
    QString chatRoomId;
    QString role = QStringLiteral("related");
    std::optional<QString> createdBy;
    std::optional<Instant> createdAt;
    QString source = QStringLiteral("link");
    std::optional<QString> kind; // "call" or "email"; none for other rooms

    // Throws TaskFormatError when "task_id" or "chat_room_id" is missing or not text, or
    // "role", "created_by", "created_at" or "source" holds a non-text. A "created_at" that
    // is not ISO-8601 reads as none; a "kind" other than "call"/"email" as none.
    static TaskChatLink fromJson(const Json& value);
    // "task_id", "chat_room_id", "role", "created_by", "created_at", "source", "kind".
    Json toJson() const;
    bool operator==(const TaskChatLink&) const = default;
};

} // namespace tolvik
