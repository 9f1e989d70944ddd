#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <array>
#include <cstddef>

namespace tolvik {

enum class Brightness { Light, Dark };

// Semantic colour roles. Screens ask for a role, never for a literal colour.
enum class ColorRole {
    Background,    // the window ground
    Surface,       // cards, inputs, lists
    RaisedSurface, // menus, snack bars, tool tips
    TextPrimary,
    TextSecondary,
    Accent,
    OnAccent,      // text and icons drawn on the accent
    Border,
    Error,
    Scrim,         // dims the window under blocking overlays
};
inline constexpr std::size_t kColorRoleCount = static_cast<std::size_t>(ColorRole::Scrim) + 1;

struct SpacingTokens
{
    int xs = 4;
    int s = 8;
    int m = 12;
    int l = 16;
    int xl = 24;
    int xxl = 32;
    bool operator==(const SpacingTokens&) const = default;
};

struct RadiusTokens
{
    int small = 4;
    int medium = 8;
    int large = 12;
    bool operator==(const RadiusTokens&) const = default;
};

struct MotionTokens
{
    int fastMs = 120;
    int mediumMs = 200;
    int slowMs = 320;
    bool operator==(const MotionTokens&) const = default;
};

// The current theme's tokens at one brightness. Plain data: a theme pack
// supplies the values, widgets only read them.
struct AppTokens
{
    Brightness brightness = Brightness::Light;
    std::array<QColor, kColorRoleCount> colors{};
    SpacingTokens spacing;
    RadiusTokens radii;
    QFont bodyFont;
    QFont titleFont;
    MotionTokens motion;

    QColor color(ColorRole role) const { return colors[static_cast<std::size_t>(role)]; }
    void setColor(ColorRole role, const QColor& value) { colors[static_cast<std::size_t>(role)] = value; }

    bool operator==(const AppTokens& other) const;
    bool operator!=(const AppTokens& other) const { return !(*this == other); }
};

// A named pair of token sets, one per brightness.
struct ThemePack
{
    QString id;
    AppTokens light;
    AppTokens dark;

    const AppTokens& tokens(Brightness brightness) const
    {
        return brightness == Brightness::Dark ? dark : light;
    }
    bool operator==(const ThemePack&) const = default;

    // The built-in pack used until real theme packs are loaded.
    static ThemePack placeholder();
};

} // namespace tolvik
