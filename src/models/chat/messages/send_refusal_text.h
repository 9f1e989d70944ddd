#pragma once

#include <QString>

namespace tolvik {

// The text shown for a refused send ("Your message was not sent." above it).
QString sendRefusalDisplayText(const QString& reason);

} // namespace tolvik
