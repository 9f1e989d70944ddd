#include "screens/goals/goal_banners.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/goals/goal_format.h"
#include "providers/goals/goals_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_following.h"
#include "models/goals/goal_writes.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/row/task_follow_button.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

void goalBannerSnack(const QPointer<SnackBarHost>& snacks, const QString& text)
{
    if (snacks)
        snacks->show(SnackBarRequest{.text = text});
}

bool goalBannerHasTitle(const Goal& goal)
{
    return !goal.task->title.trimmed().isEmpty();
}

QWidget* goalBannerFill(QWidget* owner, QWidget* child)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(child);
    return child;
}

} // namespace

[[nodiscard]] static QCoro::Task<bool> goalReviewSubmit(QPointer<StateContainer> state, QPointer<QWidget> context,
                                                 QString goalId, GoalReviewDecision decision, QString reason);

const QList<DecisionChoice<GoalReviewDecision>>& goalReviewChoices()
{
    static const QList<DecisionChoice<GoalReviewDecision>> choices{
        {GoalReviewDecision::approve, QStringLiteral("Approve")},
        {GoalReviewDecision::changes, QStringLiteral("Ask for changes")},
        {GoalReviewDecision::decline, QStringLiteral("Decline")},
    };
    return choices;
}

QCoro::Task<bool> decided(QWidget* context, QCoro::Task<std::optional<QString>> write)
{
    QPointer<SnackBarHost> snacks(context ? SnackBarHost::forWidget(context) : nullptr);
    const std::optional<QString> sentence = co_await write;
    if (sentence)
        goalBannerSnack(snacks, *sentence);
    co_return !sentence.has_value();
}

bool sharesPlanningChain(std::optional<GoalRole> role)
{
    const GoalRole shown = role.value_or(GoalRole::goal);
    return shown == GoalRole::goal || shown == GoalRole::strategy;
}

QString goalProposalMessage(const GoalDetail& detail)
{
    const Task& task = detail.goal.task;
    std::optional<QString> proposer;
    for (const TaskAssignment& assignment : task->questTeam) {
        if (assignment.actorId == task->createdBy) {
            proposer = assignment.userName;
            break;
        }
    }
    if (!proposer)
        proposer = ownerName(task);
    if (!proposer || proposer->isEmpty())
        proposer = QStringLiteral("someone");
    QStringList reviewers;
    for (const GoalNamedRef& reviewer : detail.reviewers)
        if (!reviewer.name.isEmpty())
            reviewers.append(reviewer.name);
    QString message = QStringLiteral("Proposed by ") + *proposer;
    if (!reviewers.isEmpty())
        message += QStringLiteral(" · goes to ") + reviewers.join(QStringLiteral(", "));
    return message;
}

// ---- the box ----

GoalBanner::GoalBanner(const QString& message, QList<QWidget*> actions, QWidget* parent) : QWidget(parent)
{
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    _row = new WrapRow(8);
    _message = new QLabel(message);
    _message->setTextFormat(Qt::PlainText);
    _message->setWordWrap(true);
    _message->setFont(AppleTypography::role(400, 12).toFont());
    QPalette palette = _message->palette();
    palette.setColor(QPalette::WindowText, tokens.ink(80));
    _message->setPalette(palette);
    _row->add(_message);
    for (QWidget* action : actions)
        _row->add(action);
    _row->fillWidth(480);
    column->addWidget(_row);
}

QString GoalBanner::message() const
{
    return _message->text();
}

void GoalBanner::setMessage(const QString& message)
{
    _message->setText(message);
    _row->relayout();
}

void GoalBanner::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.ink(12), 1));
    painter.setBrush(tokens.ink(3));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
}

// ---- draft ----

GoalDraftBanner::GoalDraftBanner(StateContainer& state, Goal goal, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal))
{
    setObjectName(QStringLiteral("goal-draft-banner"));
    _publish = new AppButton(QStringLiteral("Publish"));
    _publish->setObjectName(QStringLiteral("goal-publish"));
    _publish->setVariant(AppButtonVariant::primary);
    _publish->setSize(AppButtonSize::sm);
    connect(_publish, &AppInteraction::tapped, this, [this] { spawn(publish(), "publish a goal"); });
    _banner = new GoalBanner(QString(), {_publish});
    goalBannerFill(this, _banner);
    refresh();
}

