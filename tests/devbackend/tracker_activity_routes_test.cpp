// The tracker's upload keeps what each block says: its task, its apps and why it went there, read
// back from the entries and shown on the calendar's tracked layer.
#include "support/fixtures/devbackend_fixture.h"
#include "devbackend/wire_probes.h"

#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik::test {
namespace {

class TrackerActivityRoutesTest : public ::testing::Test
{
protected:
    TrackerActivityRoutesTest()
    {
        ada = server.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInPutTask(server->store(), Json{{"id", "t-guide"}, {"title", "Guided first project"},
                                                         {"status", "todo"}, {"created_by", ada.userId.toStdString()}});
    }

    HttpResult call(const QByteArray& method, const QString& path, const Json& body = Json())
    {
        const QList<QPair<QByteArray, QByteArray>> headers{
            qMakePair(QByteArray("Authorization"), ("Bearer " + ada.accessToken).toUtf8()),
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
        return http.send(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), headers);
    }
    Json entryOf(const std::string& clientId)
    {
        const HttpResult listed = call("GET", QStringLiteral("/api/v1/time-entries/"));
        EXPECT_EQ(listed.status, 200);
        for (const Json& entry : Json::parse(listed.body.toStdString(), nullptr, false).value("data", Json::array()))
            if (entry.value("client_id", std::string()) == clientId)
                return entry;
        return Json();
    }
    Json calendarItems()
    {
        const HttpResult answer = call("GET", QStringLiteral("/api/v1/calendar/entries?from=2026-03-02T00:00:00.000Z"
                                                             "&until=2026-03-09T00:00:00.000Z"));
        EXPECT_EQ(answer.status, 200);
        return Json::parse(answer.body.toStdString(), nullptr, false).value("items", Json::array());
    }

    // As the tracker writes a block: one "task_id", apps with spans, the match.
    static Json block(const char* clientId, Json taskId, bool notWork)
    {
        return Json{{"client_id", clientId},
                    {"source", "activity"},
                    {"started_at", "2026-03-04T09:00:00.000Z"},
                    {"ended_at", "2026-03-04T09:10:00.000Z"},
                    {"last_active_at", "2026-03-04T09:10:00.000Z"},
                    {"task_id", std::move(taskId)},
                    {"not_work", notWork},
                    {"apps", Json::array({Json{{"app_id", "code"}, {"name", "Code"},
                                               {"spans", Json::array({Json::array({"2026-03-04T09:00:00.000Z", "2026-03-04T09:06:00.000Z"}),
                                                                      Json::array({"2026-03-04T09:08:00.000Z", "2026-03-04T09:10:00.000Z"})})}},
                                          Json{{"app_id", "org.gnome.Terminal"}, {"name", "Terminal"},
                                               {"spans", Json::array({Json::array({"2026-03-04T09:06:00.000Z", "2026-03-04T09:08:00.000Z"})})}}})},
                    {"match", Json{{"reason", "inside"}, {"suggestions", Json::array({Json{{"task_id", "t-other"}, {"reason", nullptr}}})}}}};
    }
    HttpResult upload(const Json& blocks)
    {
        return call("POST", QStringLiteral("/api/v1/time-entries/activity"),
                    Json{{"device_id", "d1"}, {"device_name", "Studio"}, {"platform", "macos"}, {"running", true}, {"blocks", blocks}});
    }

