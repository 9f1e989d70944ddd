#pragma once

#include "models/time_tracking/week_report.h"
#include "models/time_tracking/my_week_days.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "utils/async/next_turn_call.h"

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
class TrackedBlockRow;
class WeekDayBars;
class WeekFigure;
class WeekStepper;

// The user's own week in the active workspace: the total with what is unsorted, worth and paid as
// the server's report gives them, a bar per day and the chosen day's blocks, then the report's
// split by project and by kind. The wallet screen makes it anew for another user or workspace.
class MyWeekView : public QScrollArea
{
    Q_OBJECT

public:
    explicit MyWeekView(StateContainer& state, QWidget* parent = nullptr);
    ~MyWeekView() override;

    Instant week() const { return _week; }
    void setWeek(Instant week);
    void chooseDay(Instant day);
    void toggleRow(const QString& entryId);
    // Builds now what a change asked for.
    void rebuildNow();

    // What the last build showed.
    Instant shownDay() const { return _shown; }
    const std::vector<MyWeekDay>& days() const { return _days; }
    bool readsReport() const { return _reportKey.has_value(); }
    std::optional<WeekPerson> person() const { return _person; }
    QList<WeekFigure*> figures() const;
    WeekStepper* stepper() const { return _stepper; }
    WeekDayBars* bars() const { return _bars; }
    QList<TrackedBlockRow*> rows() const;
    // The centred line in place of blocks, or empty.
    QString emptyText() const { return _emptyText; }
    QString dayHeaderText() const { return _dayHeader; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void watchInputs();
    void build();

    StateContainer& _state;
    Instant _week;
    std::optional<Instant> _chosenDay;
    std::optional<QString> _expandedEntryId;
    std::optional<WeekReportKey> _reportKey;
    QObject* _watch = nullptr;
    NextTurnCall _buildLater{this, [this] { build(); }};

    std::vector<MyWeekDay> _days;
    Instant _shown;
    std::optional<WeekPerson> _person;
    QString _emptyText;
    QString _dayHeader;
    QWidget* _content = nullptr;
    QVBoxLayout* _column = nullptr;
    WeekStepper* _stepper = nullptr;
    WeekDayBars* _bars = nullptr;
};

} // namespace tolvik
