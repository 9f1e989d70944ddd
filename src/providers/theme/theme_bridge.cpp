#include "providers/theme/theme_bridge.h"

#include "core/theme/theme_controller.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/theme_notifier.h"

namespace tolvik {

ThemeBridge::ThemeBridge(ThemeNotifier& notifier, SystemBrightnessSource& system, ThemeController& controller,
                         QObject* parent)
    : QObject(parent), _notifier(&notifier), _system(&system), _controller(controller)
{
    connect(&notifier, &StateNotifierBase::changed, this, &ThemeBridge::apply);
    connect(&system, &SystemBrightnessSource::changed, this, &ThemeBridge::apply);
    apply();
}

ThemeBridge::~ThemeBridge() = default;

Brightness ThemeBridge::shownBrightness() const
{
    if (!_notifier || _notifier->isDisposed())
        return _controller.brightness();
    const Brightness system = _system ? _system->brightness() : Brightness::Light;
    return _notifier->state().shownBrightness(system);
}

void ThemeBridge::apply()
{
    if (!_notifier || _notifier->isDisposed())
        return;
    // The notifier switched the registry already; the controller re-reads it.
    _controller.show(shownBrightness());
}

} // namespace tolvik
