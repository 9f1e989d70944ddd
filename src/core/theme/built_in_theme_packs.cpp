#include "core/theme/built_in_theme_packs.h"

namespace tolvik {
namespace {

// An RGB colour with a fractional alpha ("3C3C43 at 0.85").
QColor themePackRgbAt(quint32 rgb, double alpha)
{
    QColor color = QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb));
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

const ThemePackColors& themePackPaletteModernLight()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFFF3F3F6u),
        .popover = QColor::fromRgba(0xFFFFFFFFu),
        .surfaceHighest = QColor::fromRgba(0xFFEFEFF3u),
        .primarySidebarBackground = QColor::fromRgba(0xFFE9E9EFu),
        .label = QColor::fromRgba(0xFF000000u),
        .secondaryLabel = themePackRgbAt(0x3C3C43, 0.85),
        .tertiaryLabel = QColor::fromRgba(0x993C3C43u),
        .systemFill = QColor::fromRgba(0x33787880u),
        .placeholderText = QColor::fromRgba(0x993C3C43u),
        .separator = QColor::fromRgba(0xFFE4E4EBu),
        .mePrimary = QColor::fromRgba(0xFF0040DDu),
        .meSecondary = QColor::fromRgba(0xFF0A84FFu),
        .meTertiary = QColor::fromRgba(0xFF0068D6u),
        .workPrimary = QColor::fromRgba(0xFF4442C4u),
        .workSecondary = QColor::fromRgba(0xFF5856D6u),
        .workTertiary = QColor::fromRgba(0xFF8944ABu),
        .communityPrimary = QColor::fromRgba(0xFFC93848u),
        .communitySecondary = QColor::fromRgba(0xFFD9564Fu),
        .communityTertiary = QColor::fromRgba(0xFFB25000u),
        .destructive = QColor::fromRgba(0xFFD70015u),
        .warning = QColor::fromRgba(0xFFC93400u),
        .success = QColor::fromRgba(0xFF248A3Du),
        .accentPurple = QColor::fromRgba(0xFF8944ABu),
        .accentAmber = QColor::fromRgba(0xFFA16207u),
        .accentGray = QColor::fromRgba(0xFF636366u),
        .accentPink = QColor::fromRgba(0xFFC9184Au),
        .accentCyan = QColor::fromRgba(0xFF0B7285u),
        .modalBackground = QColor::fromRgba(0xFFFFFFFFu),
        .surfaceRaised = QColor::fromRgba(0xFFF7F7FAu),
        .surfaceDetail = QColor::fromRgba(0xFFFFFFFFu),
        .surfacePanel = QColor::fromRgba(0xFFF3F3F6u),
        .selectedFill = QColor::fromRgba(0xFFE4E4EBu),
    };
    return colors;
}

const ThemePackColors& themePackPaletteModernDark()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFF1C1C21u),
        .popover = QColor::fromRgba(0xFF2A2A31u),
        .surfaceHighest = QColor::fromRgba(0xFF33333Au),
        .primarySidebarBackground = QColor::fromRgba(0xFF232329u),
        .label = QColor::fromRgba(0xFFFFFFFFu),
        .secondaryLabel = QColor::fromRgba(0x99EBEBF5u),
        .tertiaryLabel = QColor::fromRgba(0x66EBEBF5u),
        .systemFill = themePackRgbAt(0x787880, 0.36),
        .placeholderText = QColor::fromRgba(0x66EBEBF5u),
        .separator = QColor::fromRgba(0xFF33333Au),
        .mePrimary = QColor::fromRgba(0xFF0A84FFu),
        .meSecondary = QColor::fromRgba(0xFF64D2FFu),
        .meTertiary = QColor::fromRgba(0xFF5AC8FAu),
        .workPrimary = QColor::fromRgba(0xFF5E5CE6u),
        .workSecondary = QColor::fromRgba(0xFF8E8CF0u),
        .workTertiary = QColor::fromRgba(0xFFBF5AF2u),
        .communityPrimary = QColor::fromRgba(0xFFFF6B6Bu),
        .communitySecondary = QColor::fromRgba(0xFFFF8E72u),
        .communityTertiary = QColor::fromRgba(0xFFFFAA6Bu),
        .destructive = QColor::fromRgba(0xFFFF453Au),
        .warning = QColor::fromRgba(0xFFFF9F0Au),
        .success = QColor::fromRgba(0xFF30D158u),
        .accentPurple = QColor::fromRgba(0xFFA78BFAu),
        .accentAmber = QColor::fromRgba(0xFFFFD54Fu),
        .accentGray = QColor::fromRgba(0xFF8E8E93u),
        .accentPink = QColor::fromRgba(0xFFFF375Fu),
        .accentCyan = QColor::fromRgba(0xFF64D2FFu),
        .modalBackground = QColor::fromRgba(0xFF26262Bu),
        .surfaceRaised = QColor::fromRgba(0xFF33333Au),
        .surfaceDetail = QColor::fromRgba(0xFF141417u),
        .surfacePanel = QColor::fromRgba(0xFF1C1C21u),
        .selectedFill = QColor::fromRgba(0xFF2E2E36u),
    };
    return colors;
}

