#include "widgets/tasks/row/task_badge_accessible.h"

#include "widgets/ui/widget_of.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace tolvik {

namespace {

constexpr const char* kTaskHeadingProperty = "tolvikTaskHeading";
constexpr const char* kTaskExpandedProperty = "tolvikTaskExpanded";

class TaskBadgeAccessible final : public QAccessibleWidget
{
public:
    TaskBadgeAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override
    {
        return qobject_cast<AppInteraction*>(widget()) ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            if (auto* control = qobject_cast<AppInteraction*>(widget()))
                control->activate();
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant expanded = widget()->property(kTaskExpandedProperty);
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        if (auto* control = qobject_cast<AppInteraction*>(widget()))
            s.disabled = !control->isInteractive();
        return s;
    }
};

QAccessibleInterface* taskBadgeAccessibleFactory(const QString&, QObject* object)
{
    // Every object a screen reader meets comes here, QtWebEngine's among them.
    QWidget* const widget = widgetOf(object);
    if (!widget)
        return nullptr;
    if (widget->property(kTaskHeadingProperty).toBool())
        return new TaskBadgeAccessible(widget, QAccessible::Heading);
    if (widget->property(kTaskExpandedProperty).isValid())
        return new TaskBadgeAccessible(widget, QAccessible::Button);
    return nullptr;
}

void taskBadgeInstallAccessibility()
{
    // The newest factory is asked first: moved behind the kit's, which may have come later.
    QAccessible::removeFactory(taskBadgeAccessibleFactory);
    QAccessible::installFactory(taskBadgeAccessibleFactory);
}

// An interface made before the mark was set (a name set earlier announces the widget)
// is dropped, so the next question gets this one.
void taskBadgeRefreshInterface(QWidget* widget)
{
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current && !dynamic_cast<TaskBadgeAccessible*>(current))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
}

} // namespace

void markTaskHeading(QWidget* widget)
{
    taskBadgeInstallAccessibility();
    widget->setProperty(kTaskHeadingProperty, true);
    taskBadgeRefreshInterface(widget);
}

void markTaskExpandable(QWidget* widget, bool expanded)
{
    taskBadgeInstallAccessibility();
    const QVariant before = widget->property(kTaskExpandedProperty);
    widget->setProperty(kTaskExpandedProperty, expanded);
    if (!before.isValid())
        taskBadgeRefreshInterface(widget);
    if (before.isValid() && before.toBool() != expanded) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace tolvik
