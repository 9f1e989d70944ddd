#pragma once

#include "core/theme/brightness.h"
#include "core/theme/theme_pack_records.h"

#include <QColor>

namespace tolvik {

// Glass for code that has only a brightness: the current pack's glass tokens
// and the shadows of floating, heavy and menu surfaces.
class GlassTheme
{
public:
    static int blurMedium(Brightness brightness);
    static int blurHeavy(Brightness brightness);
    static QColor getFillColor(Brightness brightness);

    // The pack's own shadows when it has them, else soft defaults.
    static ShadowList floatingShadow();
    static ShadowList heavyShadow();
    static ShadowList menuShadow();
};

// The fixed shadow scale.
class AppShadows
{
public:
    static ShadowList xs();
    static ShadowList sm();
    static ShadowList lg();
    static ShadowList xl();
    static ShadowList xl2();
};

} // namespace tolvik
