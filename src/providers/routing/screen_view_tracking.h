#pragma once

#include <QString>

namespace tolvik {

// Tells product analytics that the window's router showed the screen `name`.
void trackScreenView(const QString& name);

} // namespace tolvik
