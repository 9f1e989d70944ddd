#include "core/theme/theme_pack.h"

namespace tolvik {

ThemePack::~ThemePack() = default;

} // namespace tolvik