const ThemePackColors& themePackPaletteGameOfLifeLight()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFFF0EDE4u),
        .popover = QColor::fromRgba(0xFFE8E4D8u),
        .surfaceHighest = QColor::fromRgba(0xFFF0EDE4u),
        .primarySidebarBackground = QColor::fromRgba(0xFFE0DCD0u),
        .label = QColor::fromRgba(0xFF1A1A2Eu),
        .secondaryLabel = QColor::fromRgba(0xFF3A3A4Eu),
        .tertiaryLabel = QColor::fromRgba(0xFF5A5A6Eu),
        .systemFill = QColor::fromRgba(0x33787860u),
        .placeholderText = QColor::fromRgba(0xFF8B8B7Au),
        .separator = QColor::fromRgba(0xFF8B8B7Au),
        .mePrimary = QColor::fromRgba(0xFFA65300u), // 4.5:1 on the cream ground
        .meSecondary = QColor::fromRgba(0xFFAA5200u),
        .meTertiary = QColor::fromRgba(0xFFD47A1Au),
        .workPrimary = QColor::fromRgba(0xFF1A2F5Au),
        .workSecondary = QColor::fromRgba(0xFF2A4A7Au),
        .workTertiary = QColor::fromRgba(0xFF3A6098u),
        .communityPrimary = QColor::fromRgba(0xFF8B1A1Au),
        .communitySecondary = QColor::fromRgba(0xFFA62E2Eu),
        .communityTertiary = QColor::fromRgba(0xFFC04040u),
        .destructive = QColor::fromRgba(0xFF991B1Bu),
        .warning = QColor::fromRgba(0xFFA65300u),
        .success = QColor::fromRgba(0xFF2E6B30u),
        .accentPurple = QColor::fromRgba(0xFF8944ABu),
        .accentAmber = QColor::fromRgba(0xFFFFD54Fu),
        .accentGray = QColor::fromRgba(0xFF8E8E93u),
        .accentPink = QColor::fromRgba(0xFFFF375Fu),
        .accentCyan = QColor::fromRgba(0xFF64D2FFu),
        .modalBackground = QColor::fromRgba(0xFFFFFFFFu),
        .surfaceRaised = QColor::fromRgba(0xFFF2F2F7u),
        .surfaceDetail = QColor::fromRgba(0xFFFBF9F2u),
        .surfacePanel = QColor::fromRgba(0xFFE8E4DAu),
        .selectedFill = QColor::fromRgba(0xFFD9D4C6u),
    };
    return colors;
}

const ThemePackColors& themePackPaletteGameOfLifeDark()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFF0A0A1Eu),
        .popover = QColor::fromRgba(0xFF141428u),
        .surfaceHighest = QColor::fromRgba(0xFF1E1E32u),
        .primarySidebarBackground = QColor::fromRgba(0xFF0E0E22u),
        .label = QColor::fromRgba(0xFFE0E0D0u),
        .secondaryLabel = QColor::fromRgba(0xFFB0B0A0u),
        .tertiaryLabel = QColor::fromRgba(0xFF808070u),
        .systemFill = themePackRgbAt(0x78786E, 0.36),
        .placeholderText = QColor::fromRgba(0xFF606050u),
        .separator = QColor::fromRgba(0xFF3A3A4Eu),
        .mePrimary = QColor::fromRgba(0xFFF5A623u),
        .meSecondary = QColor::fromRgba(0xFFE09010u),
        .meTertiary = QColor::fromRgba(0xFFFFBB44u),
        .workPrimary = QColor::fromRgba(0xFF4A9EFFu),
        .workSecondary = QColor::fromRgba(0xFF3B82F6u),
        .workTertiary = QColor::fromRgba(0xFF6DB5FFu),
        .communityPrimary = QColor::fromRgba(0xFFFF6B6Bu),
        .communitySecondary = QColor::fromRgba(0xFFFF5050u),
        .communityTertiary = QColor::fromRgba(0xFFFF8888u),
        .destructive = QColor::fromRgba(0xFFFF4444u),
        .warning = QColor::fromRgba(0xFFF5A623u),
        .success = QColor::fromRgba(0xFF4ADE80u),
        .accentPurple = QColor::fromRgba(0xFFA78BFAu),
        .accentAmber = QColor::fromRgba(0xFFFFD54Fu),
        .accentGray = QColor::fromRgba(0xFF8E8E93u),
        .accentPink = QColor::fromRgba(0xFFFF375Fu),
        .accentCyan = QColor::fromRgba(0xFF64D2FFu),
        .modalBackground = QColor::fromRgba(0xFF1C1C1Eu),
        .surfaceRaised = QColor::fromRgba(0xFF2C2C2Eu),
        .surfaceDetail = QColor::fromRgba(0xFF0A0A1Eu),
        .surfacePanel = QColor::fromRgba(0xFF12122Au),
        .selectedFill = QColor::fromRgba(0xFF22223Eu),
    };
    return colors;
}

