#include "widgets/calendar/calendar_entry_paint.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_labels.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_task_drop.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>

namespace tolvik {

double entryGlyphEdge(MeetingAppTileSize size)
{
    return size == MeetingAppTileSize::inline_ ? 14 : 22;
}

void paintEntryGlyph(QPainter& painter, const QRectF& box, const CalendarItem& item, MeetingAppTileSize size)
{
    const AppTokens& tokens = currentTokens();
    const EntryGlyph glyph = glyphOf(item);
    if (glyph.kind == EntryGlyphKind::app && glyph.app) {
        const double edge = std::min({box.width(), box.height(), entryGlyphEdge(size)});
        const QRectF tile(box.center().x() - edge / 2, box.center().y() - edge / 2, edge, edge);
        paintMeetingAppTile(painter, tile, calendarAppName(*glyph.app), size);
        return;
    }
    paintAppGlyph(painter, box, entryGlyphCodePoint(glyph.kind), size == MeetingAppTileSize::inline_ ? 12 : 20,
                  entryHue(tokens.brightness, item));
}

QFont calendarFont(double pixelSize, int weight)
{
    QFont font = currentTokens().bodyFont;
    // The grid's sizes are at the standard text size; the user's setting scales them like every role.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize * userFontScale()))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintCalendarLine(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                       const QColor& color, Qt::Alignment align)
{
    if (box.width() <= 0 || text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, int(align) | Qt::TextSingleLine, shown);
}

QMimeData* calendarTaskMimeData(const CalendarTaskRef& task)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kCalendarTaskMimeType),
                  calendarTaskDropPayload(task, QCoreApplication::applicationPid()));
    return mime;
}

std::optional<CalendarTaskRef> calendarTaskFromMime(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kCalendarTaskMimeType)))
        return std::nullopt;
    return calendarTaskFromDropPayload(mime->data(QString::fromLatin1(kCalendarTaskMimeType)),
                                       QCoreApplication::applicationPid());
}

} // namespace tolvik
