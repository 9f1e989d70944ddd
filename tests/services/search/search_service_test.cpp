#include "services/backend/backend_json_client.h"
#include "services/search/search_service.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fixtures/search_stand_in.h"
#include "support/fixtures/task_outcome.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tolvik {
namespace {

class SearchServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bo = standIn.backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo Berg"));
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ana.userId);
        backend->addTeamMember(acme, bo.userId, QStringLiteral("member"));
    }
    QList<devbackend::HttpRequest> searchRequests() { return standIn.searchRequests(); }
    void answerSearchWith(const Json& body, int status = 200) { standIn.answerSearch(body, status); }
    // Ana's token while signed in.
    SearchService::TokenSource tokens()
    {
        return [this] { return signedIn ? standIn.tokens()() : std::nullopt; };
    }

    test::SearchStandIn standIn;
    test::SearchStandIn& backend = standIn;
    const test::DevBackendAccount& ana = standIn.user;
    test::DevBackendAccount bo;
    QString acme;
    bool signedIn = true;
};

QString errorText(const std::exception_ptr& error)
{
    if (const auto* refused = failureAs<SearchError>(error))
        return refused->message();
    return exceptionText(error);
}

TEST_F(SearchServiceTest, RefusedPostIsRepeatedAsGetAndLaterSearchesUseGetOnly)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"),
                           devbackend::ScriptedAnswer::json(405, Json{{"detail", "Method Not Allowed"}}));
    SearchService first{nullptr, tokens()};
    const QList<SearchResult> none = test::waitForTask(
        first.search(QStringLiteral("x"), std::nullopt,
                     {.types = QStringList{QStringLiteral("task"), QStringLiteral("subtask")}}));
    EXPECT_TRUE(none.isEmpty());
    QList<devbackend::HttpRequest> sent = searchRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].method, "POST");
    const Json body = Json::parse(sent[0].body.toStdString());
    EXPECT_EQ(body.dump(), R"({"q":"x","limit":20,"scope":"all","types":["task","subtask"]})");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
    EXPECT_EQ(sent[1].method, "GET");
    EXPECT_EQ(sent[1].query, QStringLiteral("q=x&limit=20&scope=all&types=task,subtask"));
    EXPECT_EQ(sent[1].bearerToken(), ana.accessToken.toUtf8());
    EXPECT_TRUE(SearchService::postRefused());

    // Another owner's service goes straight to GET; a workspace replaces the scope.
    backend->clearRequestLog();
    SearchService second{nullptr, tokens()};
    test::waitForTask(second.search(QStringLiteral(" Bo & co "), QStringLiteral("w1"),
                                    {.limit = 16, .roomId = QStringLiteral("r 1"), .surface = QStringLiteral("mention")}));
    sent = searchRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].query,
              QStringLiteral("q=Bo+%26+co&limit=16&workspace_id=w1&surface=mention&room_id=r+1"));
}

TEST_F(SearchServiceTest, PostBodyCarriesTheWorkspaceAndLeavesOutEmptyOptions)
{
    SearchService service{nullptr, tokens()};
    test::waitForTask(service.search(QStringLiteral("bo"), QStringLiteral("w1"),
                                     {.roomId = QString(), .types = QStringList()}));
    test::waitForTask(service.search(QStringLiteral("bo"), QString()));
    const QList<devbackend::HttpRequest> sent = searchRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(Json::parse(sent[0].body.toStdString()).dump(), R"({"q":"bo","limit":20,"workspace_id":"w1"})");
    EXPECT_EQ(Json::parse(sent[1].body.toStdString()).dump(), R"({"q":"bo","limit":20,"scope":"all"})");
}

