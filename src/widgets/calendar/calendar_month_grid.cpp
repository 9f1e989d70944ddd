#include "widgets/calendar/calendar_month_grid.h"

#include "models/calendar/calendar_entry_labels.h"

#include "core/calendar/calendar_duration.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_view_rules.h"
#include "utils/format/locale_format.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/calendar_entry_paint.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace {

constexpr double kMonthHeaderHeight = 28;
constexpr double kMonthNumberHeight = 22;
constexpr double kMonthEntryHeight = 18;

} // namespace

CalendarMonthGrid::CalendarMonthGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarMonthGrid"));
    installCalendarCellsAccessibility();
    setMinimumSize(320, 240);
}

QList<CalendarAccessibleCell> CalendarMonthGrid::accessibleCells() const
{
    QList<CalendarAccessibleCell> parts;
    for (int i = 0; i < _cells.size(); ++i) {
        const CalendarMonthCell& cell = _cells[i];
        QString label = calendarDayCellLabel(cell.day);
        if (cell.today)
            label += QStringLiteral(", today");
        const int count = int(cell.shown.size()) + cell.more;
        if (count > 0)
            label += QStringLiteral(", ") + QString::number(count) + (count == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries"));
        parts.append({cell.rect, label, false});
        for (int e = 0; e < cell.shown.size(); ++e) {
            const CalendarItem& item = cell.shown[e];
            parts.append({entryRect(i, e), entryLabel(item), _inputs.selectedKey == calendarItemKey(item)});
        }
    }
    return parts;
}

void CalendarMonthGrid::setInputs(CalendarMonthGridInputs inputs)
{
    if (inputs == _inputs && !_cells.isEmpty())
        return;
    const bool itemsChanged = inputs.items != _inputs.items || inputs.now != _inputs.now || _cells.isEmpty();
    _inputs = std::move(inputs);
    if (itemsChanged)
        _buckets = monthBuckets(_inputs.items, _inputs.now);
    relayout();
}

void CalendarMonthGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CalendarMonthGrid::relayout()
{
    _cells.clear();
    const qsizetype weeks = (_inputs.days.size() + 6) / 7;
    const double cellWidth = width() / 7.0;
    const double weeksHeight = std::max(0.0, height() - kMonthHeaderHeight - _inputs.bottomClearance);
    const double cellHeight = weeks > 0 ? weeksHeight / double(weeks) : 0;
    for (int i = 0; i < _inputs.days.size(); ++i) {
        CalendarMonthCell cell;
        cell.day = _inputs.days[i];
        cell.outside = toLocalDateTime(cell.day).date().month() != _inputs.month;
        cell.today = sameDay(cell.day, _inputs.now);
        cell.rect = QRectF((i % 7) * cellWidth, kMonthHeaderHeight + (i / 7) * cellHeight, cellWidth, cellHeight);
        const QList<CalendarItem> bucket = _buckets.value(dayKey(cell.day));
        cell.shown = bucket.mid(0, kMonthCellEntries);
        cell.more = int(std::max<qsizetype>(0, bucket.size() - kMonthCellEntries));
        _cells.append(cell);
    }
    update();
}

QRectF CalendarMonthGrid::numberRect(int cell) const
{
    const QRectF r = _cells.value(cell).rect;
    return {r.left() + 4, r.top() + 3, 26, kMonthNumberHeight - 2};
}

QRectF CalendarMonthGrid::entryRect(int cell, int index) const
{
    const QRectF r = _cells.value(cell).rect;
    return {r.left() + 3, r.top() + 3 + kMonthNumberHeight + index * kMonthEntryHeight, r.width() - 6, kMonthEntryHeight - 1};
}

QRectF CalendarMonthGrid::moreRect(int cell) const
{
    return entryRect(cell, int(_cells.value(cell).shown.size()));
}

void CalendarMonthGrid::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double cellWidth = width() / 7.0;
    const QFont headerFont = calendarFont(12, QFont::Normal);
    for (int i = 0; i < std::min<qsizetype>(7, _inputs.days.size()); ++i)
        paintCalendarLine(painter, QRectF(i * cellWidth, 0, cellWidth, kMonthHeaderHeight),
                          formatDate(_inputs.days[i], QStringLiteral("EEE")), headerFont, tokens.color(ColorRole::TextSecondary),
                          Qt::AlignCenter);
    const QFont numberFont = calendarFont(12, QFont::DemiBold);
    const QFont small = calendarFont(10, QFont::Normal);
    const QFont caption = calendarFont(12, QFont::Normal);
    for (int c = 0; c < _cells.size(); ++c) {
        const CalendarMonthCell& cell = _cells[c];
        if (cell.outside)
            painter.fillRect(cell.rect, tokens.ink(InkStep::ink03));
        painter.fillRect(QRectF(cell.rect.left(), cell.rect.top(), cell.rect.width(), 1), tokens.ink(InkStep::ink08));
        painter.fillRect(QRectF(cell.rect.left(), cell.rect.top(), 1, cell.rect.height()), tokens.ink(InkStep::ink08));
        painter.save();
        painter.setClipRect(cell.rect);
        const QRectF number = numberRect(c);
        const QString digits = formatDate(cell.day, QStringLiteral("d"));
        if (cell.today) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.colors.mePrimary);
            painter.drawRoundedRect(number, number.height() / 2, number.height() / 2);
        }
        painter.setFont(numberFont);
        painter.setPen(cell.today     ? tokens.color(ColorRole::OnAccent)
                       : cell.outside ? tokens.ink(InkStep::ink40)
                                      : tokens.ink(InkStep::ink80));
        painter.drawText(number, Qt::AlignCenter, digits);
        for (int e = 0; e < cell.shown.size(); ++e) {
            const CalendarItem& item = cell.shown[e];
            const QRectF box = entryRect(c, e);
            const auto* meeting = std::get_if<CalendarMeetingItem>(&item);
            painter.save();
            if (meeting && meeting->declined)
                painter.setOpacity(0.55);
            if (_inputs.selectedKey && *_inputs.selectedKey == calendarItemKey(item)) {
                painter.setPen(QPen(tokens.colors.mePrimary, 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.small, tokens.radii.small);
            }
            paintEntryGlyph(painter, QRectF(box.left() + 1, box.top() + 2, 14, 14), item, MeetingAppTileSize::inline_);
            double x = box.left() + 17;
            const std::optional<CalendarSpan> span = isAllDay(item) ? std::nullopt : entrySpan(item, _inputs.now);
            if (span) {
                const QString time = shortTime(span->start) + QLatin1Char(' ');
                const double w = QFontMetricsF(small).horizontalAdvance(time);
                paintCalendarLine(painter, QRectF(x, box.top(), w + 1, box.height()), time, small,
                                  tokens.color(ColorRole::TextSecondary));
                x += w;
            }
            paintCalendarLine(painter, QRectF(x, box.top(), box.right() - x, box.height()), entryTitle(item), small,
                              tokens.color(ColorRole::TextPrimary));
            painter.restore();
        }
        if (cell.more > 0)
            paintCalendarLine(painter, moreRect(c).adjusted(2, 0, 0, 0),
                              QStringLiteral("+") + QString::number(cell.more) + QStringLiteral(" more"), caption,
                              tokens.color(ColorRole::TextSecondary));
        painter.restore();
    }
}

void CalendarMonthGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    for (int c = 0; c < _cells.size(); ++c) {
        if (!_cells[c].rect.contains(at))
            continue;
        if (numberRect(c).contains(at)) {
            Q_EMIT dayOpened(_cells[c].day);
            return;
        }
        for (int e = 0; e < _cells[c].shown.size(); ++e)
            if (entryRect(c, e).contains(at)) {
                Q_EMIT entrySelected(_cells[c].shown[e]);
                return;
            }
        if (_cells[c].more > 0 && moreRect(c).contains(at))
            Q_EMIT dayOpened(_cells[c].day);
        return;
    }
}

} // namespace tolvik
