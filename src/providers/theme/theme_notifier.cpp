#include "providers/theme/theme_notifier.h"

#include "core/theme/apple_typography.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <qcoro/qcorotask.h>

namespace tolvik {
namespace {

// Started and not awaited: the visible state is already published, so a
// failed send is only noted.
[[nodiscard]] QCoro::Task<void> themeNotifierSend(std::shared_ptr<ThemePackRemote> remote, QString id)
{
    try {
        co_await remote->sendThemePack(std::move(id));
    } catch (const std::exception& error) {
        qCDebug(logCategory("theme")) << "theme pack not sent:" << error.what();
    } catch (...) {
        qCDebug(logCategory("theme")) << "theme pack not sent";
    }
}

} // namespace

ThemeNotifier::ThemeNotifier(Preferences& prefs, std::shared_ptr<ThemePackRemote> remote, ThemePackRegistry* registry)
    : StateNotifier(ThemeState{}), _prefs(prefs), _remote(std::move(remote)),
      _registry(registry ? *registry : ThemePackRegistry::instance())
{
    _registry.registerBuiltIns();
    // The registry shows what the state says from the first frame on.
    _registry.setCurrent(state().themePackId);
    loadStoredPack();
    loadStoredBrightness();
}

ThemeNotifier::~ThemeNotifier() = default;

void ThemeNotifier::loadStoredPack()
{
    // Preferences are in memory once constructed: the restored pack is
    // current before anything is painted.
    const std::optional<QString> stored = _prefs.getString(prefsKey());
    if (stored && *stored != state().themePackId)
        setThemePack(*stored, false);
}

void ThemeNotifier::setThemePack(const QString& id, bool syncToBackend)
{
    if (!_registry.setCurrent(id))
        return;
    update([&](const ThemeState& s) { return s.copyWith(std::nullopt, std::nullopt, id); });
    _prefs.setString(prefsKey(), id);
    if (syncToBackend && _remote && _remote->hasSession())
        spawn(themeNotifierSend(_remote, id), "theme pack send");
}

void ThemeNotifier::loadStoredBrightness()
{
    // Anything but an exact name follows the system, as a first start does.
    const QString stored = _prefs.getString(brightnessPrefsKey()).value_or(QString());
    if (stored == QLatin1String("light"))
        update([](const ThemeState& s) { return s.copyWith(Brightness::Light, false); });
    else if (stored == QLatin1String("dark"))
        update([](const ThemeState& s) { return s.copyWith(Brightness::Dark, false); });
}

void ThemeNotifier::rememberBrightness()
{
    const ThemeState& s = state();
    const QString name = s.isSystemBrightness ? QStringLiteral("system")
                         : s.brightness == Brightness::Dark ? QStringLiteral("dark")
                                                            : QStringLiteral("light");
    _prefs.setString(brightnessPrefsKey(), name);
}

void ThemeNotifier::setBrightness(Brightness brightness, bool remember)
{
    update([&](const ThemeState& s) { return s.copyWith(brightness, false); });
    if (remember)
        rememberBrightness();
}

void ThemeNotifier::toggleBrightness()
{
    setBrightness(state().brightness == Brightness::Light ? Brightness::Dark : Brightness::Light);
}

void ThemeNotifier::enableSystemBrightness()
{
    update([](const ThemeState& s) { return s.copyWith(std::nullopt, true); });
    rememberBrightness();
}

FontScaleNotifier::FontScaleNotifier(Preferences& prefs) : StateNotifier(1.0), _prefs(prefs)
{
    std::optional<double> stored = _prefs.getDouble(prefsKey());
    if (!stored) {
        if (const std::optional<qint64> whole = _prefs.getInt(prefsKey()))
            stored = static_cast<double>(*whole);
    }
    if (stored)
        setState(clampFontScale(*stored));
}

void FontScaleNotifier::setScale(double scale)
{
    const double clamped = clampFontScale(scale);
    setState(clamped);
    _prefs.setDouble(prefsKey(), clamped);
}

const Provider<ThemeNotifier> themeProvider{"themeProvider", [](StateContainer&) {
    return std::make_unique<ThemeNotifier>(Preferences::instance(), installedThemePackRemote());
}};

const Computed<QString> activeThemePackProvider{"activeThemePackProvider", [](Watch& w) {
    return w.watch(themeProvider).themePackId;
}};

const Computed<const ThemePack*> themePackProvider{"themePackProvider", [](Watch& w) {
    w.watch(activeThemePackProvider);
    return &ThemePackRegistry::instance().current();
}};

const Computed<FocusMode> focusModeProvider{"focusModeProvider", [](Watch& w) {
    w.watch(themeProvider);
    return FocusMode::Me;
}};

const Provider<FontScaleNotifier> fontScaleProvider{"fontScaleProvider", [](StateContainer&) {
    return std::make_unique<FontScaleNotifier>(Preferences::instance());
}};

} // namespace tolvik
