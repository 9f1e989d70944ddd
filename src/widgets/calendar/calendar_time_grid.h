#pragma once

#include "models/calendar/calendar_busy.h"
#include "models/calendar/calendar_entry_rules.h"

#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;

namespace tolvik {

class CalendarGridDayArea;
struct CalendarGridFonts;
struct AppTokens;
class CalendarGridHeader;
class CalendarGridAllDayRow;

// The draft of a new entry as the grid draws it.
struct CalendarGridDraft
{
    Instant start;
    Instant end;
    QString title;
    bool operator==(const CalendarGridDraft&) const = default;
};

// A stretch of one column marked by dragging over it: whole half hours of that day.
struct CalendarGridSpan
{
    Instant day;
    Instant start;
    Instant end;
    bool operator==(const CalendarGridSpan&) const = default;
};

struct CalendarTimeGridInputs
{
    QList<Instant> days; // local midnights, 1, 4 or 7 of them
    QList<CalendarItem> items;
    Instant now;
    bool showTracked = false;
    QList<CalendarBusyBlock> busyBlocks;
    std::optional<QString> selectedKey;
    std::optional<CalendarGridDraft> draft;
    std::optional<QString> viewerId;
    int bottomClearance = 0; // room under the last hour for the floating composer
    bool operator==(const CalendarTimeGridInputs&) const = default;
};

// One entry block as placed in the day area (the area's coordinates).
struct CalendarGridBlock
{
    CalendarItem item;
    int column = 0;
    Instant start; // cut to the day
    Instant end;
    QRectF rect;
    int lines = 1;
    double opacity = 1;
    bool selected = false;
    // The lines as drawn, cut to the block's width: title, then subtitle or tracked note, then times.
    QString titleShown;
    QString secondShown;
    QString thirdShown;
    bool trackedLine = false;
    // The same lines shaped once, drawn each frame without shaping again.
    QStaticText titleText;
    QStaticText secondText;
    QStaticText thirdText;
    bool shaped = false; // the texts above are made on the block's first paint
};

// The Day, four-day and Week body: a header row, an all-day row when a shown day has one, and
// 24 scrolling hours with a gutter, busy time, entries side by side, the draft and the time
// line. It keeps only its scroll position; every action goes out by signal.
class CalendarTimeGrid : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarTimeGrid(QWidget* parent = nullptr);
    ~CalendarTimeGrid() override;

    void setInputs(CalendarTimeGridInputs inputs);
    const CalendarTimeGridInputs& inputs() const { return _inputs; }

    bool hasAllDayRow() const;
    // The placed entry blocks of every column, column by column.
    const QList<CalendarGridBlock>& blocks() const { return _blocks; }
    // The busy blocks cut to each column, with their rectangles.
    QList<QPair<int, QRectF>> busyRects() const;
    int scrollOffset() const;
    QWidget* dayArea() const;
    QScrollArea* scrollArea() const { return _scroll; }
    double columnWidth() const;
    // The half hour under a point of the day area; none outside the columns.
    std::optional<Instant> timeAt(QPointF areaPoint) const;
    // The span a drag from `from` to `to` marks, in the column it began in; none outside the columns.
    std::optional<CalendarGridSpan> spanBetween(QPointF from, QPointF to) const;

    // A day's header as painted: the weekday ("Mon", its first letter in a narrow column, or none
    // when only the number fits) and the day number, with their boxes in the header.
    struct HeaderCell
    {
        QString weekday;
        QRectF weekdayBox;
        QString number;
        QRectF numberBox;
    };
    QList<HeaderCell> headerCells() const;

    // What assistive technology reads of the day area: its busy blocks, then its entry blocks,
    // each with its box in the area's coordinates. Counts up on every new layout.
    struct AccessiblePart
    {
        QRectF rect;
        QString label;
        bool entry = false;
        bool selected = false;
    };
    const QList<AccessiblePart>& accessibleParts() const;
    quint64 layoutGeneration() const { return _generation; }
    // Times the day area painted its blocks into its screenful layer (once per strip a scroll
    // uncovered): a frame that changed nothing under the time line copies the layer instead.
    quint64 layerPaints() const { return _layerPaints; }

Q_SIGNALS:
    void entrySelected(const CalendarItem& item);
    void timeTapped(Instant start);
    // A drag over an empty stretch of a column: a new entry of that span.
    void spanChosen(Instant start, Instant end);
    void taskDropped(const CalendarTaskRef& task, Instant start);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CalendarGridDayArea;
    friend class CalendarGridAllDayRow;
    void relayout();
    void applyPendingScroll();
    // The column under x of the day area; none in the gutter or past the last day.
    std::optional<int> columnAt(double x) const;
    void shapeBlockText(CalendarGridBlock& block) const;
    void placeBusy();
    struct BusyPart;
    // After a layout: keeps the day area's layer (and the blocks' shaped texts) when the blocks
    // and busy time came out as they were, else marks the layer out of date.
    // At each paint: a theme other than the layer's paints the layer and shapes the texts again.
    void followTheme(const AppTokens& tokens);
    void keepLayerIfUnmoved(QList<CalendarGridBlock>& blocksBefore, const QList<BusyPart>& busyBefore, QSize areaBefore);
    // Where a busy block's names go: its top line, inset.
    static QRectF busyNamesBox(const QRectF& rect);

    CalendarTimeGridInputs _inputs;
    QList<CalendarGridBlock> _blocks;
    // Each busy block cut to each column, with its names as drawn: placed once per layout, not
    // again (with its day arithmetic) on every paint.
    struct BusyPart
    {
        int column = 0;
        QRectF rect;
        QString namesShown;
        bool operator==(const BusyPart&) const = default;
    };
    QList<BusyPart> _busy;
    QList<QList<CalendarItem>> _allDay;
    CalendarGridHeader* _header;
    CalendarGridAllDayRow* _allDayRow;
    QScrollArea* _scroll;
    CalendarGridDayArea* _area;
    std::optional<Instant> _scrolledFor; // the first day the scroll position belongs to
    std::optional<int> _dropColumn;
    std::optional<int> _pendingScroll;
    std::unique_ptr<CalendarGridFonts> _fonts;
    quint64 _generation = 0;
    // Counts up when what the day area's layer shows changed (not on a tick of the clock alone).
    quint64 _layerGeneration = 0;
    quint64 _layerPaints = 0;
    CalendarTimeGridInputs _layerInputs; // the inputs the layer was laid out from, without `now`
    std::unique_ptr<AppTokens> _layerTokens; // the theme the layer and the shaped texts are of
    mutable std::optional<QList<AccessiblePart>> _parts; // made when first read after a layout
};

} // namespace tolvik
