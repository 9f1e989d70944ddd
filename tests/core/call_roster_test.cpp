#include "core/calls/call_roster.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

RemoteParticipantState tile(const char* identity, const char* userId, const char* name = "Ann",
                            bool sharing = false, bool camera = false)
{
    CallPeerMedia media;
    media.micOn = true;
    media.cameraOn = camera;
    media.screenSharing = sharing;
    return RemoteParticipantState::fromPeer(QLatin1String(identity), media, QLatin1String(name),
                                            userId ? std::optional<QString>(QLatin1String(userId)) : std::nullopt);
}

ConnectingSeed seed(const char* userId, Instant since, bool failed = false)
{
    ConnectingSeed made;
    made.userId = QLatin1String(userId);
    made.identity = QLatin1String(userId);
    made.since = since;
    made.failed = failed;
    return made;
}

ParticipantBusRow row(const char* userId, const char* name = nullptr, const char* identity = "")
{
    Json json = {{"user_id", userId}, {"media_identity", identity}};
    if (name)
        json["display_name"] = name;
    return ParticipantBusRow::fromRealtimeRow(json);
}

CallRosterSelf me()
{
    CallRosterSelf self;
    self.userId = QStringLiteral("me");
    self.signedInName = QStringLiteral("Me");
    return self;
}

const Instant t0 = Instant::fromSeconds(1714557600);

TEST(CallRoster, ThisUserAloneIsFirstWithOrdinalMinusOne)
{
    ParticipantOrdering ordering;
    const QList<CallPerson> alone = selectCallRoster(me(), {}, ordering, {}, {}, {});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].key, QStringLiteral("local"));
    EXPECT_EQ(alone[0].identity, QStringLiteral("@local"));
    EXPECT_EQ(alone[0].ordinal, -1);
    EXPECT_EQ(alone[0].name, QStringLiteral("Me"));
    EXPECT_EQ(alone[0].presence, CallPresence::connected);
    EXPECT_EQ(countPresent(alone), 1);
    EXPECT_EQ(participantCountLabel(1), QStringLiteral("1 participant"));
    EXPECT_EQ(participantCountLabel(0), QStringLiteral("0 participants"));
    EXPECT_EQ(participantCountLabel(2), QStringLiteral("2 participants"));
}

TEST(CallRoster, ASeedAndTheTileReplacingItShareKeyAndOrdinal)
{
    ParticipantOrdering ordering;
    const ConnectingSeeds seeds = {seed("bob", t0), seed("cat", t0)};
    const QList<CallPerson> waiting = selectCallRoster(me(), {}, ordering, {}, seeds, {});
    ASSERT_EQ(waiting.size(), 3);
    EXPECT_EQ(waiting[1].name, QStringLiteral("Participant"));
    EXPECT_EQ(waiting[1].presence, CallPresence::connecting);
    const QString bobKey = waiting[1].key;
    const int bobOrdinal = waiting[1].ordinal;

    // Cat's media comes first, then Bob's: the order stays the order first met.
    const CallTiles tiles = {tile("cat", "cat"), tile("bob", "bob", "Bob")};
    const QList<CallPerson> joined = selectCallRoster(me(), {}, ordering, tiles, seeds, {});
    ASSERT_EQ(joined.size(), 3) << "a seed whose user has a tile yields no person";
    EXPECT_EQ(joined[1].key, bobKey);
    EXPECT_EQ(joined[1].ordinal, bobOrdinal);
    EXPECT_EQ(joined[1].presence, CallPresence::connected);
    EXPECT_EQ(joined[2].identity, QStringLiteral("cat"));

    // Bob leaves and comes back after Dan joined: Bob keeps the first ordinal.
    selectCallRoster(me(), {}, ordering, {tile("cat", "cat"), tile("dan", "dan")}, {}, {});
    const QList<CallPerson> back = selectCallRoster(me(), {}, ordering, {tile("dan", "dan"), tile("bob", "bob")}, {}, {});
    EXPECT_EQ(back[1].identity, QStringLiteral("bob"));
    EXPECT_EQ(back[1].ordinal, bobOrdinal);
    EXPECT_EQ(back[2].identity, QStringLiteral("dan"));
}

TEST(CallRoster, PresenceOfTilesAndSeeds)
{
    ParticipantOrdering ordering;
    RemoteParticipantState lost = tile("a", "a");
    lost.isReconnecting = true;
    const QList<CallPerson> roster = selectCallRoster(me(), {QStringLiteral("a"), QStringLiteral("b")}, ordering,
                                                      {lost, tile("b", "b")}, {seed("c", t0, true)}, {});
    ASSERT_EQ(roster.size(), 4);
    EXPECT_EQ(roster[1].presence, CallPresence::reconnecting) << "reconnecting wins over held";
    EXPECT_EQ(roster[2].presence, CallPresence::onHold);
    EXPECT_EQ(roster[3].presence, CallPresence::failed);
    EXPECT_EQ(countPresent(roster), 3);
}

