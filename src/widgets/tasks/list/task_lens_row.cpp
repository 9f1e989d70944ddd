#include "widgets/tasks/list/task_lens_row.h"

#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace tolvik {

LensRow::LensRow(QWidget* child, QWidget* parent) : AppInteraction(parent), _child(child)
{
    setFillWidth(true);
    setTouchTarget(false);
    if (_child) {
        _child->setParent(this);
        // The row takes every click, so a tap anywhere on it counts.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QSize LensRow::contentSize() const
{
    const QSize inner = _child ? _child->sizeHint().expandedTo(QSize(0, 0)) : QSize();
    return inner + QSize(2 * kPadding, 2 * kPadding);
}

void LensRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    // The light follows the eased hover so it fades in and out with the kit's motion.
    const double progress = hotProgress();
    if (progress <= 0)
        return;
    QColor fill = currentTokens().ink(InkStep::ink05);
    fill.setAlphaF(fill.alphaF() * progress);
    const double radius = currentTokens().radii.medium;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill);
}

void LensRow::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    if (_child)
        _child->setGeometry(contentRect().toAlignedRect().adjusted(kPadding, kPadding, -kPadding, -kPadding));
}

} // namespace tolvik
