#include "services/entities/entity_history_service.h"

#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's task "t1" with two saved versions in the stand-in.
class EntityHistoryServiceTest : public ::testing::Test
{
protected:
    EntityHistoryServiceTest()
    {
        devbackend::Store& store = process.backend()->store();
        devbackend::standInPutTask(store, Json{{"id", "t1"},
                                               {"title", "Plan v2"},
                                               {"description", "Second"},
                                               {"visibility", "private"},
                                               {"created_by", ada.account().userId.toStdString()}});
        const QString entity = QStringLiteral("TASK_t1");
        devbackend::standInRecordEntityVersion(store, entity, Json{{"version_number", 1},
                                                                   {"snapshot", {{"title", "Plan"}, {"description", "First"}}},
                                                                   {"timestamp", "2025-03-04T10:00:00Z"}});
        devbackend::standInRecordEntityVersion(store, entity, Json{{"id", 7}, {"timestamp", "2025-03-05T10:00:00Z"}});
        devbackend::standInRecordEntityVersion(store, entity, Json{{"timestamp", "soon"}});
        devbackend::standInRecordEntityVersion(store, entity, Json{{"version_number", 2}, {"change_summary", "Renamed"},
                                                                   {"snapshot", {{"title", "Plan v2"}}},
                                                                   {"timestamp", "2025-03-06T10:00:00Z"}});
        process.backend()->clearRequestLog();
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    EntityHistoryService& history = EntityHistoryService::of(ada.session());
};

TEST_F(EntityHistoryServiceTest, TheTimelineReadsNewestFirstLeavingOutUnreadableItems)
{
    const QList<HistoryEntry> entries = test::waitForTask(history.getHistory(QStringLiteral("TASK_t1")));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].versionNumber, 2);
    EXPECT_EQ(entries[0].summary, QStringLiteral("Renamed"));
    EXPECT_EQ(entries[1].snapshotBody(), QStringLiteral("First"));
    const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo(QStringLiteral("/api/v1/entities/TASK_t1/history"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query, QStringLiteral("limit=100"));
}

TEST_F(EntityHistoryServiceTest, AnySuccessfulStatusIsAnAnswerAndARefusalNamesItsStatus)
{
    const QString path = QStringLiteral("/api/v1/entities/TASK_t1/history");
    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(203, Json{{"timeline", "none"}}));
    EXPECT_TRUE(test::waitForTask(history.getHistory(QStringLiteral("TASK_t1"))).isEmpty());
    process.backend()->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    try {
        static_cast<void>(test::waitForTask(history.getHistory(QStringLiteral("TASK_t1"))));
        ADD_FAILURE() << "a refusal was taken as an answer";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("History request failed (500)"));
    }
    process.backend()->overrideRoute(
        "GET", path, devbackend::ScriptedAnswer::json(200, Json{{"timeline", {{{"id", "x"}, {"timestamp", 5}}}}}));
    EXPECT_THROW(static_cast<void>(test::waitForTask(history.getHistory(QStringLiteral("TASK_t1")))), JsonFormatError);
}

TEST_F(EntityHistoryServiceTest, RestoringAVersionBringsBackItsTitleAndBodyAndAnyTwoHundredIsSuccess)
{
    EXPECT_TRUE(test::waitForTask(history.restoreVersion(QStringLiteral("TASK_t1"), 1)));
    const std::optional<Json> task = devbackend::standInTaskRow(process.backend()->store(), QStringLiteral("t1"));
    EXPECT_EQ(task->value("title", std::string()), "Plan");
    EXPECT_EQ(task->value("description", std::string()), "First");
    const QList<HistoryEntry> entries = test::waitForTask(history.getHistory(QStringLiteral("TASK_t1")));
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries[0].changeType, QStringLiteral("restore"));
    EXPECT_EQ(entries[0].versionNumber, 3);

    EXPECT_FALSE(test::waitForTask(history.restoreVersion(QStringLiteral("TASK_t1"), 99)));
    EXPECT_FALSE(test::waitForTask(history.restoreVersion(QStringLiteral("a/b"), 1)));
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/entities/TASK_t1/restore-version"),
                                     devbackend::ScriptedAnswer::json(201, Json::object()));
    EXPECT_TRUE(test::waitForTask(history.restoreVersion(QStringLiteral("TASK_t1"), 2)));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/entities/TASK_t1/restore-version")).last().query,
              QStringLiteral("version_number=2"));
}

TEST_F(EntityHistoryServiceTest, SignedOutNothingIsSent)
{
    const EntityHistoryService nobody{AccessTokenSource()};
    EXPECT_TRUE(test::waitForTask(nobody.getHistory(QStringLiteral("TASK_t1"))).isEmpty());
    EXPECT_FALSE(test::waitForTask(nobody.restoreVersion(QStringLiteral("TASK_t1"), 1)));
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

} // namespace
} // namespace tolvik
