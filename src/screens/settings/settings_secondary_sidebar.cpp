#include "screens/settings/settings_secondary_sidebar.h"

#include "core/routing/route_table.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/ui/controls/app_tag.h"

#include <QVBoxLayout>

namespace tolvik {

SettingsSecondarySidebar::SettingsSecondarySidebar(Options options, QWidget* parent)
    : QWidget(parent),
      _subFeatureSection(settingsSectionNamed(options.subFeature.value_or(QString())).value_or(SettingsSection::account)),
      _current(options.routeSection.value_or(_subFeatureSection))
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
            _buttons.insert(int(section), button);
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

void SettingsSecondarySidebar::setRouteSection(std::optional<SettingsSection> section)
{
    select(section.value_or(_subFeatureSection));
}

void SettingsSecondarySidebar::select(SettingsSection section)
{
    if (section == _current)
        return;
    if (SidebarButton* was = _buttons.value(int(_current)))
        was->setSelected(false);
    _current = section;
    if (SidebarButton* now = _buttons.value(int(_current)))
        now->setSelected(true);
}

std::optional<SettingsSection> SettingsSecondarySidebar::sectionOfLocation(const QString& location)
{
    const std::optional<RouteMatch> match = RouteTable::app().match(location);
    if (!match || !match->route)
        return std::nullopt;
    const QString& screen = match->route->screen;
    if (screen == QLatin1String("ChatStorageSettingsScreen"))
        return SettingsSection::chatStorage;
    if (screen == QLatin1String("ConnectorDetailScreen"))
        return SettingsSection::connectors;
    return std::nullopt;
}

} // namespace tolvik
