#include "services/knowledge/knowledge_content_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_text.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

using test::waitForTask;

// The feed over the stand-in: its knowledge routes and its public-sources mode.
class KnowledgeContentServiceTest : public ::testing::Test
{
protected:
    KnowledgeContentServiceTest() { process.backend()->clearRequestLog(); }

    std::unique_ptr<KnowledgeContentService> feed(bool signedIn)
    {
        KnowledgeContentService::Deps deps;
        if (signedIn)
            deps.tokens = ada.session().credentials().currentToken;
        else
            deps.tokens = [] { return std::optional<QString>(); };
        deps.bookmarks = [this] { return interactions.getBookmarkedItems(); };
        deps.clock = &process.clock();
        deps.transport = &process.context().transport;
    deps.transport = &process.context().transport;
        deps.hosts = KnowledgeSourceHosts::standIn(process.backend().baseUrl().toString());
        return std::make_unique<KnowledgeContentService>(std::move(deps));
    }
    void fixture(const char* source, const QByteArray& body)
    {
        process.backend()->store().setMeta(QStringLiteral("knowledge_fixture:") + QLatin1String(source), QString::fromUtf8(body));
    }
    void refuse(const QString& path)
    {
        devbackend::ScriptedAnswer scripted;
        scripted.status = 503;
        scripted.times = 0;
        scripted.body = "{}";
        process.backend()->overrideRoute("GET", path, scripted);
    }
    int requestsTo(const QString& path) { return process.backend()->requestsTo(path).size(); }
    int publicRequests()
    {
        int count = 0;
        for (const devbackend::HttpRequest& request : process.backend()->requestLog())
            count += request.path.startsWith(QLatin1String("/fixtures/knowledge/")) ? 1 : 0;
        return count;
    }
    static QStringList idsOf(const KnowledgeItems& items)
    {
        QStringList ids;
        for (const KnowledgeItem& item : items)
            ids.append(item.id);
        return ids;
    }
    static QList<KnowledgeContentType> typesOf(const KnowledgeItems& items)
    {
        QList<KnowledgeContentType> types;
        for (const KnowledgeItem& item : items)
            types.append(item.type);
        return types;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    ContentInteractionService interactions{BackendJsonClient(ada.session().credentials().currentToken)};
};

const QString kQuotesPath = QStringLiteral("/fixtures/knowledge/quotes/api/quotes");

TEST_F(KnowledgeContentServiceTest, SignedInBackendItemsAnswerTheAllTabAlone)
{
    process.backend()->store().setMetaJson(QStringLiteral("knowledge:items"), Json::parse(R"([
        {"id": "k1", "title": "From the backend", "metadata": {"contentType": "article"}},
        {"id": "k2", "title": "A talk", "metadata": {"contentType": "video", "duration": "12:30"}}])"));
    auto service = feed(true);
    const PaginatedResult page = waitForTask(service->fetchByType(KnowledgeContentType::all, 1));
    EXPECT_EQ(idsOf(page.results), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(publicRequests(), 0);
    const QUrlQuery query(process.backend()->requestsTo(QStringLiteral("/api/v1/dashboard/knowledge")).first().query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("30"));

    // Page 2 of the mixed feed never asks the backend.
    process.backend()->clearRequestLog();
    (void)waitForTask(service->fetchByType(KnowledgeContentType::all, 2));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/dashboard/knowledge")), 0);
}

TEST_F(KnowledgeContentServiceTest, SignedOutTheMixedPageInterleavesTheSources)
{
    fixture("dev", R"([{"id": 1, "title": "D1"}, {"id": 2, "title": "D2"}, {"id": 3, "title": "D3"}])");
    fixture("news", R"({"hits": []})");
    fixture("openlibrary", R"({"docs": []})");
    fixture("googlebooks", R"({"items": []})");
    fixture("videosite", R"({"videos": []})");
    fixture("podcasts", R"({"results": []})");
    auto service = feed(false);
    // Page 2: the loaders answer no built-in items, so only quotes, articles and papers fill it.
    const PaginatedResult page = waitForTask(service->fetchByType(KnowledgeContentType::all, 2));
    using T = KnowledgeContentType;
    EXPECT_EQ(typesOf(page.results), (QList<T>{T::quotes, T::articles, T::papers, T::quotes, T::articles, T::articles}));
    EXPECT_TRUE(page.hasMore);
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/dashboard/knowledge")), 0);

    // Signed out, page 1 goes straight to the public loaders.
    process.backend()->clearRequestLog();
    const PaginatedResult first = waitForTask(service->fetchByType(KnowledgeContentType::all, 1));
    EXPECT_FALSE(first.results.isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/dashboard/knowledge")), 0);
    EXPECT_GT(publicRequests(), 0);
}

TEST_F(KnowledgeContentServiceTest, FirstPagesAreKeptForFifteenMinutes)
{
    auto service = feed(false);
    const PaginatedResult first = waitForTask(service->fetchByType(KnowledgeContentType::quotes, 1));
    EXPECT_EQ(first.results.size(), 4);
    const PaginatedResult again = waitForTask(service->fetchByType(KnowledgeContentType::quotes, 1));
    EXPECT_EQ(again.results, first.results);
    EXPECT_TRUE(again.hasMore);
    EXPECT_EQ(requestsTo(kQuotesPath), 1);

    process.clock().advanceMs(15 * 60 * 1000);
    (void)waitForTask(service->fetchByType(KnowledgeContentType::quotes, 1));
    EXPECT_EQ(requestsTo(kQuotesPath), 2);
    // Every quote was seen: a second page offers none of them again.
    EXPECT_TRUE(waitForTask(service->fetchQuotes(2)).results.isEmpty());

    service->clearCache();
    EXPECT_EQ(waitForTask(service->fetchByType(KnowledgeContentType::quotes, 1)).results.size(), 4);
    EXPECT_EQ(requestsTo(kQuotesPath), 4);
    // The saved view's later pages ask nothing.
    process.backend()->clearRequestLog();
    EXPECT_TRUE(waitForTask(service->fetchByType(KnowledgeContentType::saved, 2)).results.isEmpty());
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(KnowledgeContentServiceTest, TriviaFallsBackAndKeepsTheDeliveredTextInIds)
{
    auto service = feed(false);
    const PaginatedResult cards = waitForTask(service->fetchFlashcards(1));
    ASSERT_EQ(cards.results.size(), 2);
    EXPECT_EQ(cards.results[1].title, QStringLiteral("Which ship's maiden voyage ended in 1912?"));
    EXPECT_EQ(cards.results[1].id,
              QStringLiteral("flash_p1_1_%1").arg(knowledge_text::textHash(QStringLiteral("Which ship&#039;s maiden voyage ended in 1912?"))));

    fixture("trivia", R"({"response_code": 1, "results": []})");
    service->clearCache();
    const PaginatedResult fallback = waitForTask(service->fetchFlashcards(1));
    EXPECT_EQ(idsOf(fallback.results), (QStringList{QStringLiteral("fallback_f1"), QStringLiteral("fallback_f2")}));
    EXPECT_FALSE(fallback.hasMore);
    EXPECT_TRUE(waitForTask(service->fetchFlashcards(2)).results.isEmpty());
}

TEST_F(KnowledgeContentServiceTest, PapersPageByTheArchiveTotal)
{
    auto service = feed(false);
    const PaginatedResult second = waitForTask(service->fetchPapers(2));
    EXPECT_EQ(second.results.size(), 15);
    EXPECT_TRUE(second.hasMore);
    const PaginatedResult third = waitForTask(service->fetchPapers(3));
    EXPECT_EQ(third.results.size(), 10);
    EXPECT_FALSE(third.hasMore);
    const QUrlQuery query(process.backend()->requestsTo(QStringLiteral("/fixtures/knowledge/papers/api/query")).last().query);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("start")), QStringLiteral("30"));
}

TEST_F(KnowledgeContentServiceTest, FailingSourcesAnswerBuiltInItemsOrRaiseForPodcasts)
{
    auto service = feed(false);
    refuse(QStringLiteral("/fixtures/knowledge/dev/api/articles"));
    refuse(QStringLiteral("/fixtures/knowledge/openlibrary/search.json"));
    refuse(QStringLiteral("/fixtures/knowledge/googlebooks/books/v1/volumes"));
    refuse(QStringLiteral("/fixtures/knowledge/podcasts/search"));
    EXPECT_EQ(idsOf(waitForTask(service->fetchByType(KnowledgeContentType::articles, 1)).results),
              (QStringList{QStringLiteral("fallback_a1"), QStringLiteral("fallback_a2")}));
    EXPECT_EQ(waitForTask(service->fetchByType(KnowledgeContentType::books, 1)).results.size(), 3);
    EXPECT_TRUE(waitForTask(service->fetchByType(KnowledgeContentType::books, 2)).results.isEmpty());
    // A failed first podcast page is told, so the tab can offer a retry; the mixed feed goes on.
    EXPECT_ANY_THROW(waitForTask(service->fetchByType(KnowledgeContentType::podcasts, 1)));
    EXPECT_FALSE(waitForTask(service->fetchByType(KnowledgeContentType::all, 1)).results.isEmpty());
}

TEST_F(KnowledgeContentServiceTest, VideosFromTheSiteClientAndSearchOverEveryType)
{
    auto service = feed(false);
    const PaginatedResult videos = waitForTask(service->fetchByType(KnowledgeContentType::videos, 1));
    ASSERT_EQ(videos.results.size(), 2);
    EXPECT_EQ(videos.results[0].id, QStringLiteral("video_yt_vid001"));
    EXPECT_EQ(videos.results[0].duration, QStringLiteral("1:02:05"));
    const PaginatedResult shorts = waitForTask(service->fetchByType(KnowledgeContentType::shorts, 1));
    EXPECT_EQ(idsOf(shorts.results), QStringList{QStringLiteral("short_yt_vid002")});

    EXPECT_TRUE(waitForTask(service->searchByQuery(QStringLiteral("   "))).isEmpty());
    const KnowledgeSearchResults results = waitForTask(service->searchByQuery(QStringLiteral("aristotle")));
    using T = KnowledgeContentType;
    QList<T> keys;
    for (const auto& entry : results)
        keys.append(entry.first);
    EXPECT_EQ(keys, (QList<T>{T::quotes, T::articles, T::books, T::papers, T::videos, T::shorts, T::podcasts, T::flashcards}));
    EXPECT_EQ(results[0].second.size(), 2); // both Aristotle quotes
    EXPECT_TRUE(results[7].second.isEmpty());
}

// The feed ends with its session (a sign-out) while the catalogues are read: the page goes to no
// one, and neither the books read nor the search reads anything of the ended feed.
TEST_F(KnowledgeContentServiceTest, BooksAnsweredAfterTheirFeedWentAreDropped)
{
    auto service = feed(false);
    // Out, and waiting for the answers, which no event has delivered yet.
    QCoro::Task<PaginatedResult> books = service->fetchByType(KnowledgeContentType::books, 1);
    QCoro::Task<KnowledgeSearchResults> search = service->searchByQuery(QStringLiteral("habits"));
    service.reset();
    EXPECT_THROW(waitForTask(std::move(books)), CancelledError);
    EXPECT_THROW(waitForTask(std::move(search)), CancelledError);
}

TEST_F(KnowledgeContentServiceTest, SmartQueriesAreReadOnceForFortyFiveMinutes)
{
    process.backend()->store().setMetaJson(QStringLiteral("knowledge:context"), Json::parse(R"({"topic": "focus", "n": 3})"));
    auto service = feed(true);
    const QHash<QString, QString> queries = waitForTask(service->getSmartQueries());
    EXPECT_EQ(queries.value(QStringLiteral("topic")), QStringLiteral("focus"));
    EXPECT_EQ(queries.value(QStringLiteral("n")), QStringLiteral("3"));
    (void)waitForTask(service->getSmartQueries());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/dashboard/context")), 1);

    auto nobody = feed(false);
    EXPECT_TRUE(waitForTask(nobody->getSmartQueries()).isEmpty());
    EXPECT_EQ(requestsTo(QStringLiteral("/api/v1/dashboard/context")), 1);
}

} // namespace
} // namespace tolvik
