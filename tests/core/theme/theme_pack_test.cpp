#include "core/theme/apple_colors.h"
#include "core/theme/built_in_theme_packs.h"
#include "core/theme/theme_pack_registry.h"
#include "theme_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// A pack that differs from modern only by name, to see replacement in place.
class RenamedModernPack final : public ThemePack
{
public:
    QString id() const override { return QStringLiteral("modern"); }
    QString name() const override { return QStringLiteral("Modern 2"); }
    const NavLabels& navLabels() const override { return _base.navLabels(); }
    const ThemePackColors& colors(Brightness b) const override { return _base.colors(b); }
    const ThemePackSpacing& spacing() const override { return _base.spacing(); }
    const ThemePackTypography& typography() const override { return _base.typography(); }
    const ThemePackGlass& glass() const override { return _base.glass(); }

private:
    ModernThemePack _base;
};

TEST(ThemePackRegistry, DefaultsLazilyToModern)
{
    ThemePackRegistry registry;
    EXPECT_EQ(registry.count(), 0);
    EXPECT_EQ(registry.current().id(), QStringLiteral("modern"));
    EXPECT_EQ(registry.registeredIds(), QStringList{QStringLiteral("modern")});

    // Registering the built-ins afterwards keeps modern's place and the selection.
    registry.registerBuiltIns();
    EXPECT_EQ(registry.registeredIds(),
              (QStringList{QStringLiteral("modern"), QStringLiteral("game_of_life"), QStringLiteral("degen")}));
    EXPECT_EQ(registry.current().id(), QStringLiteral("modern"));
}

TEST(ThemePackRegistry, SelectsOnlyRegisteredPacksAndReplacesInPlace)
{
    ThemePackRegistry registry;
    registry.registerBuiltIns();
    registry.registerBuiltIns();
    EXPECT_EQ(registry.registeredIds(),
              (QStringList{QStringLiteral("modern"), QStringLiteral("game_of_life"), QStringLiteral("degen")}));

    EXPECT_TRUE(registry.setCurrent(QStringLiteral("degen")));
    EXPECT_FALSE(registry.setCurrent(QStringLiteral("neon")));
    EXPECT_EQ(registry.current().id(), QStringLiteral("degen"));

    registry.setCurrent(QStringLiteral("modern"));
    registry.registerPack(std::make_unique<RenamedModernPack>());
    EXPECT_EQ(registry.registeredIds().first(), QStringLiteral("modern"));
    EXPECT_EQ(registry.count(), 3);
    // The current selection now names the replacement, not a dangling pack.
    EXPECT_EQ(registry.current().name(), QStringLiteral("Modern 2"));
}

TEST(ThemePacks, NamesIdsAndCharacter)
{
    ModernThemePack modern;
    GameOfLifeThemePack gol;
    DegenThemePack degen;
    EXPECT_EQ(modern.name(), QStringLiteral("Modern"));
    EXPECT_EQ(gol.name(), QStringLiteral("Game of Life"));
    EXPECT_EQ(gol.id(), QStringLiteral("game_of_life"));
    EXPECT_EQ(degen.name(), QStringLiteral("Degen"));

    EXPECT_TRUE(modern.glass().enabled);
    EXPECT_FALSE(gol.glass().enabled);
    EXPECT_FALSE(degen.glass().enabled);
    EXPECT_EQ(modern.typography().fontFamily, QStringLiteral("Geist"));
    EXPECT_EQ(degen.typography().monoFontFamily, QStringLiteral("Geist Mono"));

    // The hard pixel shadows of Game of Life: no blur, no spread.
    const ShadowList light = GameOfLifeThemePack::pixelShadow();
    const ShadowList heavy = GameOfLifeThemePack::pixelShadowHeavy();
    ASSERT_EQ(light.size(), 1);
    ASSERT_EQ(heavy.size(), 1);
    EXPECT_TRUE(test::isRgbAt(light[0].color, 0x000000, 0.4));
    EXPECT_EQ(light[0].offset, QPointF(2, 2));
    EXPECT_EQ(light[0].blurRadius, 0);
    EXPECT_EQ(light[0].spread, 0);
    EXPECT_TRUE(test::isRgbAt(heavy[0].color, 0x000000, 0.6));
    EXPECT_EQ(heavy[0].offset, QPointF(3, 3));
}

QStringList themePackTestPlurals(const NavLabels& l)
{
    return {l.dashboard.plural, l.tasks.plural, l.chats.plural, l.library.plural,
            l.community.plural, l.store.plural, l.wallet.plural, l.teams.plural};
}

QStringList themePackTestSingulars(const NavLabels& l)
{
    return {l.dashboard.singular, l.tasks.singular, l.chats.singular, l.library.singular,
            l.community.singular, l.store.singular, l.wallet.singular, l.teams.singular};
}

