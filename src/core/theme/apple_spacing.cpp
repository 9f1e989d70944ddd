#include "core/theme/apple_spacing.h"

#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"

namespace tolvik {
namespace {

const ThemePackSpacing& appleSpacingCurrent()
{
    return ThemePackRegistry::instance().current().spacing();
}

} // namespace

double AppleSpacing::componentBorderRadius() { return appleSpacingCurrent().componentBorderRadius; }
double AppleSpacing::cardBorderRadius() { return appleSpacingCurrent().cardBorderRadius; }
double AppleSpacing::buttonBorderRadius() { return appleSpacingCurrent().buttonBorderRadius; }
double AppleSpacing::inputBorderRadius() { return appleSpacingCurrent().inputBorderRadius; }
double AppleSpacing::dialogBorderRadius() { return appleSpacingCurrent().dialogBorderRadius; }
double AppleSpacing::borderWidthHairline() { return appleSpacingCurrent().borderWidthHairline; }
double AppleSpacing::borderWidthThin() { return appleSpacingCurrent().borderWidthThin; }
double AppleSpacing::borderWidthThick() { return appleSpacingCurrent().borderWidthThick; }

} // namespace tolvik
