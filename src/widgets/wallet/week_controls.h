#pragma once

#include "utils/time/instant.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace tolvik {

class AppIconButton;

// The week stepper: "Previous week", the week's label, "Next week" (disabled on the current
// week, so no future week shows). Steps are seven calendar days, from local Monday to Monday.
class WeekStepper : public QWidget
{
    Q_OBJECT

public:
    // `now`: one reading of the caller's clock, for which week is this one.
    WeekStepper(Instant week, Instant now, QWidget* parent = nullptr);

    // "This week" from the current week on, else "Mar 3 – Mar 9".
    static QString label(Instant week, Instant now);
    static Instant step(Instant week, int weeks);

    QString labelText() const;
    AppIconButton* previousButton() const { return _previous; }
    AppIconButton* nextButton() const { return _next; }

Q_SIGNALS:
    void changed(Instant week);

private:
    Instant _week;
    QLabel* _label = nullptr;
    AppIconButton* _previous = nullptr;
    AppIconButton* _next = nullptr;
};

// One figure of a week: a small dimmed label, the value in bold tabular figures, and an optional
// dimmed second line.
class WeekFigure : public QWidget
{
    Q_OBJECT

public:
    WeekFigure(const QString& label, const QString& value, std::optional<QString> sub = {}, bool alignEnd = false,
               QWidget* parent = nullptr);

    QString labelText() const { return _label; }
    QString valueText() const { return _value; }
    std::optional<QString> subText() const { return _sub; }

private:
    QString _label;
    QString _value;
    std::optional<QString> _sub;
};

struct WeekBreakdownRow
{
    std::optional<QColor> color; // a dot before the label when given
    QString label;
    qint64 minutes = 0;
};

// A titled list of minutes: a dot in the row's colour, the label, the minutes dimmed.
class WeekBreakdown : public QWidget
{
    Q_OBJECT

public:
    WeekBreakdown(const QString& title, std::vector<WeekBreakdownRow> rows, QWidget* parent = nullptr);

    const std::vector<WeekBreakdownRow>& rows() const { return _rows; }

private:
    std::vector<WeekBreakdownRow> _rows;
};

} // namespace tolvik
