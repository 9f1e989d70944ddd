#include "terminal_test_support.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"

#include <gtest/gtest.h>

namespace tolvik::term::test {
namespace {

QString repeated(QChar c, int n)
{
    return QString(n, c);
}

TEST(TerminalBuffer, TheEightyFirstCharacterStartsAWrappedLine)
{
    TerminalRig rig;
    rig.write(repeated(u'x', 80));
    EXPECT_EQ(rig.buffer().cursorXRaw(), 80); // pending wrap
    EXPECT_EQ(rig.cursorY(), 0);
    EXPECT_EQ(rig.text(0), repeated(u'x', 80));
    rig.write(QStringLiteral("y"));
    EXPECT_EQ(rig.cursorY(), 1);
    EXPECT_EQ(rig.text(1), QStringLiteral("y"));
    EXPECT_TRUE(rig.row(1).isWrapped);
    EXPECT_FALSE(rig.row(0).isWrapped);
}

TEST(TerminalBuffer, AWideCharacterAtTheLastColumnWrapsWhole)
{
    TerminalRig rig;
    rig.write(repeated(u'a', 79) + QChar(0x4E00));
    EXPECT_EQ(rig.row(0).codePoint(79), 0u);
    EXPECT_EQ(rig.row(1).codePoint(0), char32_t(0x4E00));
    EXPECT_EQ(rig.row(1).cellWidth(0), 2);
    EXPECT_EQ(rig.row(1).content(1), 0u);
    EXPECT_TRUE(rig.row(1).isWrapped);
    EXPECT_EQ(rig.cursorX(), 2);
}

TEST(TerminalBuffer, AWideCharacterWithoutAutoWrapIsDropped)
{
    TerminalRig rig;
    rig.write(esc("[?7l") + repeated(u'a', 79) + QChar(0x4E00));
    EXPECT_EQ(rig.cursorY(), 0);
    EXPECT_EQ(rig.cursorX(), 79);
    EXPECT_EQ(rig.row(0).codePoint(79), 0u);
    EXPECT_EQ(rig.text(1), QString());
    // A narrow one overwrites the last column instead.
    rig.write(QStringLiteral("bc"));
    EXPECT_EQ(rig.row(0).codePoint(79), char32_t(U'c'));
}

TEST(TerminalBuffer, CombiningMarksJoinTheirCellAndPresentationWidens)
{
    TerminalRig rig;
    rig.write(QStringLiteral("e"));
    rig.write(QString(QChar(0x301))); // in a later write than its base
    EXPECT_EQ(rig.row(0).codePoint(0), char32_t(U'e'));
    EXPECT_EQ(rig.row(0).cellWidth(0), 1);
    EXPECT_EQ(rig.text(0), QStringLiteral("e") + QChar(0x301));
    EXPECT_EQ(rig.cursorX(), 1);

    rig.write(QString(QChar(0x263A)) + QChar(0xFE0F));
    EXPECT_EQ(rig.row(0).cellWidth(1), 2);
    EXPECT_EQ(rig.cursorX(), 3);

    // After a carriage return an accent takes a cell of its own.
    rig.write(QStringLiteral("\r") + QChar(0x301));
    EXPECT_EQ(rig.row(0).codePoint(0), char32_t(0x301));
    EXPECT_FALSE(rig.row(0).getCombining(0).has_value());
}

TEST(TerminalBuffer, APresentationSelectorAtTheLastColumnMovesTheClusterToTheNextLine)
{
    TerminalRig rig;
    rig.write(repeated(u'a', 79) + QChar(0x263A));
    rig.write(QString(QChar(0xFE0F)));
    EXPECT_EQ(rig.row(0).codePoint(79), 0u);
    EXPECT_EQ(rig.row(1).codePoint(0), char32_t(0x263A));
    EXPECT_EQ(rig.row(1).cellWidth(0), 2);
    EXPECT_TRUE(rig.row(1).isWrapped);
    EXPECT_EQ(rig.cursorX(), 2);
}

TEST(TerminalBuffer, TheRingKeeps5000LinesAndDetachesAnchorsOnDroppedLines)
{
    TerminalRig rig;
    auto anchor = rig.buffer().createAnchor(3, 0);
    ASSERT_TRUE(anchor->attached());
    QString lines;
    for (int i = 0; i < 4998; ++i)
        lines += QStringLiteral("\n");
    rig.write(lines);
    EXPECT_EQ(rig.buffer().height(), 4999);
    rig.write(QStringLiteral("\n"));
    EXPECT_EQ(rig.buffer().height(), 5000);
    EXPECT_TRUE(anchor->attached());
    EXPECT_EQ(anchor->y(), 0);
    rig.write(QStringLiteral("\n\n"));
    EXPECT_EQ(rig.buffer().height(), 5000);
    EXPECT_EQ(rig.buffer().scrollBack(), 4976);
    EXPECT_FALSE(anchor->attached());
    // Lines that stay follow their content to lower indices.
    auto kept = rig.buffer().createAnchor(0, 4000);
    rig.write(QStringLiteral("\n"));
    EXPECT_EQ(kept->y(), 3999);
}

// A screen taller than the ring could never fill it, one wider than tab stops and CSI 8 t reach
// is never asked for by a program: both are held, on both buffers, however the size comes.
TEST(TerminalBuffer, SizesAreHeldToTheRingAndTheWidestScreen)
{
    struct Case
    {
        int columns, rows, wantColumns, wantRows;
    };
    for (const Case c : {Case{80, 6000, 80, 300}, Case{100000, 5000, 1024, 300}, Case{0, -4, 1, 1},
                         Case{1024, 300, 1024, 300}}) {
        SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
        TerminalRig rig(false, 300);
        rig.write(QStringLiteral("first\r\nsecond"));
        rig.t().resize(c.columns, c.rows);
        EXPECT_EQ(rig.t().columns(), c.wantColumns);
        EXPECT_EQ(rig.t().rows(), c.wantRows);
        for (Buffer* b : {&rig.t().mainBuffer(), &rig.t().altBuffer()}) {
            EXPECT_EQ(b->viewHeight(), c.wantRows);
            EXPECT_LE(b->height(), 300);
            EXPECT_EQ(b->lines()[b->scrollBack()].length(), c.wantColumns);
        }
        // Back to an ordinary size, the screen is whole again.
        rig.t().resize(80, 24);
        rig.write(QStringLiteral("\x1b[24;1Hlast"));
        EXPECT_EQ(rig.text(23), QStringLiteral("last"));
    }
    // The buffer holds its own rows to its ring, whoever asks.
    TerminalRig rig(false, 50);
    rig.t().mainBuffer().resize(80, 24, 80, 900);
    EXPECT_EQ(rig.t().mainBuffer().height(), 50);
}

// Cell storage is counted, not timed: a blank screen holds no cells, so the largest size a
// session may ask for costs only the rows something was drawn on, on either screen.
TEST(TerminalBuffer, AHugeScreenHoldsCellsOnlyForTheRowsDrawnOn)
{
    constexpr std::size_t kBound = 100u * 1024 * 1024;
    constexpr std::size_t kOneRow = 1024u * 16;
    auto held = [](TerminalRig& rig) {
        return rig.t().mainBuffer().allocatedBytes() + rig.t().altBuffer().allocatedBytes();
    };
    for (const auto& [columns, rows] : {std::pair{100000, 5000}, std::pair{80, 6000}}) {
        SCOPED_TRACE(testing::Message() << columns << "x" << rows);
        TerminalRig rig;
        rig.write(QStringLiteral("kept\r\n"));
        rig.t().resize(columns, rows);
        const std::size_t afterResize = held(rig);
        EXPECT_LT(afterResize, kBound);
        EXPECT_LT(afterResize, 4u * 1024 * 1024);
        EXPECT_EQ(rig.text(0), QStringLiteral("kept"));

        // The alternate screen, cleared and drawn on one row, grows by about that row.
        rig.write(esc("[?1049h") + esc("[2J") + esc("[40;1H") + QStringLiteral("vim"));
        EXPECT_EQ(rig.text(39), QStringLiteral("vim"));
        EXPECT_LE(held(rig), afterResize + 2 * kOneRow);

        // A row filled with colour is real content and is held.
        const std::size_t before = held(rig);
        rig.write(esc("[41;1H") + esc("[44m") + esc("[2K") + esc("[0m"));
        EXPECT_GT(held(rig), before);
        EXPECT_EQ(rig.row(40).cell(rig.t().columns() - 1).background, CellColor::kNamed + 4);

        // Blanking the screen with the default pen gives the rows back; the text is gone.
        rig.write(esc("[2J"));
        EXPECT_LE(held(rig), afterResize + kOneRow);
        EXPECT_EQ(rig.text(39), QString());
        rig.write(esc("[?1049l"));
        EXPECT_EQ(rig.text(0), QStringLiteral("kept"));
    }
    // Every row drawn on is counted: the count is of real storage.
    TerminalRig rig;
    const std::size_t blank = held(rig);
    for (int r = 0; r < 24; ++r)
        rig.write(QStringLiteral("x\r\n"));
    EXPECT_GE(held(rig), blank + 23 * 64 * 16);
}

TEST(TerminalBuffer, ALineFeedInARegionFromTheTopKeepsTheRowsBelow)
{
    TerminalRig rig;
    rig.write(esc("[20;1H") + QStringLiteral("below") + esc("[1;10r") + esc("[1;1H") + QStringLiteral("first"));
    rig.write(esc("[10;1H") + QStringLiteral("\n"));
    EXPECT_EQ(rig.buffer().scrollBack(), 1);
    EXPECT_EQ(rig.buffer().lines()[0].getText(), QStringLiteral("first"));
    EXPECT_EQ(rig.text(19), QStringLiteral("below"));
    EXPECT_EQ(rig.cursorY(), 9);
}

TEST(TerminalBuffer, ScrollingDownARegionMovesItsRows)
{
    TerminalRig rig;
    for (int r = 0; r < 24; ++r)
        rig.write(esc("[") + QString::number(r + 1) + QStringLiteral(";1H") + QString::number(r));
    rig.write(esc("[6;11r") + esc("[3;4H") + esc("[2T"));
    // Rows 5 to 8 move to 7 to 10; 5 and 6 are blank; the rest and the cursor stay.
    for (int r = 7; r <= 10; ++r)
        EXPECT_EQ(rig.text(r), QString::number(r - 2)) << r;
    EXPECT_EQ(rig.text(5), QString());
    EXPECT_EQ(rig.text(6), QString());
    EXPECT_EQ(rig.text(4), QStringLiteral("4"));
    EXPECT_EQ(rig.text(11), QStringLiteral("11"));
    EXPECT_EQ(rig.cursorX(), 3);
    EXPECT_EQ(rig.cursorY(), 2);
}

TEST(TerminalBuffer, InsertingAndDeletingLinesStayInsideTheRegion)
{
    TerminalRig rig;
    for (int r = 0; r < 24; ++r)
        rig.write(esc("[") + QString::number(r + 1) + QStringLiteral(";1H") + QString::number(r));
    rig.write(esc("[6;11r") + esc("[11;5H") + esc("[3L"));
    EXPECT_EQ(rig.text(10), QString()); // one blank line at the last row of the region
    EXPECT_EQ(rig.text(11), QStringLiteral("11"));
    EXPECT_EQ(rig.cursorX(), 0);
    rig.write(esc("[2;5H") + esc("[3L")); // outside the region: nothing
    EXPECT_EQ(rig.cursorX(), 4);
    EXPECT_EQ(rig.text(1), QStringLiteral("1"));
    rig.write(esc("[6;1H") + esc("[2M"));
    EXPECT_EQ(rig.text(5), QStringLiteral("7"));
    EXPECT_EQ(rig.text(9), QString());
    EXPECT_EQ(rig.text(10), QString());
    EXPECT_EQ(rig.text(11), QStringLiteral("11"));
}

TEST(TerminalBuffer, ReverseIndexScrollsOnlyAtTheTopMargin)
{
    TerminalRig rig;
    rig.write(esc("[5;1H") + QStringLiteral("five") + esc("[5;10r") + esc("[5;1H") + esc("M"));
    EXPECT_EQ(rig.text(4), QString());
    EXPECT_EQ(rig.text(5), QStringLiteral("five"));
    rig.write(esc("[3;1H") + esc("M"));
    EXPECT_EQ(rig.cursorY(), 1);
    rig.write(esc("[1;1H") + esc("M"));
    EXPECT_EQ(rig.cursorY(), 0);
}

TEST(TerminalBuffer, ErasingCarriesThePenAndRespectsWideCharacters)
{
    TerminalRig rig;
    rig.write(QStringLiteral("abcdefgh") + esc("[1;1H") + esc("[1K"));
    EXPECT_EQ(rig.text(0), QStringLiteral("bcdefgh"));
    rig.write(esc("[1;6H") + esc("[7m") + esc("[1K"));
    EXPECT_EQ(rig.text(0), QStringLiteral("gh"));
    EXPECT_EQ(rig.row(0).cell(3).attrs, CellAttr::inverse);

    TerminalRig wide;
    wide.write(QString(QChar(0x4E00)) + QStringLiteral("x") + esc("[1;2H") + esc("[1X"));
    EXPECT_EQ(wide.row(0).codePoint(0), 0u); // the range began at its second half
    EXPECT_EQ(wide.text(0), QStringLiteral("x"));
}

TEST(TerminalBuffer, InsertingAndDeletingCellsMovesWideCharactersTilesAndAnchors)
{
    TerminalRig rig;
    rig.write(QStringLiteral("ab") + QChar(0x4E00) + QStringLiteral("c"));
    rig.write(esc("[1;3H") + esc("[@"));
    EXPECT_EQ(rig.row(0).codePoint(3), char32_t(0x4E00));
    rig.write(esc("[1;5H") + esc("[@")); // at the second half: the character goes
    EXPECT_EQ(rig.text(0), QStringLiteral("abc"));

    TerminalRig del;
    del.write(QStringLiteral("a") + QChar(0x4E00) + QStringLiteral("b") + esc("[1;2H") + esc("[P"));
    EXPECT_EQ(del.text(0), QStringLiteral("ab")); // its second half slid left as an empty cell
    EXPECT_EQ(del.row(0).codePoint(2), char32_t(U'b'));

    TerminalRig anchors;
    anchors.write(QStringLiteral("0123456789"));
    BufferLine& line = anchors.row(0);
    auto a = line.createAnchor(4);
    line.insertCells(4, 1, CursorStyle{});
    EXPECT_EQ(a->x(), 4);
    line.insertCells(3, 1, CursorStyle{});
    EXPECT_EQ(a->x(), 5);
    line.setImageTile(7, 42);
    line.insertCells(0, 1, CursorStyle{});
    EXPECT_EQ(line.imageTileCells(), std::vector<int>{8});
    line.eraseRange(8, 9, CursorStyle{});
    EXPECT_TRUE(line.imageTileCells().empty());
    line.removeCells(6, 1, CursorStyle{});
    EXPECT_FALSE(a->attached());
}

TEST(TerminalBuffer, SavedCursorsBelongToTheirBufferAndKeepCharacterSets)
{
    TerminalRig rig;
    rig.write(esc("7") + esc("(0") + esc("8") + QStringLiteral("q"));
    EXPECT_EQ(rig.row(0).codePoint(0), char32_t(U'q'));

    TerminalRig both;
    both.write(esc("[3;4H") + esc("[?47h") + esc("[5;6H") + esc("7") + esc("[?47l") + esc("8"));
    EXPECT_EQ(both.cursorX(), 0); // the main screen's restore has no save: the origin
    EXPECT_EQ(both.cursorY(), 0);
}

TEST(TerminalBuffer, MarginsAndScrollbackClearing)
{
    TerminalRig rig;
    rig.buffer().setVerticalMargins(10, 5);
    EXPECT_EQ(rig.buffer().marginTop(), 5);
    EXPECT_EQ(rig.buffer().marginBottom(), 5);

    TerminalRig lines;
    QString text;
    for (int i = 0; i < 99; ++i)
        text += QStringLiteral("\n");
    lines.write(text);
    ASSERT_EQ(lines.buffer().height(), 100);
    auto anchor = lines.buffer().createAnchor(0, 90);
    lines.write(esc("[3J"));
    EXPECT_EQ(lines.buffer().height(), 24);
    EXPECT_EQ(anchor->y(), 14);
}

TEST(TerminalBuffer, LineCapacityGrowsInSteps)
{
    EXPECT_EQ(BufferLine::capacityFor(1), 64);
    EXPECT_EQ(BufferLine::capacityFor(80), 128);
    EXPECT_EQ(BufferLine::capacityFor(255), 256);
    EXPECT_EQ(BufferLine::capacityFor(257), 288);
    BufferLine line(10);
    line.setCell(9, CursorStyle{}, CellData::makeContent(U'z', 1));
    line.resize(5);
    line.resize(10);
    EXPECT_EQ(line.codePoint(9), char32_t(U'z')); // storage keeps the old cell
}

} // namespace
} // namespace tolvik::term::test

