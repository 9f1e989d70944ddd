#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "providers/time_tracking/tracker_where_rows.h"
#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class DesktopTrackerNotifier;

inline constexpr int kTrackerRefMaxMoves = 200;
inline constexpr int kTrackerRefMaxMoveSpans = 200;
inline constexpr int kTrackerRefMaxUntimedIds = 100;
inline constexpr int kTrackerRefsMaxSpans = 500;
inline constexpr int kTrackerRefMaxEntryIds = 100;

// The text cut to at most `units` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString trackerClip(const QString& text, int units);

// What a chip's reference reads of this computer: a block's local titles, an entry's windows.
struct TrackerChipSources
{
    std::function<QStringList(const QString& clientId)> titlesOf;
    std::function<std::vector<TrackerLocalWindow>(const TimeEntry& entry)> windowsOf;

    // The tracker's own (nothing without one).
    static TrackerChipSources of(DesktopTrackerNotifier* tracker);
};

// The reference the assistant acts on for one chip: which entries, windows and spans of time.
Json trackerChipRef(const TrackerChip& chip, const std::vector<TimeEntry>& week, const TrackerChipSources& sources);
Json trackerChipRef(const TrackerChip& chip, const std::vector<TimeEntry>& week, DesktopTrackerNotifier* tracker);

struct TrackerView;

// The question context ("now", "deciding", "today") of a view, today's oldest blocks dropped
// while its JSON is over `budgetBytes` (it may stay over when nothing is left to drop).
Json trackerTurnContext(const TrackerView& view, const TrackerChipSources& sources, qint64 budgetBytes);

// The sentence refusing references too large for one message, or none.
std::optional<QString> trackerRefsRefusal(const Json& refs);

} // namespace tolvik
