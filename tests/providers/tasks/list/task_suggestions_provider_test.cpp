#include "providers/tasks/list/task_suggestions_provider.h"

#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>


#include <memory>

namespace tolvik {
namespace {

TaskSuggestion suggestion(const QString& id)
{
    TaskSuggestion s;
    s.suggestionId = id;
    s.title = QStringLiteral("Step ") + id;
    return s;
}

QStringList idsOf(const QList<TaskSuggestion>& list)
{
    QStringList ids;
    for (const TaskSuggestion& s : list)
        ids.append(s.suggestionId);
    return ids;
}

// Calls that wait until the test releases them, then answer what the test set.
struct HeldCalls
{
    test::ReleaseGate gate;
    int enrichCalls = 0;
    QList<QList<TaskSuggestion>> accepted;
    QList<TaskSuggestion> enrichAnswer;
    bool acceptAnswer = true;
    bool throwOnAccept = false;

    TaskSuggestionCalls calls()
    {
        TaskSuggestionCalls c;
        c.enrich = [this](QString) -> QCoro::Task<QList<TaskSuggestion>> {
            ++enrichCalls;
            co_await gate.wait();
            co_return enrichAnswer;
        };
        c.accept = [this](QString, QList<TaskSuggestion> list) -> QCoro::Task<bool> {
            accepted.append(list);
            co_await gate.wait();
            if (throwOnAccept)
                throw BackendApiException(503, QStringLiteral("unavailable"), QStringLiteral("busy"));
            co_return acceptAnswer;
        };
        return c;
    }
};

class TaskSuggestionsNotifierTest : public ::testing::Test
{
protected:
    TaskSuggestionsNotifierTest() : store(held.calls()) {}

    // Fills "t" with five suggestions through an enrichment.
    void fillFive()
    {
        held.enrichAnswer = {suggestion(QStringLiteral("a")), suggestion(QStringLiteral("b")),
                             suggestion(QStringLiteral("c")), suggestion(QStringLiteral("d")),
                             suggestion(QStringLiteral("e"))};
        QCoro::Task<bool> enriching = store.enrich(QStringLiteral("t"));
        held.gate.release();
        ASSERT_TRUE(test::waitForTask(std::move(enriching)));
    }

    HeldCalls held;
    TaskSuggestionsNotifier store;
};

TEST_F(TaskSuggestionsNotifierTest, OneEnrichmentPerTaskAtATime)
{
    held.enrichAnswer = {suggestion(QStringLiteral("a"))};
    QCoro::Task<bool> first = store.enrich(QStringLiteral("t"));
    EXPECT_TRUE(store.state().enriching.contains(QStringLiteral("t")));
    EXPECT_TRUE(test::waitForTask(store.enrich(QStringLiteral("t")))) << "the second call answers true at once";
    EXPECT_EQ(held.enrichCalls, 1);
    held.gate.release();
    EXPECT_TRUE(test::waitForTask(std::move(first)));
    EXPECT_FALSE(store.state().enriching.contains(QStringLiteral("t")));
    EXPECT_EQ(idsOf(store.state().forTask(QStringLiteral("t"))), QStringList{QStringLiteral("a")});

    held.enrichAnswer = {};
    QCoro::Task<bool> empty = store.enrich(QStringLiteral("t"));
    held.gate.release();
    EXPECT_FALSE(test::waitForTask(std::move(empty)));
    EXPECT_TRUE(store.state().forTask(QStringLiteral("t")).isEmpty()) << "an empty answer replaces the list";
}

TEST_F(TaskSuggestionsNotifierTest, AcceptedSuggestionsLeaveAtOnceAndARefusalPutsThemBackInPlace)
{
    fillFive();
    QCoro::Task<bool> accepting =
        store.accept(QStringLiteral("t"), {suggestion(QStringLiteral("b")), suggestion(QStringLiteral("d"))});
    EXPECT_EQ(idsOf(store.state().forTask(QStringLiteral("t"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e")}));
    held.acceptAnswer = false;
    held.gate.release();
    EXPECT_FALSE(test::waitForTask(std::move(accepting)));
    EXPECT_EQ(idsOf(store.state().forTask(QStringLiteral("t"))),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e")}));

    held.throwOnAccept = true;
    QCoro::Task<bool> failing = store.accept(QStringLiteral("t"), {suggestion(QStringLiteral("a"))});
    held.gate.release();
    EXPECT_THROW(test::waitForTask(std::move(failing)), BackendApiException);
    EXPECT_EQ(store.state().forTask(QStringLiteral("t")).size(), 5);

    held.throwOnAccept = false;
    held.acceptAnswer = true;
    QCoro::Task<bool> ok = store.accept(QStringLiteral("t"), {suggestion(QStringLiteral("a"))});
    held.gate.release();
    EXPECT_TRUE(test::waitForTask(std::move(ok)));
    EXPECT_EQ(store.state().forTask(QStringLiteral("t")).size(), 4);
}

TEST_F(TaskSuggestionsNotifierTest, DismissingAndClearingStayLocal)
{
    fillFive();
    store.dismiss(QStringLiteral("t"), suggestion(QStringLiteral("c")));
    EXPECT_EQ(store.state().forTask(QStringLiteral("t")).size(), 4);
    store.clear(QStringLiteral("t"));
    EXPECT_TRUE(store.state().forTask(QStringLiteral("t")).isEmpty());
    EXPECT_TRUE(held.accepted.isEmpty());
    EXPECT_TRUE(test::waitForTask(store.accept(QStringLiteral("t"), {}))) << "nothing to accept is true";
    EXPECT_TRUE(held.accepted.isEmpty());
}

} // namespace
} // namespace tolvik

#include "providers/state/state_container.h"
#include "support/test_session.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "dev_backend.h"

namespace tolvik {
namespace {

TEST(TaskSuggestionsProvider, AnotherAccountStartsWithNoSuggestions)
{
    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestSignIn bob{process, process.account(QStringLiteral("bob@example.com"), QStringLiteral("Bob"))};
    test::TestWindow window{process};
    window.signIn(ada);
    devbackend::standInPutTask(process.backend()->store(),
                               Json{{"id", "p"}, {"title", "Launch"}, {"created_by", ada.account().userId.toStdString()}});
    ASSERT_TRUE(test::waitForTask(window.state().read(taskSuggestionsProvider).enrich(QStringLiteral("p"))));
    EXPECT_EQ(window.state().read(taskSuggestionsProvider).state().forTask(QStringLiteral("p")).size(), 3);

    window.signOut();
    EXPECT_TRUE(window.state().read(taskSuggestionsProvider).state().byTask.isEmpty());
    window.signIn(bob);
    EXPECT_TRUE(window.state().read(taskSuggestionsProvider).state().byTask.isEmpty());
    window.signOut();
}

} // namespace
} // namespace tolvik
