#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/inline_threads.h"

#include "support/record_ids.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QList<ChatRoom> inlineTestThreads(int count)
{
    QList<ChatRoom> threads;
    for (int i = 1; i <= count; ++i) {
        ChatRoom thread;
        thread.id = QStringLiteral("t%1").arg(i);
        thread.parentRoomId = QStringLiteral("room");
        threads << thread;
    }
    return threads;
}

bool inlineTestNobodyNeedsYou(const QString&)
{
    return false;
}

} // namespace

TEST(InlineThreads, FirstFiveWhenExpandedPlusThoseNeedingAttention)
{
    QList<ChatRoom> eight = inlineTestThreads(8);
    eight[6].unreadCount = 1;
    const InlineThreads expanded = inlineThreads(eight, true, inlineTestNobodyNeedsYou);
    EXPECT_EQ(test::idsOf(expanded.threads), (QStringList{"t1", "t2", "t3", "t4", "t5", "t7"}));
    EXPECT_TRUE(expanded.more);

    const InlineThreads four = inlineThreads(inlineTestThreads(4), true, inlineTestNobodyNeedsYou);
    EXPECT_EQ(four.threads.size(), 4);
    EXPECT_FALSE(four.more);

    const InlineThreads quiet = inlineThreads(inlineTestThreads(8), false, inlineTestNobodyNeedsYou);
    EXPECT_TRUE(quiet.threads.isEmpty());
    EXPECT_FALSE(quiet.more);

    // A collapsed room still shows mentions and what needs the viewer; never "more".
    QList<ChatRoom> collapsed = inlineTestThreads(8);
    collapsed[1].unreadMentionCount = 2;
    const InlineThreads attention =
        inlineThreads(collapsed, false, [](const QString& id) { return id == QStringLiteral("t8"); });
    EXPECT_EQ(test::idsOf(attention.threads), (QStringList{"t2", "t8"}));
    EXPECT_FALSE(attention.more);

    EXPECT_EQ(seeAllThreadsKey(QStringLiteral("room")), QStringLiteral("see_all_threads_room"));
}

TEST(SidebarActiveRow, NearestVisibleAncestor)
{
    const QHash<QString, QString> parents{{"deep", "mid"}, {"mid", "room"}, {"loopA", "loopB"}, {"loopB", "loopA"},
                                          {"lost", "gone"}};
    const auto parentOf = [&](const QString& id) -> std::optional<QString> {
        const auto it = parents.constFind(id);
        return it == parents.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
    const QSet<QString> visible{"room", "mid2"};
    EXPECT_EQ(sidebarActiveId(QStringLiteral("deep"), parentOf, visible), QStringLiteral("room"));
    EXPECT_EQ(sidebarActiveId(QStringLiteral("deep"), parentOf, {"room", "deep"}), QStringLiteral("deep"));
    EXPECT_EQ(sidebarActiveId(QStringLiteral("lost"), parentOf, visible), std::nullopt);
    EXPECT_EQ(sidebarActiveId(QStringLiteral("loopA"), parentOf, visible), std::nullopt);
    EXPECT_EQ(sidebarActiveId(std::nullopt, parentOf, visible), std::nullopt);
}

} // namespace tolvik
