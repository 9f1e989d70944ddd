#include "widgets/access/access_candidate_tile.h"
#include "widgets/display/clamped_text.h"
#include "widgets/access/access_level_controls.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {

namespace {

AccessCandidate accessTileBo()
{
    AccessCandidate bo;
    bo.id = QStringLiteral("u-bo");
    bo.name = QStringLiteral("Bo");
    bo.detail = QStringLiteral("Acme · bo@x.io");
    return bo;
}

TEST(AccessCandidateTileTest, TrailingWordLabelAndTappingFollowItsState)
{
    struct Case
    {
        const char* name;
        std::optional<QString> actionLabel;
        std::optional<QString> hint;
        bool taken;
        bool busy;
        QString trailing;
        QString label;
        bool tappable;
    } cases[] = {
        {"plain", std::nullopt, std::nullopt, false, false, QString(), QStringLiteral("Add Bo"), true},
        {"hint", std::nullopt, QStringLiteral("Can edit"), false, false, QStringLiteral("Can edit"),
         QStringLiteral("Add Bo"), true},
        {"pick", QStringLiteral("Pick"), std::nullopt, false, false, QStringLiteral("Pick"), QStringLiteral("Pick Bo"),
         true},
        {"taken", QStringLiteral("Pick"), QStringLiteral("Can edit"), true, false, QStringLiteral("Sent"),
         QStringLiteral("Bo, Sent"), false},
        {"busy", std::nullopt, QStringLiteral("Can edit"), false, true, QString(), QStringLiteral("Add Bo"), false},
    };
    for (const Case& c : cases) {
        int taps = 0;
        AccessCandidateTileConfig config;
        config.actionLabel = c.actionLabel;
        config.candidate = accessTileBo();
        config.hint = c.hint;
        config.taken = c.taken;
        config.busy = c.busy;
        config.takenLabel = QStringLiteral("Sent");
        config.onTap = [&taps] { ++taps; };
        AccessCandidateTile tile(config);
        tile.resize(320, 56);
        EXPECT_EQ(tile.trailingText(), c.trailing) << c.name;
        EXPECT_EQ(tile.semanticLabel(), c.label) << c.name;
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(40, 20));
        EXPECT_EQ(taps, c.tappable ? 1 : 0) << c.name;
    }
}

TEST(AccessCandidateTileTest, DepthIndentsAndAFailureStaysTappableForRetry)
{
    int taps = 0;
    AccessCandidateTileConfig config;
    config.candidate = accessTileBo().withDepth(2);
    config.error = QStringLiteral("Not allowed");
    config.onTap = [&taps] { ++taps; };
    AccessCandidateTile tile(config);
    tile.resize(320, 72);
    EXPECT_EQ(tile.leftInset(), 40);
    ASSERT_NE(tile.errorLabel(), nullptr);
    EXPECT_EQ(tile.errorLabel()->text(), QStringLiteral("Not allowed · Tap to retry"));
    QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(taps, 1);
}

TEST(AccessCandidateTileTest, GlyphShowsAPictureOnlyForPeopleAndEmbedAgents)
{
    AccessCandidate group = accessTileBo();
    group.isGroup = true;
    group.avatarUrl = QStringLiteral("https://x.io/g.png");
    AccessCandidate agent = group;
    agent.isGroup = false;
    agent.isAgent = true;
    AccessCandidate embedAgent = agent;
    embedAgent.embedId = QStringLiteral("e1");
    const auto showsAvatar = [](const AccessCandidate& candidate) {
        AccessCandidateTileConfig config;
        config.candidate = candidate;
        return AccessCandidateTile(config).glyph()->showsAvatar();
    };
    EXPECT_FALSE(showsAvatar(group));
    EXPECT_FALSE(showsAvatar(agent));
    EXPECT_TRUE(showsAvatar(embedAgent));
    EXPECT_TRUE(showsAvatar(accessTileBo()));
}

TEST(AccessAddedBannerTest, LevelMenuOnlyWithARowAndUndoOnlyWithAnAction)
{
    AccessAddedBannerConfig bare;
    bare.name = QStringLiteral("Bo");
    AccessAddedBanner plain(bare);
    EXPECT_EQ(plain.levelMenu(), nullptr);
    EXPECT_EQ(plain.undoButton(), nullptr);
    const auto* name = plain.findChild<ClampedText*>(QStringLiteral("access-added-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Bo added"));

    int undos = 0;
    AccessAddedBannerConfig full = bare;
    AccessRow row;
    row.id = QStringLiteral("u-bo");
    row.level = AccessLevel::Commenter;
    row.canChangeLevel = true;
    full.row = row;
    full.options = shareResourceOptions(ResourceType::Task);
    full.onUndo = [&undos] { ++undos; };
    AccessAddedBanner banner(full);
    ASSERT_NE(banner.levelMenu(), nullptr);
    EXPECT_EQ(banner.levelMenu()->pill()->look().level, AccessLevel::Commenter);
    ASSERT_NE(banner.undoButton(), nullptr);
    banner.undoButton()->activate();
    EXPECT_EQ(undos, 1);
}

} // namespace

} // namespace tolvik