namespace tolvik::term::test {
namespace {

TEST(TerminalBuffer, ResizingKeepsTheCursorsLineAndCutsWideCharacters)
{
    TerminalRig rig;
    rig.write(esc("[1;79H") + QChar(0x4E00) + esc("[24;1H") + QStringLiteral("last"));
    rig.t().resize(40, 10);
    EXPECT_EQ(rig.t().columns(), 40);
    EXPECT_EQ(rig.buffer().lines()[0].length(), 40);
    EXPECT_EQ(rig.text(9), QStringLiteral("last"));
    // The first line rewraps to two rows, so one more row sits in the scroll-back.
    EXPECT_EQ(rig.buffer().scrollBack(), 15);
    EXPECT_EQ(rig.buffer().marginBottom(), 9);
    EXPECT_EQ(rig.cursorY(), 9);
    rig.t().resize(80, 24);
    EXPECT_EQ(rig.buffer().scrollBack(), 1); // rows come back from the scroll-back
    EXPECT_EQ(rig.text(23), QStringLiteral("last"));
    EXPECT_EQ(rig.cursorY(), 23);

    // The alternate screen is cut, not rewrapped: a wide character cut in half is gone.
    rig.write(esc("[?1049h") + esc("[1;79H") + QChar(0x4E00));
    rig.t().resize(79, 24);
    EXPECT_EQ(rig.text(0), QString());

    // With the cursor at the top, the rows below it are cut so that its line stays on screen.
    TerminalRig top;
    top.write(esc("[24;1H") + QStringLiteral("last") + esc("[1;1H") + QStringLiteral("first"));
    top.t().resize(80, 10);
    EXPECT_EQ(top.cursorY(), 0);
    EXPECT_EQ(top.text(0), QStringLiteral("first"));
    EXPECT_EQ(top.buffer().height(), 10);
}

} // namespace
} // namespace tolvik::term::test

