#include "widgets/tasks/row/task_assignee_stack.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/row/task_badge_painter.h"

#include <QPainter>

namespace tolvik {

namespace {

// The "+n" circle after the third avatar: ink 8 with the number in 10-point ink 60.
class TaskAssigneeOverflowBubble final : public QWidget
{
public:
    TaskAssigneeOverflowBubble(QString text, QWidget* parent)
        : QWidget(parent), _text(std::move(text)), _font(taskBadgeTextFont(AppleTypography::regular(), 10))
    {
        setObjectName(QStringLiteral("taskAssigneeOverflow"));
        setAccessibleName(_text);
        setFixedSize(TaskAssigneeStack::kDiameter, TaskAssigneeStack::kDiameter);
    }

    const QString& text() const { return _text; }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (isTaskBadgeThemeEvent(event))
            update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintTaskAssigneeOverflow(painter, QRectF(rect()), _font, _text, currentTokens());
    }

private:
    QString _text;
    QFont _font;
};

QWidget* taskAssigneeStackAvatar(const TaskAssignment& assignee, QWidget* parent)
{
    auto* avatar = new TaskAssigneeAvatar(assignee, TaskAssigneeStack::kDiameter / 2.0, parent);
    avatar->setFixedSize(TaskAssigneeStack::kDiameter, TaskAssigneeStack::kDiameter);
    return avatar;
}

} // namespace

TaskAssigneeStack::TaskAssigneeStack(const QList<TaskAssignment>& assignees, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskAssigneeStack"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAssignees(assignees);
}

QSize TaskAssigneeStack::stackSize(qsizetype assigneeCount)
{
    if (assigneeCount <= 0)
        return {0, 0};
    const qsizetype items = std::min<qsizetype>(assigneeCount, kShownAvatars + 1);
    return {static_cast<int>((items - 1) * kStep + kDiameter), kDiameter};
}

QString TaskAssigneeStack::assigneeTooltip(const TaskAssignment& assignee)
{
    if (assignee.userName && !assignee.userName->isEmpty())
        return *assignee.userName;
    return assignee.actorId;
}

QString TaskAssigneeStack::overflowText() const
{
    if (_assignees.size() <= kShownAvatars)
        return {};
    return QLatin1Char('+') + QString::number(_assignees.size() - kShownAvatars);
}

void TaskAssigneeStack::setAssignees(const QList<TaskAssignment>& assignees)
{
    qDeleteAll(_avatars);
    _avatars.clear();
    delete _overflow;
    _overflow = nullptr;
    _assignees = assignees;
    QStringList names;
    const qsizetype shown = std::min<qsizetype>(_assignees.size(), kShownAvatars);
    for (qsizetype j = 0; j < shown; ++j) {
        QWidget* avatar = taskAssigneeStackAvatar(_assignees[j], this);
        avatar->setObjectName(QStringLiteral("taskAssigneeAvatar"));
        avatar->setToolTip(taskBadgePlainToolTip(assigneeTooltip(_assignees[j])));
        avatar->move(static_cast<int>(j) * kStep, 0);
        avatar->show();
        // Later circles lie over earlier ones.
        avatar->raise();
        _avatars.append(avatar);
        names.append(assigneeTooltip(_assignees[j]));
    }
    if (const QString more = overflowText(); !more.isEmpty()) {
        _overflow = new TaskAssigneeOverflowBubble(more, this);
        _overflow->move(kShownAvatars * kStep, 0);
        _overflow->show();
        _overflow->raise();
        names.append(more);
    }
    setAccessibleName(names.join(QStringLiteral(", ")));
    setFixedSize(stackSize(_assignees.size()));
    updateGeometry();
}

} // namespace tolvik
