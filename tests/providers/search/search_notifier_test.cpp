#include "providers/features/workspace_source.h"
#include "providers/search/search_notifier.h"
#include "providers/state/state_container.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/fixtures/search_stand_in.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

Json searchNotifierHits(std::initializer_list<const char*> ids)
{
    Json items = Json::array();
    for (const char* id : ids)
        items.push_back(Json{{"entity_id", id}, {"title", id}, {"type", "task"},
                             {"navigation", {{"kind", "task"}, {"id", id}}}});
    return Json{{"items", items}};
}

class SearchNotifierTest : public ::testing::Test
{
protected:
    void answer(const Json& body, int status = 200, bool never = false) { backend.answerSearch(body, status, never); }
    SearchNotifier& notifier() { return container.read(searchProvider); }
    QList<devbackend::HttpRequest> searchRequests() { return backend.searchRequests(); }

    test::SearchStandIn backend;
    test::RecordingAnalytics analytics;
    StateContainer container;
    const bool signedIn = (backend.signIn(container), true);
};

TEST_F(SearchNotifierTest, OnlyTheLatestQueryPublishesAndIsCountedOnce)
{
    answer(searchNotifierHits({"old"}), 200, true);
    auto first = test::followTask(notifier().search(QStringLiteral("a")));
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    EXPECT_TRUE(notifier().state().isLoading);
    EXPECT_EQ(notifier().state().query, QStringLiteral("a"));

    answer(searchNotifierHits({"t1", "t2"}));
    test::waitForTask(notifier().search(QStringLiteral("ab")));
    ASSERT_TRUE(test::pumpUntil([&] { return first->done; }));
    const SearchState& s = notifier().state();
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.query, QStringLiteral("ab"));
    ASSERT_EQ(s.results.size(), 2);
    EXPECT_EQ(s.results[0].entityId, QStringLiteral("t1"));
    EXPECT_EQ(s.selectedIndex, 0);
    EXPECT_EQ(s.error, std::nullopt);
    const auto events = analytics.captured(QStringLiteral("search_performed"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].properties.dump(), R"({"result_count":2,"search_type":"all"})");

    // No hits: nothing selected, still counted.
    answer(searchNotifierHits({}));
    test::waitForTask(notifier().search(QStringLiteral("zz")));
    EXPECT_EQ(notifier().state().selectedIndex, -1);
    EXPECT_EQ(analytics.captured(QStringLiteral("search_performed")).size(), 2);
}

// A search asks within the active workspace the window's workspace source names, and across all
// of the user's workspaces while it names none.
TEST_F(SearchNotifierTest, TheSearchAsksInTheWorkspaceSourcesActiveWorkspace)
{
    answer(searchNotifierHits({"t1"}));
    test::waitForTask(notifier().search(QStringLiteral("plan")));
    ASSERT_EQ(searchRequests().size(), 1);
    Json asked = Json::parse(searchRequests().last().body.toStdString());
    EXPECT_FALSE(asked.contains("workspace_id"));
    EXPECT_EQ(asked["scope"], "all");

    WorkspaceSnapshot snapshot = container.read(workspaceSourceProvider).state();
    snapshot.activeWorkspaceId = QStringLiteral("team-acme");
    container.read(workspaceSourceProvider).setSnapshot(snapshot);
    test::waitForTask(notifier().search(QStringLiteral("plans")));
    ASSERT_EQ(searchRequests().size(), 2);
    asked = Json::parse(searchRequests().last().body.toStdString());
    EXPECT_EQ(asked["workspace_id"], "team-acme");
    EXPECT_FALSE(asked.contains("scope"));
}