TEST(ThemePacks, NavigationWords)
{
    const QStringList modernPlural{"Dashboard", "Tasks", "Chats", "Library", "Team", "Store", "Wallet", "Teams"};
    const QStringList modernSingular{"Dashboard", "Task", "Chat", "Document", "Member", "Item", "Wallet", "Team"};
    const QStringList golPlural{"Mission Control", "Quests", "Comms", "Codex", "Guild", "Bazaar", "Coin Purse", "Party"};
    const QStringList golSingular{"Mission Control", "Quest", "Comm", "Entry", "Member", "Item", "Coin Purse", "Party"};
    const QStringList degenPlural{"HQ", "Bounties", "DMs", "Vault", "DAO", "OTC", "Bag", "Squads"};
    const QStringList degenSingular{"HQ", "Bounty", "DM", "Item", "Member", "Trade", "Bag", "Squad"};

    EXPECT_EQ(themePackTestPlurals(ModernThemePack().navLabels()), modernPlural);
    EXPECT_EQ(themePackTestSingulars(ModernThemePack().navLabels()), modernSingular);
    EXPECT_EQ(themePackTestPlurals(GameOfLifeThemePack().navLabels()), golPlural);
    EXPECT_EQ(themePackTestSingulars(GameOfLifeThemePack().navLabels()), golSingular);
    EXPECT_EQ(themePackTestPlurals(DegenThemePack().navLabels()), degenPlural);
    EXPECT_EQ(themePackTestSingulars(DegenThemePack().navLabels()), degenSingular);

    EXPECT_EQ((NavLabel{"Task", "Tasks"}), (NavLabel{"Task", "Tasks"}));
    EXPECT_NE((NavLabel{"Task", "Tasks"}), (NavLabel{"Task", "Quests"}));
}

struct PaletteCase
{
    const char* pack;
    Brightness brightness;
    QColor ThemePackColors::*role;
    const char* roleName;
    QRgb rgb;
    double alpha;
};

TEST(ThemePacks, PalettesHoldTheTableValues)
{
    using C = ThemePackColors;
    const auto L = Brightness::Light;
    const auto D = Brightness::Dark;
    const PaletteCase cases[] = {
        {"modern", L, &C::systemBackground, "systemBackground", 0xF3F3F6, 1},
        {"modern", L, &C::secondaryLabel, "secondaryLabel", 0x3C3C43, 0.85},
        {"modern", L, &C::tertiaryLabel, "tertiaryLabel", 0x3C3C43, 0x99 / 255.0},
        {"modern", L, &C::systemFill, "systemFill", 0x787880, 0x33 / 255.0},
        {"modern", L, &C::mePrimary, "mePrimary", 0x0040DD, 1},
        {"modern", L, &C::accentAmber, "accentAmber", 0xA16207, 1},
        {"modern", D, &C::systemBackground, "systemBackground", 0x1C1C21, 1},
        {"modern", D, &C::secondaryLabel, "secondaryLabel", 0xEBEBF5, 0x99 / 255.0},
        {"modern", D, &C::systemFill, "systemFill", 0x787880, 0.36},
        {"modern", D, &C::modalBackground, "modalBackground", 0x26262B, 1},
        {"modern", D, &C::surfaceDetail, "surfaceDetail", 0x141417, 1},
        {"game_of_life", L, &C::systemBackground, "systemBackground", 0xF0EDE4, 1},
        {"game_of_life", L, &C::separator, "separator", 0x8B8B7A, 1},
        {"game_of_life", L, &C::communityPrimary, "communityPrimary", 0x8B1A1A, 1},
        {"game_of_life", L, &C::systemFill, "systemFill", 0x787860, 0x33 / 255.0},
        {"game_of_life", D, &C::mePrimary, "mePrimary", 0xF5A623, 1},
        {"game_of_life", D, &C::systemFill, "systemFill", 0x78786E, 0.36},
        {"game_of_life", D, &C::selectedFill, "selectedFill", 0x22223E, 1},
        {"degen", L, &C::systemFill, "systemFill", 0x783CDC, 0.12},
        {"degen", L, &C::workPrimary, "workPrimary", 0x06B6D4, 1},
        {"degen", L, &C::surfacePanel, "surfacePanel", 0xF1ECFF, 1},
        {"degen", D, &C::systemFill, "systemFill", 0xA064FF, 0.18},
        {"degen", D, &C::workSecondary, "workSecondary", 0x06B6D4, 1},
        {"degen", D, &C::placeholderText, "placeholderText", 0x524070, 1},
        {"degen", D, &C::selectedFill, "selectedFill", 0x261A45, 1},
    };
    ThemePackRegistry registry;
    registry.registerBuiltIns();
    for (const PaletteCase& c : cases) {
        const QColor value = registry.find(QString::fromLatin1(c.pack))->colors(c.brightness).*c.role;
        EXPECT_TRUE(test::isRgbAt(value, c.rgb, c.alpha))
            << c.pack << " " << brightnessName(c.brightness).toStdString() << " " << c.roleName << " is "
            << test::argbText(value).toStdString();
    }
}

TEST(ThemePacks, FixedAccentsFollowTheirRule)
{
    ThemePackRegistry registry;
    registry.registerBuiltIns();
    for (const QString& id : registry.registeredIds()) {
        const ThemePack& pack = *registry.find(id);
        const ThemePackColors& light = pack.colors(Brightness::Light);
        const ThemePackColors& dark = pack.colors(Brightness::Dark);
        EXPECT_EQ(light.accentPurple, QColor::fromRgba(0xFF8944ABu)) << id.toStdString();
        EXPECT_EQ(dark.accentPurple, QColor::fromRgba(0xFFA78BFAu)) << id.toStdString();
        // Only modern darkens the other fixed accents for light mode.
        const bool same = light.accentAmber == dark.accentAmber && light.accentGray == dark.accentGray
            && light.accentPink == dark.accentPink && light.accentCyan == dark.accentCyan;
        EXPECT_EQ(same, id != QStringLiteral("modern")) << id.toStdString();
    }
}

} // namespace
} // namespace tolvik
