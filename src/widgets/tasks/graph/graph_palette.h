#pragma once

#include "core/tasks/task_graph.h"
#include "core/theme/app_ink.h"

#include <QColor>

namespace tolvik {

// The canvas behind the graph: a deep blue-black in dark mode, white in light mode.
inline QColor graphSurface(bool dark)
{
    return dark ? QColor(0x1A, 0x1A, 0x2E) : QColor(Qt::white);
}

inline QColor graphAccent()
{
    return QColor(0xFF, 0x95, 0x00);
}

inline QColor graphMissionAccent()
{
    return QColor(0xFF, 0xD6, 0x0A);
}

inline QColor graphAccentFor(const GraphEntity& entity)
{
    return entity.isMission() ? graphMissionAccent() : graphAccent();
}

inline QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace tolvik
