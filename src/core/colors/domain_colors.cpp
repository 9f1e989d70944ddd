#include "core/colors/domain_colors.h"

#include <QLatin1String>

#include <cmath>
#include <cstdlib>

namespace tolvik {
namespace {

constexpr StatusHue kParticipantHues[] = {
    StatusHue::violet, StatusHue::purpleBright, StatusHue::pinkBright, StatusHue::pinkSoft,
    StatusHue::orange, StatusHue::green,        StatusHue::tealDeep,   StatusHue::sky,
};

constexpr QRgb kCollaboratorColors[] = {
    0xFF3B82F6, 0xFFEF4444, 0xFF22C55E, 0xFFF59E0B, 0xFF8B5CF6, 0xFFEC4899, 0xFF06B6D4, 0xFFF97316,
};

struct SkillHueEntry
{
    const char* skill;
    StatusHue hue;
};

constexpr SkillHueEntry kSkillHues[] = {
    {"reviewer", StatusHue::violet},     {"developer", StatusHue::blue},
    {"designer", StatusHue::purple},     {"tester", StatusHue::green},
    {"writer", StatusHue::orange},       {"product_manager", StatusHue::indigoDeep},
    {"manager", StatusHue::tealDeep},    {"founder", StatusHue::amberWarm},
    {"researcher", StatusHue::teal},     {"marketer", StatusHue::pinkBright},
};

constexpr SkillHueEntry kServerStatusHues[] = {
    {"online", StatusHue::green},    {"configured", StatusHue::orange}, {"offline", StatusHue::red},
    {"error", StatusHue::red},       {"suspended", StatusHue::orange},  {"unconfigured", StatusHue::gray},
};

constexpr QRgb kQuoteGradients[][2] = {
    {0xFF667EEA, 0xFF764BA2}, {0xFFF093FB, 0xFFF5576C}, {0xFF4FACFE, 0xFF00F2FE},
    {0xFF43E97B, 0xFF38F9D7}, {0xFFFA709A, 0xFFFEE140}, {0xFFA18CD1, 0xFFFBC2EB},
};

template<std::size_t N>
StatusHue domainColorsLookup(const SkillHueEntry (&table)[N], const QString& key)
{
    for (const auto& entry : table) {
        if (key == QLatin1String(entry.skill))
            return entry.hue;
    }
    return StatusHue::gray;
}

} // namespace

StatusHue participantHue(const QString& id)
{
    quint32 h = 0;
    for (const QChar unit : id)
        h = h * 31u + unit.unicode(); // unsigned arithmetic wraps modulo 2^32
    return kParticipantHues[h % std::size(kParticipantHues)];
}

std::span<const StatusHue> participantHues()
{
    return kParticipantHues;
}

QColor colorForParticipant(const QString& id, Brightness brightness)
{
    return statusHueColor(participantHue(id), brightness);
}

QColor personFill(const QColor& hue, const QColor& background)
{
    // Source-over with the hue's alpha replaced by 0.4.
    constexpr double alpha = 0.4;
    const double backAlpha = background.alphaF() * (1.0 - alpha);
    const double outAlpha = alpha + backAlpha;
    const auto channel = [&](double front, double back) {
        return std::lround((front * alpha + back * backAlpha) / outAlpha * 255.0);
    };
    return QColor(int(channel(hue.redF(), background.redF())), int(channel(hue.greenF(), background.greenF())),
                  int(channel(hue.blueF(), background.blueF())), int(std::lround(outAlpha * 255.0)));
}

QColor collaboratorColor(const QString& id)
{
    qint32 h = 0;
    for (const QChar unit : id)
        h = static_cast<qint32>(static_cast<quint32>(h) * 31u + unit.unicode());
    const qint64 magnitude = std::llabs(static_cast<qint64>(h)); // |-2^31| fits in 64 bits
    return QColor::fromRgba(kCollaboratorColors[magnitude % qint64(std::size(kCollaboratorColors))]);
}

StatusHue SkillColors::hueForSkill(const QString& skill)
{
    return domainColorsLookup(kSkillHues, skill);
}

QColor SkillColors::forSkill(const QString& skill, Brightness brightness)
{
    return statusHueColor(hueForSkill(skill), brightness);
}

StatusHue serverStatusHue(const QString& status)
{
    return domainColorsLookup(kServerStatusHues, status);
}

QColor serverStatusColor(Brightness brightness, const QString& status)
{
    return statusHueColor(serverStatusHue(status), brightness);
}

QuoteGradient QuoteGradientColors::forSeed(qint64 seed)
{
    // The magnitude as unsigned, so the lowest qint64 has one too.
    const quint64 magnitude = seed < 0 ? quint64(0) - quint64(seed) : quint64(seed);
    const auto& pair = kQuoteGradients[magnitude % std::size(kQuoteGradients)];
    return {QColor::fromRgba(pair[0]), QColor::fromRgba(pair[1])};
}

} // namespace tolvik