const ThemePackColors& themePackPaletteDegenLight()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFFF8F5FFu),
        .popover = QColor::fromRgba(0xFFEFEAFFu),
        .surfaceHighest = QColor::fromRgba(0xFFE6DEFFu),
        .primarySidebarBackground = QColor::fromRgba(0xFFECE6FFu),
        .label = QColor::fromRgba(0xFF1A0F2Eu),
        .secondaryLabel = QColor::fromRgba(0xFF4A3A6Eu),
        .tertiaryLabel = QColor::fromRgba(0xFF7A6A9Eu),
        .systemFill = themePackRgbAt(0x783CDC, 0.12),
        .placeholderText = QColor::fromRgba(0xFFA09ABCu),
        .separator = QColor::fromRgba(0xFFD0C4E8u),
        .mePrimary = QColor::fromRgba(0xFF7C3AEDu),
        .meSecondary = QColor::fromRgba(0xFF8B5CF6u),
        .meTertiary = QColor::fromRgba(0xFFA78BFAu),
        .workPrimary = QColor::fromRgba(0xFF06B6D4u),
        .workSecondary = QColor::fromRgba(0xFF22D3EEu),
        .workTertiary = QColor::fromRgba(0xFF67E8F9u),
        .communityPrimary = QColor::fromRgba(0xFFF43F5Eu),
        .communitySecondary = QColor::fromRgba(0xFFFB7185u),
        .communityTertiary = QColor::fromRgba(0xFFFDA4AFu),
        .destructive = QColor::fromRgba(0xFFEF4444u),
        .warning = QColor::fromRgba(0xFFF59E0Bu),
        .success = QColor::fromRgba(0xFF10B981u),
        .accentPurple = QColor::fromRgba(0xFF8944ABu),
        .accentAmber = QColor::fromRgba(0xFFFFD54Fu),
        .accentGray = QColor::fromRgba(0xFF8E8E93u),
        .accentPink = QColor::fromRgba(0xFFFF375Fu),
        .accentCyan = QColor::fromRgba(0xFF64D2FFu),
        .modalBackground = QColor::fromRgba(0xFFFFFFFFu),
        .surfaceRaised = QColor::fromRgba(0xFFF2F2F7u),
        .surfaceDetail = QColor::fromRgba(0xFFFFFFFFu),
        .surfacePanel = QColor::fromRgba(0xFFF1ECFFu),
        .selectedFill = QColor::fromRgba(0xFFE4DBFAu),
    };
    return colors;
}

