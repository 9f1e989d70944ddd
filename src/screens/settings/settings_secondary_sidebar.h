#pragma once

#include "screens/settings/settings_section.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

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
        SettingsRegistryInputs registry;
        std::function<void(SettingsSection section)> onChoose;
    };

    explicit SettingsSecondarySidebar(Options options, QWidget* parent = nullptr);

    SettingsSection currentSection() const { return _current; }

private:
    SettingsSection _current;
};

} // namespace tolvik