namespace tolvik::term::test {
namespace {

TEST(TerminalBuffer, CellLayoutKeysHashInTwentyNineBits)
{
    // Figures worked out apart from the code, step by step.
    EXPECT_EQ(hashValues(1, 2), 93096440u);
    EXPECT_EQ(hashValues(1, 2, 3), 1964623u);
    EXPECT_EQ(hashValues(0x2000001, 0, 0, 0x400061), 334346066u);
    EXPECT_LT(hashValues(0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff), 1u << 29);
}

} // namespace
} // namespace tolvik::term::test

namespace tolvik::term::test {
namespace {

TEST(TerminalBuffer, AFullRingStillKeepsTheRowsBelowARegion)
{
    TerminalRig rig(false, 30);
    rig.write(esc("[20;1H") + QStringLiteral("below") + esc("[1;10r"));
    for (int k = 0; k < 12; ++k)
        rig.write(esc("[10;1H") + QString::number(k) + QStringLiteral("\n"));
    EXPECT_EQ(rig.buffer().height(), 30);
    EXPECT_EQ(rig.buffer().scrollBack(), 6);
    EXPECT_EQ(rig.text(19), QStringLiteral("below"));
    EXPECT_EQ(rig.text(8), QStringLiteral("11"));
    EXPECT_EQ(rig.text(7), QStringLiteral("10"));
    // Of the twelve lines that left the region's top (nine blank, then 0, 1, 2) the ring keeps six.
    EXPECT_EQ(rig.buffer().lines()[2].getText(), QString());
    EXPECT_EQ(rig.buffer().lines()[3].getText(), QStringLiteral("0"));
    EXPECT_EQ(rig.buffer().lines()[5].getText(), QStringLiteral("2"));
}

} // namespace
} // namespace tolvik::term::test
