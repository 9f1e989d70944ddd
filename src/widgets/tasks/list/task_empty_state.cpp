#include "widgets/tasks/list/task_empty_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

TaskEmptyState::TaskEmptyState(TaskEmptyStateConfig config, QWidget* action, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskEmptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _empty = new AppEmptyState(titleFor(config), config.variant, this);
    _empty->setObjectName(QStringLiteral("taskEmptyStateBody"));
    _empty->setMessage(messageFor(config));
    _empty->setIcon(kGlyph);
    if (action) {
        if (config.searching)
            delete action; // a search that found nothing offers nothing to create
        else
            _empty->setAction(action);
    }
    column->addWidget(_empty);
}

QString TaskEmptyState::titleFor(const TaskEmptyStateConfig& config)
{
    if (config.searching)
        return QStringLiteral("No matching tasks");
    return config.title.value_or(QStringLiteral("No tasks yet"));
}

QString TaskEmptyState::messageFor(const TaskEmptyStateConfig& config)
{
    if (config.searching)
        return QStringLiteral("Try a different search, or clear it to see every task");
    return config.message.value_or(QStringLiteral("Create your first task to get started"));
}

QString TaskEmptyState::title() const
{
    return _empty->titleLabel()->text();
}

QString TaskEmptyState::message() const
{
    return _empty->messageLabel() ? _empty->messageLabel()->text() : QString();
}

QWidget* TaskEmptyState::action() const
{
    return _empty->actionWidget();
}

} // namespace tolvik
