#include "core/colors/domain_colors.h"
#include "core/colors/status_hue.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

QRgb argb(const QColor& color)
{
    return color.rgba();
}

} // namespace

TEST(StatusHue, PicksTheColourOfTheBrightnessAndNamesTheMember)
{
    struct Case
    {
        StatusHue hue;
        QRgb dark;
        QRgb light;
        const char* name;
    };
    const Case cases[] = {
        {StatusHue::gray, 0xFF8E8E93, 0xFF636368, "StatusHue.gray"},
        {StatusHue::grayStrong, 0xFF636366, 0xFF636366, "StatusHue.grayStrong"},
        {StatusHue::purpleBright, 0xFFBF5AF2, 0xFF9525CD, "StatusHue.purpleBright"},
        {StatusHue::yellow, 0xFFFFD60A, 0xFF593200, "StatusHue.yellow"},
        {StatusHue::red, 0xFFFF3B30, 0xFFC01612, "StatusHue.red"},
        {StatusHue::pinkSoft, 0xFFFF9FF3, 0xFF7E2676, "StatusHue.pinkSoft"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(argb(statusHueColor(c.hue, Brightness::Dark)), c.dark) << c.name;
        EXPECT_EQ(argb(statusHueColor(c.hue, Brightness::Light)), c.light) << c.name;
        EXPECT_EQ(statusHueName(c.hue).toStdString(), c.name);
    }

    const auto& all = statusHueAll();
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.front(), StatusHue::gray);
    EXPECT_EQ(all[8], StatusHue::purpleBright);
    EXPECT_EQ(all.back(), StatusHue::pinkSoft);
}

TEST(DomainColors, ParticipantAndCollaboratorHashesDifferOnTheTopBit)
{
    EXPECT_EQ(argb(colorForParticipant(QStringLiteral("a"), Brightness::Dark)), 0xFFBF5AF2u);
    EXPECT_EQ(argb(colorForParticipant(QStringLiteral("a"), Brightness::Light)), 0xFF9525CDu);
    EXPECT_EQ(participantHue(QString()), StatusHue::violet);

    EXPECT_EQ(argb(collaboratorColor(QStringLiteral("a"))), 0xFFEF4444u);
    EXPECT_EQ(argb(collaboratorColor(QString())), 0xFF3B82F6u);

    // "aaaaab" hashes to 0xAB0A8C61: unsigned it is slot 1, as a signed value
    // |-0x54F5739F| it is slot 7.
    EXPECT_EQ(participantHue(QStringLiteral("aaaaab")), StatusHue::purpleBright);
    EXPECT_EQ(argb(collaboratorColor(QStringLiteral("aaaaab"))), 0xFFF97316u);

    // Long ids wrap many times and stay stable.
    const QString longId = QString(500, QLatin1Char('z')) + QStringLiteral("\U0001F600");
    EXPECT_EQ(colorForParticipant(longId, Brightness::Dark), colorForParticipant(longId, Brightness::Dark));
}

TEST(DomainColors, PersonFillBlendsTheHueAtFortyPercent)
{
    const QColor red = QColor::fromRgba(0xFFFF0000);
    EXPECT_EQ(argb(personFill(red, QColor::fromRgba(0xFFFFFFFF))), 0xFFFF9999u);
    EXPECT_EQ(argb(personFill(red, QColor::fromRgba(0xFF000000))), 0xFF660000u);
    // Over nothing the fill is the hue itself at alpha 0.4 (102 of 255).
    EXPECT_EQ(argb(personFill(red, QColor::fromRgba(0x00000000))), 0x66FF0000u);
    // The hue's own alpha does not matter.
    EXPECT_EQ(personFill(QColor::fromRgba(0x10FF0000), Qt::white), personFill(red, Qt::white));
}

TEST(DomainColors, SkillsAndServerStatesMatchExactly)
{
    EXPECT_EQ(SkillColors::hueForSkill(QStringLiteral("developer")), StatusHue::blue);
    EXPECT_EQ(SkillColors::hueForSkill(QStringLiteral("Developer")), StatusHue::gray);
    EXPECT_EQ(SkillColors::hueForSkill(QStringLiteral("product_manager")), StatusHue::indigoDeep);
    EXPECT_EQ(SkillColors::hueForSkill(QStringLiteral("marketer")), StatusHue::pinkBright);
    EXPECT_EQ(argb(SkillColors::forSkill(QStringLiteral("founder"), Brightness::Light)), 0xFF6E3500u);

    for (const Brightness b : {Brightness::Light, Brightness::Dark}) {
        EXPECT_EQ(serverStatusColor(b, QStringLiteral("error")), serverStatusColor(b, QStringLiteral("offline")));
        EXPECT_EQ(serverStatusColor(b, QStringLiteral("offline")), statusHueColor(StatusHue::red, b));
        EXPECT_EQ(serverStatusColor(b, QString()), statusHueColor(StatusHue::gray, b));
    }
    EXPECT_EQ(serverStatusHue(QStringLiteral("online")), StatusHue::green);
    EXPECT_EQ(serverStatusHue(QStringLiteral("suspended")), StatusHue::orange);
    EXPECT_EQ(serverStatusHue(QStringLiteral("ONLINE")), StatusHue::gray);
}

TEST(DomainColors, QuoteGradientsUseTheSeedsMagnitude)
{
    const QuoteGradient second{QColor::fromRgba(0xFFF093FB), QColor::fromRgba(0xFFF5576C)};
    EXPECT_EQ(QuoteGradientColors::forSeed(7), second);
    EXPECT_EQ(QuoteGradientColors::forSeed(-7), second);
    EXPECT_EQ(argb(QuoteGradientColors::forSeed(0).start), 0xFF667EEAu);
    EXPECT_EQ(argb(QuoteGradientColors::forSeed(5).end), 0xFFFBC2EBu);
    // |min| = 2^63, which is 2 mod 6.
    EXPECT_EQ(argb(QuoteGradientColors::forSeed(std::numeric_limits<qint64>::min()).start), 0xFF4FACFEu);
}

} // namespace tolvik
