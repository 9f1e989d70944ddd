#pragma once

#include "core/theme/app_tokens.h"

#include <QObject>
#include <QPalette>
#include <QString>

namespace tolvik {

// Holds the theme pack and the brightness in use and hands out the tokens
// for that pair. Widgets that paint from tokens repaint on changed().
class ThemeController : public QObject
{
    Q_OBJECT

public:
    explicit ThemeController(QObject* parent = nullptr);
    ~ThemeController() override;

    // The process-wide controller.
    static ThemeController& instance();

    Brightness brightness() const { return _brightness; }
    void setBrightness(Brightness brightness);

    const ThemePack& pack() const { return _pack; }
    void setPack(ThemePack pack);

    const AppTokens& tokens() const { return _tokens; }

    // What stock Qt widgets get: a palette and a small style sheet, both
    // derived from the tokens alone.
    static QPalette paletteFor(const AppTokens& tokens);
    static QString styleSheetFor(const AppTokens& tokens);

Q_SIGNALS:
    // Fires only when the tokens in use really changed.
    void changed();

private:
    void refresh();

    ThemePack _pack;
    Brightness _brightness = Brightness::Light;
    AppTokens _tokens;
};

// Shorthand for ThemeController::instance().tokens().
const AppTokens& currentTokens();

} // namespace tolvik
