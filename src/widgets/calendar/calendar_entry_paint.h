#pragma once

#include "models/calendar/calendar_item.h"
#include "widgets/meeting_capture/meeting_app_tile.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QMimeData;
class QPainter;

namespace tolvik {

struct AppTokens;

// The entry's glyph: the meeting-app tile, or its icon in the entry's hue (12 px inline, 20 px
// at heading size), centred in `box`.
void paintEntryGlyph(QPainter& painter, const QRectF& box, const CalendarItem& item, MeetingAppTileSize size);
// The glyph's edge at a size.
double entryGlyphEdge(MeetingAppTileSize size);

// One line of plain text cut with an ellipsis to `box`.
void paintCalendarLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                       const QColor& color, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);

QFont calendarFont(double pixelSize, int weight);

// Task cards dragged onto the time grid carry this type: the task's id and title and the
// dragging process, so drops from another program or another instance do nothing.
inline constexpr const char* kCalendarTaskMimeType = "application/x-tolvik-calendar-task";
QMimeData* calendarTaskMimeData(const CalendarTaskRef& task);
std::optional<CalendarTaskRef> calendarTaskFromMime(const QMimeData* mime);

} // namespace tolvik
