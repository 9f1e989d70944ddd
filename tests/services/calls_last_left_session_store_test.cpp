#include "services/calls/last_left_session_store.h"

#include "services/account/account_cleanup.h"
#include "services/calls/call_surfaces.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

namespace tolvik {
namespace {

// 2026-03-27T10:00:00 in Berlin (+01:00), before the clocks move.
constexpr qint64 kLeftAtUtcSeconds = 1'774'602'000;

class LastLeftSessionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        LastLeftSessionStore::resetForTesting(&prefs);
    }
    void TearDown() override
    {
        LastLeftSessionStore::resetForTesting();
        setLocalTimeZoneForTesting(QTimeZone());
    }

    // A fresh process: the memory gone, the preference kept.
    void restart(qint64 secondsAfterLeaving)
    {
        clock.setWallClock(Instant::fromSeconds(kLeftAtUtcSeconds + secondsAfterLeaving));
        LastLeftSessionStore::resetForTesting(&prefs);
        test::waitForTask(LastLeftSessionStore::init());
    }

    Json stored() const
    {
        return parseJson(prefs.getString(LastLeftSessionStore::kPreferenceKey).value_or(QString())).value_or(Json());
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock{Instant::fromSeconds(kLeftAtUtcSeconds)};
};

TEST_F(LastLeftSessionStoreTest, EntriesLiveFor180SecondsAcrossRestartsAndZoneChanges)
{
    struct Case
    {
        const char* zoneAtRestart;
        qint64 secondsLater;
        bool restored;
    };
    const Case cases[] = {
        {"Europe/Berlin", 179, true},    {"Europe/Berlin", 180, true},   {"Europe/Berlin", 181, false},
        {"America/New_York", 179, true}, {"America/New_York", 181, false}, {"Asia/Kolkata", 179, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 +%2 s").arg(QLatin1String(c.zoneAtRestart)).arg(c.secondsLater).toStdString());
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        clock.setWallClock(Instant::fromSeconds(kLeftAtUtcSeconds));
        LastLeftSessionStore::resetForTesting(&prefs);
        test::waitForTask(LastLeftSessionStore::init());
        LastLeftSessionStore::set(QStringLiteral("abc"), 2);

        setLocalTimeZoneForTesting(QTimeZone(c.zoneAtRestart));
        restart(c.secondsLater);
        const std::optional<LastLeftEntry> entry = LastLeftSessionStore::take(QStringLiteral("abc"));
        ASSERT_EQ(entry.has_value(), c.restored);
        if (entry) {
            EXPECT_EQ(entry->otherActiveCount, 2);
            EXPECT_EQ(entry->roomId, std::nullopt);
            EXPECT_EQ(entry->at, Instant::fromSeconds(kLeftAtUtcSeconds));
        }
    }
}

TEST_F(LastLeftSessionStoreTest, StoredFormIsLocalTimeWithItsOffset)
{
    test::waitForTask(LastLeftSessionStore::init());
    clock.setWallClock(Instant::fromSeconds(kLeftAtUtcSeconds).plusMicros(250));
    LastLeftSessionStore::set(QStringLiteral("abc"), 3);
    const Json json = stored();
    ASSERT_TRUE(json.contains("abc"));
    EXPECT_EQ(toJsonString(json["abc"]),
              QStringLiteral(R"({"otherActiveCount":3,"roomId":null,"at":"2026-03-27T10:00:00.000250+01:00"})"));
}

TEST_F(LastLeftSessionStoreTest, OldZonelessStampsReadAsLocalAndBadEntriesAreSkippedAlone)
{
    // 10:01 Berlin wall time, as older builds wrote it.
    prefs.setString(LastLeftSessionStore::kPreferenceKey, QStringLiteral(R"({
        "old": {"otherActiveCount": 1, "roomId": "r1", "at": "2026-03-27T10:01:00.000"},
        "badAt": {"otherActiveCount": 1, "roomId": null, "at": "yesterday"},
        "badCount": {"otherActiveCount": "two", "roomId": null, "at": "2026-03-27T10:01:00"},
        "badRoom": {"otherActiveCount": 1, "roomId": 7, "at": "2026-03-27T10:01:00"},
        "good": {"otherActiveCount": 4, "roomId": null, "at": "2026-03-27T09:01:30.000000Z"}
    })"));
    restart(120);
    EXPECT_EQ(LastLeftSessionStore::sizeForTesting(), 2);
    const std::optional<LastLeftEntry> old = LastLeftSessionStore::take(QStringLiteral("old"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->roomId, QStringLiteral("r1"));
    EXPECT_EQ(old->at, Instant::fromSeconds(kLeftAtUtcSeconds + 60));
    EXPECT_EQ(LastLeftSessionStore::take(QStringLiteral("good"))->otherActiveCount, 4);
}

TEST_F(LastLeftSessionStoreTest, TakeSetAndInitOnce)
{
    test::waitForTask(LastLeftSessionStore::init());
    LastLeftSessionStore::set(QStringLiteral("a"), 1);
    LastLeftSessionStore::set(QStringLiteral("a"), 5);
    LastLeftSessionStore::set(QStringLiteral("b"), 2);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()["a"]["otherActiveCount"], 5);

    // The store loads once: a changed preference is not read again.
    prefs.setString(LastLeftSessionStore::kPreferenceKey, QStringLiteral(R"({"z":{"otherActiveCount":1,"roomId":null,"at":"2026-03-27T10:00:00+01:00"}})"));
    test::waitForTask(LastLeftSessionStore::init());
    EXPECT_FALSE(LastLeftSessionStore::take(QStringLiteral("z")));

    // take ignores age; the write it starts drops what expired.
    clock.setWallClock(Instant::fromSeconds(kLeftAtUtcSeconds + 170));
    LastLeftSessionStore::set(QStringLiteral("c"), 1);
    clock.setWallClock(Instant::fromSeconds(kLeftAtUtcSeconds + 300));
    EXPECT_EQ(LastLeftSessionStore::take(QStringLiteral("a"))->otherActiveCount, 5);
    EXPECT_EQ(LastLeftSessionStore::sizeForTesting(), 1) << "b expired on the write";
    EXPECT_TRUE(prefs.contains(LastLeftSessionStore::kPreferenceKey));
    EXPECT_TRUE(LastLeftSessionStore::take(QStringLiteral("c")));
    EXPECT_FALSE(prefs.contains(LastLeftSessionStore::kPreferenceKey)) << "taking the last entry removes the preference";
}

TEST_F(LastLeftSessionStoreTest, NotAnObjectLeavesTheStoreAsItIs)
{
    prefs.setString(LastLeftSessionStore::kPreferenceKey, QStringLiteral("[1,2]"));
    restart(0);
    EXPECT_EQ(LastLeftSessionStore::sizeForTesting(), 0);
    LastLeftSessionStore::set(QStringLiteral("a"), 1);
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(LastLeftSessionStoreTest, SignOutAndAccountSwitchForgetTheCalls)
{
    // The store writes to the process preferences in the app; here the test file.
    test::waitForTask(LastLeftSessionStore::init());
    LastLeftSessionStore::set(QStringLiteral("a"), 1);
    AccountSlots accountSlots;
    AccountSlots::registerBuiltIns(accountSlots);
    AccountSlotContext context;
    context.oldUserId = QStringLiteral("u-ada");
    context.newUserId = QStringLiteral("u-bob");
    test::waitForTask(accountSlots.run(AccountSlot::PersistedCallClear, context));
    EXPECT_EQ(LastLeftSessionStore::sizeForTesting(), 0);
    EXPECT_FALSE(prefs.contains(LastLeftSessionStore::kPreferenceKey));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// The call page as the store sees it: it only reports that the user left.
class LeavingCallPage final : public CallSurfaces
{
public:
    QCoro::Task<void> startCall(CallStart) override { co_return; }
    QCoro::Task<bool> joinLiveCall(QString, std::function<ChatRoom(const QString&)>) override { co_return true; }
    void leave(const QString& sessionId, int others, const std::optional<QString>& userId)
    {
        reportCallLeft(sessionId, others, userId);
    }
};

TEST_F(LastLeftSessionStoreTest, LeavingACallRemembersItUnderItsCanonicalIdForTheSignedInUserOnly)
{
    test::waitForTask(LastLeftSessionStore::init());
    LeavingCallPage page;
    page.leave(QStringLiteral("Call_AB12"), 3, QStringLiteral("u1"));
    EXPECT_EQ(stored()["ab12"]["otherActiveCount"], 3) << "written through at once";
    page.leave(QStringLiteral("solo"), -1, QStringLiteral("u1"));
    page.leave(QStringLiteral("call_signed_out"), 2, std::nullopt);
    page.leave(QStringLiteral("call_blank_user"), 2, QString());
    page.leave(QStringLiteral("call_"), 2, QStringLiteral("u1"));

    const std::optional<LastLeftEntry> left = LastLeftSessionStore::take(QStringLiteral("ab12"));
    ASSERT_TRUE(left);
    EXPECT_EQ(left->otherActiveCount, 3);
    EXPECT_EQ(left->at, clock.now());
    EXPECT_EQ(LastLeftSessionStore::take(QStringLiteral("solo"))->otherActiveCount, 0) << "never below none";
    EXPECT_EQ(LastLeftSessionStore::sizeForTesting(), 0) << "signed out, and without an id, nothing is kept";
}

} // namespace
} // namespace tolvik
