#include "services/tasks/task_suggestion_requests.h"

#include "dev_backend.h"
#include "http_message.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's task "p" stands in the stand-in; the calls go over loopback with her token.
class TaskSuggestionRequestsTest : public ::testing::Test
{
protected:
    TaskSuggestionRequestsTest()
    {
        devbackend::standInPutTask(store(), Json{{"id", "p"},
                                                 {"title", "Launch"},
                                                 {"created_by", ada.account().userId.toStdString()}});
    }

    devbackend::Store& store() { return process.backend()->store(); }
    BackendJsonClient client() { return BackendJsonClient(ada.session().credentials().currentToken); }
    void answer(const QString& path, int status, const Json& body)
    {
        process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(status, body));
    }
    QStringList childTitles()
    {
        QStringList titles;
        for (const devbackend::TaskRecord& task : store().tasks())
            if (task.row.contains("parent_ids") && task.row["parent_ids"] == Json::array({"p"}))
                titles.append(QString::fromStdString(task.row["title"].get<std::string>()));
        titles.sort();
        return titles;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
};

TEST_F(TaskSuggestionRequestsTest, EnrichingAndAcceptingMakeTheSubtasks)
{
    const QList<TaskSuggestion> suggestions = test::waitForTask(enrichTaskSuggestions(client(), QStringLiteral("p")));
    ASSERT_EQ(suggestions.size(), 3);
    EXPECT_EQ(suggestions[0].title, QStringLiteral("Outline Launch"));
    EXPECT_EQ(suggestions[0].origin, TaskSuggestionOrigin::model);
    EXPECT_FALSE(suggestions[0].suggestionId.isEmpty());

    EXPECT_TRUE(test::waitForTask(acceptTaskSuggestions(client(), QStringLiteral("p"), suggestions.mid(0, 2))));
    EXPECT_EQ(childTitles(), (QStringList{QStringLiteral("Draft Launch"), QStringLiteral("Outline Launch")}));
    const Json sent = *parseJson(QByteArrayView(
        process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/p/suggestions/accept"), "POST").last().body));
    EXPECT_EQ(sent["suggestions"][0],
              (Json{{"title", "Outline Launch"},
                    {"description", suggestions[0].description.toStdString()},
                    {"source_template_id", nullptr},
                    {"source_template_step_id", nullptr}}));

    const QList<TaskSuggestion> again = test::waitForTask(enrichTaskSuggestions(client(), QStringLiteral("p")));
    ASSERT_EQ(again.size(), 1) << "what became a subtask is not proposed again";
    EXPECT_EQ(again[0].title, QStringLiteral("Review Launch"));
}

TEST_F(TaskSuggestionRequestsTest, AnswersBelow500AreOutcomesAndAbove500Throw)
{
    answer(QStringLiteral("/api/v1/tasks/p/enrich"), 202,
           Json{{"data", Json{{"suggestions", Json::array({Json{{"title", "Kept"}}, 3, Json{{"title", 4}}})}}}});
    const QList<TaskSuggestion> odd = test::waitForTask(enrichTaskSuggestions(client(), QStringLiteral("p")));
    ASSERT_EQ(odd.size(), 1) << "a non-object and an unreadable entry are skipped";
    EXPECT_EQ(odd[0].title, QStringLiteral("Kept"));

    answer(QStringLiteral("/api/v1/tasks/p/enrich"), 404, Json{{"detail", "gone"}});
    EXPECT_TRUE(test::waitForTask(enrichTaskSuggestions(client(), QStringLiteral("p"))).isEmpty());
    answer(QStringLiteral("/api/v1/tasks/p/enrich"), 503, Json{{"detail", "busy"}});
    EXPECT_THROW(test::waitForTask(enrichTaskSuggestions(client(), QStringLiteral("p"))), BackendApiException);

    TaskSuggestion one;
    one.title = QStringLiteral("One");
    answer(QStringLiteral("/api/v1/tasks/p/suggestions/accept"), 201, Json::object());
    EXPECT_TRUE(test::waitForTask(acceptTaskSuggestions(client(), QStringLiteral("p"), {one})))
        << "any 2xx is an acceptance";
    answer(QStringLiteral("/api/v1/tasks/p/suggestions/accept"), 500, Json::object());
    EXPECT_THROW(test::waitForTask(acceptTaskSuggestions(client(), QStringLiteral("p"), {one})), BackendApiException);
}

TEST_F(TaskSuggestionRequestsTest, TheStandInRefusesABlankTitleAndAnEmptyListSendsNothing)
{
    TaskSuggestion blank;
    blank.title = QStringLiteral("  ");
    EXPECT_FALSE(test::waitForTask(acceptTaskSuggestions(client(), QStringLiteral("p"), {blank})));
    EXPECT_TRUE(childTitles().isEmpty());
    const qsizetype before =
        process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/p/suggestions/accept"), "POST").size();
    EXPECT_TRUE(test::waitForTask(acceptTaskSuggestions(client(), QStringLiteral("p"), {})));
    EXPECT_EQ(process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/p/suggestions/accept"), "POST").size(), before);
}

} // namespace
} // namespace tolvik
