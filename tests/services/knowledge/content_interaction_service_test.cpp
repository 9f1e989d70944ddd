#include "services/knowledge/content_interaction_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

using test::waitForTask;

// Ada's interactions over the stand-in's knowledge routes.
class ContentInteractionServiceTest : public ::testing::Test
{
protected:
    ContentInteractionServiceTest() { process.backend()->clearRequestLog(); }

    void answer(const QByteArray& method, const QString& path, const QByteArray& body, int status = 200)
    {
        devbackend::ScriptedAnswer scripted;
        scripted.status = status;
        scripted.times = 0;
        scripted.body = body;
        scripted.headers = {{"Content-Type", "application/json"}};
        process.backend()->overrideRoute(method, path, scripted);
    }
    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(path, method);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    ContentInteractionService service{BackendJsonClient(ada.session().credentials().currentToken)};
};

const QString kEngagementPath = QStringLiteral("/api/v1/dashboard/knowledge/engagement");

TEST_F(ContentInteractionServiceTest, EngagementReadsCountsAndOwnReactions)
{
    // Nothing to ask about: nothing is sent.
    const ContentEngagementBatch none = waitForTask(service.getEngagement({}));
    EXPECT_TRUE(none.counts.empty());
    EXPECT_TRUE(none.mine.empty());
    EXPECT_TRUE(sent(kEngagementPath).isEmpty());

    answer("POST", kEngagementPath,
           R"({"counts": {"a": {"like": 3.0, "bookmark": 1, "comment": null}, "b": {"like": 1}, "c": 7},
               "mine": {"a": ["like", "bookmark"], "d": null}})");
    const ContentEngagementBatch batch = waitForTask(service.getEngagement({QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(sent(kEngagementPath).size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent(kEngagementPath).first().body)).value_or(Json()),
              Json::parse(R"({"content_ids": ["a", "b"]})"));
    ASSERT_TRUE(batch.countsOf(QStringLiteral("a")));
    EXPECT_EQ(*batch.countsOf(QStringLiteral("a")), (ContentEngagement{3, 1, 0, 0}));
    EXPECT_TRUE(batch.countsOf(QStringLiteral("b")));
    EXPECT_EQ(batch.mineOf(QStringLiteral("b")), nullptr); // counts but no own reactions
    EXPECT_EQ(batch.countsOf(QStringLiteral("c")), nullptr); // not an object: skipped
    EXPECT_EQ(*batch.mineOf(QStringLiteral("a")), (QSet<QString>{QStringLiteral("like"), QStringLiteral("bookmark")}));
    EXPECT_TRUE(batch.mineOf(QStringLiteral("d"))->isEmpty());

    // A count of the wrong kind fails the call.
    answer("POST", kEngagementPath, R"({"counts": {"a": {"like": "3"}}})");
    EXPECT_THROW(waitForTask(service.getEngagement({QStringLiteral("a")})), JsonFormatError);
}

TEST_F(ContentInteractionServiceTest, ReactionsBookmarksAndEngagementRoundTrip)
{
    KnowledgeItem item;
    item.id = QStringLiteral("quote_1");
    item.type = KnowledgeContentType::quotes;
    item.title = QStringLiteral("Well begun is half done.");
    item.author = QStringLiteral("Aristotle");
    item.publishedAt = Instant::fromSeconds(1700000000);
    waitForTask(service.setInteraction(true, item.id, QStringLiteral("quotes"), QStringLiteral("like")));
    waitForTask(service.setInteraction(true, item.id, QStringLiteral("quotes"), QStringLiteral("bookmark"),
                                       ContentInteractionService::bookmarkSnapshot(item)));
    // A bookmark stored without a snapshot is not listed.
    waitForTask(service.setInteraction(true, QStringLiteral("bare"), QStringLiteral("videos"), QStringLiteral("bookmark"),
                                       Json::object()));

    const KnowledgeItems saved = waitForTask(service.getBookmarkedItems());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, item.id);
    EXPECT_EQ(saved[0].type, KnowledgeContentType::quotes);
    EXPECT_EQ(saved[0].author, item.author);
    EXPECT_EQ(saved[0].publishedAt, item.publishedAt);
    EXPECT_TRUE(saved[0].isBookmarkedByMe);
    EXPECT_EQ(QUrlQuery(sent(QStringLiteral("/api/v1/dashboard/knowledge/bookmarks")).first().query).queryItemValue(QStringLiteral("limit")),
              QStringLiteral("50"));

    ContentEngagementBatch batch = waitForTask(service.getEngagement({item.id}));
    EXPECT_EQ(batch.countsOf(item.id)->like, 1);
    EXPECT_TRUE(batch.mineOf(item.id)->contains(QStringLiteral("like")));

    // Clearing sends the id in the query and no body, even with metadata given.
    waitForTask(service.setInteraction(false, item.id, QStringLiteral("quotes"), QStringLiteral("like"),
                                       ContentInteractionService::bookmarkSnapshot(item)));
    const QList<devbackend::HttpRequest> deletes = sent(QStringLiteral("/api/v1/dashboard/knowledge/reactions/like"), "DELETE");
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_TRUE(deletes[0].body.isEmpty());
    EXPECT_EQ(QUrlQuery(deletes[0].query).queryItemValue(QStringLiteral("content_id")), item.id);
    batch = waitForTask(service.getEngagement({item.id}));
    EXPECT_EQ(batch.countsOf(item.id)->like, 0);
}

