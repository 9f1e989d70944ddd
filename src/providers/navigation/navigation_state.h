#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace tolvik {

// Which feature section is in front, its sub-section, and whether the
// section's sidebar is shown. An absent argument of copyWith keeps the
// current value, so a sub-feature is never cleared by it.
struct NavigationState
{
    QString activeFeature = QStringLiteral("dashboard");
    std::optional<QString> activeSubFeature = QStringLiteral("explore");
    bool isSecondarySidebarVisible = true;

    NavigationState copyWith(std::optional<QString> feature = std::nullopt,
                             std::optional<QString> subFeature = std::nullopt,
                             std::optional<bool> sidebarVisible = std::nullopt) const;

    bool operator==(const NavigationState&) const = default;
};

size_t qHash(const NavigationState& state, size_t seed = 0);

// The feature keys a saved value may restore.
bool isRestorableFeature(const QString& feature);

// A place inside a settings section that a tapped notification asks to show.
struct SettingsAnchor
{
    QString anchor;
    QString section;
    bool operator==(const SettingsAnchor&) const = default;
};

} // namespace tolvik
