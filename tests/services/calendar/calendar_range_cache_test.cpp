#include "database/calendar/calendar_range_cache.h"
#include "services/calendar/calendar_service.h"

#include "database/cache/user_key_value_cache.h"
#include "services/account/account_cleanup.h"
#include "services/http/http_transport.h"
#include "services/session/account_session.h"
#include "support/fakes/fake_clock.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <QFileInfo>

#include <gtest/gtest.h>


namespace tolvik {
namespace {

const QString kRangeCacheUser = QStringLiteral("u1");

Json rangeCacheBody(const char* meetingId)
{
    return Json{{"items", Json::array({Json{{"kind", "meeting"}, {"id", meetingId}, {"start_at", "2026-03-02T09:00:00Z"}}})}};
}

// The account's ranges in its snapshot cache, on the fake clock.
class CalendarRangeStore : public ::testing::Test
{
protected:
    std::optional<CalendarEntries> read(const QString& rangeKey)
    {
        return test::waitForTask(CalendarRangeCache::read(cache, rangeKey, clock.now()));
    }
    void write(const QString& rangeKey, Json answer)
    {
        test::waitForTask(CalendarRangeCache::write(cache, rangeKey, std::move(answer)));
    }
    QStringList storedRanges()
    {
        QStringList keys;
        for (const UserKeyValueEntry& entry : test::waitForTask(cache.entriesWithPrefix(CalendarRangeCache::entryPrefix())))
            keys.append(entry.key.mid(CalendarRangeCache::entryPrefix().size()));
        return keys;
    }

