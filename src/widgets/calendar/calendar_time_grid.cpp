#include "widgets/calendar/calendar_time_grid.h"

#include "core/calendar/calendar_duration.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/calendar_entry_labels.h"
#include "models/calendar/calendar_view_rules.h"
#include "utils/format/locale_format.h"
#include "widgets/calendar/calendar_entry_paint.h"
#include "widgets/calendar/calendar_grid_accessible.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr double kTimeGridHeaderHeight = 40;
constexpr double kTimeGridChipHeight = 22;

QColor timeGridBlend(const QColor& from, const QColor& toward, double amount)
{
    return mixColors(from, toward, amount);
}

// Busy time's fill: the wash with parallel 1 px lines at 45° over it, rising to the right, 8 px
// apart, as one 8 px tile. Filling a block's outline with it costs one fill, where drawing each
// line through a rounded clip cost a fill per line.
QBrush timeGridHatchBrush(const QColor& wash, const QColor& line)
{
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(tile.rect(), wash);
    painter.setPen(QPen(line, 1));
    // The line through the tile and its neighbours' ends, so the tile repeats seamlessly.
    for (int shift = -8; shift <= 8; shift += 8)
        painter.drawLine(QPointF(shift, 8), QPointF(shift + 8, 0));
    painter.end();
    return QBrush(tile);
}

// The rounded end of a block's box: its top (or bottom) corners down (or up) to `edgeY`, where
// it is cut straight, so the rows between the ends can be filled as plain rectangles.
QPainterPath timeGridBlockEnd(const QRectF& box, double radius, bool top, double edgeY)
{
    QPainterPath path;
    const double d = 2 * radius;
    if (top) {
        path.moveTo(box.left(), edgeY);
        path.lineTo(box.left(), box.top() + radius);
        path.arcTo(QRectF(box.left(), box.top(), d, d), 180, -90);
        path.lineTo(box.right() - radius, box.top());
        path.arcTo(QRectF(box.right() - d, box.top(), d, d), 90, -90);
        path.lineTo(box.right(), edgeY);
    } else {
        path.moveTo(box.right(), edgeY);
        path.lineTo(box.right(), box.bottom() - radius);
        path.arcTo(QRectF(box.right() - d, box.bottom() - d, d, d), 0, -90);
        path.lineTo(box.left() + radius, box.bottom());
        path.arcTo(QRectF(box.left(), box.bottom() - d, d, d), 270, -90);
        path.lineTo(box.left(), edgeY);
    }
    path.closeSubpath();
    return path;
}

QString timeGridGutterLabel(int hour)
{
    const QString dial = QString::number(((hour + 11) % 12) + 1);
    return dial + (hour <= 11 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

} // namespace

// The block fonts, made once per layout rather than per line painted.
struct CalendarGridFonts
{
    QFont title = calendarFont(12, QFont::Medium);
    QFont struck = [] {
        QFont font = calendarFont(12, QFont::Medium);
        font.setStrikeOut(true);
        return font;
    }();
    QFont caption = calendarFont(12, QFont::Normal);
    QFontMetricsF titleMetrics{title};
    QFontMetricsF captionMetrics{caption};
    // From an 18 px line's top to a centred 12 px line's top.
    double topPad = (18 - captionMetrics.height()) / 2;
};

// The weekday and date of each shown day; today in a primary pill.
class CalendarGridHeader : public QWidget
{
public:
    explicit CalendarGridHeader(CalendarTimeGrid* grid) : QWidget(grid), _grid(grid)
    {
        setFixedHeight(int(kTimeGridHeaderHeight));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const CalendarTimeGridInputs& in = _grid->inputs();
        painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.ink(InkStep::ink08));
        const QFont weekdayFont = calendarFont(12, QFont::Normal);
        const QFont dayFont = calendarFont(14, QFont::DemiBold);
        const QList<CalendarTimeGrid::HeaderCell> cells = _grid->headerCells();
        for (int i = 0; i < in.days.size() && i < cells.size(); ++i) {
            if (cells[i].number.isEmpty())
                continue;
            const bool today = sameDay(in.days[i], in.now);
            const QString& weekday = cells[i].weekday;
            const QString& number = cells[i].number;
            const QRectF& weekBox = cells[i].weekdayBox;
            const QRectF& dayBox = cells[i].numberBox;
            painter.setFont(weekdayFont);
            painter.setPen(today ? tokens.colors.mePrimary : tokens.ink(InkStep::ink50));
            if (!weekday.isEmpty())
                painter.drawText(weekBox, Qt::AlignVCenter | Qt::AlignLeft, weekday);
            if (today) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(tokens.colors.mePrimary);
                painter.drawRoundedRect(dayBox, 12, 12);
            }
            painter.setFont(dayFont);
            painter.setPen(today ? tokens.color(ColorRole::OnAccent) : tokens.ink(InkStep::ink90));
            painter.drawText(dayBox, Qt::AlignCenter, number);
        }
    }

private:
    CalendarTimeGrid* _grid;
};

// The whole-day entries of each shown day, as chips.
class CalendarGridAllDayRow : public QWidget
{
public:
    explicit CalendarGridAllDayRow(CalendarTimeGrid* grid) : QWidget(grid), _grid(grid)
    {
        setCursor(Qt::PointingHandCursor);
    }

    void refit()
    {
        qsizetype most = 0;
        for (const QList<CalendarItem>& bucket : _grid->_allDay)
            most = std::max(most, bucket.size());
        setFixedHeight(int(most * (kTimeGridChipHeight + 2) + 6));
        update();
    }

