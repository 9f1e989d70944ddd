#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace tolvik {

// One painted cell or entry of a calendar control, as assistive technology reads it.
struct CalendarAccessibleCell
{
    QRectF rect; // in the control's coordinates
    QString label;
    bool selected = false;
};

// A painted calendar control (month grid, mini month, week strip) that names its cells.
class CalendarCellsAccessibleSource
{
public:
    virtual ~CalendarCellsAccessibleSource() = default;
    virtual QList<CalendarAccessibleCell> accessibleCells() const = 0;
};

// "Tuesday 3 March": the spoken name of a day cell.
QString calendarDayCellLabel(Instant day);

// Gives every CalendarCellsAccessibleSource one button node per cell. Installed once.
void installCalendarCellsAccessibility();

} // namespace tolvik