TEST(CallRoster, AScreenSharerNotStagedGivesTwoCards)
{
    ParticipantOrdering ordering;
    const QList<CallPerson> roster
        = selectCallRoster(me(), {}, ordering, {tile("s", "s", "Sam", true, true), tile("v", "v", "Vi", false, true)}, {}, {});
    const QList<CallCard> strip = selectCallCards(roster, std::nullopt);
    ASSERT_EQ(strip.size(), 4);
    EXPECT_EQ(strip[1].key, QStringLiteral("id:s"));
    EXPECT_EQ(strip[1].feed, std::optional<CallFeedKind>(CallFeedKind::camera));
    EXPECT_EQ(strip[2].key, QStringLiteral("id:s:screen"));
    EXPECT_EQ(strip[2].feed, std::optional<CallFeedKind>(CallFeedKind::screen));

    const std::optional<CallCard> stage = selectStage(roster, QStringLiteral("s"));
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->feed, std::optional<CallFeedKind>(CallFeedKind::screen));
    EXPECT_EQ(selectCallCards(roster, stage).size(), 3) << "the staged sharer keeps one card";
    const std::optional<CallCard> camera = selectStage(roster, QStringLiteral("v"));
    const QList<CallCard> withCamera = selectCallCards(roster, camera);
    EXPECT_FALSE(withCamera.last().feed) << "a camera on the stage shows its avatar in the strip";

    EXPECT_EQ(survivingPin(roster, QStringLiteral("@local")), std::optional<QString>(QStringLiteral("@local")));
    EXPECT_EQ(survivingPin(roster, QStringLiteral("gone")), std::nullopt);
    EXPECT_EQ(survivingPin(roster, QStringLiteral("v")), std::optional<QString>(QStringLiteral("v")));
}

