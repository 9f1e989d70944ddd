#include "models/tasks/editor/task_relations.h"

#include "models/tasks/records/task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskRelations, LinkedIdsKeysAndMissing)
{
    TaskData data;
    data.id = QStringLiteral("t");
    data.dependsOn = {QStringLiteral("b"), QStringLiteral("a")};
    data.blocks = {QStringLiteral("a"), QStringLiteral("c")};
    const Task task(std::move(data));
    EXPECT_EQ(linkedTaskIds(task), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(linkedIdsKey(linkedTaskIds(task)), QStringLiteral("a,b,c"));
    EXPECT_EQ(linkedIdsKey({QStringLiteral("c"), QStringLiteral("a")}), linkedIdsKey({QStringLiteral("a"), QStringLiteral("c")}));
    QHash<QString, QString> known;
    known.insert(QStringLiteral("a"), QStringLiteral("A"));
    EXPECT_EQ(missingLinkedIds(linkedTaskIds(task), known), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(taskRelationIds(task, QStringLiteral("blocks")), task->blocks);
}

TEST(TaskRelations, ChipTextsAndEdits)
{
    EXPECT_EQ(relationChipText(QStringLiteral("Fix"), true), QStringLiteral("Fix"));
    EXPECT_EQ(relationChipText(QString(), false), QStringLiteral("Untitled"));
    EXPECT_EQ(relationChipText(std::nullopt, true), QStringLiteral("Loading\u2026"));
    EXPECT_EQ(relationChipText(std::nullopt, false), QStringLiteral("Unavailable task"));

    const QStringList ids{QStringLiteral("a")};
    EXPECT_EQ(relationWith(ids, QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(relationWith(ids, QStringLiteral("b")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(relationWithout(ids, QStringLiteral("a")), QStringList{});
}

} // namespace
} // namespace tolvik