const ThemePackColors& themePackPaletteDegenDark()
{
    static const ThemePackColors colors{
        .systemBackground = QColor::fromRgba(0xFF0E0820u),
        .popover = QColor::fromRgba(0xFF180F30u),
        .surfaceHighest = QColor::fromRgba(0xFF221840u),
        .primarySidebarBackground = QColor::fromRgba(0xFF130A28u),
        .label = QColor::fromRgba(0xFFEDE8FFu),
        .secondaryLabel = QColor::fromRgba(0xFFB8A8E0u),
        .tertiaryLabel = QColor::fromRgba(0xFF7A68A8u),
        .systemFill = themePackRgbAt(0xA064FF, 0.18),
        .placeholderText = QColor::fromRgba(0xFF524070u),
        .separator = QColor::fromRgba(0xFF342858u),
        .mePrimary = QColor::fromRgba(0xFFA855F7u),
        .meSecondary = QColor::fromRgba(0xFF9333EAu),
        .meTertiary = QColor::fromRgba(0xFFC084FCu),
        .workPrimary = QColor::fromRgba(0xFF22D3EEu),
        .workSecondary = QColor::fromRgba(0xFF06B6D4u),
        .workTertiary = QColor::fromRgba(0xFF67E8F9u),
        .communityPrimary = QColor::fromRgba(0xFFFB7185u),
        .communitySecondary = QColor::fromRgba(0xFFF43F5Eu),
        .communityTertiary = QColor::fromRgba(0xFFFDA4AFu),
        .destructive = QColor::fromRgba(0xFFF87171u),
        .warning = QColor::fromRgba(0xFFFBBF24u),
        .success = QColor::fromRgba(0xFF4ADE80u),
        .accentPurple = QColor::fromRgba(0xFFA78BFAu),
        .accentAmber = QColor::fromRgba(0xFFFFD54Fu),
        .accentGray = QColor::fromRgba(0xFF8E8E93u),
        .accentPink = QColor::fromRgba(0xFFFF375Fu),
        .accentCyan = QColor::fromRgba(0xFF64D2FFu),
        .modalBackground = QColor::fromRgba(0xFF1C1C1Eu),
        .surfaceRaised = QColor::fromRgba(0xFF2C2C2Eu),
        .surfaceDetail = QColor::fromRgba(0xFF0E0820u),
        .surfacePanel = QColor::fromRgba(0xFF160E2Cu),
        .selectedFill = QColor::fromRgba(0xFF261A45u),
    };
    return colors;
}
const ThemePackSpacing& themePackModernSpacing()
{
    static const ThemePackSpacing spacing{
        .componentBorderRadius = 8,
        .cardBorderRadius = 12,
        .buttonBorderRadius = 10,
        .inputBorderRadius = 10,
        .dialogBorderRadius = 14,
        .borderWidthHairline = 0.5,
        .borderWidthThin = 1,
        .borderWidthThick = 2,
    };
    return spacing;
}

const ThemePackTypography& themePackGeistTypography()
{
    static const ThemePackTypography typography{
        .fontFamily = QStringLiteral("Geist"),
        .monoFontFamily = QStringLiteral("Geist Mono"),
        .sizeFactor = 1.0,
        .letterSpacing = 0.0,
    };
    return typography;
}

BoxShadow themePackHardShadow(double opacity, double offset)
{
    return BoxShadow{QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)), QPointF(offset, offset), 0, 0};
}

} // namespace

// --- modern ---

QString ModernThemePack::id() const { return QStringLiteral("modern"); }
QString ModernThemePack::name() const { return QStringLiteral("Modern"); }

const NavLabels& ModernThemePack::navLabels() const
{
    static const NavLabels labels{
        .dashboard = {QStringLiteral("Dashboard"), QStringLiteral("Dashboard")},
        .tasks = {QStringLiteral("Task"), QStringLiteral("Tasks")},
        .chats = {QStringLiteral("Chat"), QStringLiteral("Chats")},
        .library = {QStringLiteral("Document"), QStringLiteral("Library")},
        .community = {QStringLiteral("Member"), QStringLiteral("Team")},
        .store = {QStringLiteral("Item"), QStringLiteral("Store")},
        .wallet = {QStringLiteral("Wallet"), QStringLiteral("Wallet")},
        .teams = {QStringLiteral("Team"), QStringLiteral("Teams")},
    };
    return labels;
}

const ThemePackColors& ModernThemePack::colors(Brightness brightness) const
{
    return brightness == Brightness::Dark ? themePackPaletteModernDark() : themePackPaletteModernLight();
}

const ThemePackSpacing& ModernThemePack::spacing() const { return themePackModernSpacing(); }
const ThemePackTypography& ModernThemePack::typography() const { return themePackGeistTypography(); }

const ThemePackGlass& ModernThemePack::glass() const
{
    static const ThemePackGlass glass{
        .enabled = true,
        .blurMedium = 32,
        .blurHeavy = 48,
        .darkFillOpacity = 0.65,
        .darkBorderOpacity = 0.18,
        .lightFillOpacity = 0.82,
        .lightBorderOpacity = 0.2,
    };
    return glass;
}

// --- game of life ---

QString GameOfLifeThemePack::id() const { return QStringLiteral("game_of_life"); }
QString GameOfLifeThemePack::name() const { return QStringLiteral("Game of Life"); }

