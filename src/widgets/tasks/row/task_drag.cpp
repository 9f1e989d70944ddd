#include "widgets/tasks/row/task_drag.h"

#include "widgets/ui/controls/app_foundations.h"

#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <cmath>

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

RaisedDragImage raisedDragImage(QWidget& face, const QColor& fill, double radius, const ShadowList& shadows)
{
    // Room for the widest shadow on every side.
    double reach = 0;
    for (const BoxShadow& s : shadows)
        reach = std::max(reach, s.blurRadius / 2 + std::max(0.0, s.spread)
                                    + std::max(std::abs(s.offset.x()), std::abs(s.offset.y())));
    const int margin = int(std::ceil(reach));
    const QSize size = face.size();
    const qreal ratio = face.devicePixelRatioF();
    QPixmap pixmap(QSize(size.width() + 2 * margin, size.height() + 2 * margin) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(margin, margin, size.width(), size.height());
        paintBoxShadows(painter, box, radius, shadows, 4);
        QPainterPath clip;
        clip.addRoundedRect(box, radius, radius);
        painter.fillPath(clip, fill);
        painter.setClipPath(clip);
        face.render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    }
    return {pixmap, QPoint(margin, margin)};
}

} // namespace tolvik
