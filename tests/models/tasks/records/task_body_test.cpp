#include "models/common/save_state.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_body.h"
#include "models/tasks/records/task_ids.h"

#include <QHash>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskIdsKey, SortsDropsRepeatsAndSelectsOneEntryPerSet)
{
    const TaskIds repeated{"b", "a", "b"};
    EXPECT_EQ(repeated.ids(), (QStringList{"a", "b"}));
    EXPECT_EQ(repeated.toString(), QStringLiteral("TaskIds(a,b)"));
    EXPECT_EQ(TaskIds(QStringList{"a", "b"}), TaskIds(QStringList{"b", "a"}));
    EXPECT_EQ(TaskIds(QSet<QString>{"b", "a"}), repeated);
    EXPECT_NE(TaskIds{"a"}, repeated);
    EXPECT_TRUE(repeated.contains("b"));
    EXPECT_FALSE(repeated.contains("c"));

    QHash<TaskIds, int> holders;
    holders.insert(TaskIds{"a", "b"}, 1);
    holders.insert(TaskIds{"b", "a", "a"}, 2);
    EXPECT_EQ(holders.size(), 1);
    EXPECT_EQ(holders.value(TaskIds(QStringList{"b", "a"})), 2);
    EXPECT_EQ(TaskIds().toString(), QStringLiteral("TaskIds()"));
}

TEST(TaskSaveState, TextFormAndEquality)
{
    EXPECT_EQ(SaveState::saved().toString(), QStringLiteral("SaveState(SaveStatus.saved)"));
    EXPECT_EQ(SaveState::error("Offline").toString(), QStringLiteral("SaveState(SaveStatus.error, Offline)"));
    EXPECT_EQ(SaveState::idle(), SaveState{});
    EXPECT_NE(SaveState::error("a"), SaveState::error("b"));
    EXPECT_NE(SaveState::error("a"), (SaveState{SaveStatus::saved, QStringLiteral("a")}));
}

TEST(TaskBodyImage, SplitsTheFirstImageOff)
{
    struct Case
    {
        const char* name;
        QString body;
        std::optional<QString> url;
        QString alt;
        QString text;
        QString markdown;
    } const cases[] = {
        {"empty", "", std::nullopt, "", "", ""},
        {"no image", "plain\n\ntext ", std::nullopt, "", "plain\n\ntext ", ""},
        {"only an image, empty alt", "![](https://x/a.png)", "https://x/a.png", "Reported screenshot", "",
         "![](https://x/a.png)"},
        {"blank lines around", "line\n\n![shot](u.png)\n\nother", "u.png", "shot", "line\n\nother", "![shot](u.png)"},
        {"one line feed after", "![a](u)\nnext\n\nlast", "u", "a", "next\n\nlast", "![a](u)"},
        {"title and later images", "x ![a b](u \"T i\") y ![c](v)", "u", "a b", "x  y ![c](v)",
         "![a b](u \"T i\")"},
        {"a url with spaces is no image", "![a](u v)", std::nullopt, "", "![a](u v)", ""},
    };
    for (const Case& c : cases) {
        const TaskBodyParts parts = extractFirstImage(c.body);
        EXPECT_EQ(parts.imageUrl, c.url) << c.name;
        EXPECT_EQ(parts.imageAlt, c.alt) << c.name;
        EXPECT_EQ(parts.bodyText, c.text) << c.name;
        EXPECT_EQ(parts.imageMarkdown, c.markdown) << c.name;
    }
}

TEST(TaskBodyImage, BodyLivesInTheDocumentUnlessOnlyTheDescriptionHasText)
{
    Task task;
    EXPECT_EQ(taskBodyColumn(task), QStringLiteral("quest_document"));
    task.edit().description = QStringLiteral("old body");
    EXPECT_EQ(taskBodyColumn(task), QStringLiteral("description"));
    task.edit().questDocument = QStringLiteral("# doc");
    EXPECT_EQ(taskBodyColumn(task), QStringLiteral("quest_document"));
}

} // namespace
} // namespace tolvik
