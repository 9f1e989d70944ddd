#include "core/theme/theme_controller.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

namespace tolvik {

ThemeController::ThemeController(QObject* parent)
    : QObject(parent), _tokens(std::make_unique<AppTokens>(AppTokens::forCurrentPack(_brightness)))
{
}

ThemeController::~ThemeController() = default;

ThemeController& ThemeController::instance()
{
    static ThemeController controller;
    return controller;
}

void ThemeController::setBrightness(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    refresh();
}

bool ThemeController::setThemePack(const QString& id)
{
    if (!ThemePackRegistry::instance().setCurrent(id))
        return false;
    refresh();
    return true;
}

void ThemeController::show(Brightness brightness)
{
    _brightness = brightness;
    refresh();
}

QString ThemeController::themePackId() const
{
    return ThemePackRegistry::instance().current().id();
}

double ThemeController::fontScale() const
{
    return userFontScale();
}

void ThemeController::setFontScale(double scale)
{
    setUserFontScale(scale);
    refresh();
}

void ThemeController::refresh()
{
    auto next = std::make_unique<AppTokens>(AppTokens::forCurrentPack(_brightness));
    if (*next == *_tokens)
        return;
    _tokens = std::move(next);
    _theme.reset();
    Q_EMIT changed();
}

const ToolkitTheme& ThemeController::theme() const
{
    if (!_theme)
        _theme = std::make_unique<ToolkitTheme>(AppleTheme::createTheme(ThemePackRegistry::instance().current(), _brightness));
    return *_theme;
}

QPalette ThemeController::paletteFor(const AppTokens& tokens)
{
    return AppleTheme::paletteFor(AppleColors::createColorScheme(tokens.colors, QStringLiteral("me"), tokens.brightness), tokens);
}

QString ThemeController::styleSheetFor(const AppTokens& tokens)
{
    return AppleTheme::styleSheetFor(AppleColors::createColorScheme(tokens.colors, QStringLiteral("me"), tokens.brightness), tokens);
}

const AppTokens& currentTokens()
{
    return ThemeController::instance().tokens();
}

} // namespace tolvik

#include "moc_theme_controller.cpp"
