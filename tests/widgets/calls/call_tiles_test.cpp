#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_video_mount.h"
#include "widgets/calls/graphics/call_status_badges.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/calls/tiles/tile_grid.h"
#include "widgets/people/person_avatar.h"

#include "core/calls/call_video_source.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tolvik {
namespace call_tiles_test {

CallPerson person(const QString& identity, bool video = false, bool screen = false)
{
    CallPerson p;
    p.key = stableKey(identity);
    p.identity = identity;
    p.userId = identity;
    p.name = identity;
    p.hasVideo = video;
    p.sharingScreen = screen;
    return p;
}

CallPerson self(bool screen = false)
{
    CallPerson p = person(QString::fromLatin1(kLocalIdentity), false, screen);
    p.key = QStringLiteral("local");
    p.isLocal = true;
    p.name = QStringLiteral("Mira");
    return p;
}

QList<TileGridEntry> plainTiles(QWidget* owner, int count)
{
    QList<TileGridEntry> tiles;
    for (int i = 0; i < count; ++i)
        tiles.append({QString::number(i), new QWidget(owner)});
    return tiles;
}

TEST(TileGrid, TheLastRowOfFiveInThreeColumnsIsCentred)
{
    QWidget owner;
    TileGrid grid;
    grid.resize(1600, 600);
    const QList<TileGridEntry> tiles = plainTiles(&owner, 5);
    grid.setTiles(tiles);
    ASSERT_EQ(grid.fit().cols, 3);
    const double tileWidth = grid.fit().tileWidth;
    EXPECT_NEAR(tileWidth, 533.33, 0.01);
    // The first row starts at the left; the last row's two tiles half a tile in.
    EXPECT_EQ(tiles.at(0).second->geometry().left(), TileGrid::kTileInset);
    EXPECT_NEAR(tiles.at(3).second->geometry().left(), tileWidth / 2 + TileGrid::kTileInset, 1);
    EXPECT_NEAR(tiles.at(4).second->geometry().left(), tileWidth * 1.5 + TileGrid::kTileInset, 1);
    EXPECT_NEAR(tiles.at(3).second->width(), tileWidth - 2 * TileGrid::kTileInset, 1);
}

TEST(TileGrid, OnlyAnOverflowingGridIsLabelledFocusableAndScrolls)
{
    QWidget window;
    window.resize(1280, 720);
    auto* grid = new TileGrid(&window);
    grid->setGeometry(0, 0, 1280, 720);
    grid->setTiles(plainTiles(&window, 4));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(grid->fit().overflows);
    EXPECT_EQ(grid->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(grid->accessibleName().isEmpty());

    grid->setTiles(plainTiles(&window, 30));
    ASSERT_TRUE(grid->fit().overflows);
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Participant grid"));
    EXPECT_NE(grid->focusPolicy() & Qt::TabFocus, 0);
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->hasFocus());
    QScrollBar* bar = grid->scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);

    // A strip is named as one.
    grid->setPlacement(StripPlacement::bottom);
    grid->resize(600, 180);
    EXPECT_TRUE(grid->fit().overflows);
    EXPECT_EQ(grid->accessibleName(), QStringLiteral("Participant strip"));

    // Back to a fitting grid: no label, out of the focus chain.
    grid->setPlacement(std::nullopt);
    grid->resize(1280, 720);
    grid->setTiles(plainTiles(&window, 2));
    EXPECT_EQ(grid->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(grid->accessibleName().isEmpty());
    EXPECT_FALSE(grid->hasFocus());
}

TEST(StageWithStrip, TheStripTakesItsThicknessBesideTheStage)
{
    struct Case
    {
        int width;
        int height;
        StripPlacement placement;
        int thickness;
    };
    const Case cases[] = {
        {1280, 720, StripPlacement::right, 328},
        {500, 900, StripPlacement::bottom, 188},
        {400, 300, StripPlacement::right, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        QWidget owner;
        StageWithStrip stage;
        auto* staged = new QWidget;
        stage.resize(c.width, c.height);
        stage.setStage(staged);
        stage.setStrip(plainTiles(&owner, 2));
        EXPECT_EQ(stage.placement(), c.placement);
        const QRect strip = stage.stripRect();
        if (c.placement == StripPlacement::right) {
            EXPECT_EQ(strip.width(), c.thickness);
            EXPECT_EQ(staged->geometry(), QRect(0, 0, c.width - c.thickness - 8, c.height));
        } else {
            EXPECT_EQ(strip.height(), c.thickness);
            EXPECT_EQ(staged->geometry(), QRect(0, 0, c.width, c.height - c.thickness - 8));
        }
        EXPECT_EQ(stage.strip()->placement(), c.placement);
        // Hidden, the stage takes everything.
        stage.setStripHidden(true);
        EXPECT_EQ(staged->geometry(), QRect(0, 0, c.width, c.height));
        EXPECT_EQ(stage.stripToggle()->label(), QStringLiteral("Show participants"));
    }
}

class CallCardLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        layout.resize(1280, 720);
        layout.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
    }

