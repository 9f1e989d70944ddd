#pragma once

#include "models/cycles/cycle.h"

#include <QColor>

namespace tolvik {

struct AppTokens;

// The colours of a cycle's status: a dot (the lens) and a text (the detail view).
class CycleStatusColors
{
public:
    // Upcoming ink 30, active the primary colour, cooldown ink 40, completed ink 20.
    static QColor cycleStatusDotColor(const AppTokens& tokens, const QColor& primary, CycleStatus status);
    // Upcoming ink 50, active the primary colour, cooldown ink 60, completed ink 40.
    static QColor cycleStatusTextColor(const AppTokens& tokens, const QColor& primary, CycleStatus status);
    // The same in the current theme.
    static QColor cycleStatusDotColor(CycleStatus status);
    static QColor cycleStatusTextColor(CycleStatus status);
    // The current theme's primary colour, the one the cycle track fills with.
    static QColor primary();
};

} // namespace tolvik
