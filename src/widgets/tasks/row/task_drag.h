#pragma once

#include "core/theme/theme_pack_records.h"

#include <QPixmap>
#include <QPoint>
#include <QString>

#include <optional>

class QMimeData;
class QWidget;

namespace tolvik {

// The payload of a dragged task: its id under the app's own MIME type.
inline constexpr const char* kTaskDragMimeType = "application/x-tolvik-task-id";

QMimeData* taskDragMimeData(const QString& taskId);
// The dragged task's id; none when the drag holds no task.
std::optional<QString> draggedTaskId(const QMimeData* data);

// What follows the pointer during a task drag: a copy of a card or row lifted off the page.
struct RaisedDragImage
{
    QPixmap pixmap;
    // Where the face's top left sits in the pixmap (the shadow takes the margin around it).
    QPoint faceOffset;
};

// Paints `face` (already sized) on `fill`, clipped to `radius`, over `shadows`, with room for
// the shadows around it.
RaisedDragImage raisedDragImage(QWidget& face, const QColor& fill, double radius, const ShadowList& shadows);

} // namespace tolvik
