#pragma once

#include "core/tasks/task_layout.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tolvik {

// The look of one graph node: kind icon and label (with the task's status), title and
// description in at most two lines each, the connection dots on both sides. Laid out once
// when made; the canvas caches what it paints.
class GraphEntityNodeCard
{
public:
    GraphEntityNodeCard(const GraphNode& node, bool hovered, bool dark);

    // Unscaled size; a focused card paints scaled about its centre beyond it.
    QSizeF size() const { return _size; }
    double minWidth() const;
    double maxWidth() const;
    // The card's scale (1.1 focused, 1.15 a focused mission) and its painted rectangle around
    // `centre`, the scale and connection dots included.
    double scale() const;
    QRectF paintedRect(const QPointF& centre) const;

    // "TASK", "PROJECT", "FEATURE", "CATEGORY", "MISSION".
    QString kindLabel() const;
    // The metadata status text, shown after the label; empty when none.
    QString statusText() const { return _status; }
    const QStringList& titleLines() const { return _titleLines; }
    const QStringList& descriptionLines() const { return _descriptionLines; }
    QColor border() const;
    QColor fill() const;
    QColor accent() const;

    // Paints the card centred on `centre`.
    void paint(QPainter& painter, const QPointF& centre) const;

    // "Mission", "Project", "Feature", "Category", else the entity type's key.
    static QString _typeLabel(const GraphEntity& entity);
    static char32_t _iconFor(const GraphEntity& entity);

private:
    GraphNode _node;
    bool _hovered;
    bool _dark;
    QString _status;
    QFont _labelFont;
    QFont _titleFont;
    QFont _descriptionFont;
    double _titleSize = 12;
    QStringList _titleLines;
    QStringList _descriptionLines;
    QSizeF _size;
};

} // namespace tolvik
