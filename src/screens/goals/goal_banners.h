#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_detail.h"
#include "models/goals/goal_enums.h"
#include "screens/goals/goal_decision_sheet.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class StateContainer;
class TaskFollowButton;
class WrapRow;
enum class GoalReviewDecision;

// The review answers in the order the banner and the sheet offer them.
const QList<DecisionChoice<GoalReviewDecision>>& goalReviewChoices();

// Awaits a decision write and shows its refusal sentence (if any) on the snack bar of `context`,
// noted before the wait; true when there was none, so the sheet may close.
[[nodiscard]] QCoro::Task<bool> decided(QWidget* context, QCoro::Task<std::optional<QString>> write);

// Whether the role shares along its planning chain: goals and strategies (and items without a role).
bool sharesPlanningChain(std::optional<GoalRole> role);

// "Proposed by " and the proposer, then " · goes to " and the named reviewers.
QString goalProposalMessage(const GoalDetail& detail);

// A bordered, lightly filled box: a message in the 12-point role, then the actions, on one wrapping line.
class GoalBanner : public QWidget
{
public:
    GoalBanner(const QString& message, QList<QWidget*> actions, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _message = nullptr;
    WrapRow* _row = nullptr;
};

// Over a draft: who sees it and "Publish" (off without a title); publishing says "Sent for
// review" or "Published", or the holder's refusal.
class GoalDraftBanner : public QWidget
{
public:
    GoalDraftBanner(StateContainer& state, Goal goal, QWidget* parent = nullptr);

    void setGoal(Goal goal);
    QString message() const;
    AppButton* publishButton() const { return _publish; }
    bool isBusy() const { return _busy; }
    [[nodiscard]] QCoro::Task<void> publish();

private:
    void refresh();

    QPointer<StateContainer> _state;
    Goal _goal;
    GoalBanner* _banner = nullptr;
    AppButton* _publish = nullptr;
    bool _busy = false;
};

// Over a proposal: proposer and reviewers; a reviewer's answers open the decision sheet.
class GoalProposalBanner : public QWidget
{
public:
    GoalProposalBanner(StateContainer& state, GoalDetail detail, QWidget* parent = nullptr);

    void setDetail(GoalDetail detail);
    QString message() const;
    // Null without the review right.
    AppButton* reviewButton(GoalReviewDecision decision) const;
    // Opens the sheet with `decision` chosen; completes when it closes.
    [[nodiscard]] QCoro::Task<void> review(GoalReviewDecision decision);

private:
    void rebuild();

    QPointer<StateContainer> _state;
    GoalDetail _detail;
    GoalBanner* _banner = nullptr;
    QList<AppButton*> _buttons;
};

// The goal's follow toggle (key "goal-follow"): the pending value while a write runs, else whether
// the user follows through the goal's room (its own flag while the room is not listed); locked
// with its reason for owners and assignees; one write at a time.
class GoalFollowButton : public QWidget
{
public:
    GoalFollowButton(StateContainer& state, Goal goal, std::optional<QString> userId, QWidget* parent = nullptr);

    void setGoal(Goal goal);
    TaskFollowButton* button() const { return _button; }
    bool isBusy() const { return _busy; }
    std::optional<bool> pending() const { return _pending; }
    bool shownFollowing() const;
    [[nodiscard]] QCoro::Task<void> toggle(bool shownFollowing);

private:
    void watchSeat();
    bool seatFollowing() const;
    void refresh();

    QPointer<StateContainer> _state;
    Goal _goal;
    std::optional<QString> _userId;
    TaskFollowButton* _button = nullptr;
    bool _busy = false;
    std::optional<bool> _pending;
    QMetaObject::Connection _seat;
};

} // namespace tolvik
