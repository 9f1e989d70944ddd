#include "models/tasks/duplicate_task_titles.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task duplicateTitlesTestTask(const QString& title, const QStringList& parents = {})
{
    TaskData data;
    data.id = title;
    data.title = title;
    data.parentLinkIds = parents;
    return Task(std::move(data));
}

TEST(DuplicateTaskTitles, TheFirstCandidateRepeatingATopLevelTitleIsGivenAsPassed)
{
    const QList<Task> tasks{duplicateTitlesTestTask(QStringLiteral("Ship v2")),
                            duplicateTitlesTestTask(QStringLiteral("Fix login"), {QStringLiteral("Ship v2")}),
                            duplicateTitlesTestTask(QStringLiteral("   "))};
    struct Case
    {
        const char* name;
        QStringList candidates;
        std::optional<QString> found;
    };
    const QList<Case> cases{
        {"case and surrounding blanks ignored", {QStringLiteral("  ship V2 ")}, QStringLiteral("  ship V2 ")},
        {"a subtask's title does not count", {QStringLiteral("Fix login")}, std::nullopt},
        {"a blank candidate never matches a blank title", {QStringLiteral(""), QStringLiteral("  ")}, std::nullopt},
        {"inner blanks matter", {QStringLiteral("Ship  v2")}, std::nullopt},
        {"the first match wins", {QStringLiteral("New"), QStringLiteral("SHIP V2"), QStringLiteral("ship v2")},
         QStringLiteral("SHIP V2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(firstDuplicateTopLevelTitle(tasks, c.candidates), c.found);
    }
    EXPECT_EQ(firstDuplicateTopLevelTitle({}, {QStringLiteral("Ship v2")}), std::nullopt);
}

TEST(DuplicateTaskTitles, GroupsRepeatedTopLevelTitlesInListOrder)
{
    auto task = [](const char* id, const char* title, QStringList parents = {}) {
        Task made = duplicateTitlesTestTask(QString::fromUtf8(title), parents);
        made.edit().id = QString::fromLatin1(id);
        return made;
    };
    const QList<Task> tasks{task("a", "Write docs"),        task("b", "Ship it"),
                            task("c", " ship IT "),         task("d", "Ship it", {QStringLiteral("a")}),
                            task("e", "  "),                task("f", ""),
                            task("g", "write docs"),        task("h", "Alone"),
                            task("i", "Ship it")};
    const QList<DuplicateTitleGroup> groups = duplicateTopLevelTitleGroups(tasks);
    ASSERT_EQ(groups.size(), 2) << "a subtask, blank titles and a lone title make no group";
    EXPECT_EQ(groups[0].title, QStringLiteral("Write docs"));
    EXPECT_EQ(groups[0].tasks.size(), 2);
    EXPECT_EQ(groups[0].tasks[1]->id, QStringLiteral("g"));
    EXPECT_EQ(groups[1].title, QStringLiteral("Ship it"));
    QStringList ids;
    for (const Task& t : groups[1].tasks)
        ids << t->id;
    EXPECT_EQ(ids, (QStringList{"b", "c", "i"}));
}

} // namespace
} // namespace tolvik
