#pragma once

#include <QTimeZone>

namespace tolvik {

// The zone used for "local" readings and display: the system's zone unless a
// test pinned another. Every local conversion goes through here, so a test can
// fix the zone without touching the process environment.
QTimeZone localTimeZone();

// Pins the local zone for the process (tests); an invalid zone restores the system's.
void setLocalTimeZoneForTesting(const QTimeZone& zone);

} // namespace tolvik
