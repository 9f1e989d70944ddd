#include "screens/settings/settings_secondary_sidebar.h"

#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/ui/app_tag.h"

#include <QVBoxLayout>

namespace tolvik {

SettingsSecondarySidebar::SettingsSecondarySidebar(Options options, QWidget* parent)
    : QWidget(parent),
      _current(settingsSectionNamed(options.subFeature.value_or(QString())).value_or(SettingsSection::account))
{
    setObjectName(QStringLiteral("settings-sidebar"));
    QList<QWidget*> groups;
    for (const SettingsSectionGroup& group : settingsSectionGroups(options.registry)) {
        QList<QWidget*> buttons;
        for (SettingsSection section : group.sections) {
            SidebarButtonConfig config;
            config.icon = settingsSectionIcon(section);
            config.label = settingsSectionLabel(section);
            config.selected = section == _current;
            if (settingsSectionIsAlpha(options.registry, section))
                config.trailing = new AlphaTag(true);
            auto* button = new SidebarButton(std::move(config));
            // The tap runs on a copy: choosing may rebuild this sidebar.
            std::function<void(SettingsSection)> choose = options.onChoose;
            connect(button, &AppInteraction::tapped, this, [choose, section] {
                if (choose)
                    choose(section);
            });
            button->setObjectName(QStringLiteral("settings-nav-") + settingsSectionName(section));
            buttons.append(button);
        }
        std::optional<QString> label;
        if (!group.label.isEmpty())
            label = group.label;
        groups.append(new SectionNavGroup(label, buttons));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SectionNavSidebar(QStringLiteral("Settings"), groups));
}

} // namespace tolvik
