#include "widgets/tasks/sections/task_decisions_section.h"

#include "dev_backend.h"
#include "models/tasks/records/task_decision.h"
#include "providers/state/state_container.h"
#include "screens/tasks/editor/task_editor_sections.h"
#include "services/auth/process_sign_in.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

TEST(TaskDecisionTest, ReadsTheListAndRefusesMalformedEntries)
{
    const QList<TaskDecision> read = taskDecisionsFromBody(Json::parse(R"({"data": [
        {"id": "d1", "summary": "Pinned the Node version", "detail": "18 LTS", "source_execution_id": "x1"},
        {"id": "d2"}, 7]})"));
    ASSERT_EQ(read.size(), 2) << "an entry that is not an object is skipped";
    EXPECT_EQ(read[0].detail, QStringLiteral("18 LTS"));
    EXPECT_EQ(read[0].sourceExecutionId, QStringLiteral("x1"));
    EXPECT_EQ(read[1].summary, QString());
    EXPECT_FALSE(read[1].detail);
    EXPECT_TRUE(taskDecisionsFromBody(Json::parse(R"({"data": null})")).isEmpty());
    for (const char* bad : {R"([])", R"({"data": {}})", R"({"data": [{"summary": "no id"}]})",
                            R"({"data": [{"id": "d", "detail": 3}]})"})
        EXPECT_THROW(taskDecisionsFromBody(Json::parse(bad)), TaskDecisionFormatError) << bad;
}

TEST(TaskDecisionsSectionTest, RowsShowTheirLinesAndOnlyEditorsCanRemove)
{
    TaskDecision full{QStringLiteral("d1"), QStringLiteral("Pinned Node"), QStringLiteral("18 LTS"), QStringLiteral("x1")};
    TaskDecision bare{QStringLiteral("d2"), QString(), std::nullopt, std::nullopt};
    TaskDecisionsSection section(QStringLiteral("t"), false);
    EXPECT_FALSE(section.isVisibleTo(nullptr)) << "no decisions: no section";
    section.setDecisions({full, bare});
    EXPECT_EQ(section.rowTexts(),
              (QStringList{QStringLiteral("Pinned Node\n18 LTS\nFrom a terminal session"), QString()}));
    EXPECT_FALSE(section.removeShown(QStringLiteral("d1")));

    QWidget narrow;
    narrow.resize(500, 400);
    auto* editable = new TaskDecisionsSection(QStringLiteral("t"), true, &narrow);
    editable->setDecisions({full});
    narrow.show();
    EXPECT_TRUE(editable->removeShown(QStringLiteral("d1"))) << "a narrow window always shows the control";
}

// Ada's tasks "a" and "b" each have a decision.
class TaskDecisionsBindingTest : public ::testing::Test
{
protected:
    TaskDecisionsBindingTest()
    {
        window.signIn(ada);
        shown = process_sign_in::show(ada.client());
        for (const char* id : {"a", "b"}) {
            devbackend::standInPutTask(store(), Json{{"id", id}, {"title", id},
                                                     {"created_by", ada.account().userId.toStdString()}});
            devbackend::standInPutTaskDecisions(
                store(), QString::fromLatin1(id),
                Json::array({Json{{"id", std::string("d-") + id}, {"summary", std::string("Decided on ") + id}}}));
        }
    }
    ~TaskDecisionsBindingTest() override { window.signOut(); }

    devbackend::Store& store() { return process.backend()->store(); }
    Task taskOf(const char* id)
    {
        TaskData data;
        data.id = QString::fromLatin1(id);
        return Task(std::move(data));
    }
    QStringList ids(const TaskDecisionsSection& section)
    {
        QStringList out;
        for (const TaskDecision& decision : section.decisions())
            out.append(decision.id);
        return out;
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    std::shared_ptr<void> shown;
};

TEST_F(TaskDecisionsBindingTest, ASwitchWhileLoadingNeverShowsTheFormerTasksDecisions)
{
    process.backend()->holdAnswers("GET", QStringLiteral("/api/v1/tasks/a/decisions"));
    std::unique_ptr<TaskDecisionsSection> section(makeBoundDecisionsSection(window.state(), taskOf("a"), true));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    section->setTaskId(QStringLiteral("b"));
    ASSERT_TRUE(test::pumpUntil([&] { return ids(*section) == QStringList{QStringLiteral("d-b")}; }));
    process.backend()->stopHolding();
    test::pumpUntil([] { return false; }, 200);
    EXPECT_EQ(ids(*section), QStringList{QStringLiteral("d-b")});
}

TEST_F(TaskDecisionsBindingTest, ARefusedRemovalBringsTheDecisionBackAndAnAcceptedOneStays)
{
    std::unique_ptr<TaskDecisionsSection> section(makeBoundDecisionsSection(window.state(), taskOf("a"), true));
    ASSERT_TRUE(test::pumpUntil([&] { return ids(*section) == QStringList{QStringLiteral("d-a")}; }));

    process.backend()->overrideRoute("DELETE", QStringLiteral("/api/v1/tasks/a/decisions/d-a"),
                                     devbackend::ScriptedAnswer::json(403, Json{{"detail", "No"}}));
    section->pressRemove(QStringLiteral("d-a"));
    EXPECT_TRUE(section->decisions().isEmpty()) << "gone at once";
    ASSERT_TRUE(test::pumpUntil([&] { return ids(*section) == QStringList{QStringLiteral("d-a")}; }))
        << "back after the reload";

    section->pressRemove(QStringLiteral("d-a"));
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->requestsTo(
                                                  QStringLiteral("/api/v1/tasks/a/decisions/d-a"), "DELETE").size() == 2; }));
    test::pumpUntil([] { return false; }, 200);
    EXPECT_TRUE(section->decisions().isEmpty());
    EXPECT_FALSE(section->isVisibleTo(nullptr));
}

TEST_F(TaskDecisionsBindingTest, AFailedFirstReadShowsTheErrorAndARetryLoads)
{
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/tasks/a/decisions"),
                                     devbackend::ScriptedAnswer::json(500, Json::object()));
    std::unique_ptr<TaskDecisionsSection> section(makeBoundDecisionsSection(window.state(), taskOf("a"), true));
    ASSERT_TRUE(test::pumpUntil([&] { return section->loadFailed(); }));
    EXPECT_TRUE(section->isVisibleTo(nullptr)) << "a failed read is not an empty list";
    Q_EMIT section->retryRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return ids(*section) == QStringList{QStringLiteral("d-a")}; }));
    EXPECT_FALSE(section->loadFailed());
}

} // namespace
} // namespace tolvik