TEST_F(SearchNotifierTest, AFailureKeepsTheEarlierHitsAndABlankQueryClearsAtOnce)
{
    answer(searchNotifierHits({"t1", "t2", "t3"}));
    test::waitForTask(notifier().search(QStringLiteral("plan")));
    notifier().selectIndex(2);
    answer(Json{{"detail", "down"}}, 503);
    test::waitForTask(notifier().search(QStringLiteral("plans")));
    SearchState s = notifier().state();
    EXPECT_FALSE(s.isLoading);
    EXPECT_EQ(s.query, QStringLiteral("plans"));
    EXPECT_EQ(s.results.size(), 3);
    EXPECT_EQ(s.selectedIndex, 2);
    EXPECT_EQ(s.error, QStringLiteral("Search is unavailable. Try again in a moment."));
    EXPECT_EQ(analytics.captured(QStringLiteral("search_performed")).size(), 1);

    // A new start clears the error while it runs.
    answer(searchNotifierHits({"x"}), 200, true);
    auto running = test::followTask(notifier().search(QStringLiteral("plan x")));
    EXPECT_EQ(notifier().state().error, std::nullopt);
    EXPECT_TRUE(notifier().state().isLoading);
    // "plan", "plans" and the one still open.
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 3; }));
    test::waitForTask(notifier().search(QStringLiteral("   ")));
    s = notifier().state();
    EXPECT_EQ(s.query, QStringLiteral("   "));
    EXPECT_TRUE(s.results.isEmpty());
    EXPECT_EQ(s.selectedIndex, -1);
    EXPECT_FALSE(s.isLoading);
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
    EXPECT_EQ(notifier().state().error, std::nullopt);
    EXPECT_EQ(searchRequests().size(), 3);
}

TEST_F(SearchNotifierTest, SelectionWrapsAndIgnoresIndicesOutOfRange)
{
    // Nothing to select: every move does nothing.
    notifier().selectNext();
    notifier().selectPrevious();
    notifier().selectIndex(0);
    EXPECT_EQ(notifier().state().selectedIndex, -1);

    answer(searchNotifierHits({"a", "b", "c"}));
    test::waitForTask(notifier().search(QStringLiteral("q")));
    struct Step
    {
        const char* move;
        int arg;
        int expected;
    };
    const Step steps[] = {
        {"previous", 0, 2}, {"next", 0, 0}, {"index", -1, 0}, {"index", 3, 0}, {"index", 1, 1},
        {"next", 0, 2},     {"next", 0, 0}, {"previous", 0, 2}, {"previous", 0, 1},
    };
    for (const Step& step : steps) {
        const QString move = QString::fromLatin1(step.move);
        if (move == QLatin1String("next"))
            notifier().selectNext();
        else if (move == QLatin1String("previous"))
            notifier().selectPrevious();
        else
            notifier().selectIndex(step.arg);
        EXPECT_EQ(notifier().state().selectedIndex, step.expected) << step.move << " " << step.arg;
    }
    EXPECT_EQ(notifier().state().selectedResult()->entityId, QStringLiteral("b"));

    // From none selected, previous goes to the last.
    notifier().showForPreview(notifier().state().copyWith({.selectedIndex = -1}));
    EXPECT_EQ(notifier().state().selectedResult(), std::nullopt);
    notifier().selectPrevious();
    EXPECT_EQ(notifier().state().selectedIndex, 2);
}

TEST_F(SearchNotifierTest, ASearchEndingAfterHideLeavesTheStateEmpty)
{
    answer(searchNotifierHits({"a"}), 200, true);
    auto running = test::followTask(notifier().search(QStringLiteral("q")));
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    notifier().hideSearch();
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
    EXPECT_FALSE(running->error);
    EXPECT_EQ(notifier().state(), SearchState{});
    EXPECT_TRUE(analytics.captured(QStringLiteral("search_performed")).isEmpty());
}

TEST(SearchState, CopyWithReplacesGivenFieldsAndClearErrorWins)
{
    SearchState s;
    s = s.copyWith({.query = QStringLiteral("q"), .error = QStringLiteral("e")});
    EXPECT_EQ(s.error, QStringLiteral("e"));
    s = s.copyWith({.isLoading = true});
    EXPECT_EQ(s.error, QStringLiteral("e"));
    EXPECT_EQ(s.query, QStringLiteral("q"));
    s = s.copyWith({.error = QStringLiteral("f"), .clearError = true});
    EXPECT_EQ(s.error, std::nullopt);
    EXPECT_TRUE(s.isLoading);
    EXPECT_EQ(s.searchType, SearchType::all);
}

} // namespace
} // namespace tolvik
