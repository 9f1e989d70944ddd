#pragma once

#include <QTimeZone>

namespace tolvik {

// The zone used for "local" readings and display: the system's zone unless a
// test pinned another. Every local conversion goes through here, so a test can
// fix the zone without touching the process environment.
// The system's zone is read once and kept: read again after the application
// hears of a new locale, after refreshLocalTimeZone, or a minute on.
QTimeZone localTimeZone();

// Forgets the kept system zone, so the next reading asks the system.
void refreshLocalTimeZone();

// Pins the local zone for the process (tests); an invalid zone restores the system's.
void setLocalTimeZoneForTesting(const QTimeZone& zone);

} // namespace tolvik
