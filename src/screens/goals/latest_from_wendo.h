#pragma once

#include "models/goals/goal.h"
#include "screens/goals/goal_blocker_adapter.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;

// What the lists of the latest update reach outside the goal.
struct LatestFromWendoCalls
{
    std::function<void(QWidget* context, const WorkRef& ref)> open; // empty: the window's opener
    std::function<void(const QString& location)> replace;           // a task's page; empty: the router
    goal_blockers::MakeTask makeTask;                                 // empty: the account's blocker writes
};

// A titled list: the first 3 rows, then "+N more" (N counting the rows the server knows but did
// not send); the link shows them all for the life of the view.
class UpdateList : public QWidget
{
public:
    static constexpr int kShortRows = 3;

    UpdateList(const QString& title, QList<QWidget*> rows, std::optional<qint64> total = std::nullopt,
               QWidget* parent = nullptr);

    const QString& title() const { return _title; }
    bool isExpanded() const { return _expanded; }
    void expand();
    qsizetype shownRows() const;
    // Null unless short with hidden rows.
    QWidget* moreLink() const { return _more; }
    // "+2 more", "5 more not shown", or empty.
    QString moreText() const;

private:
    void refresh();

    QString _title;
    QList<QWidget*> _rows;
    qint64 _total;
    bool _expanded = false;
    QVBoxLayout* _column = nullptr;
    QWidget* _more = nullptr;
    QLabel* _notShown = nullptr;
};

// A row's text and, under it, one chip per work reference.
class UpdateRow : public QWidget
{
public:
    explicit UpdateRow(const GoalUpdateRow& row, std::function<void(const WorkRef&)> open = {},
                       QWidget* parent = nullptr);
};

// The one action of a blocker ("blocker-action-<id>"): open what it waits on or the blocked task,
// stage a reminder in the goal's assistant thread, or make it a task (once at a time).
class BlockerActionButton : public QWidget
{
public:
    BlockerActionButton(StateContainer& state, Goal goal, Blocker blocker, LatestFromWendoCalls calls,
                        QWidget* parent = nullptr);

    const goal_blockers::BlockerAction& action() const { return _action; }
    bool isBusy() const { return _busy; }
    // Null for the staged reminder and when nothing is shown.
    AppButton* button() const { return _button; }
    [[nodiscard]] QCoro::Task<void> makeTask();

private:
    QPointer<StateContainer> _state;
    Goal _goal;
    Blocker _blocker;
    LatestFromWendoCalls _calls;
    goal_blockers::BlockerAction _action;
    AppButton* _button = nullptr;
    bool _busy = false;
};

// One open blocker ("goal-blocking-<id>"): its headline, the blocked task (when not the goal's
// own), what it waits on, and its action.
class BlockingRow : public QWidget
{
public:
    BlockingRow(StateContainer& state, const Goal& goal, const Blocker& blocker, LatestFromWendoCalls calls,
                QWidget* parent = nullptr);

    QString headline() const;
    BlockerActionButton* actionButton() const { return _action; }
    // Null on the goal's own task.
    QWidget* taskLink() const { return _taskLink; }

private:
    QLabel* _headline = nullptr;
    QWidget* _taskLink = nullptr;
    BlockerActionButton* _action = nullptr;
};

// The place of each list in the latest update: a section's index, or -1 for "Blocking", which
// follows the first "Moved" section (or leads without one).
QList<int> latestListOrder(const QList<GoalUpdateSection>& sections, bool blocking);

// The lower part of the goal summary: the header, the assistant's text (or the invitation and
// "What would help?"), then the sections and the goal's blockers three to a row from 576 points.
class LatestFromWendo : public QWidget
{
public:
    static constexpr int kColumnsFrom = 576;

    LatestFromWendo(StateContainer& state, Goal goal, LatestFromWendoCalls calls = {}, QWidget* parent = nullptr);
    ~LatestFromWendo() override;

    void setGoal(Goal goal);
    const QList<UpdateList*>& lists() const { return _lists; }
    bool listsInColumns() const { return _columns; }
    QString bodyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeLists();

    QPointer<StateContainer> _state;
    Goal _goal;
    LatestFromWendoCalls _calls;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QLabel* _text = nullptr;
    QWidget* _grid = nullptr;
    QGridLayout* _gridLayout = nullptr;
    QList<UpdateList*> _lists;
    bool _columns = true;
};

} // namespace tolvik
