#include "widgets/tasks/sections/task_section.h"

#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_section_header.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

// --- TaskNarrowColumn

TaskNarrowColumn::TaskNarrowColumn(QWidget* child, QWidget* parent) : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("taskNarrowColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

bool TaskNarrowColumn::of(const QWidget* widget)
{
    for (const QWidget* at = widget ? widget->parentWidget() : nullptr; at; at = at->parentWidget())
        if (qobject_cast<const TaskNarrowColumn*>(at))
            return true;
    return false;
}

// --- TaskContentColumn

TaskContentColumn::TaskContentColumn(QWidget* child, QMargins padding, QWidget* parent)
    : QWidget(parent), _child(child), _padding(padding)
{
    setObjectName(QStringLiteral("taskContentColumn"));
    child->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TaskContentColumn::setPadding(QMargins padding)
{
    _padding = padding;
    updateGeometry();
    place();
}

int TaskContentColumn::horizontalPadding(const QWidget* at)
{
    if (TaskNarrowColumn::of(at))
        return 20;
    const QWidget* window = at ? at->window() : nullptr;
    return window && window->width() >= 640 ? 32 : 20;
}

QRect TaskContentColumn::childRect(int width) const
{
    const int side = horizontalPadding(this);
    const int column = std::min(width, kMaxWidth);
    const int left = (width - column) / 2;
    const int innerWidth = std::max(0, column - 2 * side - _padding.left() - _padding.right());
    const int childHeight = _child->hasHeightForWidth() ? _child->heightForWidth(innerWidth) : _child->sizeHint().height();
    return QRect(left + side + _padding.left(), _padding.top(), innerWidth, std::max(0, childHeight));
}

QSize TaskContentColumn::sizeHint() const
{
    const int side = horizontalPadding(this);
    const QSize child = _child->sizeHint();
    const int width = std::min(kMaxWidth, child.width() + 2 * side + _padding.left() + _padding.right());
    return QSize(width, heightForWidth(width));
}

QSize TaskContentColumn::minimumSizeHint() const
{
    return QSize(0, heightForWidth(std::max(1, width())));
}

int TaskContentColumn::heightForWidth(int width) const
{
    return childRect(width).height() + _padding.top() + _padding.bottom();
}

void TaskContentColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TaskContentColumn::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followWindowEvents(this, _watchedWindow);
    place();
}

bool TaskContentColumn::event(QEvent* event)
{
    // The child's size changed (a field folded, text grew): follow it, having no layout that would.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

bool TaskContentColumn::eventFilter(QObject* watched, QEvent* event)
{
    // The side padding follows the window's width.
    if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        updateGeometry();
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskContentColumn::place()
{
    _child->setGeometry(childRect(width()));
}

// --- TaskSection

TaskSection::TaskSection(const QString& title, QWidget* child, std::optional<int> count, QWidget* parent)
    : QWidget(parent), _child(child)
{
    setObjectName(QStringLiteral("taskSection"));
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _header = new AppSectionHeader(title, inner);
    _header->setCount(count);
    column->addWidget(_header);
    column->addWidget(child, 0, Qt::AlignLeft);
    // The body fills the width; a row or list inside still starts at the left.
    column->setAlignment(child, Qt::Alignment());
    _column = new TaskContentColumn(inner, QMargins(0, 0, 0, kSpaceBelow), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_column);
}

void TaskSection::setTitle(const QString& title)
{
    _header->setTitle(title);
}

void TaskSection::setCount(std::optional<int> count)
{
    _header->setCount(count);
}

void TaskSection::setTrailing(QWidget* trailing)
{
    if (_trailing)
        _trailing->deleteLater();
    _trailing = trailing;
    if (trailing)
        _header->addAction(trailing);
}

} // namespace tolvik
