#pragma once

#include "core/calendar/calendar_days.h"
#include "widgets/calendar/calendar_cells_accessible.h"

#include <QList>
#include <QRectF>
#include <QWidget>

namespace tolvik {

class AppButton;
class OptionPicker;

// The picker options: one per view mode, in order, labelled by the mode.
struct CalendarViewOption
{
    CalendarViewMode value;
    QString text;
};
const QList<CalendarViewOption>& calendarViewOptions();

// The header's view picker: shows a mode and tells the one picked (the screen stores it for the
// window's width class).
class CalendarViewPicker : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarViewPicker(QWidget* parent = nullptr);
    void setMode(CalendarViewMode mode);
    CalendarViewMode mode() const { return _mode; }
    // An option picker over calendarViewOptions, its menu 224 wide under the trigger's end.
    OptionPicker* picker() const { return _picker; }

Q_SIGNALS:
    void picked(CalendarViewMode mode);

private:
    CalendarViewMode _mode = CalendarViewMode::week;
    OptionPicker* _picker;
};

// The navigation's mini month of the anchor: a header with paging and a grid of whole weeks.
class CalendarMiniMonth : public QWidget, public CalendarCellsAccessibleSource
{
    Q_OBJECT

public:
    explicit CalendarMiniMonth(QWidget* parent = nullptr);
    void setDays(Instant anchor, Instant now);
    Instant anchor() const { return _anchor; }
    const QList<Instant>& days() const { return _days; }
    QRectF dayRect(int index) const;
    QString title() const;
    // The days as assistive technology reads them; the anchor's is selected.
    QList<CalendarAccessibleCell> accessibleCells() const override;
    AppButton* previousButton() const { return _previous; }
    AppButton* nextButton() const { return _next; }
    QSize sizeHint() const override;
    // Its rows are as tall as a seventh of its width allows: the whole month at that width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The anchor the user asked for: a picked day's midnight or the 1st of a paged month.
    void anchorPicked(Instant anchor);
    // After a day was picked (the views sheet closes on it).
    void navigated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double gridTop() const;
    Instant _anchor;
    Instant _now;
    QList<Instant> _days;
    AppButton* _previous;
    AppButton* _next;
};

// Seven days, Monday to Sunday, of the selected day's week.
class CalendarWeekStrip : public QWidget, public CalendarCellsAccessibleSource
{
    Q_OBJECT

public:
    explicit CalendarWeekStrip(QWidget* parent = nullptr);
    void setDays(Instant selected, Instant today);
    const QList<Instant>& days() const { return _days; }
    Instant selected() const { return _selected; }
    QRectF cellRect(int index) const;
    QList<CalendarAccessibleCell> accessibleCells() const override;
    QSize sizeHint() const override { return {320, 56}; }

Q_SIGNALS:
    void picked(Instant day);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Instant _selected;
    Instant _today;
    QList<Instant> _days;
};

} // namespace tolvik
