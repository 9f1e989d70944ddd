#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;
struct RouteMatch;
struct SettingsRegistryInputs;
enum class SettingsSection;

// The sections other areas draw inside the settings, each over the window's state; none: that
// section shows nothing.
struct SettingsSectionsBeside
{
    std::function<QWidget*(StateContainer&)> scheduling;
    std::function<QWidget*(StateContainer&)> timeTracker;
};

// The "/settings" routes' page: the settings screen on the window's state
// (navigation, synced preferences, feature gates, the active workspace).
// The route's detail names the section it opens; "/settings" opens the last one.
QWidget* buildSettingsPage(StateContainer& state, const RouteMatch& match, std::function<void(const QString&)> go,
                           std::function<QString()> currentLocation, SettingsSectionsBeside beside = {});

// What the section registry reads from the window (feature gates, whether the
// user runs the active workspace); the screen and the sidebar read the same.
SettingsRegistryInputs settingsRegistryInputs(StateContainer& state);

// Makes the main window layout show the settings' section sidebar while the
// active feature is "settings". Choosing a section sets the window's active
// sub-feature and goes to "/settings" unless the location is exactly that.
// The last window to install it is the one served.
void installSettingsSecondarySidebar(StateContainer& state, std::function<QString()> currentLocation,
                                     std::function<void(const QString&)> go);

// The customize, phone numbers, memory and chat storage pages (and those `beside` draws); nullptr
// for any other section.
QWidget* buildPersonalSettingsPage(StateContainer& state, SettingsSection section,
                                   std::function<void(const QString&)> go, const SettingsSectionsBeside& beside = {});

} // namespace tolvik
