#include "providers/theme/system_brightness.h"

#include "platform/linux/portal_setting.h"

namespace tolvik {

SystemBrightnessSource::~SystemBrightnessSource() = default;

FixedSystemBrightness::FixedSystemBrightness(Brightness brightness, QObject* parent)
    : SystemBrightnessSource(parent), _brightness(brightness)
{
}

void FixedSystemBrightness::set(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    Q_EMIT changed(brightness);
}

PortalSystemBrightness::PortalSystemBrightness(QObject* parent)
    : SystemBrightnessSource(parent)
    , _setting(new PortalSetting(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), this))
{
    connect(_setting, &PortalSetting::valueChanged, this, [this](const QVariant& value) {
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (ok)
            apply(fromColorScheme(scheme));
    });
}

bool PortalSystemBrightness::connected() const
{
    return _setting->connected();
}

PortalSystemBrightness::~PortalSystemBrightness() = default;

Brightness PortalSystemBrightness::fromColorScheme(uint value)
{
    return value == 1 ? Brightness::Dark : Brightness::Light;
}

void PortalSystemBrightness::apply(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    Q_EMIT changed(brightness);
}

} // namespace tolvik

#include "moc_system_brightness.cpp"
