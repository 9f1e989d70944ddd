#pragma once

namespace tolvik {

// The current pack's corner radii and border widths, resolved at call time.
class AppleSpacing
{
public:
    static double componentBorderRadius();
    static double cardBorderRadius();
    static double buttonBorderRadius();
    static double inputBorderRadius();
    static double dialogBorderRadius();
    static double borderWidthHairline();
    static double borderWidthThin();
    static double borderWidthThick();
};

} // namespace tolvik
