#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/calls/call_video_mount.h"

#include "core/calls/call_roster.h"
#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>

#include <map>
#include <memory>

namespace tolvik {
namespace {

QImage solid(QColor color, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QColor pixelAt(QWidget& widget, QPoint point)
{
    return widget.grab().toImage().pixelColor(point);
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

// A wide frame (4:1) in a square mount: a camera fills the mount, cropping the sides; a screen
// share is fitted whole, with black above and below.
TEST(CallVideoMount, ACameraFillsTheMountAndAScreenShareIsFittedWhole)
{
    struct Case
    {
        bool screen;
        bool topIsFrame;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        CallVideoSource source(QStringLiteral("ann"), c.screen);
        CallVideoMount mount;
        mount.resize(200, 200);
        mount.setSource(&source);
        EXPECT_EQ(mount.key(), callVideoKey(QStringLiteral("ann"), c.screen));
        // Nothing yet: black behind.
        EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 100)), Qt::black));

        source.setFrame(solid(Qt::blue, QSize(160, 40)));
        EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 100)), Qt::blue)) << c.screen;
        EXPECT_EQ(near(pixelAt(mount, QPoint(100, 20)), Qt::blue), c.topIsFrame) << c.screen;
        EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 20)), Qt::black) != c.topIsFrame) << c.screen;

        // The track went away: black again.
        source.clear();
        EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 100)), Qt::black));
    }
}

// A camera frame fills the card but for its rounded corners, which show the page behind; a
// see-through frame still shows the black card under it.
TEST(CallVideoMount, TheCornersShowThePageAndASeeThroughFrameTheCard)
{
    CallVideoSource source(QStringLiteral("ann"), false);
    CallVideoMount mount;
    mount.resize(200, 120);
    mount.setSource(&source);
    const QColor page = pixelAt(mount, QPoint(0, 0));
    ASSERT_FALSE(near(page, Qt::blue));

    source.setFrame(solid(Qt::blue, QSize(200, 120)));
    EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 60)), Qt::blue));
    EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 1)), Qt::blue)) << "the frame reaches the card's edge";
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119)})
        EXPECT_EQ(pixelAt(mount, corner), page) << corner.x() << "," << corner.y();

    QImage clear(200, 120, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    source.setFrame(clear);
    EXPECT_TRUE(near(pixelAt(mount, QPoint(100, 60)), Qt::black));
    EXPECT_EQ(pixelAt(mount, QPoint(0, 0)), page);
}

TEST(CallVideoMount, PausedInTheBackgroundItPaintsNothingAndComesBackWithANewSurface)
{
    CallVideoSource source(QStringLiteral("ann"), false);
    CallVideoMount mount;
    mount.resize(160, 90);
    mount.setSource(&source);
    mount.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mount));
    source.setFrame(solid(Qt::red, QSize(64, 36)));
    ASSERT_TRUE(test::pumpUntil([&] { return mount.framesPainted() > 0; }));

    // Out of focus is still seen: no pause, the surface stays.
    const QPointer<QWidget> first = mount.surface();
    mount.applicationStateChanged(Qt::ApplicationInactive);
    mount.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(mount.generation(), 0);
    EXPECT_EQ(mount.surface(), first.data());

    mount.applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_TRUE(mount.paused());
    const quint64 painted = mount.framesPainted();
    source.setFrame(solid(Qt::green, QSize(64, 36)));
    source.setFrame(solid(Qt::blue, QSize(64, 36)));
    QTest::qWait(50);
    EXPECT_EQ(mount.framesPainted(), painted);

    int told = -1;
    QObject::connect(&mount, &CallVideoMount::generationChanged, [&told](int generation) { told = generation; });
    mount.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(mount.paused());
    EXPECT_EQ(mount.generation(), 1);
    EXPECT_EQ(told, 1);
    // The old surface is gone and another stands in its place.
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(mount.surface(), nullptr);
    // The new surface shows the newest frame.
    ASSERT_TRUE(test::pumpUntil([&] { return mount.framesPainted() > painted; }));
    EXPECT_TRUE(near(pixelAt(mount, QPoint(80, 30)), Qt::blue));
}

CallPerson person(const QString& identity, bool video, bool screen = false)
{
    CallPerson p;
    p.key = QStringLiteral("id:") + identity;
    p.identity = identity;
    p.name = identity;
    p.hasVideo = video;
    p.sharingScreen = screen;
    return p;
}

// The video function a page gives the layout: one source per identity and feed.
struct Sources
{
    std::map<QString, std::unique_ptr<CallVideoSource>> byKey;
    QStringList asked;

    CallVideoSource* of(const QString& identity, bool screen)
    {
        std::unique_ptr<CallVideoSource>& slot = byKey[callVideoKey(identity, screen)];
        if (!slot)
            slot = std::make_unique<CallVideoSource>(identity, screen);
        return slot.get();
    }
    CallVideoFor function()
    {
        return [this](const CallPerson& p, CallFeedKind feed) {
            asked << callVideoKey(p.identity, feed == CallFeedKind::screen);
            return of(p.identity, feed == CallFeedKind::screen);
        };
    }
};