    QRectF chipRect(int column, int index) const
    {
        const double cw = _grid->columnWidth();
        return {calendarGrid::kGutterWidth + column * cw + 2, 3 + index * (kTimeGridChipHeight + 2), cw - 4,
                kTimeGridChipHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), tokens.ink(InkStep::ink08));
        paintCalendarLine(painter, QRectF(0, 3, calendarGrid::kGutterWidth - 4, kTimeGridChipHeight),
                          QStringLiteral("due"), calendarFont(10, QFont::Normal), tokens.ink(InkStep::ink40),
                          Qt::AlignRight | Qt::AlignVCenter);
        const QFont caption = calendarFont(12, QFont::Normal);
        const std::optional<QString>& selected = _grid->inputs().selectedKey;
        for (int column = 0; column < _grid->_allDay.size(); ++column) {
            const QList<CalendarItem>& bucket = _grid->_allDay[column];
            for (int i = 0; i < bucket.size(); ++i) {
                const QRectF chip = chipRect(column, i);
                painter.setPen(Qt::NoPen);
                painter.setBrush(withOpacity(entryHue(tokens.brightness, bucket[i]), 0.2));
                painter.drawRoundedRect(chip, tokens.radii.small, tokens.radii.small);
                if (selected && *selected == calendarItemKey(bucket[i])) {
                    painter.setBrush(Qt::NoBrush);
                    painter.setPen(QPen(tokens.colors.mePrimary, 1));
                    painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.small, tokens.radii.small);
                }
                paintEntryGlyph(painter, QRectF(chip.left() + 4, chip.top() + 4, 14, 14), bucket[i],
                                MeetingAppTileSize::inline_);
                paintCalendarLine(painter, chip.adjusted(22, 0, -4, 0), entryTitle(bucket[i]), caption,
                                  tokens.ink(InkStep::ink80));
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        for (int column = 0; column < _grid->_allDay.size(); ++column)
            for (int i = 0; i < _grid->_allDay[column].size(); ++i)
                if (chipRect(column, i).contains(event->position())) {
                    Q_EMIT _grid->entrySelected(_grid->_allDay[column][i]);
                    return;
                }
    }

private:
    CalendarTimeGrid* _grid;
};

// The 24 hours: gutter, hour lines, busy time, entries, the draft and the time line.
class CalendarGridDayArea : public QWidget
{
public:
    explicit CalendarGridDayArea(CalendarTimeGrid* grid) : QWidget(nullptr), _grid(grid)
    {
        setCursor(Qt::PointingHandCursor);
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override;

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        _pressAt = event->position();
        _span.reset();
    }

