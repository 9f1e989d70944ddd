#include "providers/community/community_comments.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/community/community_test_support.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class CommunityCommentsTest : public ::testing::Test, public test::CommunityAccounts
{
protected:
    QStringList bodies(const CommunityComments& comments) const
    {
        QStringList out;
        for (const CommunityComment& comment : comments.state().comments)
            out << comment.body;
        return out;
    }
    CommunityService boClient{BackendJsonClient(bo.session().credentials().currentToken)};
};

TEST_F(CommunityCommentsTest, PagesArriveOnceEachAndAReloadStartsAgainFromTheFirst)
{
    const CommunityPost talk = post(bo, QStringLiteral("Talk"), acme);
    for (int i = 0; i < 55; ++i)
        test::waitForTask(boClient.addComment(talk.id, QStringLiteral("c%1").arg(i), std::nullopt));
    CommunityComments comments(talk.id, &service);
    EXPECT_TRUE(comments.state().loading);
    test::waitForTask(comments.load());
    EXPECT_FALSE(comments.state().loading);
    ASSERT_EQ(comments.state().comments.size(), 50);
    ASSERT_TRUE(comments.state().nextCursor);

    // A comment written meanwhile moves the pages: what is listed already is never listed twice.
    test::waitForTask(boClient.addComment(talk.id, QStringLiteral("late"), std::nullopt));
    EXPECT_TRUE(test::waitForTask(comments.loadMore()));
    EXPECT_FALSE(comments.state().loadingMore);
    const QStringList listed = bodies(comments);
    EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
    EXPECT_GT(listed.size(), 50);

    test::waitForTask(comments.load());
    EXPECT_EQ(comments.state().comments.size(), 50) << "a reload starts again from the first page";
    EXPECT_TRUE(comments.state().nextCursor);

    // A failed page keeps the comments and its cursor, and says it failed.
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/community/posts/%1/comments").arg(talk.id),
                                     devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    const std::optional<QString> cursor = comments.state().nextCursor;
    EXPECT_FALSE(test::waitForTask(comments.loadMore()));
    EXPECT_EQ(comments.state().comments.size(), 50);
    EXPECT_EQ(comments.state().nextCursor, cursor);
    EXPECT_FALSE(comments.state().loadingMore);
    test::waitForTask(comments.load());
    EXPECT_FALSE(comments.state().loadFailed) << "a failed reload keeps what is listed";
    EXPECT_EQ(comments.state().comments.size(), 50);
}

TEST_F(CommunityCommentsTest, ACommentIsAddedOnceAndADeletedOneStaysUntilRestored)
{
    const CommunityPost talk = post(bo, QStringLiteral("Talk"), acme);
    const CommunityComment theirs = test::waitForTask(boClient.addComment(talk.id, QStringLiteral("theirs"), std::nullopt));
    CommunityComments comments(talk.id, &service);
    test::waitForTask(comments.load());
    ASSERT_EQ(bodies(comments), QStringList{QStringLiteral("theirs")});

    QCoro::Task<std::optional<QString>> adding = comments.add(QStringLiteral("a reply"), theirs.id);
    EXPECT_TRUE(comments.state().sending);
    EXPECT_FALSE(test::waitForTask(std::move(adding)));
    EXPECT_FALSE(comments.state().sending);
    ASSERT_EQ(bodies(comments), (QStringList{QStringLiteral("theirs"), QStringLiteral("a reply")}));
    const CommunityComment mine = comments.state().comments.last();
    EXPECT_EQ(mine.parentCommentId, std::optional<QString>(theirs.id));
    test::waitForTask(comments.load());
    EXPECT_EQ(bodies(comments).count(QStringLiteral("a reply")), 1);

    EXPECT_FALSE(test::waitForTask(comments.trash(mine.id)));
    ASSERT_EQ(comments.state().comments.size(), 2) << "a deleted comment keeps its place";
    EXPECT_TRUE(comments.state().comments.last().isDeleted);
    EXPECT_FALSE(test::waitForTask(comments.restore(mine.id)));
    EXPECT_FALSE(comments.state().comments.last().isDeleted);
}

TEST_F(CommunityCommentsTest, SignedOutNothingIsReadAndEveryWriteIsRefused)
{
    CommunityComments comments(QStringLiteral("post-1"), nullptr);
    test::waitForTask(comments.load());
    EXPECT_FALSE(comments.state().loading);
    EXPECT_TRUE(comments.state().loadFailed);
    EXPECT_EQ(test::waitForTask(comments.add(QStringLiteral("hi"), std::nullopt)),
              std::optional<QString>(QStringLiteral("Couldn't send the comment")));
    EXPECT_FALSE(comments.state().sending);
    EXPECT_EQ(test::waitForTask(comments.trash(QStringLiteral("c1"))),
              std::optional<QString>(QStringLiteral("Couldn't delete the comment")));
}

} // namespace
} // namespace tolvik
