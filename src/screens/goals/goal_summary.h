#pragma once

#include "models/goals/goal.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppInput;
class GoalPersonNames;
class LatestFromWendo;
class StateContainer;

// "this goal" unless the title has a character other than white space (then the title as it is).
QString goalTitleOr(const Goal& goal);
// A reading as the number field starts it: whole readings without a decimal part, else the
// shortest decimal form; empty without one.
QString goalMetricEditText(std::optional<double> reading);
// A typed reading: decimal (C locale) after trimming; none for text that does not parse or is not finite.
std::optional<double> goalMetricTyped(const QString& text);

// A 12-point strip: the 4-point progress track filled to the fraction (clamped), and with an
// expected fraction a 2-point mark centred on that place ("Expected by today"). Reads as the label
// and the unclamped percent.
class PaceBar : public QWidget
{
public:
    static constexpr int kHeight = 12;

    PaceBar(double fraction, std::optional<double> expected, QString label, QWidget* parent = nullptr);

    void setValues(double fraction, std::optional<double> expected, QString label);
    double fraction() const { return _fraction; }
    // Null without an expected fraction.
    QWidget* mark() const { return _mark; }
    // "50%".
    QString valueText() const;

    QSize sizeHint() const override { return {200, kHeight}; }
    QSize minimumSizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeMark();

    double _fraction = 0;
    std::optional<double> _expected;
    QString _label;
    QWidget* _mark = nullptr;
};

// The metric's value and target; with the edit right a tap opens a number field that records a
// changed reading when it loses the focus (Escape closes it without one).
class GoalMetricValue : public QWidget
{
public:
    GoalMetricValue(StateContainer& state, Goal goal, bool canEdit, QWidget* parent = nullptr);
    ~GoalMetricValue() override;

    // A reread goal does not end editing.
    void setGoal(Goal goal, bool canEdit);
    bool isEditing() const { return _field != nullptr; }
    // Ignored without the edit right.
    void startEditing();
    void cancel();
    void commit();

    QString valueText() const;
    QString targetText() const;
    // The pressable value, or the plain one without the edit right.
    QWidget* valueArea() const { return _value; }
    // Null unless editing.
    AppInput* field() const { return _field; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildValue();

    QPointer<StateContainer> _state;
    Goal _goal;
    bool _canEdit = false;
    QWidget* _value = nullptr;
    QLabel* _target = nullptr;
    AppInput* _field = nullptr;
};

// The goal's summary card ("goal-summary"): its number against the target with its evidence (or
// the task count and an offer to pick one), the pace bar, then the assistant's latest update.
class GoalSummary : public QWidget
{
public:
    GoalSummary(StateContainer& state, Goal goal, bool canEdit, QWidget* parent = nullptr);
    ~GoalSummary() override;

    void setGoal(Goal goal, bool canEdit);
    const Goal& goal() const { return _goal; }

    // Null when the goal has no metric.
    GoalMetricValue* metricValue() const { return _metric; }
    PaceBar* paceBar() const { return _pace; }
    LatestFromWendo* latest() const { return _latest; }
    // Texts shown, for readers and tests: "No number yet", "1 of 3 tasks done", "Needs evidence"...
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildUpper();

    QPointer<StateContainer> _state;
    Goal _goal;
    bool _canEdit = false;
    GoalPersonNames* _names = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _upper = nullptr;
    GoalMetricValue* _metric = nullptr;
    PaceBar* _pace = nullptr;
    LatestFromWendo* _latest = nullptr;
    bool _hadMetric = false;
};

} // namespace tolvik
