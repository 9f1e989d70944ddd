#include "core/calls/call_tile_inputs.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CallPerson self()
{
    CallPerson p;
    p.key = QStringLiteral("local");
    p.identity = QString::fromLatin1(kLocalIdentity);
    p.isLocal = true;
    p.name = QStringLiteral("Mira");
    return p;
}

CallPerson remote(const QString& identity, bool sharing, bool video = false)
{
    CallPerson p;
    p.key = stableKey(identity);
    p.identity = identity;
    p.userId = identity;
    p.name = identity;
    p.sharingScreen = sharing;
    p.hasVideo = video;
    return p;
}

QStringList keysOf(const QList<CallGridTile>& tiles)
{
    QStringList keys;
    for (const CallGridTile& tile : tiles)
        keys.append(tile.key + (tile.card.feed ? (*tile.card.feed == CallFeedKind::screen ? "=screen" : "=camera") : "=none"));
    return keys;
}

TEST(CallCardLayoutInputs, StageAndStripFollowTheRosterAndThePin)
{
    // Alone, nothing pinned: one grid tile.
    const auto alone = callCardLayoutInputs({self()}, std::nullopt);
    EXPECT_FALSE(alone.stage);
    EXPECT_EQ(keysOf(alone.tiles), QStringList{"local=none"});

    // Pinning "@local": this user on the stage, the strip shows the same person without a feed.
    const auto pinnedSelf = callCardLayoutInputs({self()}, QString::fromLatin1(kLocalIdentity));
    ASSERT_TRUE(pinnedSelf.stage);
    EXPECT_TRUE(pinnedSelf.stage->onStage);
    EXPECT_EQ(pinnedSelf.stage->card.person.identity, QString::fromLatin1(kLocalIdentity));
    EXPECT_EQ(keysOf(pinnedSelf.tiles), QStringList{"local=none"});

    // A sharer not staged gives two grid tiles (camera or avatar, and the screen).
    const QList<CallPerson> sharing{remote("jo", true)};
    const auto loose = callCardLayoutInputs(sharing, std::nullopt);
    EXPECT_FALSE(loose.stage);
    EXPECT_EQ(keysOf(loose.tiles), (QStringList{"id:jo=none", "id:jo:screen=screen"}));

    // Staged: the screen on the stage and one strip tile.
    const auto staged = callCardLayoutInputs(sharing, QStringLiteral("jo"));
    ASSERT_TRUE(staged.stage);
    EXPECT_EQ(staged.stage->card.feed, CallFeedKind::screen);
    EXPECT_EQ(staged.tiles.size(), 1);
}

TEST(CallStripVisibility, AnotherPinShowsAHiddenStripAgain)
{
    CallStripVisibility strip;
    strip.pinnedChanged(QStringLiteral("jo"));
    strip.toggle();
    ASSERT_TRUE(strip.hidden());
    EXPECT_FALSE(strip.pinnedChanged(QStringLiteral("jo"))); // the same pin keeps it hidden
    EXPECT_TRUE(strip.hidden());
    EXPECT_TRUE(strip.pinnedChanged(QStringLiteral("ana")));
    EXPECT_FALSE(strip.hidden());
    EXPECT_FALSE(strip.pinnedChanged(std::nullopt)); // shown already: nothing to bring back
}

TEST(CallVideoGeneration, OnlyAReturnFromTheBackgroundMakesANewSurface)
{
    CallVideoGeneration steady(true);
    EXPECT_FALSE(steady.foregroundChanged(true));
    EXPECT_EQ(steady.generation(), 0);

    CallVideoGeneration bornHidden(false);
    EXPECT_TRUE(bornHidden.paused());
    EXPECT_TRUE(bornHidden.foregroundChanged(true));
    EXPECT_EQ(bornHidden.generation(), 1);
    bornHidden.foregroundChanged(false);
    bornHidden.foregroundChanged(false);
    EXPECT_TRUE(bornHidden.foregroundChanged(true));
    EXPECT_EQ(bornHidden.generation(), 2);
    EXPECT_EQ(callVideoKey("jo", true), QStringLiteral("video_jo_screen"));
    EXPECT_TRUE(callAppInForeground(Qt::ApplicationActive));
    EXPECT_TRUE(callAppInForeground(Qt::ApplicationInactive));
    EXPECT_FALSE(callAppInForeground(Qt::ApplicationHidden));
    EXPECT_FALSE(callAppInForeground(Qt::ApplicationSuspended));
    EXPECT_EQ(callVideoKey("jo", false), QStringLiteral("video_jo_camera"));
}

TEST(CallOutgoingLabel, EndedWinsAndABlankNameRingsPlainly)
{
    struct Case
    {
        const char* name;
        bool alerting;
        bool ended;
        const char* label;
    };
    const Case cases[] = {
        {"Jo", true, true, "Call ended"},     {"", false, true, "Call ended"},
        {"Jo", false, false, "Connecting..."}, {" Jo ", true, false, "Ringing Jo..."},
        {"   ", true, false, "Ringing..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outgoingLabel(QString::fromUtf8(c.name), c.alerting, c.ended), QString::fromUtf8(c.label)) << c.name;
}

TEST(CallConnectionBanner, ReconnectingShowsOnlyAfterFiveUnbrokenSeconds)
{
    test::FakeClock clock;
    CallReconnectingGate gate(clock);
    int allowed = 0;
    gate.setReconnecting(true, [&allowed] { ++allowed; });
    clock.advanceMs(4000);
    gate.setReconnecting(false);
    clock.advanceMs(10000);
    EXPECT_EQ(allowed, 0);
    EXPECT_EQ(connectionBanner(connectionBannerInputs(true, false, true), gate.allowed()), CallBannerKind::none);

    gate.setReconnecting(true, [&allowed] { ++allowed; });
    clock.advanceMs(5000);
    EXPECT_EQ(allowed, 1);
    EXPECT_EQ(connectionBannerText(connectionBanner(connectionBannerInputs(true, false, true), gate.allowed())),
              QStringLiteral("Reconnecting..."));

    // Disconnected shows at once, but only for a call that was connected once.
    EXPECT_EQ(connectionBannerText(connectionBanner(connectionBannerInputs(false, true, true), false)),
              QStringLiteral("Disconnected"));
    EXPECT_EQ(connectionBanner(connectionBannerInputs(false, true, false), false), CallBannerKind::none);
}

} // namespace
} // namespace tolvik
