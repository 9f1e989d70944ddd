#include "models/tasks/editor/key_results.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(KeyResults, CountsOnlyChecklistLines)
{
    const QString text = QStringLiteral("- [x] A\n- [ ] B\nnote\n- [X] C");
    const QList<KeyResultLine> lines = parseKeyResults(text);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (KeyResultLine{true, QStringLiteral("A")}));
    EXPECT_EQ(lines[1], (KeyResultLine{false, QStringLiteral("B")}));
    EXPECT_EQ(lines[2], (KeyResultLine{true, QStringLiteral("C")}));
}

TEST(KeyResults, WhatIsAndIsNotAChecklistLine)
{
    struct Case
    {
        const char* line;
        bool checklist;
        const char* text;
    } cases[] = {
        {"- [ ] ", true, ""},
        {"-[x]done", true, "done"},
        {"    -   [ ]   spaced", true, "spaced"},
        {"* [ ] star", false, ""},
        {"- [] empty", false, ""},
        {"- [y] other mark", false, ""},
        {"- [ ] carriage\r", false, ""},
    };
    for (const Case& c : cases) {
        const QList<KeyResultLine> lines = parseKeyResults(QString::fromUtf8(c.line));
        EXPECT_EQ(lines.size(), c.checklist ? 1 : 0) << c.line;
        if (c.checklist && !lines.isEmpty())
            EXPECT_EQ(lines[0].text, QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(KeyResults, TickingRewritesOnlyThatLinesMark)
{
    const QString text = QStringLiteral("- [x] A\n- [ ] B\nnote\n- [X] C");
    EXPECT_EQ(toggleKeyResult(text, 1, true), QStringLiteral("- [x] A\n- [x] B\nnote\n- [X] C"));
    EXPECT_EQ(toggleKeyResult(text, 2, false), QStringLiteral("- [x] A\n- [ ] B\nnote\n- [ ] C"));
    EXPECT_EQ(toggleKeyResult(text, 3, true), text) << "no fourth checklist line";
    EXPECT_EQ(toggleKeyResult(QStringLiteral("  -[X]  Ship\n\nend"), 0, true), QStringLiteral("  - [x] Ship\n\nend"))
        << "the form between indentation and text is normalised, the rest kept";
    EXPECT_EQ(toggleKeyResult(QStringLiteral("- [ ]"), 0, true), QStringLiteral("- [x] "));
}

} // namespace
} // namespace tolvik
