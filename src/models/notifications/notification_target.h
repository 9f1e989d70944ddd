#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// Where a notification that is not a chat message leads, and its in-app route.
struct NotificationTarget
{
    std::optional<QString> targetType;
    std::optional<QString> targetId;
    std::optional<QString> workspaceId;

    // "target_type", "target_id", "workspace_id"; only non-empty texts count.
    static NotificationTarget fromData(const Json& data);
    // The same three keys, absent values as null.
    Json toData() const;

    // None for a type without a route, or a type that needs an id and has none.
    std::optional<QString> route() const;
    // Opening the target first switches to its workspace.
    bool followsWorkspace() const;

    // "<task>:<terminal>" split at the last ":"; none when either side is empty.
    static std::optional<std::pair<QString, QString>> splitTaskTerminalId(const QString& id);

    bool operator==(const NotificationTarget&) const = default;
};

} // namespace tolvik