TEST_F(SearchServiceTest, BlankQuerySendsNothingAndAbortsTheSearchInFlight)
{
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array()}});
    slow.neverAnswer = true;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"), slow);
    SearchService service{nullptr, tokens()};
    auto running = test::followTask(service.search(QStringLiteral("plan")));
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));

    const QList<SearchResult> blank = test::waitForTask(service.search(QStringLiteral("   ")));
    EXPECT_TRUE(blank.isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
    EXPECT_TRUE(SearchService::isAborted(running->error));
    EXPECT_EQ(searchRequests().size(), 1);
}

TEST_F(SearchServiceTest, AnOvertakenAnswerIsNeverReturned)
{
    devbackend::ScriptedAnswer late = devbackend::ScriptedAnswer::json(
        200, Json{{"items", Json::array({Json{{"entity_id", "old"}, {"title", "Old"}}})}});
    late.neverAnswer = true;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"), late);
    SearchService service{nullptr, tokens()};
    auto first = test::followTask(service.search(QStringLiteral("a")));
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    const QList<SearchResult> hits = test::waitForTask(service.search(QStringLiteral("Bo")));
    ASSERT_TRUE(test::pumpUntil([&] { return first->done; }));
    EXPECT_TRUE(SearchService::isAborted(first->error));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].entityId, bo.userId);

    // After close nothing more is sent.
    service.close();
    auto closed = test::followTask(service.search(QStringLiteral("Bo")));
    ASSERT_TRUE(test::pumpUntil([&] { return closed->done; }));
    EXPECT_TRUE(SearchService::isAborted(closed->error));
    EXPECT_EQ(searchRequests().size(), 2);
}

TEST_F(SearchServiceTest, FailuresCarryTheirUserFacingText)
{
    SearchService service{nullptr, tokens()};
    // Any 2xx is an answer.
    answerSearchWith(Json{{"items", Json::array({Json{{"entity_id", "e1"}}})}}, 201);
    EXPECT_EQ(test::waitForTask(service.search(QStringLiteral("q"))).size(), 1);

    answerSearchWith(Json{{"detail", "boom"}}, 500);
    auto refused = test::followTask(service.search(QStringLiteral("q")));
    ASSERT_TRUE(test::pumpUntil([&] { return refused->done; }));
    EXPECT_EQ(errorText(refused->error), QStringLiteral("Search failed (500)"));

    // A 405 to the GET is a failure like any other.
    answerSearchWith(Json::object(), 405);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/search"), devbackend::ScriptedAnswer::json(405, Json::object()));
    auto refusedGet = test::followTask(service.search(QStringLiteral("q")));
    ASSERT_TRUE(test::pumpUntil([&] { return refusedGet->done; }));
    EXPECT_EQ(errorText(refusedGet->error), QStringLiteral("Search failed (405)"));

    backend->clearRequestLog();
    signedIn = false;
    auto signedOut = test::followTask(service.search(QStringLiteral("q")));
    ASSERT_TRUE(test::pumpUntil([&] { return signedOut->done; }));
    EXPECT_EQ(errorText(signedOut->error), QStringLiteral("Not signed in."));
    EXPECT_TRUE(searchRequests().isEmpty());
}

TEST_F(SearchServiceTest, ARequestStillOpenAfterTenSecondsTimesOut)
{
    test::FakeClock clock;
    devbackend::ScriptedAnswer silent = devbackend::ScriptedAnswer::json(200, Json::object());
    silent.neverAnswer = true;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"), silent);
    SearchService service{nullptr, tokens()};
    auto running = test::followTask(service.search(QStringLiteral("slow")));
    ASSERT_TRUE(test::pumpUntil([&] { return searchRequests().size() == 1; }));
    clock.advanceMs(9999);
    test::drainEvents();
    EXPECT_FALSE(running->done);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return running->done; }));
    EXPECT_EQ(errorText(running->error), QStringLiteral("Search timed out"));
    EXPECT_FALSE(SearchService::isAborted(running->error));
}