    // Dragging down (or up) an empty stretch of a column marks the span of a new entry.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!_pressAt || !(event->buttons() & Qt::LeftButton))
            return;
        if (!_span && (event->position() - *_pressAt).manhattanLength() <= QApplication::startDragDistance())
            return;
        if (!_span && onBlock(*_pressAt))
            return;
        const std::optional<CalendarGridSpan> span = _grid->spanBetween(*_pressAt, event->position());
        if (span != _span) {
            _span = span;
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !_pressAt)
            return;
        const QPointF at = *_pressAt;
        _pressAt.reset();
        if (_span) {
            const std::optional<CalendarGridSpan> span = _grid->spanBetween(at, event->position());
            _span.reset();
            update();
            if (span)
                Q_EMIT _grid->spanChosen(span->start, span->end);
            return;
        }
        if ((event->position() - at).manhattanLength() > QApplication::startDragDistance())
            return;
        const QList<CalendarGridBlock>& blocks = _grid->blocks();
        for (auto it = blocks.crbegin(); it != blocks.crend(); ++it)
            if (it->rect.contains(at)) {
                Q_EMIT _grid->entrySelected(it->item);
                return;
            }
        if (const std::optional<Instant> time = _grid->timeAt(at))
            Q_EMIT _grid->timeTapped(*time);
    }

    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (calendarTaskFromMime(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (!calendarTaskFromMime(event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        setDropColumn(columnAt(event->position().x()));
    }

    void dragLeaveEvent(QDragLeaveEvent*) override { setDropColumn(std::nullopt); }

    void dropEvent(QDropEvent* event) override
    {
        setDropColumn(std::nullopt);
        const std::optional<CalendarTaskRef> task = calendarTaskFromMime(event->mimeData());
        const std::optional<Instant> time = _grid->timeAt(event->position());
        if (!task || !time) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        Q_EMIT _grid->taskDropped(*task, *time);
    }

private:
    std::optional<int> columnAt(double x) const { return _grid->columnAt(x); }

    void setDropColumn(std::optional<int> column)
    {
        if (_grid->_dropColumn == column)
            return;
        _grid->_dropColumn = column;
        update();
    }

    void paintBlock(QPainter& painter, CalendarGridBlock& block, const AppTokens& tokens);
    // One rounded end of a block's backing, `ends` px tall: border and fill, drawn once.
    struct BlockEndKey
    {
        int width = 0;
        int ends = 0;
        double radius = 0;
        QRgb border = 0;
        QRgb fill = 0;
        bool ring = false; // only the border's band, for a see-through block
        bool top = true;
        double dpr = 1;
        bool operator==(const BlockEndKey&) const = default;
        friend size_t qHash(const BlockEndKey& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.width, key.ends, key.radius, key.border, key.fill, key.ring, key.top, key.dpr);
        }
    };
    QImage blockEnd(const BlockEndKey& key);
    // Everything under the time line, for the area's `dirty` part.
    void paintContent(QPainter& painter, const QRect& dirty);
    // The part of the area the viewport shows, in the area's coordinates.
    QRect shownRect() const;
    // Brings the layer up to date for `shown`: kept as it is, moved by a scroll (only the
    // uncovered strips painted), or painted whole after a layout, theme or drop change.
    void refreshLayer(const QRect& shown, double dpr);

    void hideEvent(QHideEvent* event) override
    {
        // A hidden grid keeps no screenful of pixels.
        _layer = {};
        _spare = QImage();
        QWidget::hideEvent(event);
    }

    CalendarTimeGrid* _grid;
    bool onBlock(QPointF at) const
    {
        for (const CalendarGridBlock& block : _grid->blocks())
            if (block.rect.contains(at))
                return true;
        return false;
    }
    void paintSpan(QPainter& painter, const AppTokens& tokens) const;

    std::optional<QPointF> _pressAt;
    std::optional<CalendarGridSpan> _span; // while a drag marks one
    // What the viewport last showed, painted: a frame that changes nothing under the time line
    // (a tick of the line, an expose, a scroll) copies it instead of painting every block.
    struct Layer
    {
        QImage image;
        QRect rect; // in the area's coordinates
        double dpr = 0;
        quint64 generation = 0;
        std::optional<int> dropColumn;
    };
    Layer _layer;
    QImage _spare; // the layer before the last move, drawn into on the next
    QHash<BlockEndKey, QImage> _ends;
};

QRect CalendarGridDayArea::shownRect() const
{
    const QWidget* viewport = parentWidget();
    if (!viewport)
        return rect();
    return QRect(-pos(), viewport->size()) & rect();
}

void CalendarGridDayArea::refreshLayer(const QRect& shown, double dpr)
{
    const QSize pixels = (QSizeF(shown.size()) * dpr).toSize();
    const bool current = _layer.generation == _grid->_layerGeneration && _layer.dpr == dpr
        && _layer.dropColumn == _grid->_dropColumn && !_layer.image.isNull();
    if (current && _layer.rect == shown)
        return;
    QImage next = std::move(_spare);
    if (next.size() != pixels)
        next = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    next.setDevicePixelRatio(dpr);
    next.fill(Qt::transparent);
    QRegion todo(shown);
    QPainter painter(&next);
    painter.translate(-shown.topLeft());
    if (current && _layer.image.size() == pixels) {
        // A scroll: what both positions show moves over as it was.
        const QRect kept = shown & _layer.rect;
        if (!kept.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const QPointF from = QPointF(kept.topLeft() - _layer.rect.topLeft()) * dpr;
            painter.drawImage(QRectF(kept), _layer.image, QRectF(from, QSizeF(kept.size()) * dpr));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            todo -= kept;
        }
    }
    for (const QRect& strip : todo) {
        painter.save();
        painter.setClipRect(strip);
        paintContent(painter, strip);
        painter.restore();
        ++_grid->_layerPaints;
    }
    painter.end();
    _spare = std::move(_layer.image);
    _layer = {std::move(next), shown, dpr, _grid->_layerGeneration, _grid->_dropColumn};
}

void CalendarGridDayArea::paintEvent(QPaintEvent* event)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    const CalendarTimeGridInputs& in = _grid->inputs();
    const double cw = _grid->columnWidth();
    const QRect dirty = event->rect();
    const QRect shown = shownRect();
    _grid->followTheme(tokens);
    if (!shown.isEmpty() && shown.contains(dirty)) {
        refreshLayer(shown, painter.device()->devicePixelRatioF());
        const QPointF from = QPointF(dirty.topLeft() - _layer.rect.topLeft()) * _layer.dpr;
        painter.drawImage(QRectF(dirty), _layer.image, QRectF(from, QSizeF(dirty.size()) * _layer.dpr));
    } else {
        // Beyond the viewport (a render of the whole area): painted as it is asked.
        paintContent(painter, dirty);
    }

    // The time line moves with the clock, over the layer.
    painter.setRenderHint(QPainter::Antialiasing);
    paintSpan(painter, tokens);
    for (int i = 0; i < in.days.size(); ++i) {
        if (!sameDay(in.days[i], in.now))
            continue;
        const double y = gridTopOf(in.days[i], in.now);
        painter.fillRect(QRectF(calendarGrid::kGutterWidth + i * cw, y - 1, cw, 2), tokens.colors.destructive);
    }
}

void CalendarGridDayArea::paintSpan(QPainter& painter, const AppTokens& tokens) const
{
    if (!_span)
        return;
    const double cw = _grid->columnWidth();
    const CalendarTimeGridInputs& in = _grid->inputs();
    const int column = int(in.days.indexOf(_span->day));
    if (column < 0)
        return;
    const QRectF box(calendarGrid::kGutterWidth + column * cw + 2, gridTopOf(_span->day, _span->start), cw - 4,
                     gridHeightOf(_span->start, _span->end));
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, withOpacity(tokens.colors.mePrimary, 0.18));
    painter.setPen(QPen(tokens.colors.mePrimary, 1));
    painter.drawPath(path);
    paintCalendarLine(painter, QRectF(box.left() + 6, box.top() + 2, box.width() - 12, 18),
                      shortTime(_span->start) + QStringLiteral(" \u2013 ") + shortTime(_span->end),
                      calendarFont(12, QFont::Medium), tokens.colors.mePrimary);
}

