#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_detail.h"
#include "models/teams/team.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AnchoredMenu;
class AppInput;
class GoalPersonNames;
class GoalsNotifier;
class StateContainer;
class TaskDueDateChip;
class TaskIconPainter;
class WrapRow;

// "2025-03-05": the day's own year, month and day, zero-padded.
QString goalCalendarDay(const QDate& day);
// The groups a goal may be put in: the workspace's function groups, then its product groups.
QList<Team> goalGroupChoices(const QList<Team>& groups);

// Where the goal views go: a location opened on top; empty: the router above the view.
using GoalsGo = std::function<void(const QString& location)>;

// The goal's title in place ("goal-title"): saved when the field is left or closed with an edit,
// Escape puts the last saved title back, a blank title is never saved. A just-created goal opens
// with the field focused and its title selected, once.
class GoalTitleField : public QWidget
{
public:
    GoalTitleField(StateContainer& state, Goal goal, bool canEdit, QWidget* parent = nullptr);
    ~GoalTitleField() override;

    // A changed title replaces the text only while the field is not focused.
    void setGoal(Goal goal, bool canEdit);
    AppInput* input() const { return _input; }
    const QString& committedTitle() const { return _committed; }
    QString text() const;
    void commit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePendingFocus();

    QPointer<StateContainer> _state;
    QPointer<GoalsNotifier> _goals;
    Goal _goal;
    bool _canEdit = false;
    QString _committed;
    AppInput* _input = nullptr;
};

// A label and links to other goals, ", " between them.
class GoalLinksLine : public QWidget
{
public:
    GoalLinksLine(const QString& label, const QList<GoalParentRef>& refs, GoalsGo go = {}, QWidget* parent = nullptr);
    QString text() const;

private:
    QString _text;
};

// The goal's groups as chips and, with the edit right and choices, the picker that adds or
// removes one.
class GoalGroupChips : public QWidget
{
public:
    GoalGroupChips(StateContainer& state, Goal goal, bool canEdit, QWidget* parent = nullptr);
    ~GoalGroupChips() override;

    void setGoal(Goal goal, bool canEdit);
    QStringList chipNames() const;
    // Null without the edit right or choices.
    AnchoredMenu* picker() const { return _picker; }
    const QList<Team>& choices() const { return _choices; }
    // Adds the goal to the group or takes it out.
    [[nodiscard]] QCoro::Task<void> toggle(Team group);

private:
    void rebuild();

    QPointer<StateContainer> _state;
    Goal _goal;
    bool _canEdit = false;
    QList<Team> _choices;
    WrapRow* _row = nullptr;
    AnchoredMenu* _picker = nullptr;
};

// Status, owner, due date, the goals it feeds and its groups, on one wrapping line.
class GoalFactsLine : public QWidget
{
public:
    GoalFactsLine(StateContainer& state, Goal goal, bool canEdit, GoalsGo go = {}, QWidget* parent = nullptr);
    ~GoalFactsLine() override;

    void setGoal(Goal goal, bool canEdit);
    TaskDueDateChip* dueDate() const { return _due; }
    GoalGroupChips* groups() const { return _groups; }
    // Null when the goal feeds no goal or strategy.
    GoalLinksLine* feeds() const { return _feeds; }
    QString ownerText() const;
    // Sets (or with none clears) the due date.
    [[nodiscard]] QCoro::Task<void> setDue(std::optional<QDate> day);

private:
    void rebuild();

    QPointer<StateContainer> _state;
    Goal _goal;
    bool _canEdit = false;
    GoalsGo _go;
    GoalPersonNames* _names = nullptr;
    WrapRow* _row = nullptr;
    TaskDueDateChip* _due = nullptr;
    GoalGroupChips* _groups = nullptr;
    GoalLinksLine* _feeds = nullptr;
    QWidget* _owner = nullptr;
};

// A muted icon and an assistant link that sends the prompt about the goal.
class SuggestRow : public QWidget
{
public:
    SuggestRow(StateContainer& state, const QString& label, const QString& prompt, const Goal& goal,
               QWidget* parent = nullptr);
};

// A titled list of goal rows with its count; the empty text when given and nothing is listed.
class PlanningRows : public QWidget
{
public:
    PlanningRows(StateContainer& state, const QString& title, const QString& contextGoalId, const QList<Goal>& goals,
                 std::optional<QString> emptyText = std::nullopt, GoalsGo go = {}, QWidget* parent = nullptr);
    qsizetype rowCount() const { return _rows; }

private:
    qsizetype _rows = 0;
};

// A titled list of goal rows that ends with a way to ask the assistant to add to it (and, when
// asked to, the same in its header).
class PlanningList : public QWidget
{
public:
    PlanningList(StateContainer& state, const QString& title, const QList<Goal>& goals, const Goal& pageGoal,
                 const QString& suggestLabel, const QString& prompt, bool headerAsk, GoalsGo go = {},
                 QWidget* parent = nullptr);
};

// The Overview tab: "Done when" (or an offer to draft it), the milestones, the goals that feed
// it and the team.
class GoalOverviewTab : public QWidget
{
public:
    GoalOverviewTab(StateContainer& state, GoalDetail detail, bool canEdit, GoalsGo go = {}, QWidget* parent = nullptr);
    QString doneWhenText() const;

private:
    QString _doneWhen;
};

// The prompts the goal page's assistant buttons send.
QString goalDoneWhenPrompt(const Goal& goal);

} // namespace tolvik
