#include "providers/search/mention_search.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/search_stand_in.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

Json mentionHits(std::initializer_list<const char*> ids)
{
    Json items = Json::array();
    for (const char* id : ids)
        items.push_back(Json{{"entity_id", id}, {"title", id}, {"type", "human"},
                             {"actor", {{"id", id}, {"kind", "human"}}}});
    return Json{{"items", items}};
}

class MentionSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&mentions, &MentionSearch::stateChanged,
                         [this](const MentionSearchState& s) { published.append(s); });
    }
    void answer(const Json& body, int status = 200, bool never = false) { backend.answerSearch(body, status, never); }
    QList<devbackend::HttpRequest> searchRequests() { return backend.searchRequests(); }
    QStringList resultIds() const
    {
        QStringList ids;
        for (const SearchResult& hit : mentions.state().results.value_or(QList<SearchResult>()))
            ids.append(hit.entityId);
        return ids;
    }

    test::FakeClock clock;
    test::SearchStandIn backend;
    MentionSearch mentions{nullptr, nullptr, backend.tokens()};
    QList<MentionSearchState> published;
};

TEST_F(MentionSearchTest, TypingWithinTheDebounceSendsOneMentionSearch)
{
    answer(mentionHits({"u1", "u2"}));
    for (const char* text : {"b", "bo", "bo ", "bo b"}) {
        mentions.update(QString::fromLatin1(text), QStringLiteral("r1"), QStringLiteral("w1"));
        clock.advanceMs(100);
    }
    EXPECT_TRUE(searchRequests().isEmpty());
    EXPECT_EQ(mentions.state().query, QStringLiteral("bo b"));
    EXPECT_EQ(mentions.state().results, std::nullopt);
    clock.advanceMs(50);
    ASSERT_TRUE(test::pumpUntil([&] { return mentions.state().results.has_value(); }));
    const auto sent = searchRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()).dump(),
              R"({"q":"bo b","limit":16,"workspace_id":"w1","surface":"mention","room_id":"r1"})");
    EXPECT_EQ(resultIds(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));

    // Typing on keeps the earlier hits; a failure leaves them under the new query.
    answer(Json::object(), 500);
    mentions.update(QStringLiteral("bo be"));
    EXPECT_EQ(resultIds().size(), 2);
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 2; }));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(mentions.state().query, QStringLiteral("bo be"));
    EXPECT_EQ(resultIds().size(), 2);

    // Spaces only: the initial state at once.
    mentions.update(QStringLiteral("   "));
    EXPECT_EQ(mentions.state().query, QString());
    EXPECT_EQ(mentions.state().results, std::nullopt);
}

TEST_F(MentionSearchTest, ASlowAnswerForAnEarlierTextIsNotPublished)
{
    answer(mentionHits({"old"}), 200, true);
    mentions.update(QStringLiteral("a"));
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    answer(mentionHits({"new"}));
    mentions.update(QStringLiteral("an"));
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return mentions.state().results.has_value(); }));
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(resultIds(), QStringList{QStringLiteral("new")});
    for (const MentionSearchState& s : published) {
        if (s.results) {
            EXPECT_NE(s.results->value(0).entityId, QStringLiteral("old"));
        }
    }
}

TEST_F(MentionSearchTest, FetchCancelsThePendingSearchAndAnswersOnlyTheCaller)
{
    answer(mentionHits({"d1"}));
    mentions.update(QStringLiteral("pending"), QStringLiteral("r1"));
    const int before = int(published.size());
    const QList<SearchResult> hits = test::waitForTask(mentions.fetch(QStringLiteral(" doc "), QStringLiteral("w1")));
    ASSERT_EQ(hits.size(), 1);
    clock.advanceMs(300);
    test::pumpUntil([] { return false; }, 30);
    const auto sent = searchRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()).dump(),
              R"({"q":"doc","limit":16,"workspace_id":"w1","surface":"mention"})");
    EXPECT_EQ(int(published.size()), before);
    EXPECT_EQ(mentions.state().results, std::nullopt);
    EXPECT_TRUE(test::waitForTask(mentions.fetch(QStringLiteral("  "))).isEmpty());
}

TEST_F(MentionSearchTest, NothingIsSentOrToldAfterClearOrDispose)
{
    answer(mentionHits({"u1"}), 200, true);
    mentions.update(QStringLiteral("bo"));
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    mentions.clear();
    EXPECT_EQ(mentions.state().query, QString());
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(mentions.state().results, std::nullopt);

    mentions.update(QStringLiteral("cy"));
    mentions.dispose();
    const int told = int(published.size());
    for (int i = 0; i < 4; ++i)
        mentions.update(QStringLiteral("cy") + QString(i, QLatin1Char('!')), QStringLiteral("r1"));
    mentions.clear();
    mentions.dispose();
    clock.advanceMs(500);
    test::pumpUntil([] { return false; }, 30);
    EXPECT_EQ(searchRequests().size(), 1);
    EXPECT_EQ(int(published.size()), told);
}

} // namespace
} // namespace tolvik
