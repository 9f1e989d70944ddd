#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One "tasks.changed" entry of the signed-in user's inbox: which task changed, how, and by whom.
struct TaskChangedEvent
{
    QString action;              // as the backend names it: "created", "updated", "deleted", ...
    QString taskId;              // never empty
    QStringList parentLinkIds;   // empty when the event names none
    std::optional<QString> teamId;
    std::optional<Instant> updatedAt;
    std::optional<QString> actorId;

    // The event an inbox entry's data describes; none without an action or a task id, or when
    // "task_id" or "action" holds something other than text.
    static std::optional<TaskChangedEvent> fromData(const Json& data);

    bool operator==(const TaskChangedEvent&) const = default;
};

} // namespace tolvik

Q_DECLARE_METATYPE(tolvik::TaskChangedEvent)
