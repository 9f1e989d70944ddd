#pragma once

#include "models/time_tracking/week_report.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

namespace tolvik {

class WeekDayColumn;

// A week's tracked minutes per day as bars, Monday first: the minutes above each bar ("—" under
// a minute), the weekday's short name below. Bars are scaled to the week's largest day and never
// shorter than 4 % of the area. Selectable, each column is a button telling `daySelected`;
// read-only, the bars show at half strength.
class WeekDayBars : public QWidget
{
    Q_OBJECT

public:
    WeekDayBars(std::vector<WeekDay> days, double barAreaHeight, std::optional<Instant> selected, bool selectable,
                QWidget* parent = nullptr);

    void setDays(std::vector<WeekDay> days, std::optional<Instant> selected);

    // The bar's height over the area's, 0.04 to 1.
    static double barFraction(qint64 minutes, qint64 scale);
    // The largest minutes of the week, at least 1.
    static qint64 scaleOf(const std::vector<WeekDay>& days);
    // Calendar year, month and day in the local zone.
    static bool sameDay(Instant a, Instant b);

    int columnCount() const { return int(_columns.size()); }
    WeekDayColumn* column(int index) const { return _columns.at(index); }

Q_SIGNALS:
    void daySelected(Instant day);

private:
    void rebuild();

    std::vector<WeekDay> _days;
    double _barAreaHeight;
    std::optional<Instant> _selected;
    bool _selectable;
    QList<WeekDayColumn*> _columns;
};

// One day of WeekDayBars.
class WeekDayColumn : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { stub, readOnly, selected, other };

    WeekDayColumn(WeekDay day, double barHeight, double barAreaHeight, Tone tone, bool selectable,
                  QWidget* parent = nullptr);

    QString valueText() const;
    QString weekdayText() const;
    double barHeight() const { return _barHeight; }
    Tone tone() const { return _tone; }
    bool isSelectable() const { return _selectable; }
    QColor barColor() const;
    const WeekDay& day() const { return _day; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    WeekDay _day;
    double _barHeight;
    double _barAreaHeight;
    Tone _tone;
    bool _selectable;
};

} // namespace tolvik
