// Screens compared with libvterm's on generated text, rendition and cursor moves, where both
// terminals follow the same VT100 rules.
#include "terminal_test_support.h"

#include <gtest/gtest.h>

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
        case 4:
            out += esc("[") + QString::number(pick(1, 30)) + QLatin1Char(';') + QString::number(pick(1, 90))
                + QLatin1Char('H');
            break;
        case 5:
            out += esc("[") + QString::number(pick(1, 6)) + QLatin1Char("ABCD"[pick(0, 3)]);
            break;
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
        case 10:
            out += esc("[") + QString::number(pick(1, 9)) + QLatin1Char("X@P"[pick(0, 2)]);
            break;
        default:
            out += QString(pick(1, 120), QLatin1Char("-=#"[pick(0, 2)]));
            break;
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

} // namespace
} // namespace tolvik::term::test
