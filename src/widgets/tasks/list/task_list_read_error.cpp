#include "widgets/tasks/list/task_list_read_error.h"

#include "widgets/task_editor/task_section_error.h"

#include <QVBoxLayout>

namespace tolvik {

TaskListReadError::TaskListReadError(QMargins margin, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskListReadError"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(margin);
    _line = new TaskSectionError(QStringLiteral("Couldn't load tasks"), false, this);
    column->addWidget(_line);
    connect(_line, &TaskSectionError::retryRequested, this, [this] {
        if (_retrying || !_hasError)
            return;
        setRetrying(true);
        Q_EMIT retryRequested();
    });
    setVisible(false);
}

void TaskListReadError::setReadError(const std::optional<QString>& readError)
{
    const bool has = readError.has_value();
    if (has == _hasError)
        return;
    _hasError = has;
    if (!has)
        setRetrying(false);
    // A line without a parent would become a window of its own when shown.
    if (parentWidget() || !has)
        setVisible(has);
    updateGeometry();
}

void TaskListReadError::retryFinished()
{
    // The line stays while the error lasts; only the busy state ends.
    setRetrying(false);
}

void TaskListReadError::setRetrying(bool retrying)
{
    _retrying = retrying;
    _line->setRetrying(retrying);
}

QSize TaskListReadError::sizeHint() const
{
    return _hasError ? QWidget::sizeHint() : QSize(0, 0);
}

QSize TaskListReadError::minimumSizeHint() const
{
    return _hasError ? QWidget::minimumSizeHint() : QSize(0, 0);
}

} // namespace tolvik
