#include "terminal_emulator/core/mouse/reporter.h"

#include "terminal_test_support.h"

#include <gtest/gtest.h>

namespace tolvik::term {
namespace {

QString chars(std::initializer_list<int> codes)
{
    QString text = QStringLiteral("\x1b[M");
    for (int code : codes)
        text += QChar(code);
    return text;
}

TEST(MouseReporterEncode, TheFourFormsOfALeftClick)
{
    const CellOffset cell{4, 2};
    struct Case
    {
        MouseReportMode mode;
        QString press;
        QString release;
    };
    const Case cases[] = {
        {MouseReportMode::sgr, QStringLiteral("\x1b[<0;5;3M"), QStringLiteral("\x1b[<0;5;3m")},
        {MouseReportMode::normal, chars({32, 37, 35}), chars({35, 37, 35})},
        {MouseReportMode::utf, chars({32, 37, 35}), chars({35, 37, 35})},
        {MouseReportMode::urxvt, QStringLiteral("\x1b[32;5;3M"), QStringLiteral("\x1b[35;5;3M")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MouseReporter::encode(c.mode, 0, cell), c.press) << int(c.mode);
        EXPECT_EQ(MouseReporter::encode(c.mode, 0, cell, true), c.release) << int(c.mode);
    }
    EXPECT_EQ(MouseReporter::encode(MouseReportMode::sgr, 16, cell), QStringLiteral("\x1b[<16;5;3M")) << "Control bit";
}

TEST(MouseReporterEncode, CellsBeyondTheFormsLimitsAreNotSent)
{
    EXPECT_TRUE(MouseReporter::encode(MouseReportMode::normal, 0, {94, 0}));
    EXPECT_FALSE(MouseReporter::encode(MouseReportMode::normal, 0, {95, 0}));
    EXPECT_FALSE(MouseReporter::encode(MouseReportMode::normal, 0, {0, 95}));
    const std::optional<QString> wide = MouseReporter::encode(MouseReportMode::utf, 0, {2014, 0});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->at(4).unicode(), 2047) << "above 127 leaves as a code point, sent as multi-byte UTF-8";
    EXPECT_FALSE(MouseReporter::encode(MouseReportMode::utf, 0, {2015, 0}));
    EXPECT_TRUE(MouseReporter::encode(MouseReportMode::sgr, 0, {5000, 5000})) << "SGR has no limit";
}

struct MouseRig : test::TerminalRig
{
    std::optional<QString> sent(TerminalMouseButton button, TerminalMouseButtonState state, CellOffset cell)
    {
        output.clear();
        return t().mouseInput(button, state, cell) ? std::optional<QString>(output) : std::nullopt;
    }
};

TEST(MouseReporterHandlers, TheDefaultHandlersFollowTheProgramsMode)
{
    MouseRig rig;
    const CellOffset cell{4, 2};
    EXPECT_FALSE(rig.sent(TerminalMouseButton::left, TerminalMouseButtonState::down, cell)) << "mode none";

    rig.write(test::esc("[?9h"));
    EXPECT_EQ(rig.sent(TerminalMouseButton::left, TerminalMouseButtonState::down, cell), chars({32, 37, 35}));
    EXPECT_FALSE(rig.sent(TerminalMouseButton::left, TerminalMouseButtonState::up, cell)) << "mode 9: presses only";
    EXPECT_FALSE(rig.sent(TerminalMouseButton::wheelUp, TerminalMouseButtonState::down, cell));

    rig.write(test::esc("[?9l") + test::esc("[?1000h") + test::esc("[?1006h"));
    EXPECT_EQ(rig.sent(TerminalMouseButton::right, TerminalMouseButtonState::down, cell), QStringLiteral("\x1b[<2;5;3M"));
    EXPECT_EQ(rig.sent(TerminalMouseButton::right, TerminalMouseButtonState::up, cell), QStringLiteral("\x1b[<2;5;3m"));
    EXPECT_FALSE(rig.sent(TerminalMouseButton::wheelUp, TerminalMouseButtonState::up, cell)) << "no wheel release";
}

TEST(MouseReporterHandlers, SessionsReportTheWheelWithXtermsCodes)
{
    struct Case
    {
        const char* form;
        TerminalMouseButton button;
        QString expected;
    };
    const Case cases[] = {
        {"[?1006h", TerminalMouseButton::wheelUp, QStringLiteral("\x1b[<64;5;3M")},
        {"[?1006h", TerminalMouseButton::wheelRight, QStringLiteral("\x1b[<67;5;3M")},
        {"[?1015h", TerminalMouseButton::wheelDown, QStringLiteral("\x1b[97;5;3M")},
        {"[?1005h", TerminalMouseButton::wheelUp, chars({96, 37, 35})},
        {"[?1000h", TerminalMouseButton::wheelUp, chars({96, 37, 35})},
        {"[?1006h", TerminalMouseButton::left, QStringLiteral("\x1b[<0;5;3M")},
    };
    for (const Case& c : cases) {
        test::TerminalRig rig;
        TerminalOptions options;
        options.scheduler = &rig.clock;
        QString output;
        options.onOutput = [&output](const QString& text) { output += text; };
        options.mouseHandler = CascadeMouseHandler{{wheelFixedMouseHandler()}};
        Terminal terminal(std::move(options));
        terminal.write(test::esc("[?1000h") + test::esc(c.form));
        EXPECT_TRUE(terminal.mouseInput(c.button, TerminalMouseButtonState::down, {4, 2})) << c.form;
        EXPECT_EQ(output, c.expected) << c.form;
    }
}

} // namespace
} // namespace tolvik::term