const NavLabels& GameOfLifeThemePack::navLabels() const
{
    static const NavLabels labels{
        .dashboard = {QStringLiteral("Mission Control"), QStringLiteral("Mission Control")},
        .tasks = {QStringLiteral("Quest"), QStringLiteral("Quests")},
        .chats = {QStringLiteral("Comm"), QStringLiteral("Comms")},
        .library = {QStringLiteral("Entry"), QStringLiteral("Codex")},
        .community = {QStringLiteral("Member"), QStringLiteral("Guild")},
        .store = {QStringLiteral("Item"), QStringLiteral("Bazaar")},
        .wallet = {QStringLiteral("Coin Purse"), QStringLiteral("Coin Purse")},
        .teams = {QStringLiteral("Party"), QStringLiteral("Party")},
    };
    return labels;
}

const ThemePackColors& GameOfLifeThemePack::colors(Brightness brightness) const
{
    return brightness == Brightness::Dark ? themePackPaletteGameOfLifeDark() : themePackPaletteGameOfLifeLight();
}

const ThemePackSpacing& GameOfLifeThemePack::spacing() const
{
    static const ThemePackSpacing spacing{
        .componentBorderRadius = 0,
        .cardBorderRadius = 0,
        .buttonBorderRadius = 0,
        .inputBorderRadius = 0,
        .dialogBorderRadius = 0,
        .borderWidthHairline = 2,
        .borderWidthThin = 3,
        .borderWidthThick = 4,
    };
    return spacing;
}

const ThemePackTypography& GameOfLifeThemePack::typography() const
{
    static const ThemePackTypography typography{
        .fontFamily = QStringLiteral("Press Start 2P"),
        .monoFontFamily = QStringLiteral("Press Start 2P"),
        .sizeFactor = 1.0,
        .letterSpacing = 0.5,
    };
    return typography;
}

ShadowList GameOfLifeThemePack::pixelShadow()
{
    return {themePackHardShadow(0.4, 2)};
}

ShadowList GameOfLifeThemePack::pixelShadowHeavy()
{
    return {themePackHardShadow(0.6, 3)};
}

const ThemePackGlass& GameOfLifeThemePack::glass() const
{
    static const ThemePackGlass glass{
        .enabled = false,
        .blurMedium = 0,
        .blurHeavy = 0,
        .darkFillOpacity = 1.0,
        .darkBorderOpacity = 0.6,
        .lightFillOpacity = 1.0,
        .lightBorderOpacity = 0.6,
        .floatingShadow = pixelShadow(),
        .heavyShadow = pixelShadowHeavy(),
    };
    return glass;
}

// --- degen ---

QString DegenThemePack::id() const { return QStringLiteral("degen"); }
QString DegenThemePack::name() const { return QStringLiteral("Degen"); }

const NavLabels& DegenThemePack::navLabels() const
{
    static const NavLabels labels{
        .dashboard = {QStringLiteral("HQ"), QStringLiteral("HQ")},
        .tasks = {QStringLiteral("Bounty"), QStringLiteral("Bounties")},
        .chats = {QStringLiteral("DM"), QStringLiteral("DMs")},
        .library = {QStringLiteral("Item"), QStringLiteral("Vault")},
        .community = {QStringLiteral("Member"), QStringLiteral("DAO")},
        .store = {QStringLiteral("Trade"), QStringLiteral("OTC")},
        .wallet = {QStringLiteral("Bag"), QStringLiteral("Bag")},
        .teams = {QStringLiteral("Squad"), QStringLiteral("Squads")},
    };
    return labels;
}

const ThemePackColors& DegenThemePack::colors(Brightness brightness) const
{
    return brightness == Brightness::Dark ? themePackPaletteDegenDark() : themePackPaletteDegenLight();
}

const ThemePackSpacing& DegenThemePack::spacing() const
{
    static const ThemePackSpacing spacing = [] {
        ThemePackSpacing s = themePackModernSpacing();
        s.borderWidthHairline = 1;
        return s;
    }();
    return spacing;
}

const ThemePackTypography& DegenThemePack::typography() const { return themePackGeistTypography(); }

const ThemePackGlass& DegenThemePack::glass() const
{
    static const ThemePackGlass glass{
        .enabled = false,
        .blurMedium = 0,
        .blurHeavy = 0,
        .darkFillOpacity = 1.0,
        .darkBorderOpacity = 0.25,
        .lightFillOpacity = 1.0,
        .lightBorderOpacity = 0.25,
    };
    return glass;
}

} // namespace tolvik
