#include "core/theme/app_tokens.h"

namespace tolvik {
namespace {

QFont appTokensFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

AppTokens appTokensBase(Brightness brightness)
{
    AppTokens tokens;
    tokens.brightness = brightness;
    tokens.bodyFont = appTokensFont(14, QFont::Normal);
    tokens.titleFont = appTokensFont(28, QFont::DemiBold);
    return tokens;
}

} // namespace

bool AppTokens::operator==(const AppTokens& other) const
{
    return brightness == other.brightness && colors == other.colors && spacing == other.spacing
        && radii == other.radii && bodyFont == other.bodyFont && titleFont == other.titleFont
        && motion == other.motion;
}

ThemePack ThemePack::placeholder()
{
    ThemePack pack;
    pack.id = QStringLiteral("placeholder");

    AppTokens light = appTokensBase(Brightness::Light);
    light.setColor(ColorRole::Background, QColor(0xF3, 0xF4, 0xF6));
    light.setColor(ColorRole::Surface, QColor(0xFA, 0xFA, 0xFB));
    light.setColor(ColorRole::RaisedSurface, QColor(0xFF, 0xFF, 0xFF));
    light.setColor(ColorRole::TextPrimary, QColor(0x1B, 0x1D, 0x21));
    light.setColor(ColorRole::TextSecondary, QColor(0x5F, 0x66, 0x70));
    light.setColor(ColorRole::Accent, QColor(0x4F, 0x5B, 0xD5));
    light.setColor(ColorRole::OnAccent, QColor(0xFF, 0xFF, 0xFF));
    light.setColor(ColorRole::Border, QColor(0xD9, 0xDC, 0xE1));
    light.setColor(ColorRole::Error, QColor(0xC6, 0x28, 0x28));
    light.setColor(ColorRole::Scrim, QColor(0, 0, 0, 82));
    pack.light = light;

    AppTokens dark = appTokensBase(Brightness::Dark);
    dark.setColor(ColorRole::Background, QColor(0x15, 0x17, 0x1A));
    dark.setColor(ColorRole::Surface, QColor(0x1D, 0x20, 0x24));
    dark.setColor(ColorRole::RaisedSurface, QColor(0x2E, 0x33, 0x39));
    dark.setColor(ColorRole::TextPrimary, QColor(0xEC, 0xEE, 0xF1));
    dark.setColor(ColorRole::TextSecondary, QColor(0xA0, 0xA7, 0xB1));
    dark.setColor(ColorRole::Accent, QColor(0x8C, 0x95, 0xFF));
    dark.setColor(ColorRole::OnAccent, QColor(0x10, 0x12, 0x18));
    dark.setColor(ColorRole::Border, QColor(0x36, 0x3B, 0x42));
    dark.setColor(ColorRole::Error, QColor(0xEF, 0x53, 0x50));
    dark.setColor(ColorRole::Scrim, QColor(0, 0, 0, 128));
    pack.dark = dark;
    return pack;
}

} // namespace tolvik
