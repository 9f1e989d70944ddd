#include "models/tasks/list/task_preview.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct PreviewCase
{
    const char* description;
    const char* preview;
};

TEST(TaskPreviewText, StripsMarkdownToOneLine)
{
    const PreviewCase cases[] = {
        {"# Title\n\nSee [docs](u) and ![i](p) `code`", "Title See docs and code"},
        {"![diagram](https://x/y.png \"The diagram\")", ""},
        {"   \n\t\n  ", ""},
        {"", ""},
        {"> quoted **bold** and *soft*", "quoted bold and soft"},
        {"- one\n- two\n\n1. three", "one two three"},
        {"line one\nline two", "line one line two"},
        {"```\nlet x = 1;\n```\nafter", "let x = 1; after"},
        {"[](empty-link) kept", "kept"},
        {"Ünïcödé — ✓", "Ünïcödé — ✓"},
    };
    for (const PreviewCase& c : cases)
        EXPECT_EQ(taskPreviewText(QString::fromUtf8(c.description)), QString::fromUtf8(c.preview)) << c.description;
}

TEST(TaskPreviewText, LongDescriptionKeepsItsHead)
{
    const QString description = QStringLiteral("Start here. ") + QString(20000, QLatin1Char('a'));
    const QString preview = taskPreviewText(description);
    EXPECT_TRUE(preview.startsWith(QStringLiteral("Start here. aaa")));
    EXPECT_LT(preview.size(), description.size());
}

} // namespace
} // namespace tolvik
