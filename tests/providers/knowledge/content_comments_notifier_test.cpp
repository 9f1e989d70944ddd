#include "providers/knowledge/content_comments_notifier.h"

#include "services/backend/backend_api_exception.h"
#include "services/knowledge/content_interaction_service.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

using test::waitForTask;

ContentComment comment(const QString& id, std::optional<QString> parent = std::nullopt)
{
    ContentComment c;
    c.id = id;
    c.userId = QStringLiteral("u1");
    c.contentId = QStringLiteral("article_1");
    c.body = QStringLiteral("Body of ") + id;
    c.parentCommentId = std::move(parent);
    return c;
}

QStringList idsOf(const ContentCommentsNotifier& n)
{
    QStringList out;
    for (const ContentComment& c : n.state().comments)
        out.append(c.id);
    return out;
}

// Pages by cursor ("" for the first); a cursor with no page fails. Adds answer the next stored
// comment, or refuse with a message when none is queued.
class ScriptedComments final : public KnowledgeComments
{
public:
    QCoro::Task<ContentCommentsPage> getComments(QString contentId, std::optional<QString> cursor) override
    {
        asked.push_back(cursor.value_or(QString()));
        EXPECT_EQ(contentId, QStringLiteral("article_1"));
        const auto found = pages.find(cursor.value_or(QString()));
        if (found == pages.end())
            throw std::runtime_error("offline");
        co_return ContentCommentsPage(found->second);
    }
    QCoro::Task<ContentComment> addComment(QString body, QString, QString type, std::optional<QString> parent) override
    {
        added.push_back({body, type, parent});
        if (stored.empty())
            throw BackendApiException(400, QStringLiteral("invalid"), QStringLiteral("Too long"));
        ContentComment c = stored.front();
        stored.pop_front();
        co_return c;
    }
    QCoro::Task<void> deleteComment(QString id) override
    {
        deleted.push_back(id);
        if (refuseDelete)
            throw BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Not yours"));
        co_return;
    }

    struct Added
    {
        QString body;
        QString type;
        std::optional<QString> parent;
    };
    std::map<QString, ContentCommentsPage> pages;
    std::vector<QString> asked;
    std::vector<Added> added;
    std::deque<ContentComment> stored;
    std::vector<QString> deleted;
    bool refuseDelete = false;
};

class ContentCommentsNotifierTest : public ::testing::Test
{
protected:
    ScriptedComments backend;
    ContentCommentsNotifier notifier{QStringLiteral("article_1"), backend};
};

TEST_F(ContentCommentsNotifierTest, PagesByCursorWithoutRepeatsAndAReloadReplacesTheList)
{
    backend.pages[QString()] = {{comment("c1"), comment("c2")}, QStringLiteral("p2")};
    backend.pages[QStringLiteral("p2")] = {{comment("c2"), comment("c3")}, std::nullopt};
    waitForTask(notifier.load());
    EXPECT_EQ(idsOf(notifier), (QStringList{"c1", "c2"}));
    EXPECT_EQ(notifier.state().nextCursor, QStringLiteral("p2"));

    waitForTask(notifier.loadMore());
    EXPECT_EQ(idsOf(notifier), (QStringList{"c1", "c2", "c3"})); // c2 once
    EXPECT_EQ(notifier.state().nextCursor, std::nullopt);         // a null cursor ends paging
    waitForTask(notifier.loadMore());
    EXPECT_EQ(backend.asked.size(), 2u); // nothing asked without a cursor

    // Opening again loads page 1 anew and replaces what was held.
    backend.pages[QString()] = {{comment("c9")}, std::nullopt};
    waitForTask(notifier.load());
    EXPECT_EQ(idsOf(notifier), QStringList{"c9"});
}

TEST_F(ContentCommentsNotifierTest, AFailedFirstPageKeepsTheListAndAFailedFurtherPageKeepsTheCursor)
{
    backend.pages[QString()] = {{comment("c1")}, QStringLiteral("p2")};
    waitForTask(notifier.load());
    backend.pages.clear();

    waitForTask(notifier.loadMore());
    EXPECT_EQ(notifier.state().nextCursor, QStringLiteral("p2"));
    EXPECT_FALSE(notifier.state().isLoadingMore);
    EXPECT_EQ(notifier.state().error, std::nullopt);

    waitForTask(notifier.load());
    EXPECT_EQ(notifier.state().error, QStringLiteral("Failed to load comments"));
    EXPECT_FALSE(notifier.state().isLoading);
    EXPECT_EQ(idsOf(notifier), QStringList{"c1"});
}

TEST_F(ContentCommentsNotifierTest, AReplyGoesInFrontAndARefusalGivesTheMessageAndChangesNothing)
{
    backend.pages[QString()] = {{comment("c1"), comment("c2")}, std::nullopt};
    waitForTask(notifier.load());
    backend.stored.push_back(comment("r1", QStringLiteral("c2")));
    EXPECT_EQ(waitForTask(notifier.addComment(QStringLiteral("articles"), QStringLiteral("Agreed"), QStringLiteral("c2"))),
              std::nullopt);
    EXPECT_EQ(idsOf(notifier), (QStringList{"r1", "c1", "c2"}));
    ASSERT_EQ(backend.added.size(), 1u);
    EXPECT_EQ(backend.added[0].parent, QStringLiteral("c2"));
    EXPECT_EQ(backend.added[0].type, QStringLiteral("articles"));

    EXPECT_EQ(waitForTask(notifier.addComment(QStringLiteral("articles"), QStringLiteral("x"), std::nullopt)),
              QStringLiteral("Too long"));
    EXPECT_EQ(idsOf(notifier), (QStringList{"r1", "c1", "c2"}));
}

TEST_F(ContentCommentsNotifierTest, DeletingTakesEveryReplyAtAnyDepthAndNothingElse)
{
    // r2 answers r1, which answers c1; r2 is listed before its parent.
    backend.pages[QString()] = {{comment("r2", QStringLiteral("r1")), comment("c1"), comment("r1", QStringLiteral("c1")),
                                 comment("c2"), comment("r3", QStringLiteral("c2"))},
                                std::nullopt};
    waitForTask(notifier.load());
    std::vector<KeyChanges> heard;
    QObject context;
    listenKeys(notifier, &context, CommentsChange::listed, [&](const KeyChanges& c) { heard.push_back(c); });

    EXPECT_EQ(waitForTask(notifier.deleteComment(QStringLiteral("c1"))), std::nullopt);
    EXPECT_EQ(idsOf(notifier), (QStringList{"c2", "r3"}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].ids(), (QSet<QString>{"c1", "r1", "r2"}));

    backend.refuseDelete = true;
    EXPECT_EQ(waitForTask(notifier.deleteComment(QStringLiteral("c2"))), QStringLiteral("Not yours"));
    EXPECT_EQ(idsOf(notifier), (QStringList{"c2", "r3"}));
}

} // namespace
} // namespace tolvik
