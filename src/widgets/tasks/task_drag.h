#pragma once

#include <QString>

#include <optional>

class QMimeData;

namespace tolvik {

// The payload of a dragged task: its id under the app's own MIME type.
inline constexpr const char* kTaskDragMimeType = "application/x-tolvik-task-id";

QMimeData* taskDragMimeData(const QString& taskId);
// The dragged task's id; none when the drag holds no task.
std::optional<QString> draggedTaskId(const QMimeData* data);

} // namespace tolvik