TEST_F(ContentInteractionServiceTest, SnapshotsWithoutATitleOrAnUnknownTypeAreHandled)
{
    const std::optional<KnowledgeItem> unknown = ContentInteractionService::itemFromSnapshot(
        QStringLiteral("x"), QStringLiteral("reels"), Json::parse(R"({"title": "T", "publishedAt": "soon", "extra": 1})"));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->type, KnowledgeContentType::articles);
    EXPECT_EQ(unknown->publishedAt, std::nullopt);
    EXPECT_FALSE(ContentInteractionService::itemFromSnapshot(QStringLiteral("x"), QStringLiteral("quotes"), Json::parse(R"({"title": ""})")));
    EXPECT_FALSE(ContentInteractionService::itemFromSnapshot(QStringLiteral("x"), QStringLiteral("quotes"), Json::parse(R"({"author": "A"})")));

    answer("GET", QStringLiteral("/api/v1/dashboard/knowledge/bookmarks"),
           R"({"bookmarks": [{"content_id": "a", "content_type": "books"}, {"content_id": "b", "content_type": "books", "metadata": "x"},
               {"content_id": "c", "content_type": "books", "metadata": {"author": "no title"}},
               {"content_id": "d", "content_type": "books", "metadata": {"title": "Kept"}}]})");
    const KnowledgeItems saved = waitForTask(service.getBookmarkedItems());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, QStringLiteral("d"));
}

TEST_F(ContentInteractionServiceTest, CommentsPageAddAndDelete)
{
    const ContentComment first = waitForTask(service.addComment(QStringLiteral("First"), QStringLiteral("quote_1"), QStringLiteral("quotes")));
    const ContentComment reply =
        waitForTask(service.addComment(QStringLiteral("Reply"), QStringLiteral("quote_1"), QStringLiteral("quotes"), first.id));
    EXPECT_EQ(reply.parentCommentId, first.id);
    const Json addBody = parseJson(QByteArrayView(sent(QStringLiteral("/api/v1/dashboard/knowledge/comments"), "POST").first().body)).value_or(Json());
    EXPECT_FALSE(addBody.contains("parent_comment_id"));

    const ContentCommentsPage page = waitForTask(service.getComments(QStringLiteral("quote_1")));
    EXPECT_EQ(page.comments.size(), 2);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    const QUrlQuery query(sent(QStringLiteral("/api/v1/dashboard/knowledge/comments"), "GET").first().query);
    EXPECT_EQ(query.queryItems().size(), 2); // content_id and limit, no cursor
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("20"));
    (void)waitForTask(service.getComments(QStringLiteral("quote_1"), QStringLiteral("1")));
    EXPECT_EQ(QUrlQuery(sent(QStringLiteral("/api/v1/dashboard/knowledge/comments"), "GET").last().query).queryItemValue(QStringLiteral("cursor")),
              QStringLiteral("1"));

    waitForTask(service.deleteComment(first.id));
    EXPECT_EQ(waitForTask(service.getComments(QStringLiteral("quote_1"))).comments.size(), 1);

    // The id is one encoded path segment.
    answer("DELETE", QStringLiteral("/api/v1/dashboard/knowledge/comments/a/b"), "{}");
    answer("DELETE", QStringLiteral("/api/v1/dashboard/knowledge/comments/{id}"), "{}");
    process.backend()->clearRequestLog();
    waitForTask(service.deleteComment(QStringLiteral("a/b")));
    const QList<devbackend::HttpRequest> log = process.backend()->requestLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].rawPath, QStringLiteral("/api/v1/dashboard/knowledge/comments/a%2Fb"));
    EXPECT_THROW(waitForTask(service.deleteComment(QStringLiteral(".."))), BackendApiException);
}

TEST_F(ContentInteractionServiceTest, ShareRefusalsCountAsDone)
{
    waitForTask(service.recordShare(QStringLiteral("quote_1"), QStringLiteral("quotes")));
    EXPECT_EQ(waitForTask(service.getEngagement({QStringLiteral("quote_1")})).countsOf(QStringLiteral("quote_1"))->share, 1);

    answer("POST", QStringLiteral("/api/v1/dashboard/knowledge/shares"), R"({"detail": "no"})", 500);
    EXPECT_NO_THROW(waitForTask(service.recordShare(QStringLiteral("quote_1"), QStringLiteral("quotes"))));
    // Other calls pass the refusal on.
    answer("POST", kEngagementPath, R"({"detail": "no"})", 403);
    EXPECT_THROW(waitForTask(service.getEngagement({QStringLiteral("quote_1")})), BackendApiException);
}

} // namespace
} // namespace tolvik
