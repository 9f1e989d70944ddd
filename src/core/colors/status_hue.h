#pragma once

#include "core/theme/app_tokens.h"

#include <QColor>
#include <QString>

#include <array>

namespace tolvik {

// Fixed hues for domain things (statuses, priorities, skills, roles, people).
// Unlike the pack palettes they never change with the theme pack; each hue has
// one colour for dark backgrounds and one for light ones. Declared order matters:
// statusHueAll() lists them in this order.
enum class StatusHue {
    gray,
    grayStrong,
    blue,
    sky,
    indigo,
    indigoDeep,
    violet,
    purple,
    purpleBright,
    green,
    greenBright,
    teal,
    tealDeep,
    yellow,
    amberWarm,
    amber,
    orange,
    red,
    pink,
    pinkBright,
    pinkSoft,
};
inline constexpr std::size_t kStatusHueCount = static_cast<std::size_t>(StatusHue::pinkSoft) + 1;

// Every hue, in declared order.
const std::array<StatusHue, kStatusHueCount>& statusHueAll();

// The colour drawn on dark backgrounds and the one drawn on light backgrounds.
QColor statusHueDark(StatusHue hue);
QColor statusHueLight(StatusHue hue);
// The dark-mode colour at Brightness::Dark, the light-mode colour otherwise.
QColor statusHueColor(StatusHue hue, Brightness brightness);

// "StatusHue.<member>", e.g. "StatusHue.purpleBright".
QString statusHueName(StatusHue hue);

} // namespace tolvik
