#pragma once

#include "widgets/calendar/calendar_cells_accessible.h"
#include "models/calendar/calendar_item.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace tolvik {

struct CalendarMonthGridInputs
{
    QList<Instant> days; // whole weeks of local midnights
    int month = 1;       // days of other months are drawn as outside
    QList<CalendarItem> items;
    Instant now;
    std::optional<QString> selectedKey;
    int bottomClearance = 0; // room under the last week for the floating composer
    bool operator==(const CalendarMonthGridInputs&) const = default;
};

// One day cell as drawn: its shown entries (at most four) and how many more it holds.
struct CalendarMonthCell
{
    Instant day;
    bool outside = false;
    bool today = false;
    QRectF rect;
    QList<CalendarItem> shown;
    int more = 0;
};

// The Month body: weekday names over whole weeks, each day with its number and first four
// entries. Taps go out by signal.
class CalendarMonthGrid : public QWidget, public CalendarCellsAccessibleSource
{
    Q_OBJECT

public:
    explicit CalendarMonthGrid(QWidget* parent = nullptr);

    void setInputs(CalendarMonthGridInputs inputs);
    const CalendarMonthGridInputs& inputs() const { return _inputs; }
    const QList<CalendarMonthCell>& cells() const { return _cells; }
    // Where a cell's parts are, for pointer hits (and tests).
    QRectF numberRect(int cell) const;
    QRectF entryRect(int cell, int index) const;
    QRectF moreRect(int cell) const;
    // Each day, then its shown entries, as assistive technology reads them.
    QList<CalendarAccessibleCell> accessibleCells() const override;

Q_SIGNALS:
    void entrySelected(const CalendarItem& item);
    void dayOpened(Instant day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void relayout();

    CalendarMonthGridInputs _inputs;
    QHash<QString, QList<CalendarItem>> _buckets;
    QList<CalendarMonthCell> _cells;
};

} // namespace tolvik
