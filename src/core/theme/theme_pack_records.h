#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace tolvik {

// One drop shadow: colour, offset, blur radius and spread, in logical pixels.
struct BoxShadow
{
    QColor color;
    QPointF offset;
    double blurRadius = 0;
    double spread = 0;

    bool operator==(const BoxShadow&) const = default;
};
using ShadowList = QList<BoxShadow>;

// Corner radii and border widths of a pack, plus the layout gaps every pack shares.
struct ThemePackSpacing
{
    double componentBorderRadius = 8; // list tiles, snack bars, tooltips
    double cardBorderRadius = 12;
    double buttonBorderRadius = 10;
    double inputBorderRadius = 10;    // text fields; base of the derived radius ladder
    double dialogBorderRadius = 14;   // dialogs and the top corners of sheets
    double borderWidthHairline = 0.5; // drawn at least one device pixel wide
    double borderWidthThin = 1;
    double borderWidthThick = 2;

    // Layout gaps, the same in every pack.
    int xs = 4;
    int s = 8;
    int m = 12;
    int l = 16;
    int xl = 24;
    int xxl = 32;

    bool operator==(const ThemePackSpacing&) const = default;
};

// Type families, letter spacing and weights of a pack.
struct ThemePackTypography
{
    QString fontFamily;
    QString monoFontFamily; // terminals, snippets, code fields
    double sizeFactor = 1.0;
    double letterSpacing = 0.0;
    int regular = 400;
    int medium = 500;
    int semibold = 600;
    int bold = 700;

    bool operator==(const ThemePackTypography&) const = default;
};

// The glass look of a pack: the same for both brightnesses.
struct ThemePackGlass
{
    bool enabled = false;
    double blurMedium = 0;
    double blurHeavy = 0;
    double darkFillOpacity = 1.0;
    double darkBorderOpacity = 0.25;
    double lightFillOpacity = 1.0;
    double lightBorderOpacity = 0.25;
    // Packs with their own shadow look replace the default floating and heavy shadows.
    std::optional<ShadowList> floatingShadow;
    std::optional<ShadowList> heavyShadow;

    bool operator==(const ThemePackGlass&) const = default;
};

} // namespace tolvik
