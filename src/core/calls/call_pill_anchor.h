#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace tolvik {

// The eight resting places of the minimised call's pill; there is no centre.
enum class PillAnchor { topLeft, topCenter, topRight, middleLeft, middleRight, bottomLeft, bottomCenter, bottomRight };

// "PillAnchor." and the member's name.
QString pillAnchorName(PillAnchor anchor);
// The anchor's alignment in the pill's area: -1 flush left or top, 0 centred, 1 flush right or
// bottom.
QPointF pillAnchorAlignment(PillAnchor anchor);

inline constexpr double kPillWideWindow = 768;
inline bool pillWindowIsWide(double windowWidth) { return windowWidth >= kPillWideWindow; }

// The anchor to show: the remembered one (bottomRight wide, topCenter narrow when none); a narrow
// window moves the bottom row up (bottomLeft to middleLeft, bottomRight and bottomCenter to
// middleRight). The remembered anchor itself is left as it is.
PillAnchor pillAnchorFor(std::optional<PillAnchor> remembered, bool wide);

// The anchor whose cell of a 3 x 3 grid over `area` holds `point` (a point on a third line belongs
// to the cell right of or below it); the centre cell splits at half the width.
PillAnchor nearestPillAnchor(QPointF point, QSizeF area);

// The top-left that `alignment` gives a pill with `freeSpace` (area less the pill) around it.
QPointF pillPositionFor(QPointF alignment, QSizeF freeSpace);
// The alignment of a dragged pill's top-left; 0 on an axis without free space.
QPointF pillAlignmentOf(QPointF position, QSizeF freeSpace);
// Keeps a dragged pill's top-left inside the area.
QPointF clampPillPosition(QPointF position, QSizeF freeSpace);

} // namespace tolvik
