#include "models/calendar/availability.h"

#include "utils/time/iso_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(AvailabilityAnswer, ReadsPeopleDaysAndSlotsSkippingElementsOfOtherKinds)
{
    const Json answer = Json::parse(R"({
        "duration_minutes": 45.9,
        "people": [{"key": "u1", "user_id": "u1", "name": "  ", "source": "tolvik", "is_organizer": true},
                   {"key": 7, "source": "google"}, {"key": "g", "source": "outlook"}, "skip"],
        "days": [{"date": "2030-01-07", "slots": [{"start": "2030-01-07T09:00:00Z", "end": "2030-01-07T09:30:00Z",
                                                   "state": "partly_open", "busy": ["u2"]}]},
                 {"date": "2030-01-12", "working": false}],
        "best": [{"start": "2030-01-07T09:00:00Z", "end": "2030-01-07T09:30:00Z", "state": "open", "past": true}],
        "other_times": "nope"
    })");
    const Availability read = Availability::fromJson(answer);
    EXPECT_EQ(read.timezone, QStringLiteral("UTC"));
    EXPECT_EQ(read.durationMinutes, 45);
    EXPECT_EQ(read.slotMinutes, 30);
    ASSERT_EQ(read.people.size(), 3);
    EXPECT_EQ(read.people[0].source, AvailabilitySource::brisko);
    EXPECT_EQ(read.people[0].name, std::nullopt); // blank names are none
    EXPECT_EQ(read.people[0].nameOr(QStringLiteral(" Ana ")), QStringLiteral("Ana"));
    EXPECT_EQ(read.people[1].key, QStringLiteral("7"));
    EXPECT_EQ(read.people[1].source, AvailabilitySource::google);
    EXPECT_EQ(read.people[2].source, AvailabilitySource::none);
    EXPECT_EQ(read.organizer()->key, QStringLiteral("u1"));
    ASSERT_EQ(read.days.size(), 2);
    ASSERT_EQ(read.days[0].slots.size(), 1);
    EXPECT_EQ(read.days[0].slots[0].state, SlotState::partlyOpen);
    EXPECT_EQ(read.days[0].slots[0].busy, QStringList{QStringLiteral("u2")});
    EXPECT_TRUE(read.days[0].working);
    EXPECT_FALSE(read.days[1].working);
    ASSERT_EQ(read.best.size(), 1);
    EXPECT_TRUE(read.best[0].past);
    EXPECT_TRUE(read.otherTimes.isEmpty());

    EXPECT_EQ(Availability::fromJson(read.toJson()), read);
    EXPECT_EQ(Availability::fromJson(Json("not an object")), Availability{});

    // One slot without its end spoils the whole answer: the reader reports a failed load.
    Json holed = answer;
    holed["days"][0]["slots"].push_back(Json{{"start", "2030-01-07T10:00:00Z"}});
    EXPECT_THROW(Availability::fromJson(holed), std::invalid_argument);
}

TEST(AvailabilityQuery, NormalisesPeopleAndWritesTheRequest)
{
    const Instant monday = *instantFromDateTime(QDateTime(QDate(2030, 1, 7), QTime(0, 0)));
    const AvailabilityQuery query(monday, {QStringLiteral("u2"), QStringLiteral("u1"), QStringLiteral("u2")},
                                  {QStringLiteral("B@x.io"), QStringLiteral("a@x.io"), QStringLiteral("b@X.IO")}, 60);
    EXPECT_EQ(query.userIds, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(query.emails, (QStringList{QStringLiteral("a@x.io"), QStringLiteral("b@x.io")}));
    EXPECT_EQ(query.startDateParam(), QStringLiteral("2030-01-07"));
    EXPECT_EQ(query.cacheKey(), QStringLiteral("u1,u2|a@x.io,b@x.io|60|2030-01-07|7|||"));

    const Json params = query.queryParameters();
    EXPECT_EQ(params["user_ids"], Json::array({"u1", "u2"}));
    EXPECT_EQ(params["duration_minutes"], "60");
    EXPECT_FALSE(params.contains("exclude_meeting_id"));
    // A window is sent only with both ends.
    AvailabilityQuery half = query;
    half.windowStart = monday;
    EXPECT_FALSE(half.queryParameters().contains("window_start"));

    // Equal queries are the same key however the people were given.
    const AvailabilityQuery same(monday, {QStringLiteral("u1"), QStringLiteral("u2")},
                                 {QStringLiteral("b@x.io"), QStringLiteral("A@X.IO")}, 60);
    EXPECT_EQ(query, same);
    EXPECT_EQ(qHash(query), qHash(same));
    EXPECT_FALSE(query == AvailabilityQuery(monday, query.userIds, query.emails, 30));
}

} // namespace
} // namespace tolvik
