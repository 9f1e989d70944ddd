#include "screens/chat/widgets/doc_comment_notices.h"

#include "providers/documents/doc_comment_watch.h"
#include "providers/state/state_container.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

WatchedDocComment docNoticesComment(bool orphaned, bool resolved, const char* resolver)
{
    WatchedDocComment watched;
    watched.documentId = QStringLiteral("doc-1");
    watched.orphaned = orphaned;
    if (resolved)
        watched.thread.resolvedAt = Instant::fromSeconds(1714557600);
    watched.thread.resolverName = QString::fromUtf8(resolver);
    return watched;
}

TEST(DocCommentNoticesTest, OrphanedFirstThenWhoResolvedIt)
{
    struct Case
    {
        std::optional<WatchedDocComment> watched;
        QStringList notices;
    };
    const Case cases[] = {
        {std::nullopt, {}},
        {docNoticesComment(false, false, "Ann"), {}},
        {docNoticesComment(true, true, "  Ann Lee "),
         {QStringLiteral("The commented text was edited away"), QStringLiteral("Resolved by Ann Lee")}},
        {docNoticesComment(false, true, "   "), {QStringLiteral("Resolved")}},
        {docNoticesComment(true, false, ""), {QStringLiteral("The commented text was edited away")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocCommentNotices::noticesFor(c.watched), c.notices);
}

TEST(DocCommentNoticesTest, FollowsTheWatchedComment)
{
    StateContainer state;
    DocCommentNotices notices(state, QStringLiteral("thread-1"));
    EXPECT_TRUE(notices.notices().isEmpty());
    EXPECT_TRUE(notices.isHidden());
    state.read(watchedDocCommentProvider(QStringLiteral("thread-1"))).setState(docNoticesComment(false, true, "Bo"));
    test::drainEvents();
    EXPECT_EQ(notices.notices(), QStringList{QStringLiteral("Resolved by Bo")});
    EXPECT_FALSE(notices.isHidden());
    state.read(watchedDocCommentProvider(QStringLiteral("other"))).setState(docNoticesComment(true, false, ""));
    test::drainEvents();
    EXPECT_EQ(notices.notices(), QStringList{QStringLiteral("Resolved by Bo")});
}

} // namespace
} // namespace tolvik
