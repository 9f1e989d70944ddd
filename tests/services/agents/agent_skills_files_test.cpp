#include "services/agents/agent_skills_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

void skillsWrite(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList skillsPaths(const QList<SkillImportSource>& files)
{
    QStringList paths;
    for (const SkillImportSource& file : files)
        paths.append(file.path);
    return paths;
}

TEST(SkillImportText, OnlyStrictUtf8WithoutEarlyZeroBytesAndWithinTheLimit)
{
    EXPECT_EQ(skillImportText("# Skill\nhej då"), QStringLiteral("# Skill\nhej då"));
    EXPECT_EQ(skillImportText(QByteArray()), QString());
    EXPECT_EQ(skillImportText(QByteArray("a\0b", 3)), std::nullopt);
    EXPECT_EQ(skillImportText("\xff\xfe broken"), std::nullopt);
    EXPECT_EQ(skillImportText("\xc3"), std::nullopt); // cut in the middle of a character
    // A zero byte after the first 8192 is not a sign of a binary file.
    QByteArray late(8192, 'a');
    late.append('\0');
    EXPECT_TRUE(skillImportText(late).has_value());
    EXPECT_TRUE(skillImportText(QByteArray(512000, 'x')).has_value());
    EXPECT_EQ(skillImportText(QByteArray(512001, 'x')), std::nullopt);
}

TEST(SkillImportFiles, OneSkillAroundSkillMdElseOneSkillPerFile)
{
    const auto names = [](const QStringList& picked) {
        QList<SkillImportSource> files;
        for (const QString& name : picked)
            files.append({name, QStringLiteral("text")});
        return skillsPaths(skillImportFiles(files));
    };
    EXPECT_EQ(names({"SKILL.md", "a.md", "b.txt"}), (QStringList{"1/SKILL.md", "1/a.md", "1/b.txt"}));
    EXPECT_EQ(names({"a.md", "b.md", "table-columns.yaml"}), (QStringList{"1/a.md", "2/b.md"}));
    // Two SKILL.md are two skills.
    EXPECT_EQ(names({"SKILL.md", "SKILL.md"}), (QStringList{"1/SKILL.md", "2/SKILL.md"}));
    EXPECT_EQ(names({"SKILL.md", "table-columns.yaml"}), (QStringList{"1/SKILL.md", "1/table-columns.yaml"}));
}

TEST(ReadSkillFolder, SkipsHiddenPathsAndLinksAndLeavesOutWhatIsNotText)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("hiring"));
    skillsWrite(root + QStringLiteral("/SKILL.md"), "# Hiring");
    skillsWrite(root + QStringLiteral("/refs/rubric.md"), "rubric");
    skillsWrite(root + QStringLiteral("/.hidden.md"), "secret");
    skillsWrite(root + QStringLiteral("/.git/config"), "[core]");
    skillsWrite(root + QStringLiteral("/logo.png"), QByteArray("\x89PNG\0\0", 6));
    skillsWrite(root + QStringLiteral("/big.md"), QByteArray(kSkillFileMaxBytes + 1, 'a'));
    skillsWrite(dir.filePath(QStringLiteral("outside.md")), "outside");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.md")), root + QStringLiteral("/linked.md")));
    ASSERT_TRUE(QFile::link(dir.path(), root + QStringLiteral("/loop")));

    const SkillFilesRead read = readSkillFolder(root);
    EXPECT_EQ(skillsPaths(read.files), (QStringList{"hiring/SKILL.md", "hiring/refs/rubric.md"}));
    EXPECT_EQ(read.files[0].content, QStringLiteral("# Hiring"));
    EXPECT_EQ(read.leftOut, (QStringList{"hiring/big.md", "hiring/logo.png"}));
}

TEST(ReadSkillFolder, StopsAtTheFileAfterTheLimit)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("many"));
    for (int i = 0; i < kSkillCollectionMaxFiles + 5; ++i)
        skillsWrite(root + QStringLiteral("/f%1.md").arg(i, 4, 10, QLatin1Char('0')), "x");
    const SkillFilesRead read = readSkillFolder(root);
    EXPECT_EQ(read.files.size(), kSkillCollectionMaxFiles + 1);
}

TEST(ReadPickedSkillFiles, NamesFilesThatAreNotTextAndKeepsTheRestInOrder)
{
    QTemporaryDir dir;
    skillsWrite(dir.filePath(QStringLiteral("b.md")), "b");
    skillsWrite(dir.filePath(QStringLiteral("image.png")), QByteArray("\x89PNG\0", 5));
    skillsWrite(dir.filePath(QStringLiteral("a.md")), "a");
    const SkillFilesRead read = readPickedSkillFiles(
        {dir.filePath(QStringLiteral("b.md")), dir.filePath(QStringLiteral("image.png")), dir.filePath(QStringLiteral("a.md"))});
    EXPECT_EQ(skillsPaths(read.files), (QStringList{"b.md", "a.md"}));
    EXPECT_EQ(read.leftOut, QStringList{"image.png"});
}

} // namespace
} // namespace tolvik
