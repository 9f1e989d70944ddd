#pragma once

#include "screens/settings/settings_section.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class SidebarButton;

// The settings' section list in the main window's feature sidebar: one group
// per registry group, one button per section, the current one selected.
// Choosing a section hands it to `onChoose`; the window's navigation decides
// what the screen shows.
class SettingsSecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // The navigation's active sub-feature; unknown or none selects Account.
        std::optional<QString> subFeature;
        // The section a page of its own shows (the route's); it wins over the sub-feature.
        std::optional<SettingsSection> routeSection;
        SettingsRegistryInputs registry;
        std::function<void(SettingsSection section)> onChoose;
    };

    explicit SettingsSecondarySidebar(Options options, QWidget* parent = nullptr);

    SettingsSection currentSection() const { return _current; }
    // The route moved on; the selection follows it without a rebuild.
    void setRouteSection(std::optional<SettingsSection> section);

    // The section a settings page outside the settings screen belongs to
    // ("/settings/chat-storage", a connector's page); none for every other
    // location, whose screen keeps the navigation's sub-feature current itself.
    static std::optional<SettingsSection> sectionOfLocation(const QString& location);

private:
    void select(SettingsSection section);

    SettingsSection _subFeatureSection;
    SettingsSection _current;
    QHash<int, SidebarButton*> _buttons;
};

} // namespace tolvik
