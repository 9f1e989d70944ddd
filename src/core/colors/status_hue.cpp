#include "core/colors/status_hue.h"

namespace tolvik {
namespace {

struct StatusHueEntry
{
    StatusHue hue;
    const char* name;
    QRgb dark;
    QRgb light;
};

// Indexed by the enum's value; the static_assert below keeps the two in step.
constexpr StatusHueEntry kStatusHueTable[] = {
    {StatusHue::gray, "gray", 0xFF8E8E93, 0xFF636368},
    {StatusHue::grayStrong, "grayStrong", 0xFF636366, 0xFF636366},
    {StatusHue::blue, "blue", 0xFF0A84FF, 0xFF0060C4},
    {StatusHue::sky, "sky", 0xFF5AC8FA, 0xFF00527F},
    {StatusHue::indigo, "indigo", 0xFF5E5CE6, 0xFF4F4CE4},
    {StatusHue::indigoDeep, "indigoDeep", 0xFF5856D6, 0xFF5451D5},
    {StatusHue::violet, "violet", 0xFFA78BFA, 0xFF6F50BA},
    {StatusHue::purple, "purple", 0xFFAF52DE, 0xFF9527CC},
    {StatusHue::purpleBright, "purpleBright", 0xFFBF5AF2, 0xFF9525CD},
    {StatusHue::green, "green", 0xFF34C759, 0xFF006700},
    {StatusHue::greenBright, "greenBright", 0xFF30D158, 0xFF006000},
    {StatusHue::teal, "teal", 0xFF30D5C8, 0xFF00564E},
    {StatusHue::tealDeep, "tealDeep", 0xFF0E94A8, 0xFF006D7E},
    {StatusHue::yellow, "yellow", 0xFFFFD60A, 0xFF593200},
    {StatusHue::amberWarm, "amberWarm", 0xFFFFC107, 0xFF6E3500},
    {StatusHue::amber, "amber", 0xFFF59E0B, 0xFF8E3F00},
    {StatusHue::orange, "orange", 0xFFFF9500, 0xFF9A3700},
    {StatusHue::red, "red", 0xFFFF3B30, 0xFFC01612},
    {StatusHue::pink, "pink", 0xFFFF375F, 0xFFBF1240},
    {StatusHue::pinkBright, "pinkBright", 0xFFFF2D92, 0xFFBC0066},
    {StatusHue::pinkSoft, "pinkSoft", 0xFFFF9FF3, 0xFF7E2676},
};
static_assert(std::size(kStatusHueTable) == kStatusHueCount);

constexpr bool statusHueTableInOrder()
{
    for (std::size_t i = 0; i < kStatusHueCount; ++i) {
        if (static_cast<std::size_t>(kStatusHueTable[i].hue) != i)
            return false;
    }
    return true;
}
static_assert(statusHueTableInOrder());

const StatusHueEntry& statusHueEntry(StatusHue hue)
{
    return kStatusHueTable[static_cast<std::size_t>(hue)];
}

} // namespace

const std::array<StatusHue, kStatusHueCount>& statusHueAll()
{
    static const std::array<StatusHue, kStatusHueCount> all = [] {
        std::array<StatusHue, kStatusHueCount> hues{};
        for (std::size_t i = 0; i < kStatusHueCount; ++i)
            hues[i] = kStatusHueTable[i].hue;
        return hues;
    }();
    return all;
}

QColor statusHueDark(StatusHue hue)
{
    return QColor::fromRgba(statusHueEntry(hue).dark);
}

QColor statusHueLight(StatusHue hue)
{
    return QColor::fromRgba(statusHueEntry(hue).light);
}

QColor statusHueColor(StatusHue hue, Brightness brightness)
{
    return brightness == Brightness::Dark ? statusHueDark(hue) : statusHueLight(hue);
}

QString statusHueName(StatusHue hue)
{
    return QLatin1String("StatusHue.") + QLatin1String(statusHueEntry(hue).name);
}

} // namespace tolvik
