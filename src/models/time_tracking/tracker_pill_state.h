#pragma once

#include "models/time_tracking/tracker_view.h"
#include "utils/time/instant.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

namespace tolvik {

// What the pill shows: its dot ("none", "tracking" or "needsYou"), label and clock start.
struct TrackerPillState
{
    QString label;
    std::optional<Instant> since;
    QString dot = QStringLiteral("none");

    // None for text that is not a JSON object; an unknown dot reads as "none", a bad "since" as none.
    static std::optional<TrackerPillState> fromJson(const QString& text);
    bool operator==(const TrackerPillState&) const = default;
};

// The theme an update carries; none when it has no "theme" object (the pill keeps its own).
std::optional<TrackerTheme> trackerPillThemeOf(const QString& text);

// "tracker_pill.position.<display>:<W>x<H>", the display's size in device pixels.
QString trackerPillPositionKey(const QString& display, QSize devicePixels);
// "120.0,48.5": each number in the shortest form that reads back, a whole one with ".0".
QString trackerPillPositionText(QPointF topLeft);
// None unless exactly two parts that both read as numbers.
std::optional<QPointF> trackerPillPositionOf(const QString& text);

} // namespace tolvik