void GoalDraftBanner::setGoal(Goal goal)
{
    _goal = std::move(goal);
    refresh();
}

QString GoalDraftBanner::message() const
{
    return _banner->message();
}

void GoalDraftBanner::refresh()
{
    const bool titled = goalBannerHasTitle(_goal);
    QString message = QStringLiteral("Draft · only you can see it.");
    if (!titled)
        message += QStringLiteral(" Give it a title to publish it.");
    if (message != _banner->message())
        _banner->setMessage(message);
    _publish->setLoading(_busy);
    _publish->setInteractionEnabled(!_busy && titled);
}

QCoro::Task<void> GoalDraftBanner::publish()
{
    if (_busy || !_state || !goalBannerHasTitle(_goal))
        co_return;
    QPointer<GoalDraftBanner> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    _busy = true;
    refresh();
    try {
        QCoro::Task<PublishedGoal> write = _state->read(goalsProvider).publishGoal(_goal.id());
        const PublishedGoal published = co_await write;
        goalBannerSnack(snacks, published.proposal ? QStringLiteral("Sent for review") : QStringLiteral("Published"));
    } catch (const GoalRefused& refused) {
        goalBannerSnack(snacks, refused.sentence());
    } catch (...) {
        if (self) {
            self->_busy = false;
            self->refresh();
        }
        throw;
    }
    if (!self)
        co_return;
    _busy = false;
    refresh();
}

// ---- proposal ----

