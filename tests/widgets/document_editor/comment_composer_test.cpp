#include "widgets/document_editor/comment_composer.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tolvik {
namespace {

// Deps whose answers the test hands out: people at once, entity searches and posts when told.
struct ScriptedComposer
{
    QList<ChatParticipant> people;
    std::map<QString, Completer<QList<Entity>>> searches;
    QStringList searched;
    std::vector<CommentPost> posts;
    std::vector<Completer<DocCommentThread>> postAnswers;

    CommentComposerDeps deps()
    {
        CommentComposerDeps out;
        out.loadPeople = [this]() -> QCoro::Task<QList<ChatParticipant>> { co_return people; };
        out.searchEntities = [this](QString query) -> QCoro::Task<QList<Entity>> {
            searched << query;
            Completer<QList<Entity>> answer;
            searches[query] = answer;
            co_return co_await answer.task();
        };
        out.post = [this](CommentPost post) -> QCoro::Task<DocCommentThread> {
            posts.push_back(post);
            Completer<DocCommentThread> answer;
            postAnswers.push_back(answer);
            co_return co_await answer.task();
        };
        return out;
    }
};

ChatParticipant person(const char* id, const char* name)
{
    ChatParticipant p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    return p;
}

Entity document(const char* id, const char* title)
{
    Entity e;
    e.id = QString::fromLatin1(id);
    e.type = EntityType::document;
    e.title = QString::fromLatin1(title);
    return e;
}

class CommentComposerTest : public ::testing::Test
{
protected:
    CommentComposer& make(const char* excerpt = "the passage")
    {
        composer = std::make_unique<CommentComposer>(Json{{"from", 3}, {"to", 9}}, QString::fromUtf8(excerpt), script.deps());
        composer->resize(360, 240);
        composer->show();
        test::drainEvents();
        return *composer;
    }
    void type(const QString& text) { QTest::keyClicks(composer->field(), text); }

    ScriptedComposer script;
    std::unique_ptr<CommentComposer> composer;
};

TEST_F(CommentComposerTest, BlanksCannotBePostedAndTheCommentGoesTrimmedWithTheExcerptAsAnchorText)
{
    CommentComposer& c = make("   ");
    EXPECT_EQ(c.quote(), nullptr) << "an excerpt of blanks shows no quote";
    type(QStringLiteral("   "));
    EXPECT_FALSE(c.canPost());
    EXPECT_FALSE(c.commentButton()->interactionEnabled());
    test::waitForTask(c.send());
    EXPECT_TRUE(script.posts.empty());

    type(QStringLiteral("Looks right  "));
    EXPECT_TRUE(c.commentButton()->interactionEnabled());
    QCoro::Task<void> sending = c.send();
    ASSERT_EQ(script.posts.size(), 1u);
    EXPECT_EQ(script.posts[0].body, QStringLiteral("Looks right"));
    EXPECT_EQ(script.posts[0].anchorText, QStringLiteral("   ")) << "the excerpt is sent as it was";
    EXPECT_EQ(script.posts[0].anchor, (Json{{"from", 3}, {"to", 9}}));
    EXPECT_EQ(script.posts[0].messageId, c.idempotencyKey());
    EXPECT_TRUE(c.isSending());
    EXPECT_FALSE(c.cancelButton()->interactionEnabled());
    test::waitForTask(c.send());
    EXPECT_EQ(script.posts.size(), 1u) << "one post at a time";

    QSignalSpy posted(&c, &CommentComposer::posted);
    DocCommentThread thread;
    thread.id = QStringLiteral("t1");
    script.postAnswers[0].complete(thread);
    test::waitForTask(std::move(sending));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0][0].value<DocCommentThread>().id, QStringLiteral("t1"));
}

TEST_F(CommentComposerTest, AFailedPostKeepsTheTextAndRepeatsTheSameKey)
{
    CommentComposer& c = make("A long enough passage of the document");
    ASSERT_NE(c.quote(), nullptr);
    EXPECT_EQ(c.quote()->text(), QStringLiteral("A long enough passage of the document"));
    type(QStringLiteral("First try"));
    QCoro::Task<void> first = c.send();
    script.postAnswers[0].fail(std::runtime_error("offline"));
    test::waitForTask(std::move(first));
    EXPECT_EQ(c.error(), CommentComposer::kPostFailed);
    EXPECT_EQ(c.field()->rawText(), QStringLiteral("First try"));
    EXPECT_TRUE(c.commentButton()->interactionEnabled());

    QCoro::Task<void> second = c.send();
    EXPECT_TRUE(c.error().isEmpty()) << "a new attempt clears the line";
    ASSERT_EQ(script.posts.size(), 2u);
    EXPECT_EQ(script.posts[1].messageId, script.posts[0].messageId);
    script.postAnswers[1].complete(DocCommentThread{});
    test::waitForTask(std::move(second));
}

