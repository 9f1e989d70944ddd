#include "providers/theme/theme_bridge.h"

#include "core/theme/theme_controller.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/theme_notifier.h"

namespace tolvik {

ThemeBridge::ThemeBridge(ThemeNotifier& notifier, SystemBrightnessSource& system, ThemeController& controller,
                         QObject* parent, FontScaleNotifier* fontScale)
    : QObject(parent), _notifier(&notifier), _system(&system), _fontScale(fontScale), _controller(controller)
{
    if (fontScale) {
        connect(fontScale, &StateNotifierBase::changed, this, &ThemeBridge::applyFontScale);
        // The stored size is shown before the first frame, not after a change.
        _controller.setFontScale(fontScale->state());
    }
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

void ThemeBridge::applyFontScale()
{
    if (!_fontScale || _fontScale->isDisposed())
        return;
    _controller.setFontScale(_fontScale->state());
}

} // namespace tolvik
