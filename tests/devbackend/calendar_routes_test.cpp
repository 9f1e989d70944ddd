#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {

// Ada books a calendar meeting with Bo; both see it in their ranges with their own answers.
class CalendarRoutesTest : public ::testing::Test
{
protected:
    CalendarRoutesTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        bo = server.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
    }

    HttpResult call(const DevBackendAccount& who, const QByteArray& method, const QString& path, const Json& body = Json())
    {
        const QList<QPair<QByteArray, QByteArray>> headers{
            qMakePair(QByteArray("Authorization"), ("Bearer " + who.accessToken).toUtf8()),
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers);
    }
    Json items(const DevBackendAccount& who, const QString& extra = {})
    {
        const HttpResult answer = call(who, "GET",
                                       QStringLiteral("/api/v1/calendar/entries?from=2026-03-02T00:00:00.000Z"
                                                      "&until=2026-03-09T00:00:00.000Z")
                                           + extra);
        EXPECT_EQ(answer.status, 200);
        return Json::parse(answer.body.toStdString(), nullptr, false).value("items", Json::array());
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ada, bo;
};

TEST_F(CalendarRoutesTest, BookedMeetingsAnswersAndScriptedEntriesShowInTheRange)
{
    const Json booking{{"title", "Plan"},
                       {"start_at", "2026-03-04T10:00:00.000Z"},
                       {"end_at", "2026-03-04T11:00:00.000Z"},
                       {"participant_ids", Json::array({bo.userId.toStdString()})},
                       {"invite_emails", Json::array({"guest@example.com"})},
                       {"invite_room_members", false}};
    const HttpResult booked = call(ada, "POST", QStringLiteral("/api/v1/meetings"), booking);
    ASSERT_EQ(booked.status, 201);
    const Json meeting = Json::parse(booked.body.toStdString())["meeting"];
    const QString id = QString::fromStdString(meeting["id"].get<std::string>());
    EXPECT_TRUE(meeting["room_id"].is_string());

    const Json forBo = items(bo);
    ASSERT_EQ(forBo.size(), 1u);
    EXPECT_EQ(forBo[0]["kind"], "meeting");
    EXPECT_EQ(forBo[0]["people_count"], 3);
    // People come with their names (the guest by address only).
    QStringList names;
    for (const Json& person : forBo[0]["people"])
        names << QString::fromStdString(person.value("name", person.value("email", std::string("?"))));
    EXPECT_EQ(names, (QStringList{"Ada", "Bo", "guest@example.com"}));
    EXPECT_EQ(forBo[0]["response_counts"], (Json{{"yes", 1}, {"maybe", 0}, {"no", 0}, {"none", 2}}));
    EXPECT_FALSE(forBo[0].contains("my_response"));
    EXPECT_EQ(items(ada)[0]["my_response"], "yes") << "the organiser";

    EXPECT_EQ(call(bo, "POST", QStringLiteral("/api/v1/meetings/") + id + QStringLiteral("/respond"),
                   Json{{"response", "no"}}).status,
              200);
    EXPECT_EQ(items(bo)[0]["my_response"], "no");
    bool told = false;
    for (const auto& [eventId, event] : server->store().inboxAfter(ada.userId, 0, 0, 100))
        told = told || event.dump().find("meetings.meeting") != std::string::npos;
    EXPECT_TRUE(told) << "the answer is told to the room";

    EXPECT_EQ(call(ada, "PATCH", QStringLiteral("/api/v1/meetings/") + id, Json{{"record_capture", false}}).status, 200);
    EXPECT_EQ(items(bo)[0]["record_capture"], false);

    devbackend::standInPutCalendarEntry(server->store(), bo.userId,
                                        Json{{"kind", "tracked"}, {"id", "k1"}, {"start_at", "2026-03-05T09:00:00Z"},
                                             {"end_at", "2026-03-05T10:00:00Z"}});
    devbackend::standInPutCalendarEntry(server->store(), bo.userId,
                                        Json{{"kind", "due"}, {"id", "t-later"}, {"due_date", "2026-04-01"}});
    EXPECT_EQ(items(bo).size(), 2u) << "the tracked block in the range, not the later due date";
    EXPECT_EQ(items(bo, QStringLiteral("&team_id=t-other")).size(), 0u) << "another workspace has none of them";

    EXPECT_EQ(call(bo, "GET", QStringLiteral("/api/v1/calendar/entries?from=soon&until=2026-03-09T00:00:00Z")).status,
              422);
}

} // namespace tolvik::test

namespace tolvik::test {

// Time planned for a task (start and due within a day) is a timed entry; a task worked on over a
// quarter, as a goal is, stands on its due date and never fills the week's columns.
TEST_F(CalendarRoutesTest, ATaskIsTimedOnlyByTimePlannedWithinADay)
{
    const auto put = [this](const char* id, const char* start, const char* due) {
        devbackend::TaskRecord task;
        task.row = Json{{"id", id}, {"title", id}, {"created_by", ada.userId.toStdString()}, {"due_date", due}};
        if (start)
            task.row["start_date"] = start;
        server->store().putTask(task);
    };
    put("planned", "2026-03-04T10:00:00.000Z", "2026-03-04T11:30:00.000Z");
    put("quarter", "2026-01-01T00:00:00.000Z", "2026-03-31T23:59:59.000Z");
    put("in-week", "2026-01-01T00:00:00.000Z", "2026-03-05T17:00:00.000Z");
    put("untimed", nullptr, "2026-03-06");

    std::map<std::string, Json> byId;
    for (const Json& item : items(ada))
        if (item.value("kind", std::string()) == "due")
            byId[item.value("id", std::string())] = item;
    ASSERT_EQ(byId.count("planned"), 1u);
    EXPECT_EQ(byId["planned"].value("start_at", std::string()), "2026-03-04T10:00:00.000000Z");
    EXPECT_EQ(byId["planned"].value("end_at", std::string()), "2026-03-04T11:30:00.000000Z");
    EXPECT_EQ(byId.count("quarter"), 0u) << "due after the range, no longer spread over it";
    ASSERT_EQ(byId.count("in-week"), 1u);
    EXPECT_FALSE(byId["in-week"].contains("start_at"));
    ASSERT_EQ(byId.count("untimed"), 1u);
    EXPECT_FALSE(byId["untimed"].contains("start_at"));
}

} // namespace tolvik::test
