#pragma once

#include "core/theme/brightness.h"

#include <QColor>

namespace tolvik {

struct AppTokens;
struct ColorScheme;

// The ink ladder for one brightness as named getters.
class AppInk
{
public:
    explicit AppInk(Brightness brightness) : _brightness(brightness) {}
    static AppInk of(Brightness brightness) { return AppInk(brightness); }

    QColor ink03() const { return step(3); }
    QColor ink05() const { return step(5); }
    QColor ink08() const { return step(8); }
    QColor ink10() const { return step(10); }
    QColor ink12() const { return step(12); }
    QColor ink15() const { return step(15); }
    QColor ink20() const { return step(20); }
    QColor ink25() const { return step(25); }
    QColor ink30() const { return step(30); }
    QColor ink35() const { return step(35); }
    QColor ink40() const { return step(40); }
    QColor ink50() const { return step(50); }
    QColor ink60() const { return step(60); }
    QColor ink70() const { return step(70); }
    QColor ink80() const { return step(80); }

private:
    QColor step(int n) const;
    Brightness _brightness;
};

// Lines and fills of charts: white (dark) or black (light) at an alpha.
class GraphColors
{
public:
    static QColor inkFor(bool dark, double alpha);
};

// The colours of message audiences.
class AudienceColors
{
public:
    static QColor privateFill(const AppTokens& tokens);   // ink 8
    static QColor privateMarker(const AppTokens& tokens); // ink 50
    // The scheme's tertiary colour, or its secondary when it has no tertiary.
    static QColor internal(const ColorScheme& scheme);
};

} // namespace tolvik
