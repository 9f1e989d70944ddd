#include "services/calendar/calendar_range_cache.h"
#include "services/calendar/calendar_service.h"

#include "services/account/account_cleanup.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace tolvik {
namespace {

const QString kRangeCacheUser = QStringLiteral("u1");

Json rangeCacheBody(const char* meetingId)
{
    return Json{{"items", Json::array({Json{{"kind", "meeting"}, {"id", meetingId}, {"start_at", "2026-03-02T09:00:00Z"}}})}};
}

TEST(CalendarRangeCache, DamagedOrForeignValuesReadAsNoCacheAndAreReplaced)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const QString key = CalendarRangeCache::preferenceKey(kRangeCacheUser);
    for (const char* stored : {"[1, 2]", "42", "{not json", R"({"r": null})"}) {
        SCOPED_TRACE(stored);
        prefs.setString(key, QString::fromLatin1(stored));
        EXPECT_FALSE(CalendarRangeCache::read(prefs, kRangeCacheUser, QStringLiteral("r")));
        CalendarRangeCache::write(prefs, kRangeCacheUser, QStringLiteral("s"), rangeCacheBody("m1"));
        const std::optional<Json> now = parseJson(prefs.getString(key).value_or(QString()));
        ASSERT_TRUE(now && now->is_object());
        const std::optional<CalendarEntries> read = CalendarRangeCache::read(prefs, kRangeCacheUser, QStringLiteral("s"));
        ASSERT_TRUE(read);
        ASSERT_EQ(read->items.size(), 1);
        EXPECT_EQ(calendarItemKey(read->items[0]), QStringLiteral("meeting:m1"));
    }
}

// The window and the push path write one user's cache from different threads; neither loses the
// other's range.
TEST(CalendarRangeCache, ConcurrentWritersKeepEachOthersRanges)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    for (int round = 0; round < 50; ++round) {
        prefs.remove(CalendarRangeCache::preferenceKey(kRangeCacheUser));
        std::thread push([&prefs] { CalendarRangeCache::write(prefs, kRangeCacheUser, QStringLiteral("push"), rangeCacheBody("p")); });
        CalendarRangeCache::write(prefs, kRangeCacheUser, QStringLiteral("window"), rangeCacheBody("w"));
        push.join();
        ASSERT_TRUE(CalendarRangeCache::read(prefs, kRangeCacheUser, QStringLiteral("push"))) << round;
        ASSERT_TRUE(CalendarRangeCache::read(prefs, kRangeCacheUser, QStringLiteral("window"))) << round;
    }
}

TEST(CalendarRangeCache, RangeKeysReadBack)
{
    const CalendarRangeQuery personal{Instant::fromMillis(1'772'406'000'000), Instant::fromMillis(1'773'010'800'000)};
    EXPECT_EQ(personal.key(), QStringLiteral("personal|2026-03-01T23:00:00.000Z|2026-03-08T23:00:00.000Z"));
    EXPECT_EQ(CalendarRangeQuery::fromKey(personal.key()), personal);
    EXPECT_FALSE(CalendarRangeQuery::fromKey(personal.key())->teamId);
    const CalendarRangeQuery team{personal.from, personal.until, QStringLiteral("t1")};
    EXPECT_EQ(CalendarRangeQuery::fromKey(team.key())->teamId, QStringLiteral("t1"));
    EXPECT_FALSE(team == personal);
    EXPECT_FALSE(CalendarRangeQuery::fromKey(QStringLiteral("personal|soon")));
}

TEST(CalendarService, ReadsARangeFromTheStandInWithItsTimeOut)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    CalendarService& service = CalendarService::of(ada.session());
    EXPECT_EQ(service.client().receiveTimeoutMs(), 20000);
    const Instant from = process.clock().now();
    const CalendarAnswer answer = test::waitForTask(service.entries(from, from.plusMillis(86'400'000)));
    EXPECT_TRUE(answer.body.is_object());
    const auto sent = process.backend()->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("from")), formatWireTime(from));
    EXPECT_FALSE(sent[0].hasQueryValue(QStringLiteral("team_id")));
    test::waitForTask(service.entries(from, from.plusMillis(86'400'000), QStringLiteral("team-1")));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/calendar/entries"), "GET").last().queryValue(
                  QStringLiteral("team_id")),
              QStringLiteral("team-1"));
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

// Sign-out and an account switch run the leaving session's clearers: its cached ranges go, even
// when its calendar was never opened, and another user's stay.
TEST(CalendarRangeCache, TheLeavingAccountsRangesAreCleared)
{
    test::TestProcessContext process;
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    Preferences& prefs = process.context().preferences;
    const QString adaId = ada.account().userId;
    CalendarRangeCache::write(prefs, adaId, QStringLiteral("r"), rangeCacheBody("m1"));
    CalendarRangeCache::write(prefs, QStringLiteral("someone-else"), QStringLiteral("r"), rangeCacheBody("m2"));
    test::waitForTask(ada.session().teardown().run(AccountSlot::GatewayCursorClear, {adaId, std::nullopt}));
    EXPECT_FALSE(prefs.contains(CalendarRangeCache::preferenceKey(adaId)));
    EXPECT_TRUE(CalendarRangeCache::read(prefs, QStringLiteral("someone-else"), QStringLiteral("r")));
}

} // namespace
} // namespace tolvik
