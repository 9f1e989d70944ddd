#include "providers/linked_work/linked_column_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatRoom linkedControllerRoom(const char* id, const char* parent = nullptr)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    if (parent)
        room.parentRoomId = QString::fromLatin1(parent);
    return room;
}

TEST(LinkedColumnItemTest, KindsNameTheirViewsAndOnlyPagesHaveAPageKey)
{
    struct Case
    {
        LinkedColumnItem item;
        LinkedColumnItemKind kind;
        const char* key;
        std::optional<QString> page;
    };
    const Case cases[] = {
        {LinkedColumnItem::task(QStringLiteral("t1")), LinkedColumnItemKind::task, "task-t1", QStringLiteral("task:t1")},
        {LinkedColumnItem::goal(QStringLiteral("g1")), LinkedColumnItemKind::goal, "goal-g1", QStringLiteral("goal:g1")},
        {LinkedColumnItem::ofDocument(QStringLiteral("d1")), LinkedColumnItemKind::document, "document-d1",
         QStringLiteral("document:d1")},
        {LinkedColumnItem::ofRoom(linkedControllerRoom("r1")), LinkedColumnItemKind::room, "room-r1", std::nullopt},
        {LinkedColumnItem::ofRoom(linkedControllerRoom("th1", "r1")), LinkedColumnItemKind::thread, "thread-th1",
         std::nullopt},
        {LinkedColumnItem::terminal(QStringLiteral("t1"), QStringLiteral("x9")), LinkedColumnItemKind::terminal,
         "terminal-x9", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item.kind, c.kind) << c.key;
        EXPECT_EQ(c.item.key(), QString::fromLatin1(c.key));
        EXPECT_EQ(hostedPageKey(c.item), c.page) << c.key;
    }
    // Two sessions of one task are two views.
    EXPECT_FALSE(LinkedColumnItem::terminal(QStringLiteral("t1"), QStringLiteral("x1"))
                     .sameAs(LinkedColumnItem::terminal(QStringLiteral("t1"), QStringLiteral("x2"))));
}

TEST(LinkedColumnControllerTest, OpenShowsBackKeepsTheColumnAndCloseForgetsTheItem)
{
    LinkedColumnController column;
    QSignalSpy told(&column, &LinkedColumnController::changed);
    column.close();
    ASSERT_EQ(told.count(), 1) << "close always tells";
    EXPECT_EQ(column.visible(), false);

    column.open(LinkedColumnItem::task(QStringLiteral("t1")));
    EXPECT_EQ(column.visible(), true) << "opening into a closed column shows it";
    ASSERT_TRUE(column.item());
    EXPECT_EQ(column.item()->id, QStringLiteral("t1"));

    column.back();
    EXPECT_FALSE(column.item());
    EXPECT_EQ(column.visible(), true) << "back returns to the list, the column stays";
    EXPECT_EQ(told.count(), 3);
    column.back();
    column.show();
    EXPECT_EQ(told.count(), 3) << "nothing to step back from, already shown";

    column.open(LinkedColumnItem::goal(QStringLiteral("g1")));
    column.close();
    EXPECT_FALSE(column.item());
    EXPECT_EQ(column.visible(), false);
    column.show();
    EXPECT_EQ(column.visible(), true);
    EXPECT_EQ(told.count(), 6);
}

TEST(LinkedColumnControllerTest, VisitingAnotherSubjectStartsOverAndReturningDoesNotBringTheItemBack)
{
    LinkedColumnController column;
    QSignalSpy told(&column, &LinkedColumnController::changed);
    column.visit(QStringLiteral("task:a"));
    column.open(LinkedColumnItem::ofDocument(QStringLiteral("d1")));
    column.close();
    column.open(LinkedColumnItem::ofDocument(QStringLiteral("d1")));
    const int before = told.count();

    column.visit(QStringLiteral("task:a"));
    EXPECT_TRUE(column.item()) << "the same subject keeps its item";

    column.visit(QStringLiteral("task:b"));
    EXPECT_FALSE(column.item());
    EXPECT_FALSE(column.visible().has_value()) << "back to the width's default";
    column.visit(QStringLiteral("task:a"));
    EXPECT_FALSE(column.item());
    EXPECT_EQ(told.count(), before) << "visits run while a page builds and never tell";

    // A page promoted from a column item starts with what waited for it.
    column.visit(QStringLiteral("task:c"), LinkedColumnItem::task(QStringLiteral("t2")));
    ASSERT_TRUE(column.item());
    EXPECT_EQ(column.item()->id, QStringLiteral("t2"));
    EXPECT_EQ(column.visible(), true);
    EXPECT_EQ(column.subjectKey(), QStringLiteral("task:c"));
}

} // namespace
} // namespace tolvik