TEST(CallCardLayoutVideo, CardsWithAFeedShowTheirPersonsVideoAndTheOthersTheAvatar)
{
    Sources sources;
    CallCardLayout layout;
    layout.resize(900, 600);
    layout.setVideoFor(sources.function());
    QList<CallPerson> roster{person(QStringLiteral("ann"), true), person(QStringLiteral("bob"), false),
                             person(QStringLiteral("cy"), true, true)};
    layout.setInputs(callCardLayoutInputs(roster, std::nullopt), false);
    layout.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));

    CallVideoMount* ann = layout.mount(QStringLiteral("ann"), false);
    CallVideoMount* cyCamera = layout.mount(QStringLiteral("cy"), false);
    CallVideoMount* cyScreen = layout.mount(QStringLiteral("cy"), true);
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(cyCamera, nullptr);
    ASSERT_NE(cyScreen, nullptr);
    // Camera off: the avatar, no mount.
    EXPECT_EQ(layout.mount(QStringLiteral("bob"), false), nullptr);
    EXPECT_EQ(layout.mounts().size(), 3);
    EXPECT_EQ(ann->source(), sources.of(QStringLiteral("ann"), false));
    EXPECT_TRUE(cyScreen->source()->screen());
    ASSERT_NE(layout.tile(QStringLiteral("id:cy:screen")), nullptr);
    EXPECT_EQ(layout.tile(QStringLiteral("id:cy:screen"))->label(), QStringLiteral("cy's screen"));

    // Ann's frames reach Ann's mount only.
    sources.of(QStringLiteral("ann"), false)->setFrame(solid(Qt::red, QSize(64, 36)));
    ASSERT_TRUE(test::pumpUntil([&] { return ann->framesPainted() > 0; }));
    EXPECT_EQ(cyCamera->framesPainted(), 0u);
    EXPECT_EQ(cyScreen->framesPainted(), 0u);
    const QPoint annCenter = ann->mapTo(&layout, ann->rect().center());
    EXPECT_TRUE(near(pixelAt(layout, annCenter), Qt::red));

    // Rebuilt in another order, each feed keeps its mount; a camera turned off goes back to the avatar.
    roster = {person(QStringLiteral("cy"), false, true), person(QStringLiteral("ann"), true),
              person(QStringLiteral("bob"), false)};
    layout.setInputs(callCardLayoutInputs(roster, std::nullopt), false);
    EXPECT_EQ(layout.mount(QStringLiteral("ann"), false), ann);
    EXPECT_EQ(layout.mount(QStringLiteral("cy"), true), cyScreen);
    EXPECT_EQ(layout.mount(QStringLiteral("cy"), false), nullptr);
    EXPECT_EQ(layout.mounts().size(), 2);
}

TEST(CallCardLayoutVideo, AStagedSharerShowsTheScreenOnTheStageAndTheCameraInTheStrip)
{
    Sources sources;
    CallCardLayout layout;
    layout.resize(1000, 600);
    layout.setVideoFor(sources.function());
    const QList<CallPerson> roster{person(QStringLiteral("me"), false), person(QStringLiteral("cy"), true, true)};
    layout.setInputs(callCardLayoutInputs(roster, QStringLiteral("cy")), false);
    layout.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&layout));
    CallVideoMount* screen = layout.mount(QStringLiteral("cy"), true);
    CallVideoMount* camera = layout.mount(QStringLiteral("cy"), false);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(camera, nullptr);
    // The stage is the big one.
    EXPECT_GT(screen->width(), camera->width() * 2);
    // The fit-whole feed is the screen's.
    EXPECT_TRUE(screen->source()->screen());
}

TEST(CallCardLayoutVideo, WithoutASourceTheCardKeepsItsAvatarAndAGoneSourceShowsBlack)
{
    CallCardLayout layout;
    layout.resize(600, 400);
    layout.setVideoFor([](const CallPerson&, CallFeedKind) -> CallVideoSource* { return nullptr; });
    layout.setInputs(callCardLayoutInputs({person(QStringLiteral("ann"), true)}, std::nullopt), false);
    EXPECT_TRUE(layout.mounts().isEmpty());

    auto source = std::make_unique<CallVideoSource>(QStringLiteral("ann"), false);
    source->setFrame(solid(Qt::red, QSize(64, 36)));
    CallVideoSource* raw = source.get();
    layout.setVideoFor([raw](const CallPerson&, CallFeedKind) { return raw; });
    CallVideoMount* mount = layout.mount(QStringLiteral("ann"), false);
    ASSERT_NE(mount, nullptr);
    EXPECT_TRUE(near(pixelAt(*mount, mount->rect().center()), Qt::red));
    // The engine that held it is gone.
    source.reset();
    EXPECT_EQ(mount->source(), nullptr);
    EXPECT_TRUE(near(pixelAt(*mount, mount->rect().center()), Qt::black));
}

} // namespace
} // namespace tolvik
