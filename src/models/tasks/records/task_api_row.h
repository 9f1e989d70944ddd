#pragma once

#include "models/tasks/records/task.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The backend's snake_case task row as a Task. Throws TaskFormatError for a value of
// the wrong type, a strict date that does not parse, or an attachment lacking a required
// key. Missing times take `mappedAt` (the caller's clock: the time of mapping).
Task taskFromApiRow(const Json& row, Instant mappedAt);

// The tasks of a list of rows, in order, each mapped as taskFromApiRow maps it alone
// (no state: safe on a worker). Anything but a list gives no tasks; one bad row throws.
QList<Task> tasksFromApiRows(const Json& rows, Instant mappedAt);

// Whether a backend row may be stored or shown to `viewerId`: a row marked "private" (a draft) only
// reaches its creator, owner and assignees, or a viewer it is shared with (the server's "can_edit" verdict
// for that viewer, true or false), and nobody when the viewer is unknown. Any other row,
// one without "visibility" included, is left to the server's own filtering, so shared work never
// vanishes on a missing key.
bool taskRowReachesViewer(const Json& row, const std::optional<QString>& viewerId);

// The embedded "task_assignments" of a row: anything but a list is empty; elements that
// are not objects, or lack a non-empty text "id", are skipped.
QList<TaskAssignment> assignmentsFromEmbed(const Json& value, Instant mappedAt);

// A list of text given as a list, or as the JSON text of one; anything else is empty.
// Throws TaskFormatError for a list holding anything but text.
QStringList taskTextListFromApi(const Json& value);

} // namespace tolvik
