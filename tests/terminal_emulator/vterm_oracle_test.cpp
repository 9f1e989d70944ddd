// Screens compared with libvterm's on generated text, rendition and cursor moves, where both
// terminals follow the same VT100 rules.
#include "terminal_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>

#if TOLVIK_HAS_VTERM
#include <vterm.h>
#endif

namespace tolvik::term::test {
namespace {

QString oracleProgram(std::mt19937& random)
{
    auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const QString words[] = {QStringLiteral("hello"), QStringLiteral("x"), QStringLiteral("terminal "),
        QStringLiteral("0123456789"), QStringLiteral("  "), QStringLiteral("a-b_c"), QStringLiteral("}{|~"),
        QStringLiteral("日本語"), QStringLiteral("e\u0301")};
    QString out;
    for (int step = 0; step < 300; ++step) {
        switch (pick(0, 11)) {
        case 0:
        case 1:
        case 2:
            out += words[pick(0, 8)];
            break;
        case 3:
            out += QStringLiteral("\r\n");
            break;
        case 4: {
            const int row = pick(1, 30);
            const int column = pick(1, 90);
            out += esc("[") + QString::number(row) + QLatin1Char(';') + QString::number(column) + QLatin1Char('H');
            break;
        }
        case 5: {
            const int count = pick(1, 6);
            out += esc("[") + QString::number(count) + QLatin1Char("ABCD"[pick(0, 3)]);
            break;
        }
        case 6:
            out += esc("[") + QString::number(pick(0, 2)) + QLatin1Char('K');
            break;
        case 7:
            out += esc("[") + QString::number(pick(0, 2)) + QLatin1Char('J');
            break;
        case 8:
            out += esc("[") + QString::number(pick(0, 1) ? 1 : 31) + QLatin1Char('m');
            break;
        case 9:
            out += QStringLiteral("\b");
            break;
        case 10: {
            const int count = pick(1, 9);
            out += esc("[") + QString::number(count) + QLatin1Char("X@P"[pick(0, 2)]);
            break;
        }
        default: {
            const int length = pick(1, 120);
            out += QString(length, QLatin1Char("-=#"[pick(0, 2)]));
            break;
        }
        }
    }
    return out;
}

TEST(TerminalOracle, ScreensMatchLibvterm)
{
#if !TOLVIK_HAS_VTERM
    GTEST_SKIP() << "libvterm-dev is not installed";
#else
    std::mt19937 random(20260101);
    for (int round = 0; round < 40; ++round) {
        const QString program = oracleProgram(random);
        TerminalRig ours;
        ours.write(program);

        VTerm* vt = vterm_new(24, 80);
        vterm_set_utf8(vt, 1);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        const QByteArray bytes = program.toUtf8();
        vterm_input_write(vt, bytes.constData(), std::size_t(bytes.size()));
        VTermPos cursor;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
        EXPECT_EQ(ours.cursorY(), cursor.row) << "round " << round;
        EXPECT_EQ(ours.cursorX(), cursor.col) << "round " << round;
        for (int row = 0; row < 24; ++row) {
            for (int col = 0; col < 80; ++col) {
                VTermScreenCell cell;
                vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
                // libvterm marks the second half of a wide character with 0xffffffff; empty cells read as blanks.
                const std::uint32_t raw = cell.chars[0];
                const char32_t theirs = raw == 0 || raw == 0xffffffffu ? U' ' : char32_t(raw);
                const char32_t mine = ours.row(row).codePoint(col) == 0 ? U' ' : ours.row(row).codePoint(col);
                if (theirs != mine) {
                    ADD_FAILURE() << "round " << round << " differs at row " << row << ", column " << col << " theirs " << std::hex << std::uint32_t(theirs) << " mine " << std::uint32_t(mine) << std::dec << " in " << ours.text(row).toStdString();
                    row = 24;
                    break;
                }
            }
        }
        vterm_free(vt);
    }
#endif
}

#if TOLVIK_HAS_VTERM
// Our screen against libvterm's after the same program: every cell and the cursor. With
// `screenReversed`, the program ends with the whole screen in reverse video (DECSCNM), which
// libvterm folds into every cell and we keep as a mode the painter draws (its test is among the
// painting tests): the cells' own rendition is compared.
void expectSameAsLibvterm(TerminalRig& ours, const QString& program, int rows, int columns, const char* name,
                          bool screenReversed = false)
{
    VTerm* vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    const QByteArray bytes = program.toUtf8();
    vterm_input_write(vt, bytes.constData(), std::size_t(bytes.size()));
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    EXPECT_EQ(ours.cursorY(), cursor.row) << name;
    EXPECT_EQ(ours.cursorX(), cursor.col) << name;
    for (int row = 0; row < rows; ++row) {
        QString theirs;
        QString mine;
        for (int col = 0; col < columns; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            const std::uint32_t raw = cell.chars[0];
            theirs += raw == 0 || raw == 0xffffffffu ? QChar(u' ') : QChar(char16_t(raw));
            const char32_t c = ours.row(row).codePoint(col);
            mine += c == 0 ? QChar(u' ') : QChar(char16_t(c));
        }
        EXPECT_EQ(mine.toStdString(), theirs.toStdString()) << name << ", row " << row;
        // The rendition: bold, italic, underline and reverse of every cell.
        QString theirPens;
        QString myPens;
        for (int col = 0; col < columns; ++col) {
            VTermScreenCell cell;
            vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
            const bool reverse = bool(cell.attrs.reverse) != screenReversed;
            theirPens += QChar(u'a' + (cell.attrs.bold ? 1 : 0) + (cell.attrs.italic ? 2 : 0)
                               + (cell.attrs.underline ? 4 : 0) + (reverse ? 8 : 0));
            const std::uint32_t attrs = ours.row(row).cell(col).attrs;
            myPens += QChar(u'a' + ((attrs & CellAttr::bold) ? 1 : 0) + ((attrs & CellAttr::italic) ? 2 : 0)
                            + ((attrs & CellAttr::underline) ? 4 : 0) + ((attrs & CellAttr::inverse) ? 8 : 0));
        }
        EXPECT_EQ(myPens.toStdString(), theirPens.toStdString()) << name << ", rendition of row " << row;
    }
    vterm_free(vt);
}
#endif

// Rules real programs rely on (vttest's cursor, screen and insert screens check them), each as
// libvterm and xterm follow it.
TEST(TerminalOracle, ProgramsThatRelyOnVt100RulesDrawAsOnRealTerminals)
{
    struct Case
    {
        const char* name;
        int columns;
        QString program;
        int row;
        QString text; // the row's start
        int cursorX, cursorY;
    };
    const Case cases[] = {
        {"insert mode pushes the line right", 80, QStringLiteral("ABCDE") + esc("[1;2H") + esc("[4h") + QStringLiteral("xy"),
         0, QStringLiteral("AxyBCDE "), 3, 0},
        {"insert mode ends with CSI 4 l", 80,
         QStringLiteral("ABCDE") + esc("[1;2H") + esc("[4h") + esc("[4l") + QStringLiteral("xy"), 0,
         QStringLiteral("AxyDE "), 3, 0},
        {"insert mode pushes cells off the right edge", 5,
         QStringLiteral("ABCDE") + esc("[1;2H") + esc("[4h") + QStringLiteral("xy"), 0, QStringLiteral("AxyBC"), 3, 0},
        {"DECSTBM homes the cursor", 80, esc("[5;10H") + esc("[3;20r") + QStringLiteral("X"), 0, QStringLiteral("X "), 1, 0},
        {"DECOM homes the cursor into the margins", 80, esc("[3;20r") + esc("[5;10H") + esc("[?6h") + QStringLiteral("Y"),
         2, QStringLiteral("Y "), 1, 2},
        {"DECOM reset homes to the screen's corner", 80,
         esc("[3;20r") + esc("[?6h") + esc("[4;4H") + esc("[?6l") + QStringLiteral("Z"), 0, QStringLiteral("Z "), 1, 0},
        {"a tab with no stop left stays at the last column", 10,
         QStringLiteral("abcdefghij") + esc("[1;9H") + QStringLiteral("\tX"), 0, QStringLiteral("abcdefghiX"), 9, 0},
        {"CSI 2 g clears nothing", 80, esc("[2g") + QStringLiteral("\tX"), 0, QStringLiteral("        X "), 9, 0},
        {"CSI 3 g clears every stop", 80, esc("[3g") + QStringLiteral("\tX"), 0,
         QString(79, QLatin1Char(' ')) + QLatin1Char('X'), 79, 0},
        {"ESC # 8 fills the screen with E", 80, QStringLiteral("ab") + esc("#8"), 23, QString(80, QLatin1Char('E')), 2, 0},
        {"ESC with an intermediate prints nothing", 80,
         esc("%G") + esc("*0") + esc("+B") + esc(" F") + QStringLiteral("ab"), 0, QStringLiteral("ab "), 2, 0},
        {"BS inside a CSI moves first", 80, esc("[1;6H") + esc("[2\bC") + QStringLiteral("x"), 0,
         QStringLiteral("      x "), 7, 0},
        {"CR and VT inside a CSI act too", 80, QStringLiteral("abc") + esc("[1\r\x0b" "C") + QStringLiteral("x"), 1,
         QStringLiteral(" x "), 2, 1},
        // vttest's menu 2: a two-row region scrolls only itself; the rows around it stay.
        {"a two-row DECSTBM region scrolls only itself", 80,
         []() -> QString {
             QString fill;
             for (int row = 1; row <= 24; ++row)
                 fill += esc("[") + QString::number(row) + QStringLiteral(";1H") + QStringLiteral("row %1").arg(row);
             return fill + esc("[12;13r") + esc("[13;1H") + QStringLiteral("\n\nlast") + esc("[12;1H") + esc("M") + esc("M")
                 + QStringLiteral("first");
         }(),
         11, QStringLiteral("first "), 5, 11},
        // vttest's menu 3: the British set shows "£" for "#", in G0 and through SO in G1.
        {"the British character set shows a pound sign", 80,
         esc("(A") + QStringLiteral("a#b") + esc("(B") + QStringLiteral("#") + esc(")A") + QStringLiteral("\x0e#\x0f#"), 0,
         QStringLiteral("a\u00a3b#\u00a3#"), 6, 0},
    };
    for (const Case& c : cases) {
        TerminalRig ours;
        ours.t().resize(c.columns, 24);
        ours.write(c.program);
        QString start;
        for (int col = 0; col < c.text.size(); ++col) {
            const char32_t cell = ours.row(c.row).codePoint(col);
            start += cell == 0 ? QChar(u' ') : QChar(char16_t(cell));
        }
        EXPECT_EQ(start, c.text) << c.name;
        EXPECT_EQ(ours.cursorX(), c.cursorX) << c.name;
        EXPECT_EQ(ours.cursorY(), c.cursorY) << c.name;
#if TOLVIK_HAS_VTERM
        expectSameAsLibvterm(ours, c.program, 24, c.columns, c.name);
#endif
        // Cut anywhere, the same program leaves the same screen.
        for (int cut = 1; cut < c.program.size(); ++cut) {
            TerminalRig split;
            split.t().resize(c.columns, 24);
            split.write(c.program.left(cut));
            split.write(c.program.mid(cut));
            EXPECT_EQ(split.text(c.row), ours.text(c.row)) << c.name << ", cut at " << cut;
            EXPECT_EQ(split.cursorX(), ours.cursorX()) << c.name << ", cut at " << cut;
        }
    }
}

// Real programs' output, recorded under a pseudo-terminal (vim, less, top and htop at 80x24 and
// 132x50; vttest's menus 1, 2 and 8 up to each of their first three screens, the terminal's
// answer to its device query typed in), draws the same screen and cursor as libvterm's. vttest's
// third screen of menu 2 turns on reverse video for the whole screen: libvterm shows it in every
// cell, we in the painter, and the cells below it are compared.
TEST(TerminalOracle, RecordedProgramsDrawAsLibvtermDoes)
{
#if !TOLVIK_HAS_VTERM
    GTEST_SKIP() << "libvterm-dev is not installed";
#else
    const QDir recordings(QString::fromUtf8(TOLVIK_TERMINAL_RECORDINGS));
    const QStringList names = recordings.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 17) << recordings.path().toStdString();
    for (const QString& name : names) {
        QFile file(recordings.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        const bool wide = name.contains(QStringLiteral("132x50"));
        const int columns = wide ? 132 : 80;
        const int rows = wide ? 50 : 24;
        TerminalRig ours;
        ours.t().resize(columns, rows);
        const QString program = QString::fromUtf8(bytes);
        ours.write(program);
        expectSameAsLibvterm(ours, program, rows, columns, qPrintable(name),
                             name == QLatin1String("vttest-2-3-80x24.bin"));
    }
#endif
}

} // namespace
} // namespace tolvik::term::test
