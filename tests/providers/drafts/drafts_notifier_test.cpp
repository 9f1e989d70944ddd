#include "providers/drafts/drafts_notifier.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class DraftsNotifierTest : public ::testing::Test
{
protected:
    StateContainer scope;
    DraftsNotifier& drafts = scope.read(draftsNotifierProvider);
};

TEST_F(DraftsNotifierTest, TextChangesTellOnlyTheirOwnChat)
{
    QSignalSpy published(&drafts, &StateNotifierBase::changed);
    int aHeard = 0;
    int bHeard = 0;
    QObject context;
    auto& a = scope.read(draftTextProvider(QStringLiteral("a")));
    auto& b = scope.read(draftTextProvider(QStringLiteral("b")));
    listen(a, &context, [&](const std::optional<QString>&) { ++aHeard; });
    listen(b, &context, [&](const std::optional<QString>&) { ++bHeard; });
    const quint64 bRuns = b.evaluations();

    drafts.setText(QStringLiteral("a"), QStringLiteral("hi"));
    drafts.setText(QStringLiteral("a"), QStringLiteral("hi"));
    drafts.setText(QStringLiteral("c"), QString());
    drafts.setText(QStringLiteral("a"), QStringLiteral("  "));
    EXPECT_EQ(published.count(), 2) << "the same text and clearing nothing publish nothing";
    EXPECT_EQ(a.state(), QStringLiteral("  ")) << "white space alone is kept as text";
    EXPECT_EQ(aHeard, 2);
    EXPECT_EQ(bHeard, 0);
    EXPECT_EQ(b.evaluations(), bRuns) << "another chat's text never recomputes this one";

    drafts.setText(QStringLiteral("a"), QString());
    EXPECT_EQ(a.state(), std::nullopt);
    EXPECT_EQ(drafts.draftFor(QStringLiteral("a")), std::nullopt);
    drafts.setText(QStringLiteral("attention:item-7"), QStringLiteral("On it"));
    EXPECT_EQ(drafts.draftFor(QStringLiteral("attention:item-7")), QStringLiteral("On it"));
    EXPECT_EQ(bHeard, 0);
}

TEST_F(DraftsNotifierTest, AttachmentsAndSetAllReplaceEntries)
{
    auto& files = scope.read(draftAttachmentsProvider(QStringLiteral("a")));
    QSignalSpy published(&drafts, &StateNotifierBase::changed);
    const QList<Json> one{Json{{"name", "a.png"}}};
    drafts.setAttachments(QStringLiteral("a"), one);
    EXPECT_EQ(files.state(), one);
    drafts.setAttachments(QStringLiteral("a"), {});
    EXPECT_EQ(files.state(), std::nullopt);
    EXPECT_FALSE(drafts.state().draftAttachmentsByChatId.contains(QStringLiteral("a")));
    const int before = int(published.count());
    drafts.setAttachments(QStringLiteral("a"), {});
    EXPECT_EQ(published.count(), before) << "nothing to remove";

    drafts.setText(QStringLiteral("b"), QStringLiteral("typed"));
    drafts.setAll({{QStringLiteral("a"), one}}, {{QStringLiteral("c"), QStringLiteral("kept")}});
    EXPECT_EQ(files.state(), one);
    EXPECT_EQ(drafts.draftFor(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(scope.read(draftTextProvider(QStringLiteral("c"))).state(), QStringLiteral("kept"));
    drafts.setAll({}, {});
    EXPECT_EQ(drafts.state(), DraftsState{});
    EXPECT_EQ(files.state(), std::nullopt);
}

} // namespace
} // namespace tolvik