TEST(CallRoster, ASecondSharerDoesNotTakeTheAutoStagedFirstsStage)
{
    ParticipantOrdering ordering;
    const auto rosterOf = [&](bool aShares, bool bShares) {
        return selectCallRoster(me(), {}, ordering, {tile("a", "a", "A", aShares), tile("b", "b", "B", bShares)}, {}, {});
    };
    CallStaging staging = autoStage(rosterOf(true, false), {}, {QStringLiteral("a")}, {});
    EXPECT_EQ(staging, (CallStaging{QStringLiteral("a"), QStringLiteral("a")}));

    staging = autoStage(rosterOf(true, true), staging, {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a")});
    EXPECT_EQ(staging, (CallStaging{QStringLiteral("a"), QStringLiteral("a")}));

    staging = autoStage(rosterOf(false, true), staging, {QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(staging, CallStaging{}) << "nobody is staged: b shared before this change";
    EXPECT_EQ(liveScreenIdentities({tile("a", "a", "A", true), tile("b", "b")}), QSet<QString>{QStringLiteral("a")});
}

TEST(CallRoster, SeedsFailAfterTheConnectWindowAndUnchangedListsAreTheSameList)
{
    const ConnectingSeeds seeds = {seed("old", t0), seed("young", t0.plusMillis(1000))};
    const Instant cutoff = t0.plusMillis(45000).plusMillis(-kCallConnectWindowMs);
    const ConnectingSeeds marked = markConnectFailed(seeds, cutoff);
    EXPECT_TRUE(marked[0].failed) << "exactly 45 s old";
    EXPECT_FALSE(marked[1].failed) << "44 s old";
    const ConnectingSeeds untouched = markConnectFailed(seeds, cutoff.plusMillis(-1));
    EXPECT_TRUE(untouched.isSharedWith(seeds));
    EXPECT_EQ(nextConnectDeadline(marked), std::optional<Instant>(t0.plusMillis(46000)));
    EXPECT_EQ(nextConnectDeadline({seed("x", t0, true)}), std::nullopt);
    EXPECT_TRUE(dropSeed(seeds, QStringLiteral("nobody")).isSharedWith(seeds));
    EXPECT_EQ(dropSeed(seeds, QStringLiteral("old")).size(), 1);
}

TEST(CallRoster, ReconcilingKeepsSinceFailedAndTheEarlierName)
{
    ConnectingSeed bob = seed("bob", t0, true);
    bob.name = QStringLiteral("Bob");
    const ConnectingSeeds previous = {bob};
    const QList<ParticipantBusRow> rows = {row("bob", "  "), row("me"), row("cat", "Cat", "cat-media"), row("ann"),
                                           row("bob", "Other")};
    const ConnectingSeeds next = reconcileSeeds(previous, rows, {tile("ann-media", "ann")}, QStringLiteral("me"),
                                                t0.plusMillis(5000));
    ASSERT_EQ(next.size(), 2) << "this user, a user with a tile and a repeat are skipped";
    EXPECT_EQ(next[0].since, t0);
    EXPECT_TRUE(next[0].failed);
    EXPECT_EQ(next[0].name, std::optional<QString>(QStringLiteral("Bob")));
    EXPECT_EQ(next[1].identity, QStringLiteral("cat-media"));
    EXPECT_EQ(next[1].since, t0.plusMillis(5000));
    EXPECT_TRUE(reconcileSeeds(next, rows, {tile("ann-media", "ann")}, QStringLiteral("me"), t0.plusMillis(9000))
                    .isSharedWith(next));
    EXPECT_TRUE(next[0].toString().startsWith(QStringLiteral("ConnectingSeed(userId: bob, identity: bob, since: ")));
    EXPECT_TRUE(next[0].toString().endsWith(QStringLiteral(", failed: true)")));
}

TEST(CallRoster, RowsNameTilesWithoutClearingThem)
{
    const CallTiles tiles = {tile("m1", nullptr, "User 3"), tile("m2", "zed", "Zed")};
    const CallTiles named = applyParticipantBusRow(tiles, row("u1", " Una ", "m1"));
    EXPECT_EQ(named[0].userId, std::optional<QString>(QStringLiteral("u1")));
    EXPECT_EQ(named[0].displayName, QStringLiteral("Una"));
    EXPECT_EQ(named[1], tiles[1]);
    EXPECT_TRUE(applyParticipantBusRow(tiles, row("zed", "", "")).isSharedWith(tiles)) << "a blank name changes nothing";
    ParticipantBusRow left = row("u1", "Una", "m1");
    left.leftAt = QStringLiteral("2024-05-01T10:00:00Z");
    EXPECT_TRUE(applyParticipantBusRow(tiles, left).isSharedWith(tiles));

    EXPECT_THROW(ParticipantBusRow::fromRealtimeRow(Json{{"user_id", 3}}), std::invalid_argument);
    EXPECT_THROW(ParticipantBusRow::fromRealtimeRow(Json{{"user_id", "u"}, {"is_muted", "no"}}), std::invalid_argument);
    EXPECT_EQ(ParticipantBusRow::fromRealtimeRow(Json{{"user_id", "u"}, {"left_at", 12}}).leftAt,
              std::optional<QString>(QStringLiteral("12")));
}

TEST(CallRoster, NamesAndRooms)
{
    const struct
    {
        const char* name;
        bool generic;
    } names[] = {{"", true}, {"  ", true}, {"Participant", true}, {"User 7", true}, {"Username", false}, {"Ada", false}};
    for (const auto& n : names)
        EXPECT_EQ(isGenericParticipantName(QLatin1String(n.name)), n.generic) << n.name;
    EXPECT_EQ(describeParticipants({tile("a", "a", "User 2"), tile("b", "b", "Bo")}),
              QStringLiteral("a/unnamed/live,b/named/live"));
    EXPECT_EQ(displayNameForUserRow(Json{{"display_name", " Ada "}}, QStringLiteral("x")), QStringLiteral("Ada"));
    EXPECT_EQ(displayNameForUserRow(Json::object(), QStringLiteral("ada@example.com")), QStringLiteral("ada"));
    EXPECT_EQ(restoredLocalMediaState(std::nullopt, std::nullopt, true), (RestoredLocalMediaState{false, true}));
    EXPECT_FALSE(callLeftRoom(QStringLiteral("call_chat_1"), QStringLiteral("r2")));
    EXPECT_TRUE(callLeftRoom(QStringLiteral("r1"), QStringLiteral("r2")));
    EXPECT_FALSE(callLeftRoom(QStringLiteral("r1"), QString()));
    EXPECT_TRUE(callRoomNeedsResolving(std::nullopt, QStringLiteral("r")));
    EXPECT_FALSE(callRoomNeedsResolving(QStringLiteral("r"), QStringLiteral("r")));

    ActiveSpeakerDetector speaker;
    EXPECT_EQ(speaker.update({QStringLiteral("a")}), std::optional<QString>(QStringLiteral("a")));
    EXPECT_EQ(speaker.update({}), std::optional<QString>(QStringLiteral("a")));
    EXPECT_EQ(speaker.update({}), std::optional<QString>(QStringLiteral("a")));
    EXPECT_EQ(speaker.update({}), std::nullopt);
    EXPECT_EQ(speaker.update({}), std::nullopt);
}

} // namespace
} // namespace tolvik
