#include "core/calls/call_pill_anchor.h"

#include <algorithm>

namespace tolvik {

QString pillAnchorName(PillAnchor anchor)
{
    const auto name = [anchor]() -> const char* {
        switch (anchor) {
        case PillAnchor::topLeft:
            return "topLeft";
        case PillAnchor::topCenter:
            return "topCenter";
        case PillAnchor::topRight:
            return "topRight";
        case PillAnchor::middleLeft:
            return "middleLeft";
        case PillAnchor::middleRight:
            return "middleRight";
        case PillAnchor::bottomLeft:
            return "bottomLeft";
        case PillAnchor::bottomCenter:
            return "bottomCenter";
        case PillAnchor::bottomRight:
            return "bottomRight";
        }
        return "bottomRight";
    };
    return QStringLiteral("PillAnchor.") + QLatin1String(name());
}

QPointF pillAnchorAlignment(PillAnchor anchor)
{
    switch (anchor) {
    case PillAnchor::topLeft:
        return {-1, -1};
    case PillAnchor::topCenter:
        return {0, -1};
    case PillAnchor::topRight:
        return {1, -1};
    case PillAnchor::middleLeft:
        return {-1, 0};
    case PillAnchor::middleRight:
        return {1, 0};
    case PillAnchor::bottomLeft:
        return {-1, 1};
    case PillAnchor::bottomCenter:
        return {0, 1};
    case PillAnchor::bottomRight:
        return {1, 1};
    }
    return {1, 1};
}

PillAnchor pillAnchorFor(std::optional<PillAnchor> remembered, bool wide)
{
    if (wide)
        return remembered.value_or(PillAnchor::bottomRight);
    switch (remembered.value_or(PillAnchor::topCenter)) {
    case PillAnchor::bottomLeft:
        return PillAnchor::middleLeft;
    case PillAnchor::bottomRight:
    case PillAnchor::bottomCenter:
        return PillAnchor::middleRight;
    default:
        return remembered.value_or(PillAnchor::topCenter);
    }
}

PillAnchor nearestPillAnchor(QPointF point, QSizeF area)
{
    const auto cell = [](double at, double length) { return at < length / 3 ? 0 : at < 2 * length / 3 ? 1 : 2; };
    const int column = cell(point.x(), area.width());
    const int row = cell(point.y(), area.height());
    static constexpr PillAnchor top[3] = {PillAnchor::topLeft, PillAnchor::topCenter, PillAnchor::topRight};
    static constexpr PillAnchor bottom[3] = {PillAnchor::bottomLeft, PillAnchor::bottomCenter,
                                             PillAnchor::bottomRight};
    if (row == 0)
        return top[column];
    if (row == 2)
        return bottom[column];
    if (column == 0)
        return PillAnchor::middleLeft;
    if (column == 2)
        return PillAnchor::middleRight;
    return point.x() < area.width() / 2 ? PillAnchor::middleLeft : PillAnchor::middleRight;
}

QPointF pillPositionFor(QPointF alignment, QSizeF freeSpace)
{
    return {(alignment.x() + 1) / 2 * std::max(0.0, freeSpace.width()),
            (alignment.y() + 1) / 2 * std::max(0.0, freeSpace.height())};
}

QPointF pillAlignmentOf(QPointF position, QSizeF freeSpace)
{
    return {freeSpace.width() > 0 ? position.x() / freeSpace.width() * 2 - 1 : 0,
            freeSpace.height() > 0 ? position.y() / freeSpace.height() * 2 - 1 : 0};
}

QPointF clampPillPosition(QPointF position, QSizeF freeSpace)
{
    return {std::clamp(position.x(), 0.0, std::max(0.0, freeSpace.width())),
            std::clamp(position.y(), 0.0, std::max(0.0, freeSpace.height()))};
}

} // namespace tolvik
