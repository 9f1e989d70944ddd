#include "providers/navigation/navigation_state.h"

#include <array>

namespace tolvik {

NavigationState NavigationState::copyWith(std::optional<QString> feature, std::optional<QString> subFeature,
                                          std::optional<bool> sidebarVisible) const
{
    NavigationState next = *this;
    if (feature)
        next.activeFeature = std::move(*feature);
    if (subFeature)
        next.activeSubFeature = std::move(subFeature);
    if (sidebarVisible)
        next.isSecondarySidebarVisible = *sidebarVisible;
    return next;
}

size_t qHash(const NavigationState& state, size_t seed)
{
    return qHashMulti(seed, state.activeFeature, state.activeSubFeature.value_or(QString()),
                      state.activeSubFeature.has_value(), state.isSecondarySidebarVisible);
}

bool isRestorableFeature(const QString& feature)
{
    static const std::array<const char*, 12> kRestorable = {
        "dashboard", "chats",  "tasks",     "calendar",  "documents", "goals",
        "ai_assistant", "marketplace", "wallet", "community", "more_apps", "settings"};
    for (const char* key : kRestorable) {
        if (feature == QLatin1String(key))
            return true;
    }
    return false;
}

} // namespace tolvik