    CallCardLayout layout;
};

TEST_F(CallCardLayoutTest, TheStripToggleHidesItAndAnotherStagedPersonShowsItAgain)
{
    const QList<CallPerson> roster{self(), person(QStringLiteral("ann")), person(QStringLiteral("bob"))};
    layout.setInputs(callCardLayoutInputs(roster, QStringLiteral("ann")), false);
    ASSERT_NE(layout.stageTile(), nullptr);
    CallControlButton* toggle = layout.stripToggle();
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->label(), QStringLiteral("Hide participants"));
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(layout.stripHidden());
    EXPECT_EQ(layout.stageTile()->geometry(), layout.stage()->rect());

    // The same person staged again keeps it hidden; another one shows it.
    layout.setInputs(callCardLayoutInputs(roster, QStringLiteral("ann")), false);
    EXPECT_TRUE(layout.stripHidden());
    layout.setInputs(callCardLayoutInputs(roster, QStringLiteral("bob")), false);
    EXPECT_FALSE(layout.stripHidden());
    EXPECT_EQ(toggle->label(), QStringLiteral("Hide participants"));
}

TEST_F(CallCardLayoutTest, ATileKeepsItsWidgetFromTheGridToTheStageAndPinsByDoubleClick)
{
    const QList<CallPerson> roster{self(), person(QStringLiteral("ann")), person(QStringLiteral("bob"))};
    layout.setInputs(callCardLayoutInputs(roster, std::nullopt), false);
    EXPECT_TRUE(layout.grid()->isVisible());
    CallTile* ann = layout.tile(stableKey(QStringLiteral("ann")));
    ASSERT_NE(ann, nullptr);
    QStringList pins;
    QObject::connect(&layout, &CallCardLayout::pinRequested, [&](const QString& identity) { pins << identity; });
    QTest::mouseDClick(ann->body(), Qt::LeftButton, {}, ann->body()->rect().center());
    EXPECT_EQ(pins, QStringList{QStringLiteral("ann")});

    layout.setInputs(callCardLayoutInputs(roster, QStringLiteral("ann")), false);
    EXPECT_EQ(layout.stageTile(), ann);
    EXPECT_TRUE(ann->inputs().onStage);
    EXPECT_TRUE(ann->inputs().controls.pinned);
    EXPECT_FALSE(layout.grid()->isVisible());
    // The strip holds everyone, the staged person too.
    EXPECT_EQ(layout.stage()->strip()->tileRects().size(), 3);
}

TEST_F(CallCardLayoutTest, ReturningToTheForegroundMakesEachVideoViewOnce)
{
    CallVideoSource ann(QStringLiteral("ann"), false);
    CallVideoSource bob(QStringLiteral("bob"), false);
    layout.setVideoFor([&](const CallPerson& p, CallFeedKind) { return p.identity == "ann" ? &ann : &bob; });
    layout.setInputs(callCardLayoutInputs({person(QStringLiteral("ann"), true), person(QStringLiteral("bob"), true)},
                                          std::nullopt),
                     false);
    const QList<CallVideoMount*> mounts = layout.mounts();
    ASSERT_EQ(mounts.size(), 2);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Active again without a spell in the background: nothing new.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    for (CallVideoMount* mount : mounts)
        EXPECT_EQ(mount->generation(), 1);
}

