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

} // namespace
} // namespace tolvik
