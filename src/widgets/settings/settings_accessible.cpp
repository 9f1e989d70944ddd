#include "widgets/settings/settings_accessible.h"

#include "widgets/settings/settings_row.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace tolvik {
namespace settings_accessible_detail {

class SwitchRowAccessible : public QAccessibleWidget
{
public:
    explicit SwitchRowAccessible(SettingsSwitchRow* row) : QAccessibleWidget(row, QAccessible::CheckBox) {}
    SettingsSwitchRow* row() const { return static_cast<SettingsSwitchRow*>(widget()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        if (name == toggleAction() && row()->isInteractive())
            row()->toggle();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = row()->value();
        s.disabled = !row()->isInteractive();
        return s;
    }
};

class OptionRowAccessible : public QAccessibleWidget
{
public:
    explicit OptionRowAccessible(SettingsOptionRow* row) : QAccessibleWidget(row, QAccessible::Button) {}
    SettingsOptionRow* row() const { return static_cast<SettingsOptionRow*>(widget()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->activate();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        s.disabled = row()->isDisabled();
        return s;
    }
};

QAccessibleInterface* settingsAccessibleFactory(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<SettingsSwitchRow*>(object))
        return new SwitchRowAccessible(row);
    if (auto* row = qobject_cast<SettingsOptionRow*>(object))
        return new OptionRowAccessible(row);
    return nullptr;
}

} // namespace settings_accessible_detail

void installSettingsAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(settings_accessible_detail::settingsAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace tolvik