    test::ScratchDatabasesFolder folder;
    test::FakeClock clock;
    UserKeyValueCache cache{CacheBinding(kRangeCacheUser), clock};
};

TEST_F(CalendarRangeStore, DamagedOrForeignValuesReadAsNoCacheAndAreReplaced)
{
    const QString key = CalendarRangeCache::entryKey(QStringLiteral("r"));
    for (const char* stored : {"[1, 2]", "42", "{not json", R"({"items": null})", "null"}) {
        SCOPED_TRACE(stored);
        test::waitForTask(cache.write(key, QString::fromLatin1(stored)));
        EXPECT_FALSE(read(QStringLiteral("r")));
        write(QStringLiteral("r"), rangeCacheBody("m1"));
        const std::optional<CalendarEntries> entries = read(QStringLiteral("r"));
        ASSERT_TRUE(entries);
        ASSERT_EQ(entries->items.size(), 1);
        EXPECT_EQ(calendarItemKey(entries->items[0]), QStringLiteral("meeting:m1"));
    }
}

TEST_F(CalendarRangeStore, KeepsTheNewestEightRangesAndForgetsStaleOnes)
{
    for (int i = 0; i < 10; ++i)
        write(QStringLiteral("r%1").arg(i), rangeCacheBody("m"));
    // A rewritten range counts as the newest.
    write(QStringLiteral("r3"), rangeCacheBody("m"));
    QStringList kept = storedRanges();
    kept.sort();
    EXPECT_EQ(kept, QStringList({"r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}));

    clock.advanceMs(qint64(CalendarRangeCache::kMaxAgeDays) * 86'400'000 - 1000);
    EXPECT_TRUE(read(QStringLiteral("r3")));
    clock.advanceMs(2000);
    EXPECT_FALSE(read(QStringLiteral("r3"))) << "a month-old copy is not shown as the calendar";
}

// A hostile or padded answer: its unknown members are not kept, and one too large to keep is not
// cached at all (its older copy goes too, so no stale range stands in for it).
TEST_F(CalendarRangeStore, AnAnswerCannotGrowTheCacheWithoutBound)
{
    Json padded = rangeCacheBody("m1");
    padded["padding"] = std::string(10 * 1024 * 1024, 'x');
    write(QStringLiteral("padded"), std::move(padded));
    const std::optional<UserKeyValueEntry> stored =
        test::waitForTask(cache.readEntry(CalendarRangeCache::entryKey(QStringLiteral("padded"))));
    ASSERT_TRUE(stored);
    EXPECT_LT(stored->text.size(), 1024);
    ASSERT_TRUE(read(QStringLiteral("padded")));

    write(QStringLiteral("huge"), rangeCacheBody("small"));
    Json items = Json::array();
    for (int i = 0; i < 100'000; ++i)
        items.push_back(Json{{"kind", "meeting"}, {"id", "meeting-" + std::to_string(i)},
                             {"start_at", "2026-03-02T09:00:00Z"}, {"title", std::string(40, 't')}});
    write(QStringLiteral("huge"), Json{{"items", std::move(items)}});
    EXPECT_FALSE(read(QStringLiteral("huge")));
    EXPECT_FALSE(storedRanges().contains(QStringLiteral("huge")));
}

// Older builds kept every range in the preferences, which each start read whole: a session's start
// drops them, and no write puts them back.
TEST(CalendarRangeCache, RangesKeptInThePreferencesByOlderBuildsAreDropped)
{
    test::TestProcessContext process;
    Preferences& prefs = process.context().preferences;
    prefs.setString(CalendarRangeCache::retiredPreferenceKey(QStringLiteral("someone")),
                    QString(2 * 1024 * 1024, QLatin1Char('x')));
    prefs.setString(QStringLiteral("calendar_view_mode"), QStringLiteral("week"));
    const QStringList computers{"computers:someone:computers", "computers:someone:computers:w1",
                                "computers:anon:needs-input"};
    for (const QString& key : computers)
        prefs.setString(key, QStringLiteral("[]"));
    prefs.setString(QStringLiteral("computers:layout"), QStringLiteral("grid"));
    test::TestSession ada(process, process.account(QStringLiteral("ada@example.com")));
    EXPECT_FALSE(prefs.contains(CalendarRangeCache::retiredPreferenceKey(QStringLiteral("someone"))));
    for (const QString& key : computers)
        EXPECT_FALSE(prefs.contains(key)) << key.toStdString();
    EXPECT_TRUE(prefs.contains(QStringLiteral("computers:layout")));
    EXPECT_EQ(prefs.getString(QStringLiteral("calendar_view_mode")), QStringLiteral("week")) << "preferences stay";
    CalendarService& service = CalendarService::of(ada.session());
    service.writeCache(QStringLiteral("personal|a|b"), rangeCacheBody("m1"));
    test::waitForTask(service.cacheWritten());
    ASSERT_TRUE(prefs.flush());
    EXPECT_LT(QFileInfo(prefs.filePath()).size(), 1024 * 1024);
    EXPECT_TRUE(test::waitForTask(service.readCache(QStringLiteral("personal|a|b"))));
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

// Answers every request with one body.
class CalendarFixedAnswer final : public HttpTransport
{
public:
    explicit CalendarFixedAnswer(QByteArray body) : _body(std::move(body)) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        HttpResponse response;
        response.status = 200;
        response.body = _body;
        co_return response;
    }

private:
    QByteArray _body;
};

// A range of n meetings, with `padding` rows of something else beside them.
QByteArray calendarAnswerText(int meetings, int padding)
{
    Json items = Json::array();
    for (int n = 0; n < meetings; ++n)
        items.push_back(Json{{"kind", "meeting"}, {"id", "m" + std::to_string(n)}, {"start_at", "2026-03-02T09:00:00Z"},
                             {"end_at", "2026-03-02T10:00:00Z"}});
    Json body{{"items", std::move(items)}};
    if (padding) {
        Json rows = Json::array();
        for (int n = 0; n < padding; ++n)
            rows.push_back(Json{{"id", "row-" + std::to_string(n)}, {"ok", true}});
        body["padding"] = std::move(rows);
    }
    return QByteArray::fromStdString(body.dump());
}

// A range answer keeps its items up to the cap and says how many it left out; nothing else of the body stays.
TEST(CalendarService, ARangeAnswerIsCutAtTheCapAndTellsWhatItLeftOut)
{
    struct Case
    {
        int meetings;
        int padding;
        qsizetype kept;
        qsizetype leftOut;
    };
    const int cap = int(kCalendarRangeEntryCap);
    for (const Case& c : {Case{3, 0, 3, 0}, Case{cap, 20000, cap, 0}, Case{cap + 1, 0, cap, 1}, Case{cap * 4, 0, cap, cap * 3}}) {
        CalendarFixedAnswer transport(calendarAnswerText(c.meetings, c.padding));
        test::FakeClock clock;
        CalendarService service(BackendJsonClient([] { return std::optional<QString>(QStringLiteral("t")); }).over(transport),
                                nullptr, clock);
        const Instant from = Instant::fromSeconds(1'772'409'600);
        const CalendarAnswer answer = test::waitForTask(service.entries(from, from.plusMillis(86'400'000)));
        EXPECT_EQ(answer.entries.items.size(), c.kept) << c.meetings;
        EXPECT_EQ(answer.leftOut, c.leftOut) << c.meetings;
        ASSERT_TRUE(answer.body.is_object());
        EXPECT_FALSE(answer.body.contains("padding")) << c.meetings;
        EXPECT_EQ(qsizetype(answer.body["items"].size()), c.kept) << c.meetings;
        // The first ones listed are the ones kept.
        const auto* first = std::get_if<CalendarMeetingItem>(&answer.entries.items.first());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->id, QStringLiteral("m0"));
        service.writeCache(QStringLiteral("k"), answer.body); // no cache: let go of, off this thread
    }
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
    const QString adaId = ada.account().userId;
    UserKeyValueCache& adas = UserKeyValueCache::of(ada.session());
    UserKeyValueCache others(CacheBinding(QStringLiteral("someone-else")), process.clock());
    test::waitForTask(CalendarRangeCache::write(adas, QStringLiteral("r"), rangeCacheBody("m1")));
    test::waitForTask(CalendarRangeCache::write(others, QStringLiteral("r"), rangeCacheBody("m2")));
    test::waitForTask(ada.session().teardown().run(AccountSlot::GatewayCursorClear, {adaId, std::nullopt}));
    UserKeyValueCache adaAfter(CacheBinding(adaId), process.clock());
    EXPECT_FALSE(test::waitForTask(CalendarRangeCache::read(adaAfter, QStringLiteral("r"), process.clock().now())));
    EXPECT_TRUE(test::waitForTask(CalendarRangeCache::read(others, QStringLiteral("r"), process.clock().now())));
}

} // namespace
} // namespace tolvik
