#pragma once

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "providers/theme/theme_pack_remote.h"
#include "providers/theme/theme_state.h"
#include "utils/prefs/preferences.h"

#include <memory>

namespace tolvik {

// The theme state of the process: brightness (or following the system) and
// the current theme pack. The pack is remembered on the device under
// "theme_pack_id" and sent to the user's profile; the appearance chosen in the
// settings is remembered on the device under "theme_brightness" ("light",
// "dark" or "system"), so it is the one shown after a restart.
class ThemeNotifier final : public StateNotifier<ThemeState>
{
public:
    static QString prefsKey() { return QStringLiteral("theme_pack_id"); }
    static QString brightnessPrefsKey() { return QStringLiteral("theme_brightness"); }

    // Registers the built-in packs and restores the stored pack (without
    // sending it anywhere). `remote` may be null: nothing is sent then.
    ThemeNotifier(Preferences& prefs, std::shared_ptr<ThemePackRemote> remote,
                  ThemePackRegistry* registry = nullptr);
    ~ThemeNotifier() override;

    // Switches the pack: an unknown id changes, stores and sends nothing.
    // Otherwise publishes it, stores it, and (when asked and signed in) sends
    // it to the backend without waiting; store and send failures are ignored.
    void setThemePack(const QString& id, bool syncToBackend = true);
    // Shows that brightness and stops following the system; remembered unless
    // `remember` is false (a brightness asked for on the command line).
    void setBrightness(Brightness brightness, bool remember = true);
    void toggleBrightness();
    // Follows the system again; the chosen brightness is kept for a later toggle.
    void enableSystemBrightness();

private:
    void loadStoredPack();
    void loadStoredBrightness();
    void rememberBrightness();

    Preferences& _prefs;
    std::shared_ptr<ThemePackRemote> _remote;
    ThemePackRegistry& _registry;
};

// One number, 0.9 to 1.4, stored under "font_scale"; the settings page sets it, the
// ThemeBridge shows it on every type role and the document editor applies it.
class FontScaleNotifier final : public StateNotifier<double>
{
public:
    static QString prefsKey() { return QStringLiteral("font_scale"); }

    explicit FontScaleNotifier(Preferences& prefs);
    // Clamps to 0.9..1.4, publishes and stores the clamped value.
    void setScale(double scale);

private:
    Preferences& _prefs;
};

extern const Provider<ThemeNotifier> themeProvider;

extern const Computed<QString> activeThemePackProvider;

// The current pack; recomputes whenever the pack id changes.
extern const Computed<const ThemePack*> themePackProvider;

extern const Computed<FocusMode> focusModeProvider;

extern const Provider<FontScaleNotifier> fontScaleProvider;

} // namespace tolvik