TEST_F(CommentComposerTest, AnAtSignOpensThePickerWhichTheKeysDrive)
{
    script.people = {person("u1", "Ada")};
    CommentComposer& c = make();
    type(QStringLiteral("Ask @"));
    ASSERT_EQ(c.mentionQuery(), std::optional<QString>(QString()));
    ASSERT_NE(c.picker(), nullptr);
    EXPECT_EQ(script.searched, QStringList{QString()}) << "a lone at sign asks for the recent items";
    script.searches[QString()].complete(QList<Entity>{});
    test::drainEvents();

    // Escape hides the picker and keeps the at sign.
    QTest::keyClick(c.field(), Qt::Key_Escape);
    EXPECT_EQ(c.picker(), nullptr);
    EXPECT_EQ(c.field()->rawText(), QStringLiteral("Ask @"));

    // Closed, Enter types a new line.
    QTest::keyClick(c.field(), Qt::Key_Return);
    EXPECT_EQ(c.field()->rawText(), QStringLiteral("Ask @\n"));

    // Neither "@@" nor "@[" is a query.
    for (const char* typed : {"@@", "@["}) {
        type(QString::fromLatin1(typed));
        EXPECT_FALSE(c.mentionQuery().has_value()) << typed;
        EXPECT_EQ(c.picker(), nullptr) << typed;
        type(QStringLiteral(" "));
    }
}

TEST_F(CommentComposerTest, EnterAndTabInsertTheHighlightedRow)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        script = ScriptedComposer{};
        script.people = {person("u1", "Ada")};
        CommentComposer& c = make();
        type(QStringLiteral("cc @A"));
        ASSERT_NE(c.picker(), nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return c.picker()->selectableCount() == 1; }));
        QTest::keyClick(c.field(), key);
        EXPECT_EQ(c.field()->rawText(), QStringLiteral("cc @[user:u1:Ada] ")) << key;
        EXPECT_EQ(c.picker(), nullptr) << key;
        EXPECT_TRUE(c.field()->hasFocus() || !c.isActiveWindow()) << "focus stays in the field";
    }
}

// A comment names people as the composers do: "Ada Lind" stays pickable over its space.
TEST_F(CommentComposerTest, APersonsNameWithASpaceKeepsThePickerWhileItMatches)
{
    script.people = {person("u1", "Ada Lind")};
    CommentComposer& c = make();
    type(QStringLiteral("cc @Ada"));
    ASSERT_NE(c.picker(), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return c.picker()->selectableCount() == 1; }));
    type(QStringLiteral(" L"));
    ASSERT_NE(c.picker(), nullptr) << "the space did not close the picker";
    QTest::keyClick(c.field(), Qt::Key_Return);
    EXPECT_EQ(c.field()->rawText(), QStringLiteral("cc @[user:u1:Ada Lind] "));

    type(QStringLiteral("and @Ada x"));
    EXPECT_EQ(c.picker(), nullptr) << "letters no row has close it";
}

TEST_F(CommentComposerTest, OnlyTheNewestSearchDelivers)
{
    CommentComposer& c = make();
    type(QStringLiteral("@p"));
    type(QStringLiteral("l"));
    ASSERT_EQ(script.searched, (QStringList{QString(), QStringLiteral("p"), QStringLiteral("pl")}));
    script.searches[QStringLiteral("pl")].complete(QList<Entity>{document("d2", "Plan")});
    test::drainEvents();
    script.searches[QStringLiteral("p")].complete(QList<Entity>{document("d1", "Pasta")});
    test::drainEvents();
    ASSERT_EQ(c.entities().size(), 1);
    EXPECT_EQ(c.entities()[0].id, QStringLiteral("d2"));

    // A document is mentioned as "doc" and goes out as an entity mention.
    QTest::keyClick(c.field(), Qt::Key_Tab);
    EXPECT_EQ(c.field()->rawText(), QStringLiteral("@[doc:d2:Plan] "));
    QCoro::Task<void> sending = c.send();
    ASSERT_EQ(script.posts.size(), 1u);
    ASSERT_EQ(script.posts[0].entityMentions.size(), 1u);
    EXPECT_EQ(script.posts[0].entityMentions[0]["entity_id"], "d2");
    script.postAnswers[0].complete(DocCommentThread{});
    test::waitForTask(std::move(sending));
}

} // namespace
} // namespace tolvik
