#pragma once

#include "models/cycles/cycle.h"
#include "models/cycles/cycle_progress.h"

#include <QList>
#include <QString>

namespace tolvik {

// "Ends today" (or "ends today" inside a line) for 0 days, else "1 day left", "3 days left".
QString cycleDaysLeftText(qint64 days, bool sentenceStart);
// A cycle row's trailing summary: "empty"; a completed cycle "<done> of <count> · <percent>%";
// others "<count> quest(s)" and " · <hours>h" when the scope has hours. The count is the
// progress's scope when above 0, else the cycle's own task count.
QString cycleRowSummary(const Cycle& cycle, const CycleProgress& progress);

// The lens's sections in display order: active, cooldown, upcoming, completed (the last reversed);
// statuses without cycles have none.
struct CycleLensSection
{
    CycleStatus status = CycleStatus::upcoming;
    QString title;
    QList<Cycle> cycles;
    bool startsOpen = true;
    bool operator==(const CycleLensSection&) const = default;
};
QList<CycleLensSection> cycleLensSections(const QList<Cycle>& cycles);

} // namespace tolvik
