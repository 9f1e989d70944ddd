#include "widgets/ui/controls/app_tabs_accessible.h"

#include "widgets/ui/controls/app_interaction.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>

namespace tolvik {
namespace app_tabs_accessible_detail {

constexpr char kSelectedProperty[] = "tolvikAccessibleSelected";
constexpr char kToggleProperty[] = "tolvikAccessibleToggle";

class ChoiceAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}
    QStringList actionNames() const override
    {
        return widget()->property(kToggleProperty).isValid() ? QStringList{toggleAction(), pressAction()}
                                                             : QStringList{pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            if (auto* control = qobject_cast<AppInteraction*>(widget()))
                control->activate();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto* control = qobject_cast<AppInteraction*>(widget());
        if (control)
            s.disabled = !control->isInteractive();
        const QVariant selected = widget()->property(kSelectedProperty);
        if (selected.isValid()) {
            s.selectable = true;
            s.selected = selected.toBool();
        }
        const QVariant toggle = widget()->property(kToggleProperty);
        if (toggle.isValid()) {
            s.checkable = true;
            s.checked = toggle.toBool();
        }
        return s;
    }
};

QAccessibleInterface* choiceAccessibleFactory(const QString&, QObject* object)
{
    auto* control = qobject_cast<AppInteraction*>(object);
    if (!control || (!control->property(kSelectedProperty).isValid() && !control->property(kToggleProperty).isValid()))
        return nullptr;
    return new ChoiceAccessible(control);
}

void installChoiceAccessibility()
{
    // Installed after the kit's own factory (an AppInteraction exists by now),
    // so this one is asked first.
    static const bool installed = [] {
        QAccessible::installFactory(choiceAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// A node made for the control before it was marked (setting its name makes
// one) is the plain button kind: drop it so the next query makes ours.
void replacePlainNode(QWidget* control)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    if (node && !dynamic_cast<ChoiceAccessible*>(node))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(node));
}

void notifyChoiceState(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.selected = true;
    changed.checked = true;
    QAccessibleStateChangeEvent event(control, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace app_tabs_accessible_detail

void setAccessibleSelected(QWidget* control, bool selected)
{
    namespace ad = app_tabs_accessible_detail;
    ad::installChoiceAccessibility();
    const bool first = !control->property(ad::kSelectedProperty).isValid();
    control->setProperty(ad::kSelectedProperty, selected);
    if (first)
        ad::replacePlainNode(control);
    ad::notifyChoiceState(control);
}

void setAccessibleToggle(QWidget* control, bool on)
{
    namespace ad = app_tabs_accessible_detail;
    ad::installChoiceAccessibility();
    const bool first = !control->property(ad::kToggleProperty).isValid();
    control->setProperty(ad::kToggleProperty, on);
    if (first)
        ad::replacePlainNode(control);
    ad::notifyChoiceState(control);
}

} // namespace tolvik