    DevBackendFixture server;
    HttpProbe http{server.baseUrl()};
    DevBackendAccount ada;
};

TEST_F(TrackerActivityRoutesTest, ABlocksTaskAppsAndMatchAreStoredAndReadBack)
{
    ASSERT_EQ(upload(Json::array({block("b1", "t-guide", false)})).status, 200);
    const Json entry = entryOf("b1");
    ASSERT_TRUE(entry.is_object());
    ASSERT_EQ(entry["allocations"].size(), 1u);
    EXPECT_EQ(entry["allocations"][0]["task_id"], "t-guide");
    EXPECT_EQ(entry["allocations"][0]["minutes"], 10);
    EXPECT_EQ(entry["minutes"], 10);
    EXPECT_EQ(entry["apps"], (Json::array({Json{{"app_id", "code"}, {"name", "Code"}, {"minutes", 8}},
                                           Json{{"app_id", "org.gnome.Terminal"}, {"name", "Terminal"}, {"minutes", 2}}})));
    EXPECT_EQ(entry["match"]["reason"], "inside");
    EXPECT_EQ(entry["match"]["suggestions"][0]["task_id"], "t-other");
    EXPECT_EQ(entry["device_name"], "Studio");

    // The calendar's tracked layer shows it on its task.
    bool shown = false;
    for (const Json& item : calendarItems())
        if (item.value("kind", std::string()) == "tracked" && item["id"] == entry["id"]) {
            shown = true;
            EXPECT_EQ(item["task"], (Json{{"id", "t-guide"}, {"title", "Guided first project"}}));
            EXPECT_EQ(item["start_at"], entry["started_at"]);
            EXPECT_EQ(item["end_at"], entry["ended_at"]);
        }
    EXPECT_TRUE(shown);
}

TEST_F(TrackerActivityRoutesTest, AnUnsortedOrNotWorkBlockHasNoTaskAndALaterUploadMovesIt)
{
    ASSERT_EQ(upload(Json::array({block("b2", nullptr, false), block("b3", "t-guide", true)})).status, 200);
    EXPECT_TRUE(entryOf("b2")["allocations"].empty());
    const Json notWork = entryOf("b3");
    EXPECT_TRUE(notWork["allocations"].empty()) << "not work carries no task even when one is named";
    EXPECT_EQ(notWork["not_work"], true);
    EXPECT_TRUE(notWork["match"].is_null());
    for (const Json& item : calendarItems())
        EXPECT_NE(item["id"], notWork["id"]) << "not work stays off the tracked layer";
    // The block's next upload names its task: the same entry is on it.
    ASSERT_EQ(upload(Json::array({block("b2", "t-guide", false)})).status, 200);
    EXPECT_EQ(entryOf("b2")["allocations"][0]["task_id"], "t-guide");
}

// A computer that starts or stops tracking changes the user's tracker status: the other windows
// hear it and read the status again, so the settings list this computer from its first post.
TEST_F(TrackerActivityRoutesTest, StartingAndStoppingToTrackIsToldOnce)
{
    const auto told = [this] {
        int count = 0;
        for (const auto& [eventId, event] : server->store().inboxAfter(ada.userId, 0, 0, 1000))
            count += event.dump().find("time.changed") != std::string::npos ? 1 : 0;
        return count;
    };
    const auto post = [this](bool running) {
        return call("POST", QStringLiteral("/api/v1/time-entries/activity"),
                    Json{{"device_id", "d2"}, {"device_name", "Laptop"}, {"platform", "macos"}, {"running", running},
                         {"blocks", Json::array()}})
            .status;
    };
    const int before = told();
    ASSERT_EQ(post(true), 200);
    EXPECT_EQ(told(), before + 1);
    const HttpResult status = call("GET", QStringLiteral("/api/v1/time-entries/tracker?tz=UTC"));
    EXPECT_NE(status.body.indexOf("Laptop"), -1) << status.body.toStdString();
    ASSERT_EQ(post(true), 200);
    EXPECT_EQ(told(), before + 1) << "still tracking: nothing to tell";
    ASSERT_EQ(post(false), 200);
    EXPECT_EQ(told(), before + 2);
}

// Time never goes to a task in the trash, whichever rule would have named it: the window showing
// it, a terminal session's context, a link, a title word or the last task.
TEST_F(TrackerActivityRoutesTest, TheMatcherNeverAnswersATrashedTask)
{
    devbackend::standInPutTask(server->store(), Json{{"id", "t-gone"}, {"title", "Draft launch notes"}, {"status", "todo"},
                                                     {"created_by", ada.userId.toStdString()},
                                                     {"deleted_at", "2026-03-04T08:00:00.000Z"}});
    const Json resource{{"app", "Code"}, {"title", "launch.md"}};
    const std::pair<const char*, Json> questions[] = {
        {"focused", Json{{"resource", resource}, {"focused_task_id", "t-gone"}}},
        {"context", Json{{"resource", Json{{"app", "Terminal"}, {"context", "task:t-gone"}}}}},
        {"link", Json{{"resource", resource}, {"urls", Json::array({"https://app.example/tasks/t-gone"})}}},
        {"word", Json{{"resource", Json{{"app", "Code"}, {"title", "draft launch notes.md"}}}}},
        {"last", Json{{"resource", resource}, {"last_task_id", "t-gone"}}},
    };
    for (const auto& [name, question] : questions) {
        const HttpResult answer = call("POST", QStringLiteral("/api/v1/time-entries/match"), question);
        ASSERT_EQ(answer.status, 200) << name;
        const Json data = Json::parse(answer.body.toStdString(), nullptr, false).value("data", Json::object());
        EXPECT_NE(data.value("task_id", Json()), Json("t-gone")) << name << ": " << data.dump();
    }
    // The same title word still finds a task that is not in the trash.
    const HttpResult live = call("POST", QStringLiteral("/api/v1/time-entries/match"),
                                 Json{{"resource", Json{{"app", "Code"}, {"title", "guided notes"}}}});
    EXPECT_EQ(Json::parse(live.body.toStdString(), nullptr, false)["data"].value("task_id", Json()), Json("t-guide"));
}

} // namespace
} // namespace tolvik::test
