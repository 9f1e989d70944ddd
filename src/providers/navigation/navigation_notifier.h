#pragma once

#include "providers/navigation/navigation_state.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/clock.h"

#include <functional>
#include <optional>

namespace tolvik {

class SessionManager;

// Where the section in front is remembered across launches ("active_feature",
// one value for the device), read and written through the window's saved-user store.
struct ActiveFeatureStore
{
    std::function<std::optional<QString>()> load;
    std::function<void(const QString&)> save;

    static ActiveFeatureStore savedIn(SessionManager sessions);
};

// The window's navigation state. It starts on ("dashboard", "explore", sidebar
// shown) and restores the saved section right after creation, unless a section
// was chosen in this run first. Only the feature key is saved.
class NavigationNotifier final : public StateNotifier<NavigationState>
{
public:
    explicit NavigationNotifier(ActiveFeatureStore store);
    ~NavigationNotifier() override;

    // An absent sub-feature keeps the current one.
    void setActiveFeature(const QString& feature, std::optional<QString> subFeature = std::nullopt);
    void setActiveSubFeature(const QString& subFeature);
    void setSecondarySidebarVisible(bool visible);
    void toggleSecondarySidebar();

    // "explore" for "dashboard", nothing for any other key.
    static std::optional<QString> getDefaultSubFeature(const QString& feature);

protected:
    void onDispose() override;

private:
    void restore();

    ActiveFeatureStore _store;
    bool _chosenThisRun = false;
    TimerHandle _restore;
};

extern const Provider<NavigationNotifier> navigationProvider;

extern const Computed<QString> activeFeatureProvider;

extern const Computed<bool> isSecondarySidebarVisibleProvider;

// The pending settings anchor. Emptied whenever the navigation state's
// (feature, sub-feature) pair changes; a sidebar toggle alone keeps it.
class SettingsAnchorNotifier final : public StateNotifier<std::optional<SettingsAnchor>>
{
public:
    explicit SettingsAnchorNotifier(NavigationNotifier& navigation);
    ~SettingsAnchorNotifier() override;

    void set(std::optional<SettingsAnchor> anchor) { setState(std::move(anchor)); }
    // Clears the anchor when it is `name` and answers whether it was.
    bool consume(const QString& name);

protected:
    void onDispose() override;

private:
    QMetaObject::Connection _watch;
    QString _feature;
    std::optional<QString> _subFeature;
};

extern const Provider<SettingsAnchorNotifier> settingsAnchorProvider;

} // namespace tolvik
