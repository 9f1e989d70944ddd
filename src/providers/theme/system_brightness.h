#pragma once

#include "core/theme/brightness.h"

#include <QObject>

#include <memory>

namespace tolvik {

// The brightness the desktop shows.
class SystemBrightnessSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~SystemBrightnessSource() override;

    virtual Brightness brightness() const = 0;

Q_SIGNALS:
    void changed(Brightness brightness);
};

// A brightness someone sets: screenshots, tests, desktops without a setting.
class FixedSystemBrightness final : public SystemBrightnessSource
{
public:
    explicit FixedSystemBrightness(Brightness brightness = Brightness::Light, QObject* parent = nullptr);
    Brightness brightness() const override { return _brightness; }
    void set(Brightness brightness);

private:
    Brightness _brightness;
};

// The desktop portal's "color-scheme" setting (org.freedesktop.appearance),
// read without blocking and followed as it changes. Light until it answers,
// and light for good without a session bus or a portal.
class PortalSetting;

class PortalSystemBrightness final : public SystemBrightnessSource
{
    Q_OBJECT

public:
    explicit PortalSystemBrightness(QObject* parent = nullptr);
    ~PortalSystemBrightness() override;

    Brightness brightness() const override { return _brightness; }
    // Whether a session bus was reachable at all.
    bool connected() const;

    // The portal's value: 1 prefers dark; 0 (no preference) and 2 read as light.
    static Brightness fromColorScheme(uint value);

private:
    void apply(Brightness brightness);

    PortalSetting* _setting;
    Brightness _brightness = Brightness::Light;
};

} // namespace tolvik