TEST_F(SearchServiceTest, AnswersAreReadStrictly)
{
    SearchService service{nullptr, tokens()};
    struct Case
    {
        const char* name;
        Json answer;
        int hits; // -1: the answer fails
    };
    const Case cases[] = {
        {"no items", Json::object(), 0},
        {"null items", Json{{"items", nullptr}}, 0},
        {"non-objects skipped", Json{{"items", Json::array({1, "x", nullptr, Json{{"entity_id", "a"}}})}}, 1},
        {"title of the wrong type", Json{{"items", Json::array({Json{{"entity_id", "a"}, {"title", 3}}})}}, -1},
        {"navigation not an object", Json{{"items", Json::array({Json{{"navigation", "chat"}}})}}, -1},
        {"actor avatar of the wrong type",
         Json{{"items", Json::array({Json{{"actor", {{"id", "u"}, {"kind", "human"}, {"avatar_url", 1}}}}})}}, -1},
        {"items not a list", Json{{"items", "x"}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerSearchWith(c.answer);
        auto outcome = test::followTask(service.search(QStringLiteral("q")));
        ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        if (c.hits < 0) {
            EXPECT_TRUE(outcome->error);
            EXPECT_FALSE(SearchService::isAborted(outcome->error));
        } else {
            ASSERT_FALSE(outcome->error) << errorText(outcome->error).toStdString();
            EXPECT_EQ(outcome->value->size(), c.hits);
        }
    }
}

TEST_F(SearchServiceTest, StandInFindsPeopleRoomsAndMessagesWithRoutes)
{
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch plans"), acme,
                                             ana.userId, {ana.userId, bo.userId});
    SearchService service{nullptr, tokens()};
    QList<SearchResult> hits = test::waitForTask(service.search(QStringLiteral("bo"), acme));
    ASSERT_FALSE(hits.isEmpty());
    EXPECT_EQ(hits[0].type, SearchResultType::person);
    EXPECT_EQ(hits[0].route(), QStringLiteral("/player/") + bo.userId);
    ASSERT_TRUE(hits[0].actor);
    EXPECT_EQ(hits[0].actor->id, bo.userId);

    hits = test::waitForTask(service.search(QStringLiteral("launch"), std::nullopt,
                                            {.types = QStringList{QStringLiteral("chat")}}));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, QStringLiteral("Launch plans"));
    EXPECT_EQ(hits[0].route(), QStringLiteral("/chats?id=") + room);

    // The same over GET once POST is refused.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/search"), devbackend::ScriptedAnswer::json(405, Json::object()));
    hits = test::waitForTask(service.search(QStringLiteral("launch"), std::nullopt,
                                            {.types = QStringList{QStringLiteral("chat"), QStringLiteral("task")}}));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].entityId, room);
}

TEST_F(SearchServiceTest, StandInMentionSurfaceAnswersPeopleAndMarksWhoCanBeSeated)
{
    const test::DevBackendAccount cy = standIn.backend.createAccount(QStringLiteral("cy@example.com"),
                                                                     QStringLiteral("Cy Bond"));
    backend->addTeamMember(acme, cy.userId, QStringLiteral("member"));
    // Named so a plain search would also find the room.
    const QString room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Bo and Ana"), acme, ana.userId,
                                             {ana.userId, bo.userId});
    SearchService service{nullptr, tokens()};
    const auto seatable = [&](const QString& query) {
        QStringList out;
        for (const SearchResult& hit : test::waitForTask(service.search(
                 query, acme, {.roomId = room, .surface = QStringLiteral("mention")})))
            out.append(hit.actor ? QStringLiteral("%1=%2").arg(hit.title).arg(hit.actor->seatable.value_or(false))
                                 : hit.title);
        return out;
    };
    EXPECT_EQ(seatable(QStringLiteral("bo")), (QStringList{QStringLiteral("Bo Berg=0"), QStringLiteral("Cy Bond=1")}));
    EXPECT_EQ(seatable(QStringLiteral("ana")), QStringList{QStringLiteral("Ana Lind=0")});
}

} // namespace
} // namespace tolvik
