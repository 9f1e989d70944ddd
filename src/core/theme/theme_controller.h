#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/apple_theme.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <memory>
#include <utility>

namespace tolvik {

// The theme in use: the registry's current pack at the brightness shown.
// Widgets paint from tokens() and repaint on changed(); stock Qt widgets follow
// through theme() (palette, font, style sheet), which AppThemeApplier applies.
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

    // Makes the pack current in the registry and follows it; false for an
    // unknown id (nothing changes).
    bool setThemePack(const QString& id);
    // Follows the registry's current pack after someone else switched it.
    void refresh();
    // Shows that brightness of the registry's current pack (one change signal at most).
    void show(Brightness brightness);
    QString themePackId() const;
    // The user's text size, a multiple of every type role's size (clamped to the setting's
    // range); a change rebuilds the tokens and tells every widget.
    double fontScale() const;
    void setFontScale(double scale);

    const AppTokens& tokens() const { return *_tokens; }
    // The assembled theme of the current pack and brightness.
    const ToolkitTheme& theme() const;

    // What stock Qt widgets get from a token set.
    static QPalette paletteFor(const AppTokens& tokens);
    static QString styleSheetFor(const AppTokens& tokens);

Q_SIGNALS:
    // Fires only when the tokens in use really changed.
    void changed();

private:
    Brightness _brightness = Brightness::Light;
    std::unique_ptr<AppTokens> _tokens;
    mutable std::unique_ptr<ToolkitTheme> _theme; // built on first use after a change
};

// Shorthand for ThemeController::instance().tokens().
const AppTokens& currentTokens();

// Runs `react` on every theme change (pack, brightness or text size) while `receiver` lives.
template <typename Receiver, typename React>
QMetaObject::Connection onThemeChange(Receiver* receiver, React react)
{
    return QObject::connect(&ThemeController::instance(), &ThemeController::changed, receiver, std::move(react));
}

// Repaints `widget` (anything with update()) on every theme change while it lives: painted
// controls read their colours from the tokens at paint time.
template <typename Painted>
QMetaObject::Connection repaintOnThemeChange(Painted* widget)
{
    return onThemeChange(widget, [widget] { widget->update(); });
}

} // namespace tolvik
