#pragma once

#include "models/time_tracking/week_report.h"
#include "providers/time_tracking/cached_week_reads.h"
#include "utils/async/next_turn_call.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AppInput;
class KeyedList;
class SmallButton;
class StateContainer;
class WeekStepper;

// A rate typed in the rate panel: the trimmed text as a decimal from 0 to 100000, else none.
std::optional<double> rateFieldValue(const QString& text);
// A rate as the panel opens with it: exactly two decimals, empty without one.
QString rateFieldText(const std::optional<double>& rate);

// The panel that sets one person's hourly rate in a workspace; `finished` tells whether it saved.
class RatePanel : public QWidget
{
    Q_OBJECT

public:
    RatePanel(StateContainer& state, QString teamId, WeekPerson person, QWidget* parent = nullptr);

    AppInput* field() const { return _field; }
    SmallButton* saveButton() const { return _save; }
    SmallButton* cancelButton() const { return _cancel; }
    const std::optional<QString>& error() const { return _error; }
    bool isSaving() const { return _saving; }
    void save();

Q_SIGNALS:
    void finished(bool saved);

private:
    void refresh();

    StateContainer& _state;
    QString _teamId;
    WeekPerson _person;
    bool _saving = false;
    std::optional<QString> _error;
    AppInput* _field = nullptr;
    QWidget* _errorLine = nullptr;
    SmallButton* _cancel = nullptr;
    SmallButton* _save = nullptr;
};

// Everyone's week in the active workspace as the server reports it: the totals beside the
// stepper, a row per person (open one at a time) and, for those who may, each rate to set.
class TeamWeekView : public QWidget
{
    Q_OBJECT

public:
    explicit TeamWeekView(StateContainer& state, QWidget* parent = nullptr);
    ~TeamWeekView() override;

    static QString limitedNote()
    {
        return QStringLiteral("You see everyone's hours on work you can see. Rates, worth and pay are for this "
                              "workspace's owners, and your own.");
    }

    Instant week() const { return _week; }
    void setWeek(Instant week);
    void toggle(const QString& userId);
    // Opens the rate panel; a save reads the report again.
    void setRate(const WeekPerson& person);
    void rebuildNow();

    KeyedList* list() const { return _list; }
    WeekStepper* stepper() const { return _stepper; }
    // The person rows' keys and the widget shown for one ("note", "person:<id>", "empty", "status").
    QStringList rowKeys() const;
    QWidget* rowFor(const QString& key) const;
    std::optional<QString> expandedUserId() const { return _expanded; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Rows;
    friend class Rows;
    void placeHeader();
    void watchReport();
    void build();

    StateContainer& _state;
    Instant _week;
    std::optional<QString> _expanded;
    std::optional<WeekReportKey> _key;
    CachedRead<WeekReport> _read;
    QObject* _watch = nullptr;
    NextTurnCall _buildLater{this, [this] { build(); }};
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QBoxLayout* _headerRow = nullptr;
    bool _headerHasTotals = false;
    WeekStepper* _stepper = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
