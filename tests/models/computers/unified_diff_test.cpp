#include "models/computers/unified_diff.h"

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_file_view.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Kind = DiffLine::Kind;

TEST(UnifiedDiffTest, PathsStatusesAndHeaderLines)
{
    const QList<DiffFile> files = parseUnifiedDiff(QStringLiteral("stray line before any file\n"
                                                                  "diff --git a/src/x b/src/y\n"
                                                                  "similarity index 90%\n"
                                                                  "rename from old.txt\n"
                                                                  "rename to src/y\n"
                                                                  "diff --git file\n"
                                                                  "new file mode 100644\n"
                                                                  "--- /dev/null\n"
                                                                  "+++ b/file\n"
                                                                  "@@ -0,0 +1,3 @@\n"
                                                                  "+a\n+b\n+c\n"
                                                                  "diff --git a/gone b/gone\n"
                                                                  "deleted file mode 100644\n"
                                                                  "diff --git a/img.png b/img.png\n"
                                                                  "Binary files a/img.png and b/img.png differ\n"
                                                                  "diff --git a/blob b/blob\n"
                                                                  "GIT binary patch\n"));
    ASSERT_EQ(files.size(), 5);
    EXPECT_EQ(files[0].path, QStringLiteral("src/y"));
    EXPECT_EQ(files[0].status, DiffFile::Status::renamed);
    EXPECT_EQ(files[0].oldPath, QStringLiteral("old.txt"));

    EXPECT_EQ(files[1].path, QStringLiteral("file"));
    EXPECT_EQ(files[1].status, DiffFile::Status::added);
    EXPECT_EQ(files[1].added, 3);
    EXPECT_EQ(files[1].removed, 0);
    ASSERT_EQ(files[1].hunks.size(), 1);
    const QList<DiffLine> expected{{Kind::added, QStringLiteral("a"), std::nullopt, 1},
                                   {Kind::added, QStringLiteral("b"), std::nullopt, 2},
                                   {Kind::added, QStringLiteral("c"), std::nullopt, 3}};
    EXPECT_EQ(files[1].hunks[0].lines, expected);

    EXPECT_EQ(files[2].status, DiffFile::Status::deleted);
    EXPECT_TRUE(files[3].binary);
    EXPECT_TRUE(files[4].binary);
    EXPECT_FALSE(files[1].binary);
}

TEST(UnifiedDiffTest, HunkLinesAreNumberedFromTheirStarts)
{
    const QList<DiffFile> files = parseUnifiedDiff(QStringLiteral("diff --git a/f b/f\n"
                                                                  "@@ -10,3 +20,4 @@ int main()\n"
                                                                  " a\n-b\n+c\n+d\n"
                                                                  "\\ No newline at end of file\n"
                                                                  "\n"
                                                                  "+++ b/looks-like-a-header\n"
                                                                  "new file mode 100644\n" // inside a hunk: ignored
                                                                  "@@ -5 +7 @@\n"
                                                                  " e\n"));
    ASSERT_EQ(files.size(), 1);
    const DiffFile& file = files[0];
    EXPECT_EQ(file.status, DiffFile::Status::modified);
    ASSERT_EQ(file.hunks.size(), 2);
    EXPECT_EQ(file.hunks[0].header, QStringLiteral("@@ -10,3 +20,4 @@ int main()"));
    const QList<DiffLine> first{{Kind::context, QStringLiteral("a"), 10, 20},
                                {Kind::removed, QStringLiteral("b"), 11, std::nullopt},
                                {Kind::added, QStringLiteral("c"), std::nullopt, 21},
                                {Kind::added, QStringLiteral("d"), std::nullopt, 22},
                                {Kind::note, QStringLiteral("No newline at end of file"), std::nullopt, std::nullopt},
                                {Kind::added, QStringLiteral("++ b/looks-like-a-header"), std::nullopt, 23}};
    EXPECT_EQ(file.hunks[0].lines, first);
    // Ranges without counts are hunk headers too.
    EXPECT_EQ(file.hunks[1].lines, (QList<DiffLine>{{Kind::context, QStringLiteral("e"), 5, 7}}));
    EXPECT_EQ(file.added, 3);
    EXPECT_EQ(file.removed, 1);
    EXPECT_EQ(file.hunkLineCount(), 7);
    EXPECT_TRUE(parseUnifiedDiff(QString()).isEmpty());
}

TEST(TerminalFileViewTest, LinesOfAText)
{
    struct Case
    {
        const char* text;
        QStringList lines;
        qsizetype widest;
    };
    const std::vector<Case> cases{{"a\r\nb\r\n", {QStringLiteral("a"), QStringLiteral("b")}, 1},
                                  {"a\n", {QStringLiteral("a")}, 1},
                                  {"\n", {QString()}, 0},
                                  {"", {QString()}, 0},
                                  {"\tx\r\r\nlonger", {QStringLiteral("    x\r"), QStringLiteral("longer")}, 6}};
    for (const Case& c : cases) {
        TerminalFileText answer;
        answer.size = 9;
        answer.text = QString::fromLatin1(c.text);
        answer.truncated = true;
        const OpenTerminalFile file = OpenTerminalFile::of(answer);
        ASSERT_TRUE(file.lines) << c.text;
        EXPECT_EQ(*file.lines, c.lines) << c.text;
        EXPECT_EQ(file.widest, c.widest) << c.text;
        EXPECT_TRUE(file.truncated);
        EXPECT_EQ(file.size, 9);
    }
    TerminalFileText binary;
    binary.size = 2048;
    binary.truncated = true;
    const OpenTerminalFile notText = OpenTerminalFile::of(binary);
    EXPECT_FALSE(notText.lines);
    EXPECT_FALSE(notText.truncated);
    EXPECT_EQ(notText.widest, 0);
}

TEST(TerminalFileViewTest, SizeLabels)
{
    const std::vector<std::pair<qint64, const char*>> cases{{0, "0 B"},           {1023, "1023 B"},     {1024, "1.0 KB"},
                                                            {2048, "2.0 KB"},     {1'048'575, "1024.0 KB"},
                                                            {1'048'576, "1.0 MB"}, {1'572'864, "1.5 MB"}};
    for (const auto& [bytes, label] : cases)
        EXPECT_EQ(fileSizeLabel(bytes), QString::fromLatin1(label)) << bytes;
}

} // namespace
} // namespace tolvik
