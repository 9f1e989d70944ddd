#include "services/calls/missed_call_badge_tracker.h"

#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class MissedCallBadgeTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    std::optional<QString> userId = QStringLiteral("u-ada");
};

TEST_F(MissedCallBadgeTest, RoomsAreKeptPerUserAndClearedOneByOne)
{
    prefs.setStringList(MissedCallBadgeTracker::keyFor(QStringLiteral("u-ada")), {QStringLiteral("stored")});
    MissedCallBadgeTracker tracker(&prefs, [this] { return userId; });
    int notified = 0;
    QObject::connect(&tracker, &MissedCallBadgeTracker::changed, [&] { ++notified; });

    tracker.markMissed(QStringLiteral("r1"));
    tracker.markMissed(QStringLiteral("r1"));
    tracker.markMissed(QString());
    EXPECT_EQ(tracker.unseenRooms(), (QStringList{QStringLiteral("stored"), QStringLiteral("r1")}));
    EXPECT_EQ(notified, 2) << "the stored list read, then one new room";

    tracker.clearRoom(QStringLiteral("not-there"));
    tracker.clearRoom(QStringLiteral("stored"));
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(prefs.getStringList(QStringLiteral("brisko.unseen_missed_call_rooms_v1_u-ada")),
              QStringList{QStringLiteral("r1")});

    // Sign-out of Ada; Bob's own list is read on his first change.
    tracker.clearAll(QStringLiteral("u-ada"));
    EXPECT_EQ(tracker.unseenCount(), 0);
    EXPECT_FALSE(prefs.contains(QStringLiteral("brisko.unseen_missed_call_rooms_v1_u-ada")));
    userId = QStringLiteral("u-bob");
    prefs.setStringList(MissedCallBadgeTracker::keyFor(userId), {QStringLiteral("bob-room")});
    tracker.markMissed(QStringLiteral("r2"));
    EXPECT_EQ(tracker.unseenRooms(), (QStringList{QStringLiteral("bob-room"), QStringLiteral("r2")}));
}

TEST_F(MissedCallBadgeTest, MarkAllSeenEmptiesTheStoredSetButKeepsItLoaded)
{
    prefs.setStringList(MissedCallBadgeTracker::keyFor(userId), {QStringLiteral("stored")});
    MissedCallBadgeTracker tracker(&prefs, [this] { return userId; });
    int notified = 0;
    QObject::connect(&tracker, &MissedCallBadgeTracker::changed, [&] { ++notified; });

    tracker.markAllSeen();
    EXPECT_EQ(tracker.unseenCount(), 0) << "the stored rooms were read first, then seen";
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(prefs.getStringList(MissedCallBadgeTracker::keyFor(userId)), QStringList());

    tracker.markAllSeen();
    EXPECT_EQ(notified, 2) << "nothing to see, nothing told";
    tracker.markMissed(QStringLiteral("r1"));
    EXPECT_EQ(tracker.unseenRooms(), QStringList{QStringLiteral("r1")}) << "the stored list is not read again";
}

} // namespace
} // namespace tolvik