void CalendarGridDayArea::paintContent(QPainter& painter, const QRect& dirtyRect)
{
    const AppTokens& tokens = currentTokens();
    const CalendarTimeGridInputs& in = _grid->inputs();
    const double cw = _grid->columnWidth();
    const QRectF dirty(dirtyRect);
    painter.setRenderHint(QPainter::Antialiasing);
    // Gutter labels sit on their hour lines.
    const QFont gutterFont = calendarFont(10, QFont::Normal);
    for (int hour = 1; hour < 24; ++hour) {
        const QRectF box(0, hour * calendarGrid::kHourHeight - 7, calendarGrid::kGutterWidth - 4, 14);
        if (box.intersects(dirty))
            paintCalendarLine(painter, box, timeGridGutterLabel(hour), gutterFont, tokens.ink(InkStep::ink40),
                              Qt::AlignRight | Qt::AlignTop);
    }
    // The day lines are whole pixels, filled without antialiasing: an antialiased fill of a
    // 1 px rule is rasterised span by span, and these are the most painted shapes of the grid.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int dayHeight = int(calendarGrid::kDayHeight);
    for (int i = 0; i < in.days.size(); ++i) {
        const int left = int(std::lround(calendarGrid::kGutterWidth + i * cw));
        const int right = int(std::lround(calendarGrid::kGutterWidth + (i + 1) * cw));
        if (right < dirtyRect.left() || left > dirtyRect.right())
            continue;
        if (_grid->_dropColumn == i)
            painter.fillRect(QRect(left, 0, right - left, dayHeight), tokens.ink(InkStep::ink05));
        painter.fillRect(QRect(left, 0, 1, dayHeight), tokens.ink(InkStep::ink08));
        for (int hour = 0; hour < 24; ++hour) {
            const QRect line(left, int(hour * calendarGrid::kHourHeight), right - left, 1);
            if (line.intersects(dirtyRect))
                painter.fillRect(line, tokens.ink(InkStep::ink05));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);

    const QBrush hatch = timeGridHatchBrush(tokens.ink(InkStep::ink05), tokens.ink(InkStep::ink12));
    for (const CalendarTimeGrid::BusyPart& part : _grid->_busy) {
        if (!part.rect.intersects(dirty))
            continue;
        QPainterPath path;
        path.addRoundedRect(part.rect, tokens.radii.small, tokens.radii.small);
        // The lines start at the block's corner, as each block's own hatch did.
        painter.setBrushOrigin(part.rect.topLeft());
        painter.fillPath(path, hatch);
    }
    painter.setBrushOrigin(QPointF());
    // Names over the hatch, cut to their line when laid out.
    const QFont namesFont = calendarFont(10, QFont::Normal);
    for (const CalendarTimeGrid::BusyPart& part : _grid->_busy) {
        const QRectF box = CalendarTimeGrid::busyNamesBox(part.rect);
        if (box.width() <= 0 || part.namesShown.isEmpty() || !box.intersects(dirty))
            continue;
        painter.setFont(namesFont);
        painter.setPen(tokens.ink(InkStep::ink50));
        painter.drawText(box, int(Qt::AlignRight | Qt::AlignTop) | Qt::TextSingleLine, part.namesShown);
    }

    for (CalendarGridBlock& block : _grid->_blocks)
        if (block.rect.intersects(dirty))
            paintBlock(painter, block, tokens);

    if (in.draft) {
        for (int i = 0; i < in.days.size(); ++i) {
            const Instant day = in.days[i];
            const Instant next = addDays(day, 1);
            if (in.draft->start < day || !(in.draft->start < next))
                continue;
            const double left = calendarGrid::kGutterWidth + i * cw + 2;
            const QRectF box(left, gridTopOf(day, in.draft->start), cw - 4, gridHeightOf(in.draft->start, in.draft->end));
            painter.save();
            painter.setClipRect(QRectF(left - 2, 0, cw, calendarGrid::kDayHeight), Qt::IntersectClip);
            QPainterPath path;
            path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
            painter.fillPath(path, withOpacity(tokens.colors.mePrimary, 0.1));
            painter.setPen(QPen(tokens.colors.mePrimary, 1));
            painter.drawPath(path);
            painter.setClipPath(path, Qt::IntersectClip);
            const QString title = in.draft->title.isEmpty() ? QStringLiteral("New entry") : in.draft->title;
            paintCalendarLine(painter, QRectF(box.left() + 6, box.top() + 2, box.width() - 12, 18), title,
                              calendarFont(12, QFont::Medium), tokens.colors.mePrimary);
            paintCalendarLine(painter, QRectF(box.left() + 6, box.top() + 20, box.width() - 12, 18),
                              shortTime(in.draft->start) + QStringLiteral(" \u2013 ") + shortTime(in.draft->end),
                              calendarFont(12, QFont::Normal), tokens.colors.mePrimary);
            painter.restore();
        }
    }
}

QImage CalendarGridDayArea::blockEnd(const BlockEndKey& key)
{
    if (const auto it = _ends.constFind(key); it != _ends.constEnd())
        return *it;
    // Widths and hues are few; a grid that somehow meets many starts again.
    if (_ends.size() > 512)
        _ends.clear();
    QImage image((QSizeF(key.width, key.ends) * key.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(key.dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The end's box reaches past the image on its cut side; only its rounded side is drawn.
    const double w = key.width;
    const double h = key.ends;
    const QRectF outer = key.top ? QRectF(0, 0, w, h + 1) : QRectF(0, -1, w, h + 1);
    const QRectF inside = key.top ? QRectF(1, 1, w - 2, h) : QRectF(1, -1, w - 2, h);
    const double edge = key.top ? h : 0;
    const double innerRadius = std::max(0.0, key.radius - 1);
    QPainterPath outline = timeGridBlockEnd(outer, key.radius, key.top, edge);
    const QPainterPath inner = timeGridBlockEnd(inside, innerRadius, key.top, edge);
    if (key.ring) {
        outline.addPath(inner);
        outline.setFillRule(Qt::OddEvenFill);
    }
    painter.fillPath(outline, QColor::fromRgba(key.border));
    painter.fillPath(inner, QColor::fromRgba(key.fill));
    painter.end();
    _ends.insert(key, image);
    return image;
}

void CalendarGridDayArea::paintBlock(QPainter& painter, CalendarGridBlock& block, const AppTokens& tokens)
{
    // Only blocks that are drawn pay for their texts, once.
    if (!block.shaped)
        _grid->shapeBlockText(block);
    const QColor hue = entryHue(tokens.brightness, block.item);
    const QColor titleColor = timeGridBlend(tokens.colors.label, hue, 0.45);
    const QColor secondary = timeGridBlend(tokens.colors.secondaryLabel, hue, 0.25);
    const double radius = tokens.radii.medium;
    const QRectF box = block.rect;
    // The backing is drawn on whole pixels: straight rows as plain fills, the rounded ends as
    // images made once per width and colour. Antialiased, a block's whole outline was rasterised
    // span by span, and the raster engine hands the spans of a tall shape to worker threads:
    // 700 blocks paid for 700 hand-overs a frame.
    const QRect pixels(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                       QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
    // A grid squeezed below its gutter leaves its columns no width: nothing to draw, and an
    // end image of no size could not be painted into.
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return;
    const int ends = std::min(int(std::ceil(radius)), pixels.height() / 2);
    painter.save();
    painter.setOpacity(block.opacity);
    // An opaque backing under the hue at 30 % hides the hour lines, and its 1 px border in the
    // background colour keeps neighbouring blocks apart. Opaque, the border goes under the fill;
    // see-through, border and fill do not overlap, so what lies under the block shows as before.
    const QColor border = tokens.colors.systemBackground;
    const QColor fill = AppTokens::compositeOver(tokens.colors.systemBackground, hue, 0.3);
    const bool opaque = block.opacity >= 1;
    if (ends > 0) {
        const double dpr = painter.device()->devicePixelRatioF();
        painter.drawImage(pixels.topLeft(), blockEnd({pixels.width(), ends, radius, border.rgba(), fill.rgba(), !opaque, true, dpr}));
        painter.drawImage(QPoint(pixels.left(), pixels.bottom() + 1 - ends),
                          blockEnd({pixels.width(), ends, radius, border.rgba(), fill.rgba(), !opaque, false, dpr}));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRect middle(pixels.left(), pixels.top() + ends, pixels.width(), pixels.height() - 2 * ends);
    if (middle.height() > 0) {
        if (opaque) {
            painter.fillRect(middle, border);
        } else {
            painter.fillRect(QRect(middle.left(), middle.top(), 1, middle.height()), border);
            painter.fillRect(QRect(middle.right(), middle.top(), 1, middle.height()), border);
        }
        painter.fillRect(middle.adjusted(1, 0, -1, 0), fill);
    }
    const bool running = isRunningTracked(block.item);
    // The edge bar stays inside the rounded corners.
    const int inset = int(std::lround(std::min(radius / 2, box.height() / 4)));
    painter.fillRect(QRect(pixels.left(), pixels.top() + inset, running ? 2 : 3, pixels.height() - 2 * inset), hue);
    painter.setRenderHint(QPainter::Antialiasing);
    // Within the strip being painted, when the layer is painted in strips.
    painter.setClipRect(box, Qt::IntersectClip);

    const auto* meeting = std::get_if<CalendarMeetingItem>(&block.item);
    const bool recording = meeting && meeting->capture && meeting->capture->recording;
    const double x = box.left() + 7;
    const double w = box.width() - 10;
    double y = box.top() + 2;
    const double line = 18;
    paintEntryGlyph(painter, QRectF(x, y + 2, 14, 14), block.item, MeetingAppTileSize::inline_);
    const CalendarGridFonts& fonts = *_grid->_fonts;
    painter.setFont(meeting && meeting->declined ? fonts.struck : fonts.title);
    painter.setPen(titleColor);
    const QRectF titleBox(x + 18, y, w - 18 - (recording ? 10 : 0), line);
    painter.drawStaticText(QPointF(titleBox.left(), y + fonts.topPad), block.titleText);
    if (recording) {
        const double shown = std::min(fonts.titleMetrics.horizontalAdvance(block.titleShown), titleBox.width());
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.colors.destructive);
        painter.drawEllipse(QRectF(titleBox.left() + shown + 4, y + 6, 6, 6));
    }
    y += line;
    painter.setFont(fonts.caption);
    if (block.lines >= 2) {
        if (block.trackedLine) {
            const QColor trackedHue = layerHue(tokens.brightness, CalendarLayer::tracked);
            paintAppGlyph(painter, QRectF(x, y + 3, 12, 12), 57824, 12, trackedHue);
            painter.setFont(fonts.caption);
            painter.setPen(trackedHue);
            painter.drawStaticText(QPointF(x + 14, y + fonts.topPad), block.secondText);
        } else {
            painter.setPen(secondary);
            painter.drawStaticText(QPointF(x, y + fonts.topPad), block.secondText);
        }
        y += line;
    }
    if (block.lines >= 3) {
        painter.setPen(secondary);
        painter.drawStaticText(QPointF(x, y + fonts.topPad), block.thirdText);
    }
    painter.restore();
    if (block.selected) {
        painter.save();
        painter.setOpacity(block.opacity);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tokens.colors.mePrimary, 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
        painter.restore();
    }
}

CalendarTimeGrid::CalendarTimeGrid(QWidget* parent)
    : QWidget(parent), _header(new CalendarGridHeader(this)), _allDayRow(new CalendarGridAllDayRow(this)),
      _scroll(new QScrollArea(this)), _area(new CalendarGridDayArea(this)), _fonts(std::make_unique<CalendarGridFonts>())
{
    setObjectName(QStringLiteral("calendarTimeGrid"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
    column->addWidget(_allDayRow);
    column->addWidget(_scroll, 1);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The calendar page takes the keys; the grid's scroller is no stop of its own.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setWidgetResizable(false);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_area);
    _scroll->viewport()->setAutoFillBackground(false);
    _area->setObjectName(QStringLiteral("calendarTimeGridDays"));
    _scroll->viewport()->installEventFilter(this);
    installCalendarGridAccessibility();
    _allDayRow->hide();
    relayout();
}

CalendarTimeGrid::~CalendarTimeGrid() = default;

void CalendarTimeGrid::setInputs(CalendarTimeGridInputs inputs)
{
    if (inputs == _inputs && _scrolledFor)
        return;
    _inputs = std::move(inputs);
    relayout();
    // A new first day opens at its own offset; other changes keep the scroll position.
    const std::optional<Instant> first = _inputs.days.isEmpty() ? std::nullopt : std::optional(_inputs.days.first());
    if (first != _scrolledFor) {
        _scrolledFor = first;
        _pendingScroll = int(gridScrollFor(_inputs.days, _inputs.now));
        applyPendingScroll();
    }
}

void CalendarTimeGrid::applyPendingScroll()
{
    if (!_pendingScroll)
        return;
    QScrollBar* bar = _scroll->verticalScrollBar();
    bar->setValue(*_pendingScroll);
    // Before the area is laid out its range may be too short; try again on the next resize.
    if (bar->value() == *_pendingScroll)
        _pendingScroll.reset();
}

bool CalendarTimeGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        relayout();
        applyPendingScroll();
    }
    return QWidget::eventFilter(watched, event);
}

bool CalendarTimeGrid::hasAllDayRow() const
{
    return !_allDayRow->isHidden();
}

double CalendarTimeGrid::columnWidth() const
{
    if (_inputs.days.isEmpty())
        return 0;
    return std::max(0.0, (_area->width() - calendarGrid::kGutterWidth) / double(_inputs.days.size()));
}

int CalendarTimeGrid::scrollOffset() const
{
    return _scroll->verticalScrollBar()->value();
}

QWidget* CalendarTimeGrid::dayArea() const
{
    return _area;
}

std::optional<int> CalendarTimeGrid::columnAt(double x) const
{
    const double cw = columnWidth();
    if (cw <= 0 || x < calendarGrid::kGutterWidth)
        return std::nullopt;
    const int column = int((x - calendarGrid::kGutterWidth) / cw);
    return column < _inputs.days.size() ? std::optional<int>(column) : std::nullopt;
}

std::optional<Instant> CalendarTimeGrid::timeAt(QPointF areaPoint) const
{
    const std::optional<int> column = columnAt(areaPoint.x());
    if (!column)
        return std::nullopt;
    return gridTimeAt(_inputs.days[*column], areaPoint.y());
}

std::optional<CalendarGridSpan> CalendarTimeGrid::spanBetween(QPointF from, QPointF to) const
{
    const std::optional<int> column = columnAt(from.x());
    if (!column)
        return std::nullopt;
    // The span stays in the column it began in, whole half hours from the earlier to past the later.
    const Instant day = _inputs.days[*column];
    const Instant a = gridTimeAt(day, from.y());
    const Instant b = gridTimeAt(day, to.y());
    const Instant start = std::min(a, b);
    const Instant last = std::max(a, b);
    return CalendarGridSpan{day, start, last.plusMicros(30LL * 60 * 1'000'000)};
}

QList<QPair<int, QRectF>> CalendarTimeGrid::busyRects() const
{
    QList<QPair<int, QRectF>> out;
    out.reserve(_busy.size());
    for (const BusyPart& part : _busy)
        out.append({part.column, part.rect});
    return out;
}

QRectF CalendarTimeGrid::busyNamesBox(const QRectF& rect)
{
    return rect.adjusted(4, 2, -4, 0).intersected(QRectF(rect.left(), rect.top(), rect.width(), 14));
}

void CalendarTimeGrid::placeBusy()
{
    _busy.clear();
    const double cw = columnWidth();
    const QFontMetricsF namesMetrics(calendarFont(10, QFont::Normal));
    for (const CalendarBusyBlock& block : _inputs.busyBlocks) {
        const QString names = block.names.join(QStringLiteral(", "));
        for (int i = 0; i < _inputs.days.size(); ++i) {
            const Instant day = _inputs.days[i];
            if (const std::optional<CalendarSpan> span = gridClip(block.start, block.end, day, addDays(day, 1))) {
                const double top = gridTopOf(day, span->start);
                BusyPart part;
                part.column = i;
                part.rect = QRectF(calendarGrid::kGutterWidth + i * cw, top, cw, std::max(0.0, gridTopOf(day, span->end) - top));
                const QRectF box = busyNamesBox(part.rect);
                if (box.width() > 0 && !names.isEmpty())
                    part.namesShown = namesMetrics.elidedText(names, Qt::ElideRight, box.width());
                _busy.append(part);
            }
        }
    }
}

void CalendarTimeGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CalendarTimeGrid::shapeBlockText(CalendarGridBlock& block) const
{
    const double w = block.rect.width() - 10;
    const auto* meeting = std::get_if<CalendarMeetingItem>(&block.item);
    const bool recording = meeting && meeting->capture && meeting->capture->recording;
    block.titleShown = _fonts->titleMetrics.elidedText(gridTitle(block.item, _inputs.viewerId), Qt::ElideRight,
                                                      std::max(0.0, w - 18 - (recording ? 10 : 0)));
    if (block.lines >= 2) {
        const std::optional<QString> tracked = _inputs.showTracked ? trackedLabel(block.item) : std::nullopt;
        block.trackedLine = tracked.has_value();
        block.secondShown = _fonts->captionMetrics.elidedText(tracked ? *tracked : entrySubtitle(block.item),
                                                             Qt::ElideRight, std::max(0.0, w - (tracked ? 14 : 0)));
    }
    if (block.lines >= 3) {
        const QString times = isRunningTracked(block.item)
            ? QString(shortTime(block.start) + QStringLiteral(" \u2013 now"))
            : QString(shortTime(block.start) + QStringLiteral(" \u2013 ") + shortTime(block.end));
        block.thirdShown = _fonts->captionMetrics.elidedText(times, Qt::ElideRight, std::max(0.0, w));
    }
    const auto shaped = [](const QString& text, const QFont& font) {
        QStaticText out(text);
        out.setTextFormat(Qt::PlainText);
        out.setPerformanceHint(QStaticText::AggressiveCaching);
        out.prepare(QTransform(), font);
        return out;
    };
    const bool declined = meeting && meeting->declined;
    block.titleText = shaped(block.titleShown, declined ? _fonts->struck : _fonts->title);
    block.secondText = shaped(block.secondShown, _fonts->caption);
    block.thirdText = shaped(block.thirdShown, _fonts->caption);
    block.shaped = true;
}

void CalendarTimeGrid::followTheme(const AppTokens& tokens)
{
    if (_layerTokens && *_layerTokens == tokens)
        return;
    // Colours and fonts come from the theme: the layer is painted again, the texts shaped again.
    _layerTokens = std::make_unique<AppTokens>(tokens);
    *_fonts = CalendarGridFonts();
    for (CalendarGridBlock& block : _blocks)
        block.shaped = false;
    ++_layerGeneration;
}

void CalendarTimeGrid::keepLayerIfUnmoved(QList<CalendarGridBlock>& blocksBefore, const QList<BusyPart>& busyBefore,
                                          QSize areaBefore)
{
    // A tick of the clock moves only the time line, unless it ends an entry (its opacity) or
    // stretches a running one: then a block's box or look differs below.
    CalendarTimeGridInputs drawn = _inputs;
    drawn.now = Instant();
    bool unmoved = drawn == _layerInputs && _area->size() == areaBefore && busyBefore == _busy
        && blocksBefore.size() == _blocks.size();
    for (qsizetype i = 0; unmoved && i < _blocks.size(); ++i) {
        const CalendarGridBlock& was = blocksBefore[i];
        const CalendarGridBlock& now = _blocks[i];
        unmoved = was.rect == now.rect && was.opacity == now.opacity && was.lines == now.lines
            && was.start == now.start && was.end == now.end && was.selected == now.selected && was.item == now.item;
    }
    if (unmoved) {
        // The same blocks: their shaped texts and outlines stay.
        for (qsizetype i = 0; i < _blocks.size(); ++i)
            _blocks[i] = std::move(blocksBefore[i]);
        return;
    }
    ++_layerGeneration;
    // A block that shows the same texts at the same width keeps them shaped (a moved selection
    // or another entry added shapes nothing again).
    const bool sameShaping = drawn.showTracked == _layerInputs.showTracked && drawn.viewerId == _layerInputs.viewerId;
    _layerInputs = std::move(drawn);
    if (!sameShaping || blocksBefore.isEmpty())
        return;
    QHash<QString, qsizetype> before;
    before.reserve(blocksBefore.size());
    for (qsizetype i = 0; i < blocksBefore.size(); ++i)
        if (blocksBefore[i].shaped)
            before.insert(calendarItemKey(blocksBefore[i].item) + QLatin1Char('/') + QString::number(blocksBefore[i].column), i);
    for (CalendarGridBlock& block : _blocks) {
        const auto it = before.constFind(calendarItemKey(block.item) + QLatin1Char('/') + QString::number(block.column));
        if (it == before.constEnd())
            continue;
        CalendarGridBlock& was = blocksBefore[*it];
        if (!(was.item == block.item) || was.rect.width() != block.rect.width() || was.lines != block.lines
            || was.start != block.start || was.end != block.end)
            continue;
        block.titleShown = std::move(was.titleShown);
        block.secondShown = std::move(was.secondShown);
        block.thirdShown = std::move(was.thirdShown);
        block.trackedLine = was.trackedLine;
        block.titleText = std::move(was.titleText);
        block.secondText = std::move(was.secondText);
        block.thirdText = std::move(was.thirdText);
        block.shaped = true;
    }
}

const QList<CalendarTimeGrid::AccessiblePart>& CalendarTimeGrid::accessibleParts() const
{
    if (_parts)
        return *_parts;
    QList<AccessiblePart>& parts = _parts.emplace();
    const QList<QPair<int, QRectF>> rects = busyRects();
    int index = 0;
    for (const CalendarBusyBlock& block : _inputs.busyBlocks)
        for (const Instant day : _inputs.days)
            if (gridClip(block.start, block.end, day, addDays(day, 1)))
                parts.append({rects.value(index++).second,
                              block.names.join(QStringLiteral(", ")) + QStringLiteral(" busy, ") + shortTime(block.start)
                                  + QStringLiteral(" \u2013 ") + shortTime(block.end),
                              false, false});
    for (const CalendarGridBlock& block : _blocks) {
        const auto* meeting = std::get_if<CalendarMeetingItem>(&block.item);
        const bool recording = meeting && meeting->capture && meeting->capture->recording;
        parts.append({block.rect, entryLabel(block.item) + (recording ? QStringLiteral(", recording") : QString()), true,
                      block.selected});
    }
    return parts;
}

QList<CalendarTimeGrid::HeaderCell> CalendarTimeGrid::headerCells() const
{
    const QFontMetricsF weekdayMetrics(calendarFont(12, QFont::Normal));
    const QFontMetricsF dayMetrics(calendarFont(14, QFont::DemiBold));
    const double cw = columnWidth();
    const double height = kTimeGridHeaderHeight;
    const auto numberWidth = [&dayMetrics](const QString& number) {
        return std::max(dayMetrics.horizontalAdvance(number) + 12, 24.0);
    };
    // Narrow columns drop to the weekday's first letter, then to the number alone, so
    // neighbouring days never print over each other; the whole row takes one form.
    const auto weekdayIn = [](const QString& full, int form) { return form == 0 ? full : form == 1 ? full.left(1) : QString(); };
    int form = 0;
    for (const Instant day : _inputs.days) {
        const QString full = formatDate(day, QStringLiteral("EEE"));
        const double nw = numberWidth(formatDate(day, QStringLiteral("d")));
        while (form < 2 && weekdayMetrics.horizontalAdvance(weekdayIn(full, form)) + 4 + nw > cw - 4)
            ++form;
    }
    // Columns narrower than a number: only every step-th day keeps its number, the others
    // stay blank, so no two numbers share pixels.
    int step = 1;
    if (form == 2) {
        double widest = 0;
        for (const Instant day : _inputs.days)
            widest = std::max(widest, numberWidth(formatDate(day, QStringLiteral("d"))));
        while (step < _inputs.days.size() && widest + 2 > cw * step)
            ++step;
    }
    QList<HeaderCell> cells;
    for (int i = 0; i < _inputs.days.size(); ++i) {
        const Instant day = _inputs.days[i];
        HeaderCell cell;
        if (i % step != 0) {
            cells.append(cell);
            continue;
        }
        cell.number = formatDate(day, QStringLiteral("d"));
        cell.weekday = weekdayIn(formatDate(day, QStringLiteral("EEE")), form);
        const double nw = numberWidth(cell.number);
        const double ww = cell.weekday.isEmpty() ? 0 : std::ceil(weekdayMetrics.horizontalAdvance(cell.weekday));
        const double gap = cell.weekday.isEmpty() ? 0 : 4;
        const double cellLeft = calendarGrid::kGutterWidth + i * cw;
        const double whole = ww + gap + nw;
        // A number wider than its column stays within the day columns.
        const double last = calendarGrid::kGutterWidth + _inputs.days.size() * cw - whole;
        const double start =
            std::max(double(calendarGrid::kGutterWidth), std::min(cellLeft + (cw - whole) / 2, last));
        cell.weekdayBox = QRectF(start, 0, ww, height);
        cell.numberBox = QRectF(start + ww + gap, (height - 24) / 2.0, nw, 24);
        // One pushed back from the end onto the number before it stays blank.
        const auto before = std::find_if(cells.crbegin(), cells.crend(),
                                         [](const HeaderCell& shown) { return !shown.number.isEmpty(); });
        if (before != cells.crend() && before->numberBox.intersects(cell.numberBox))
            cell = HeaderCell();
        cells.append(cell);
    }
    return cells;
}

void CalendarTimeGrid::relayout()
{
    ++_generation;
    _parts.reset();
    *_fonts = CalendarGridFonts();
    const int width = std::max(_scroll->viewport()->width(), int(calendarGrid::kGutterWidth));
    const QSize areaBefore = _area->size();
    _area->resize(width, int(calendarGrid::kDayHeight) + _inputs.bottomClearance);
    const double cw = columnWidth();
    QList<CalendarGridBlock> blocksBefore = std::move(_blocks);
    const QList<BusyPart> busyBefore = _busy;
    _blocks.clear();
    for (int i = 0; i < _inputs.days.size(); ++i) {
        const Instant day = _inputs.days[i];
        for (const PlacedEntry& placed : layoutDay(_inputs.items, day, _inputs.now)) {
            CalendarGridBlock block;
            block.item = placed.item;
            block.column = i;
            block.start = placed.start;
            block.end = placed.end;
            const double height = gridHeightOf(placed.start, placed.end);
            // A short piece just before midnight is raised to keep its floor height inside the day.
            const double top = std::min(gridTopOf(day, placed.start), calendarGrid::kDayHeight - height);
            block.rect = QRectF(calendarGrid::kGutterWidth + i * cw + placed.left * (cw - 4) + 2, std::max(0.0, top),
                                placed.width * (cw - 4) - 2, height);
            block.lines = gridLinesThatFit(12, 1.5, 1, height);
            block.opacity = gridEntryOpacity(placed.item, placed.end, _inputs.now);
            block.selected = _inputs.selectedKey && *_inputs.selectedKey == calendarItemKey(placed.item);
            _blocks.append(block);
        }
    }
    placeBusy();
    keepLayerIfUnmoved(blocksBefore, busyBefore, areaBefore);
    _allDay = allDayBuckets(_inputs.days, _inputs.items);
    bool anyAllDay = false;
    for (const QList<CalendarItem>& bucket : _allDay)
        anyAllDay = anyAllDay || !bucket.isEmpty();
    _allDayRow->setVisible(anyAllDay);
    if (anyAllDay)
        _allDayRow->refit();
    _header->update();
    _area->update();
}

} // namespace tolvik
