#pragma once

#include "core/theme/brightness.h"

#include <QObject>
#include <QPointer>

namespace tolvik {

class FontScaleNotifier;
class SystemBrightnessSource;
class ThemeController;
class ThemeNotifier;

// Shows the theme state: follows the notifier's pack and brightness (or the
// system's while it follows the system), and the user's text size when given, on
// a ThemeController, which stock widgets and painted controls then follow.
class ThemeBridge : public QObject
{
public:
    ThemeBridge(ThemeNotifier& notifier, SystemBrightnessSource& system, ThemeController& controller,
                QObject* parent = nullptr, FontScaleNotifier* fontScale = nullptr);
    ~ThemeBridge() override;

    Brightness shownBrightness() const;

private:
    void apply();
    void applyFontScale();

    QPointer<ThemeNotifier> _notifier;
    QPointer<SystemBrightnessSource> _system;
    QPointer<FontScaleNotifier> _fontScale;
    ThemeController& _controller;
};

} // namespace tolvik