GoalProposalBanner::GoalProposalBanner(StateContainer& state, GoalDetail detail, QWidget* parent)
    : QWidget(parent), _state(&state), _detail(std::move(detail))
{
    setObjectName(QStringLiteral("goal-proposal-banner"));
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void GoalProposalBanner::setDetail(GoalDetail detail)
{
    const bool sameButtons = detail.canReview == _detail.canReview;
    _detail = std::move(detail);
    if (sameButtons && _banner)
        _banner->setMessage(goalProposalMessage(_detail));
    else
        rebuild();
}

QString GoalProposalBanner::message() const
{
    return _banner ? _banner->message() : QString();
}

AppButton* GoalProposalBanner::reviewButton(GoalReviewDecision decision) const
{
    for (AppButton* button : _buttons)
        if (button->objectName() == QStringLiteral("goal-review-") + goalReviewWire(decision))
            return button;
    return nullptr;
}

void GoalProposalBanner::rebuild()
{
    delete _banner;
    _buttons.clear();
    QList<QWidget*> actions;
    if (_detail.canReview) {
        for (const DecisionChoice<GoalReviewDecision>& choice : goalReviewChoices()) {
            auto* button = new AppButton(choice.label);
            button->setObjectName(QStringLiteral("goal-review-") + goalReviewWire(choice.value));
            button->setSize(AppButtonSize::sm);
            button->setVariant(choice.value == GoalReviewDecision::approve ? AppButtonVariant::primary
                                                                           : AppButtonVariant::outline);
            const GoalReviewDecision decision = choice.value;
            connect(button, &AppInteraction::tapped, this,
                    [this, decision] { spawn(review(decision), "review a proposed goal"); });
            _buttons.append(button);
            actions.append(button);
        }
    }
    _banner = new GoalBanner(goalProposalMessage(_detail), actions);
    layout()->addWidget(_banner);
}

static QCoro::Task<bool> goalReviewSubmit(QPointer<StateContainer> state, QPointer<QWidget> context, QString goalId,
                                   GoalReviewDecision decision, QString reason)
{
    if (!state)
        co_return false;
    QCoro::Task<std::optional<QString>> write = state->read(goalsProvider).reviewGoal(goalId, decision, reason);
    QCoro::Task<bool> outcome = decided(context, std::move(write));
    co_return co_await outcome;
}

QCoro::Task<void> GoalProposalBanner::review(GoalReviewDecision decision)
{
    if (!_state)
        co_return;
    const QString trimmed = _detail.goal.task->title.trimmed();
    const QString title = trimmed.isEmpty() ? QStringLiteral("Untitled") : _detail.goal.task->title;
    const QString goalId = _detail.goal.id();
    QPointer<StateContainer> state = _state;
    QPointer<QWidget> context(this);
    std::function<QCoro::Task<bool>(GoalReviewDecision, DecisionTexts)> submit =
        [state, context, goalId](GoalReviewDecision chosen, DecisionTexts texts) {
            return goalReviewSubmit(state, context, goalId, chosen, texts.value(QStringLiteral("reason")));
        };
    QList<DecisionField> fields{
        DecisionField{QStringLiteral("reason"), QStringLiteral("Why"), QStringLiteral("The author and the room see this")}};
    QCoro::Task<void> shown =
        showGoalDecision<GoalReviewDecision>(this, QStringLiteral("Review \"") + title + QLatin1Char('"'),
                                             goalReviewChoices(), std::move(fields), decision, std::move(submit),
                                             QStringLiteral("Send"));
    co_await shown;
}

// ---- follow ----

GoalFollowButton::GoalFollowButton(StateContainer& state, Goal goal, std::optional<QString> userId, QWidget* parent)
    : QWidget(parent), _state(&state), _goal(std::move(goal)), _userId(std::move(userId))
{
    _button = new TaskFollowButton;
    _button->setObjectName(QStringLiteral("goal-follow"));
    goalBannerFill(this, _button);
    connect(_button, &TaskFollowButton::toggleRequested, this,
            [this](bool following) { spawn(toggle(following), "follow or unfollow a goal"); });
    watchSeat();
    refresh();
}

void GoalFollowButton::setGoal(Goal goal)
{
    const bool seatChanged = goal.following != _goal.following || goal.roomId != _goal.roomId;
    _goal = std::move(goal);
    if (seatChanged)
        watchSeat();
    refresh();
}

void GoalFollowButton::watchSeat()
{
    disconnect(_seat);
    if (!_state)
        return;
    _seat = listen(_state->read(seatFollowingProvider(SeatFollowingKey{_goal.following, _goal.roomId})), this,
                   [this](bool) { refresh(); });
}

bool GoalFollowButton::seatFollowing() const
{
    if (!_state)
        return _goal.following;
    return _state->read(seatFollowingProvider(SeatFollowingKey{_goal.following, _goal.roomId})).state();
}

bool GoalFollowButton::shownFollowing() const
{
    return _pending.value_or(seatFollowing());
}

void GoalFollowButton::refresh()
{
    _button->setFollowState(shownFollowing(), followLockReason(_goal, _userId).value_or(QString()), _busy);
}

QCoro::Task<void> GoalFollowButton::toggle(bool shownFollowing)
{
    if (_busy || !_state)
        co_return;
    QPointer<GoalFollowButton> self(this);
    QPointer<StateContainer> state = _state;
    QPointer<GoalsNotifier> goals(&_state->read(goalsProvider));
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    const QString goalId = _goal.id();
    _busy = true;
    _pending = !shownFollowing;
    refresh();
    std::optional<QString> sentence;
    if (shownFollowing) {
        QCoro::Task<std::optional<QString>> write = unfollowTask(*state, goalId);
        sentence = co_await write;
    } else {
        QCoro::Task<std::optional<QString>> write = followTask(*state, goalId);
        const std::optional<QString> roomId = co_await write;
        if (!roomId) {
            sentence = QStringLiteral("Couldn't follow it");
        } else if (goals) {
            goals->mapGoal(goalId, [room = *roomId](const Goal& goal) {
                if (goal.roomId)
                    return goal;
                GoalChanges changes;
                changes.roomId = room;
                return goal.copyWith(changes);
            });
        }
    }
    if (sentence)
        goalBannerSnack(snacks, *sentence);
    if (!self)
        co_return;
    _busy = false;
    _pending.reset();
    refresh();
}

} // namespace tolvik
