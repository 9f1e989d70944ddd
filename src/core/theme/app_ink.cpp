#include "core/theme/app_ink.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"

#include <algorithm>

namespace tolvik {

QColor AppInk::step(int n) const
{
    return AppleColors::getInk(n, _brightness);
}

QColor GraphColors::inkFor(bool dark, double alpha)
{
    const float a = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    return dark ? QColor::fromRgbF(1, 1, 1, a) : QColor::fromRgbF(0, 0, 0, a);
}

QColor AudienceColors::privateFill(const AppTokens& tokens)
{
    return tokens.ink(8);
}

QColor AudienceColors::privateMarker(const AppTokens& tokens)
{
    return tokens.ink(50);
}

QColor AudienceColors::internal(const ColorScheme& scheme)
{
    return scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
}

} // namespace tolvik
