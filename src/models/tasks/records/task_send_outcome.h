#pragma once

#include "models/sharing/share.h"
#include "models/stages/stage_move.h"
#include "models/tasks/records/task.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The answer to one PUT of a task patch.
enum class TaskSendStatus {
    ok,
    conflict,    // 412
    denied,      // the server refuses the edit (a task mirrored from an outside tracker)
    unavailable, // the outside tracker of a mirrored task cannot be reached
    notFound,    // 404 or 410
    failed,      // any other status, or no answer
};

struct TaskSendOutcome
{
    TaskSendStatus status = TaskSendStatus::failed;
    // The answer's ETag, or the fresh one a 412 carries.
    std::optional<QString> etag;
    // The server's task row of a successful answer.
    std::optional<Json> data;
    // The server's task when the answered row is mirrored from an outside tracker.
    std::optional<Task> task;
    std::optional<QString> message;
    QList<GroupShare> groupShares;
    QList<StageMove> stageMoves;
    // No answer came (no connection, cut off, timed out): the write may still land, so it is kept
    // and sent again with the same idempotency key.
    bool unanswered = false;
};

} // namespace tolvik