TEST(CallTileMetrics, SizesFollowTheShortestSideAndStopAtTheirCaps)
{
    struct Case
    {
        double side;
        double pin;
        double avatar;
        double label;
    };
    for (const Case& c : {Case{400, 32, 128, 28}, Case{100, 12, 36, 10}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(c.side);
        const CallTileMetrics m = CallTileMetrics::of(c.side);
        EXPECT_DOUBLE_EQ(m.pinButton, c.pin);
        EXPECT_DOUBLE_EQ(m.avatar, c.avatar);
        EXPECT_DOUBLE_EQ(m.labelAvatar, c.label);
    }
}

TEST(CallTile, ThePinButtonAvatarAndLabelTakeTheTilesSizes)
{
    CallTile tile;
    tile.resize(600, 400);
    tile.show();
    tile.setInputs(CallTileInputs{person(QStringLiteral("ann"), true), CallFeedKind::camera, false, {}});
    EXPECT_TRUE(tile.pinButton()->isVisibleTo(&tile));
    EXPECT_EQ(tile.pinButton()->controlSize(), 32);
    EXPECT_EQ(tile.pinButton()->iconSize(), 16);
    EXPECT_EQ(tile.pinButton()->toolTip(), QStringLiteral("Pin"));
    EXPECT_EQ(tile.pinButton()->accessibleName(), QStringLiteral("Pin ann"));
    EXPECT_EQ(tile.labelAvatar()->diameter(), 28);

    tile.resize(100, 160);
    EXPECT_EQ(tile.pinButton()->controlSize(), 12);
    EXPECT_EQ(tile.labelAvatar()->diameter(), 10);

    // Without a feed: the avatar card; not on the stage, no pin button.
    tile.resize(600, 400);
    tile.setInputs(CallTileInputs{person(QStringLiteral("ann")), std::nullopt, false, {}});
    EXPECT_FALSE(tile.pinButton()->isVisibleTo(&tile));
    EXPECT_TRUE(tile.avatar()->isVisibleTo(&tile));
    EXPECT_EQ(tile.avatar()->diameter(), 128);
    tile.resize(100, 160);
    EXPECT_EQ(tile.avatar()->diameter(), 36);
    // On the stage it has one, pinned in the on tone.
    CallPersonControls pinned;
    pinned.pinned = true;
    tile.setInputs(CallTileInputs{person(QStringLiteral("ann")), std::nullopt, true, pinned});
    EXPECT_TRUE(tile.pinButton()->isVisibleTo(&tile));
    EXPECT_EQ(tile.pinButton()->tone(), CallControlTone::on);
    EXPECT_EQ(tile.pinButton()->toolTip(), QStringLiteral("Unpin"));
    EXPECT_TRUE(tile.pinButton()->toggled());
}

TEST(CallTile, ScreensShowAsVideoForOthersAndAsAPlaceholderForThisUser)
{
    CallVideoSource remoteScreen(QStringLiteral("ann"), true);
    CallTile remote;
    remote.resize(400, 300);
    remote.show();
    remote.setInputs(CallTileInputs{person(QStringLiteral("ann"), false, true), CallFeedKind::screen, false, {}});
    remote.setSource(&remoteScreen);
    ASSERT_NE(remote.mount(), nullptr);
    EXPECT_EQ(remote.label(), QStringLiteral("ann's screen"));
    EXPECT_TRUE(remote.labelAvatar()->isVisibleTo(&remote));

    // This user's own screen: never the capture, the placeholder under the same label.
    CallVideoSource ownScreen(QString::fromLatin1(kLocalIdentity), true);
    CallTile own;
    own.resize(400, 300);
    own.show();
    own.setInputs(CallTileInputs{self(true), CallFeedKind::screen, false, {}});
    own.setSource(&ownScreen);
    EXPECT_EQ(own.mount(), nullptr);
    EXPECT_FALSE(own.videoKind());
    EXPECT_EQ(own.label(), QStringLiteral("Mira's screen"));
    EXPECT_FALSE(own.avatar()->isVisibleTo(&own));
    // A screen card keeps its pin button even without video.
    EXPECT_TRUE(own.pinButton()->isVisibleTo(&own));
}

TEST(CallTile, HoldDimsTheAvatarAndOnlyAvatarCardsGetTheSpeakingRing)
{
    struct Case
    {
        CallPresence presence;
        double opacity;
    };
    CallTile tile;
    tile.resize(300, 200);
    for (const Case& c : {Case{CallPresence::onHold, 0.5}, Case{CallPresence::connecting, 0.5},
                          Case{CallPresence::failed, 0.5}, Case{CallPresence::connected, 1.0},
                          Case{CallPresence::reconnecting, 1.0}}) {
        CallPerson p = person(QStringLiteral("ann"));
        p.presence = c.presence;
        tile.setInputs(CallTileInputs{p, std::nullopt, false, {}});
        EXPECT_DOUBLE_EQ(tile.avatarOpacity(), c.opacity) << static_cast<int>(c.presence);
    }
    CallPerson speaking = person(QStringLiteral("ann"), true);
    speaking.speaking = true;
    tile.setInputs(CallTileInputs{speaking, std::nullopt, false, {}});
    EXPECT_TRUE(tile.showsSpeakingRing());
    tile.setInputs(CallTileInputs{speaking, CallFeedKind::camera, false, {}});
    EXPECT_FALSE(tile.showsSpeakingRing());
}

} // namespace call_tiles_test
} // namespace tolvik
