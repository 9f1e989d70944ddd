#include "terminal_test_support.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvik::term::test {
namespace {

QString repeat(char c, int n)
{
    return QString(n, QChar(c));
}

// The text of every logical line of the main buffer, wrapped rows joined.
QStringList logicalLines(Buffer& buffer)
{
    QStringList out;
    for (int i = 0; i < buffer.height(); ++i) {
        const BufferLine& line = buffer.lines()[i];
        if (line.isWrapped && !out.isEmpty())
            out.back() += line.getText();
        else
            out.push_back(line.getText());
    }
    while (!out.isEmpty() && out.back().isEmpty())
        out.pop_back();
    return out;
}

TEST(TerminalReflow, WrappedLinesSplitAndJoinAtTheNewWidth)
{
    TerminalRig rig;
    rig.write(repeat('a', 80) + repeat('b', 20));
    ASSERT_TRUE(rig.row(1).isWrapped);
    BufferLine* first = &rig.row(0);

    rig.t().resize(50, 24);
    EXPECT_EQ(rig.text(0), repeat('a', 50));
    EXPECT_FALSE(rig.row(0).isWrapped);
    EXPECT_EQ(rig.text(1), repeat('a', 30) + repeat('b', 20));
    EXPECT_TRUE(rig.row(1).isWrapped);
    EXPECT_EQ(rig.row(1).length(), 50);
    EXPECT_EQ(&rig.row(0), first);

    rig.t().resize(100, 24);
    EXPECT_EQ(rig.text(0), repeat('a', 80) + repeat('b', 20));
    EXPECT_FALSE(rig.row(0).isWrapped);
    EXPECT_EQ(rig.text(1), QString());
    EXPECT_FALSE(rig.row(1).isWrapped);
    EXPECT_EQ(&rig.row(0), first); // the first line object is reused
    EXPECT_EQ(rig.buffer().height(), 24);
}

TEST(TerminalReflow, WideCharactersMoveWholeAndBlankLinesSurvive)
{
    TerminalRig rig;
    rig.write(repeat('x', 49) + QChar(0x4E00) + QStringLiteral("y\r\n\r\nafter"));
    rig.t().resize(50, 24);
    const LineRing& lines = rig.buffer().lines();
    EXPECT_EQ(lines[0].getText(), repeat('x', 49));
    EXPECT_EQ(lines[0].content(49), 0U); // the half that would not fit is cleared
    EXPECT_EQ(lines[1].getText(), QString(QChar(0x4E00)) + QStringLiteral("y"));
    EXPECT_TRUE(lines[1].isWrapped);
    EXPECT_EQ(lines[1].cellWidth(0), 2);
    EXPECT_EQ(lines[2].getText(), QString());
    EXPECT_FALSE(lines[2].isWrapped);
    EXPECT_EQ(lines[3].getText(), QStringLiteral("after"));
}

TEST(TerminalReflow, AnchorsFollowTheirCells)
{
    TerminalRig rig;
    rig.write(repeat('a', 80));
    std::unique_ptr<CellAnchor> moved = rig.buffer().createAnchor(70, 0);
    std::unique_ptr<CellAnchor> stays = rig.buffer().createAnchor(10, 0);
    rig.t().resize(50, 24);
    ASSERT_TRUE(moved->attached());
    EXPECT_EQ(moved->offset().x, 20);
    EXPECT_EQ(moved->offset().y, 1);
    EXPECT_EQ(stays->offset().x, 10);
    EXPECT_EQ(stays->offset().y, 0);
    rig.t().resize(80, 24);
    ASSERT_TRUE(moved->attached());
    EXPECT_EQ(moved->offset().x, 70);
    EXPECT_EQ(moved->offset().y, 0);
}

TEST(TerminalReflow, RowsComeFromAndGoToTheScrollBack)
{
    {
        TerminalRig rig;
        for (int i = 0; i < 123; ++i)
            rig.write(QStringLiteral("line %1\r\n").arg(i));
        ASSERT_EQ(rig.buffer().scrollBack(), 100);
        const int cursor = rig.cursorY();
        rig.t().resize(80, 30);
        EXPECT_EQ(rig.buffer().height(), 124);
        EXPECT_EQ(rig.buffer().scrollBack(), 94);
        EXPECT_EQ(rig.cursorY(), cursor + 6);
        EXPECT_EQ(rig.text(0), QStringLiteral("line 94"));
    }
    {
        TerminalRig rig;
        rig.write(esc("[24;1Hbottom") + esc("[4;1Hcursor"));
        rig.t().resize(80, 20);
        EXPECT_EQ(rig.buffer().height(), 20); // the last four lines are removed
        EXPECT_EQ(rig.cursorY(), 3);
        EXPECT_EQ(rig.text(3), QStringLiteral("cursor"));
    }
    {
        TerminalRig rig;
        rig.write(QStringLiteral("top") + esc("[24;1Hbottom"));
        rig.t().resize(80, 20);
        EXPECT_EQ(rig.buffer().scrollBack(), 4); // the four top rows become scroll-back
        EXPECT_EQ(rig.cursorY(), 19);
        EXPECT_EQ(rig.text(19), QStringLiteral("bottom"));
        EXPECT_EQ(rig.buffer().lines()[0].getText(), QStringLiteral("top"));
    }
    {
        TerminalRig rig;
        rig.write(QStringLiteral("abc"));
        rig.t().resize(0, -3);
        EXPECT_EQ(rig.t().columns(), 1);
        EXPECT_EQ(rig.t().rows(), 1);
        EXPECT_EQ(rig.cursorX(), 0);
        EXPECT_EQ(rig.cursorY(), 0);
        EXPECT_EQ(rig.buffer().lines()[rig.buffer().height() - 1].length(), 1);
    }
}

TEST(TerminalReflow, AlternateScreenIsCutAndTheMainStillRewraps)
{
    TerminalRig rig;
    rig.write(repeat('m', 80) + esc("[?1049h") + esc("[1;79H") + QChar(0x4E00) + esc("[10;1Hfull"));
    rig.t().resize(78, 20);
    EXPECT_EQ(rig.buffer().scrollBack(), 0);
    EXPECT_EQ(rig.buffer().height(), 20);
    EXPECT_EQ(rig.text(0), QString()); // the wide character cut in half is gone, nothing wraps
    EXPECT_FALSE(rig.row(1).isWrapped);
    EXPECT_EQ(rig.text(9), QStringLiteral("full"));
    Buffer& main = rig.t().mainBuffer();
    EXPECT_EQ(main.lines()[0].getText(), repeat('m', 78));
    EXPECT_EQ(main.lines()[1].getText(), repeat('m', 2));
    EXPECT_TRUE(main.lines()[1].isWrapped);
}

TEST(TerminalReflow, GeneratedTextSurvivesEveryWidth)
{
    std::mt19937 random(161);
    const QString alphabet = QStringLiteral("abcdefXYZ0123") + QChar(0x4E00) + QChar(0x3042) + QChar(0xFF21);
    TerminalRig rig;
    QString stream;
    for (int line = 0; line < 60; ++line) {
        const int length = int(random() % 200);
        for (int k = 0; k < length; ++k)
            stream += alphabet[int(random() % alphabet.size())];
        stream += QStringLiteral("\r\n");
    }
    rig.write(stream);
    const QStringList before = logicalLines(rig.t().mainBuffer());
    for (int width : {37, 2, 3, 120, 79, 80}) {
        SCOPED_TRACE(width);
        rig.t().resize(width, 24);
        const QStringList after = logicalLines(rig.t().mainBuffer());
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]) << "logical line " << i;
        for (int i = 0; i < rig.buffer().height(); ++i)
            ASSERT_EQ(rig.buffer().lines()[i].length(), width);
    }
}

} // namespace
} // namespace tolvik::term::test
