#include "widgets/tasks/task_drag.h"

#include <QMimeData>

namespace tolvik {

QMimeData* taskDragMimeData(const QString& taskId)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kTaskDragMimeType), taskId.toUtf8());
    return data;
}

std::optional<QString> draggedTaskId(const QMimeData* data)
{
    const QString type = QString::fromLatin1(kTaskDragMimeType);
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    const QString id = QString::fromUtf8(data->data(type));
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

} // namespace tolvik
