#include "widgets/tasks/row/task_follow_button.h"

#include "widgets/ui/controls/row_action_buttons.h"

#include <QHBoxLayout>

namespace tolvik {

TaskFollowButton::TaskFollowButton(QWidget* parent) : QWidget(parent), _toggle(new FollowToggle(QStringLiteral("task-follow")))
{
    setObjectName(QStringLiteral("task-follow-button"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_toggle);
    _toggle->setFollowState(false, QString(), false);
    connect(_toggle, &AppInteraction::tapped, this, [this] {
        // The toggle refuses taps while locked or loading; this holds the same rule for any other way in.
        if (isLocked() || _busy)
            return;
        Q_EMIT toggleRequested(_following);
    });
}

void TaskFollowButton::setFollowState(bool following, const QString& lockReason, bool busy)
{
    _following = following;
    _lockReason = lockReason;
    _busy = busy;
    _toggle->setFollowState(following, lockReason, busy);
}

QString TaskFollowButton::label() const
{
    return _toggle->label();
}

} // namespace tolvik
