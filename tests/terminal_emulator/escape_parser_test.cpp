#include "terminal_test_support.h"

#include <gtest/gtest.h>

namespace tolvik::term::test {
namespace {

TEST(TerminalEscapes, ASequenceSplitAcrossWritesAppliesOnce)
{
    TerminalRig rig;
    rig.write(esc("[3"));
    EXPECT_EQ(rig.t().cursor.foreground, 0u);
    EXPECT_EQ(rig.text(0), QString());
    rig.write(QStringLiteral("1mx"));
    EXPECT_EQ(rig.t().cursor.foreground, CellColor::kNamed + 1);
    EXPECT_EQ(rig.text(0), QStringLiteral("x"));

    // Cut right after ESC, and after ESC ( waiting for its designator.
    rig.write(QStringLiteral("\r") + QChar(0x1b));
    rig.write(QStringLiteral("(") );
    rig.write(QStringLiteral("0q"));
    EXPECT_EQ(rig.row(0).codePoint(0), char32_t(0x2500));
}

TEST(TerminalEscapes, ACutSequenceGivesWayToTheNext)
{
    TerminalRig rig;
    rig.write(esc("[3") + esc("[1m") + QStringLiteral("x") + esc("[4") + QChar(0x18) + QStringLiteral("y"));
    EXPECT_EQ(rig.t().cursor.attrs, CellAttr::bold);
    EXPECT_EQ(rig.t().cursor.foreground, 0u);
    EXPECT_EQ(rig.text(0), QStringLiteral("xy"));
}

TEST(TerminalEscapes, EscapesThatPrintNothing)
{
    TerminalRig rig;
    rig.write(esc("[5;5H") + QChar(0x1b) + esc("[A"));
    EXPECT_EQ(rig.cursorY(), 3); // the first ESC is dropped, the second moves up
    rig.write(esc("Z") + esc("c") + esc("%G") + esc("(") + QStringLiteral("B"));
    EXPECT_EQ(rig.text(3), QString()); // an intermediate's final byte goes with it
    rig.write(QStringLiteral("\a"));
    EXPECT_TRUE(rig.output.isEmpty());
    rig.write(QString(QChar(0x9b)) + QStringLiteral("2J"));
    EXPECT_TRUE(rig.text(3).contains(QStringLiteral("2J"))); // 8-bit CSI is no introducer
}

TEST(TerminalEscapes, BinaryControlsLeaveNoGlyphs)
{
    TerminalRig rig;
    QString noise;
    for (char16_t c = 0; c < 32; ++c) {
        if (c != 7 && (c < 8 || c > 15) && c != 0x1b)
            noise += QChar(c);
    }
    noise += QChar(0x7f);
    rig.write(QStringLiteral("a") + noise + QStringLiteral("b"));
    EXPECT_EQ(rig.text(0), QStringLiteral("ab"));
    EXPECT_EQ(rig.cursorX(), 2);
}

TEST(TerminalEscapes, CursorPositionAndMarginsTakeEachParametersDefault)
{
    struct Case
    {
        const char* sequence;
        int x;
        int y;
    };
    const Case cases[] = {
        {"[5H", 0, 4},    // one parameter: that row, column 1
        {"[5;10H", 9, 4},
        {"[;5H", 4, 0},   // an empty row is row 1
        {"[5;H", 0, 4},
        {"[H", 0, 0},
        {"[0;0f", 0, 0},
        {"[99;999H", 79, 23},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        rig.write(esc("[12;12H") + esc(c.sequence));
        EXPECT_EQ(rig.cursorX(), c.x) << c.sequence;
        EXPECT_EQ(rig.cursorY(), c.y) << c.sequence;
    }
    TerminalRig margins;
    margins.write(esc("[;5r"));
    EXPECT_EQ(margins.buffer().marginTop(), 0);
    EXPECT_EQ(margins.buffer().marginBottom(), 4);
    margins.write(esc("[3r"));
    EXPECT_EQ(margins.buffer().marginTop(), 2);
    EXPECT_EQ(margins.buffer().marginBottom(), 23);
    margins.write(esc("[2;3;4r"));
    EXPECT_EQ(margins.buffer().marginTop(), 2);
}

TEST(TerminalEscapes, GraphicRendition)
{
    struct Case
    {
        const char* sequence;
        std::uint32_t foreground;
        std::uint32_t background;
        std::uint32_t attrs;
    };
    using namespace CellAttr;
    const Case cases[] = {
        {"[1;;3m", 0, 0, italic},  // bold, reset, italic
        {"[38;5;196m", CellColor::kPalette + 196, 0, 0},
        {"[38;2;10;20;30m", CellColor::kRgb + (10u << 16) + (20u << 8) + 30u, 0, 0},
        {"[48;5;7m", 0, CellColor::kPalette + 7, 0},
        {"[38;3;1m", 0, 0, italic | bold}, // an unknown form is read as the next parameter
        {"[1;2m\x1b[22m", 0, 0, bold},
        {"[4:3m", 0, 0, underline},         // a colon ends the number
        {"[38:2::1:2:3m", 0, 0, 0},          // sub-parameters are not read
        {"[31;42;95;107m", CellColor::kNamed + 13, CellColor::kNamed + 15, 0},
        {"[31m\x1b[39m", 0, 0, 0},
        {"[38m", 0, 0, 0},
        {"[38;5m", 0, 0, 0},
        {"[48;2;1;2m", 0, 0, 0},
        {"[38;5;300m", 0, 0, 0},            // beyond the palette changes nothing
        {"[38;2;256;0;0;1m", 0, 0, bold},
        {"[>4;2m", 0, 0, 0},                // with a private marker it is not rendition
        {"[1;7;8;9;5m\x1b[21;27;28;29;25m", 0, 0, 0},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        rig.write(esc(c.sequence));
        EXPECT_EQ(rig.t().cursor.foreground, c.foreground) << c.sequence;
        EXPECT_EQ(rig.t().cursor.background, c.background) << c.sequence;
        EXPECT_EQ(rig.t().cursor.attrs, c.attrs) << c.sequence;
    }
}

TEST(TerminalEscapes, AlternateScreenKeepsItsOwnCursorButThePen)
{
    TerminalRig rig;
    rig.write(esc("[3;4H") + esc("[?1049h"));
    EXPECT_TRUE(rig.t().isUsingAltBuffer());
    rig.write(esc("[10;10H") + esc("[1m") + QStringLiteral("alt"));
    rig.write(esc("[?1049l"));
    EXPECT_FALSE(rig.t().isUsingAltBuffer());
    EXPECT_EQ(rig.cursorX(), 3);
    EXPECT_EQ(rig.cursorY(), 2);
    EXPECT_EQ(rig.t().cursor.attrs, CellAttr::bold);
    EXPECT_EQ(rig.text(9), QString());

    TerminalRig saved;
    saved.write(esc("[3;4H") + esc("[?1048h") + esc("[1m") + esc("(0") + esc("[9;9H") + esc("[?1048l") + QStringLiteral("q"));
    EXPECT_EQ(saved.cursorY(), 2);
    EXPECT_EQ(saved.t().cursor.attrs, 0u);
    EXPECT_EQ(saved.row(2).codePoint(3), char32_t(U'q'));
}

TEST(TerminalEscapes, ModeSwitches)
{
    TerminalRig rig;
    rig.write(esc("[?1002h") + esc("[?1000l"));
    EXPECT_EQ(rig.t().modes.mouse, MouseMode::none);
    rig.write(esc("[?1003;1006h"));
    EXPECT_EQ(rig.t().modes.mouse, MouseMode::upDownScrollMove);
    EXPECT_EQ(rig.t().modes.mouseReport, MouseReportMode::sgr);
    rig.write(esc("[?1015l"));
    EXPECT_EQ(rig.t().modes.mouseReport, MouseReportMode::normal);
    rig.write(esc("[?1;6;2004;25l") + esc("[?66h"));
    EXPECT_FALSE(rig.t().modes.cursorVisible);
    EXPECT_TRUE(rig.t().modes.appKeypad);
    rig.write(esc(">"));
    EXPECT_FALSE(rig.t().modes.appKeypad);
    rig.write(esc("[?80h"));
    EXPECT_FALSE(rig.t().sixelScrolling);

    TerminalRig lf;
    lf.write(esc("[4h") + QStringLiteral("ab\rc") + esc("[4l"));
    EXPECT_EQ(lf.text(0), QStringLiteral("cab")); // insert mode pushes the line right
    lf.write(esc("[20h") + QStringLiteral("x\ny"));
    EXPECT_EQ(lf.text(1), QStringLiteral("y"));
    EXPECT_EQ(lf.cursorX(), 1);
}

TEST(TerminalEscapes, TabStops)
{
    TerminalRig rig;
    rig.write(esc("[1;4H") + esc("H") + QStringLiteral("\r\t"));
    EXPECT_EQ(rig.cursorX(), 3);
    rig.write(esc("[3g") + QStringLiteral("\r\t"));
    EXPECT_EQ(rig.buffer().cursorXRaw(), 79); // no stop left: the last column
    rig.write(QStringLiteral("z"));
    EXPECT_EQ(rig.cursorY(), 0);
    EXPECT_EQ(rig.row(0).codePoint(79), char32_t(U'z'));

    TerminalRig one;
    one.write(esc("[1;9H") + esc("[0g") + QStringLiteral("\r\t"));
    EXPECT_EQ(one.cursorX(), 16);
    one.write(esc("[g") + QStringLiteral("\r\t")); // the stop at 16, under the cursor, goes too
    EXPECT_EQ(one.cursorX(), 24);
}

TEST(TerminalEscapes, RepeatAndLargeCountsStayBounded)
{
    TerminalRig rig;
    rig.write(esc("[3b"));
    EXPECT_EQ(rig.text(0), QString());
    rig.write(QStringLiteral("a") + esc("[3b"));
    EXPECT_EQ(rig.text(0), QStringLiteral("aaaa"));
    // Enormous counts are cut to the screen instead of stalling the write.
    TerminalRig big;
    big.write(QStringLiteral("a") + esc("[999999999b"));
    EXPECT_EQ(big.buffer().scrollBack(), 1); // 1 + 80 x 24 characters
    EXPECT_EQ(big.text(23), QStringLiteral("a"));
    big.write(esc("[1;1H") + esc("[99999999999999999999999@") + esc("[999999999P"));
    EXPECT_EQ(big.text(0), QString());
    big.write(esc("[999999999S"));
    EXPECT_EQ(big.text(23), QString());
    EXPECT_EQ(big.buffer().scrollBack(), 1);
    // An unending sequence is dropped instead of being kept and read again at every write.
    TerminalRig unending;
    unending.write(esc("["));
    for (int k = 0; k < 5; ++k)
        unending.write(QString(1000, u'1'));
    unending.write(QStringLiteral("m"));
    EXPECT_EQ(unending.t().cursor.attrs, 0u);
    EXPECT_TRUE(unending.text(0).startsWith(QStringLiteral("111")));

    rig.write(esc("[8;99999;99999t"));
    EXPECT_EQ(rig.t().columns(), 1024);
    EXPECT_EQ(rig.t().rows(), 1024);
}

TEST(TerminalEscapes, OperatingSystemCommands)
{
    struct Case
    {
        QString input;
        QString code;
        QStringList args;
    };
    const QString bel = QStringLiteral("\a");
    const QString st = esc("\\");
    const std::vector<Case> cases = {
        {esc("]133;A") + bel, QStringLiteral("133"), {QStringLiteral("A")}},
        {esc("]8;;abc") + st, QStringLiteral("8"), {QString(), QStringLiteral("abc")}},
        {esc("]7") + st, QStringLiteral("7"), {}},
        {esc("]02;x") + bel, QStringLiteral("02"), {QStringLiteral("x")}}, // compared as text
        {esc("]52;c;aGk=") + bel, QStringLiteral("52"), {QStringLiteral("c"), QStringLiteral("aGk=")}},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        rig.write(c.input);
        ASSERT_EQ(rig.oscs.size(), 1u) << c.input.mid(1).toStdString();
        EXPECT_EQ(rig.oscs[0].first, c.code);
        EXPECT_EQ(rig.oscs[0].second, c.args);
        EXPECT_EQ(rig.text(0), QString()); // the backslash of ST is not printed
    }

    TerminalRig quiet;
    quiet.write(esc("]2;title") + bel + esc("]0;x") + st + esc("]133;B") + QChar(0x18) + esc("]1;y") + QChar(0x1a));
    EXPECT_TRUE(quiet.oscs.empty());

    TerminalRig interrupted;
    interrupted.write(esc("]133;D;0") + esc("[1m") + QStringLiteral("x"));
    ASSERT_EQ(interrupted.oscs.size(), 1u);
    EXPECT_EQ(interrupted.oscs[0].second, (QStringList{QStringLiteral("D"), QStringLiteral("0")}));
    EXPECT_EQ(interrupted.t().cursor.attrs, CellAttr::bold);

    // A string stays open across writes.
    TerminalRig split;
    split.write(esc("]133;"));
    split.write(QStringLiteral("C"));
    EXPECT_TRUE(split.oscs.empty());
    split.write(bel + QStringLiteral("z"));
    ASSERT_EQ(split.oscs.size(), 1u);
    EXPECT_EQ(split.text(0), QStringLiteral("z"));
}

TEST(TerminalEscapes, AnOscStringOverItsFieldOrLengthLimitIsDroppedWhole)
{
    const QString bel = QStringLiteral("\a");
    struct Case
    {
        QString body;
        bool kept;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("133") + QStringLiteral(";x").repeated(63), true}, // 64 fields
        {QStringLiteral("133") + QStringLiteral(";x").repeated(64), false},
        {QStringLiteral(";").repeated(200000), false},
        {QStringLiteral("52;c;") + QString(1024 * 1024 - 5, QLatin1Char('a')), true}, // 1 MiB
        {QStringLiteral("52;c;") + QString(1024 * 1024 - 4, QLatin1Char('a')), false},
    };
    for (const Case& c : cases) {
        TerminalRig rig;
        // Cut in pieces: the count holds across writes.
        const QString input = esc("]") + c.body + bel + QStringLiteral("z");
        for (qsizetype at = 0; at < input.size(); at += 300000)
            rig.write(input.mid(at, 300000));
        EXPECT_EQ(rig.oscs.size(), c.kept ? 1u : 0u) << c.body.left(20).toStdString() << " of " << c.body.size();
        // Either way the string ends where it ends and what follows prints.
        EXPECT_EQ(rig.text(0), QStringLiteral("z"));
    }
    // A dropped string is skipped to its end whichever control ends it: ST, CAN or SUB.
    for (const QString& end : {esc("\\"), QStringLiteral("\x18"), QStringLiteral("\x1a")}) {
        TerminalRig ended;
        ended.write(esc("]52;c;") + QString(1024 * 1024 + 10, QLatin1Char('a')));
        ended.write(QString(70000, QLatin1Char('a')) + end + QStringLiteral("z"));
        EXPECT_TRUE(ended.oscs.empty());
        EXPECT_EQ(ended.text(0), QStringLiteral("z"));
    }
    TerminalRig rig;
    rig.write(esc("]133") + QStringLiteral(";x").repeated(63) + bel);
    ASSERT_EQ(rig.oscs.size(), 1u);
    EXPECT_EQ(rig.oscs[0].second.size(), 63);
}

TEST(TerminalEscapes, DeviceControlStringsAreConsumed)
{
    const QString st = esc("\\");
    const QString cases[] = {
        esc("P$qm") + st,     // an intermediate: no decoder
        esc("P>q") + st,      // a marker
        esc("P1?q#0~") + st,  // a marker after parameters: malformed
        esc("P1;2;3q") + QStringLiteral("\a#0;2;100;0;0~") + st, // BEL is data inside DCS
    };
    for (const QString& input : cases) {
        TerminalRig rig;
        rig.write(input + QStringLiteral("k"));
        EXPECT_EQ(rig.text(0), QStringLiteral("k")) << input.mid(1).toStdString();
    }
    TerminalRig abandoned;
    abandoned.write(esc("P1") + esc("[2Cx"));
    EXPECT_EQ(abandoned.row(0).codePoint(2), char32_t(U'x')); // an ESC in the header starts over
}

TEST(TerminalEscapes, CharacterSets)
{
    TerminalRig rig;
    rig.write(esc("(A") + QStringLiteral("q") + esc("(0") + QStringLiteral("qx") + esc("(B") + QStringLiteral("q"));
    EXPECT_EQ(rig.row(0).codePoint(0), char32_t(U'q'));
    EXPECT_EQ(rig.row(0).codePoint(1), char32_t(0x2500));
    EXPECT_EQ(rig.row(0).codePoint(2), char32_t(0x2502));
    EXPECT_EQ(rig.row(0).codePoint(3), char32_t(U'q'));
    rig.write(esc(")0") + QStringLiteral("\x0eq\x0fq"));
    EXPECT_EQ(rig.row(0).codePoint(4), char32_t(0x2500));
    EXPECT_EQ(rig.row(0).codePoint(5), char32_t(U'q'));
}

} // namespace
} // namespace tolvik::term::test
