#include "terminal_test_support.h"

#include <gtest/gtest.h>

namespace tolvik::term::test {
namespace {

TEST(TerminalReplies, StatusAndCursorPosition)
{
    TerminalRig rig;
    rig.write(esc("[6n"));
    EXPECT_EQ(rig.output, esc("[1;1R"));
    rig.output.clear();
    rig.write(esc("[5;10H") + esc("[6n") + esc("[5n"));
    EXPECT_EQ(rig.output, esc("[5;10R") + esc("[0n"));
    rig.output.clear();
    rig.write(esc("[1;1H") + QString(80, u'x') + esc("[6n")); // the pending-wrap column reads as the last
    EXPECT_EQ(rig.output, esc("[1;80R"));
}

TEST(TerminalReplies, DeviceAttributesAndSizesDependOnImages)
{
    struct Case
    {
        const char* query;
        const char* withImages;
        const char* without;
    };
    const Case cases[] = {
        {"[c", "\x1b[?62;4;9;22c", "\x1b[?1;2c"},
        {"[>c", "\x1b[>0;0;0c", "\x1b[>0;0;0c"},
        {"[=c", "\x1bP!|00000000\x1b\\", "\x1bP!|00000000\x1b\\"},
        {"[18t", "\x1b[8;24;80t", "\x1b[8;24;80t"},
        {"[14t", "\x1b[4;336;560t", ""},
        {"[16t", "\x1b[6;14;7t", ""},
        {"[?1;1S", "\x1b[?1;0;256S", ""},
        {"[?1;3;0S", "\x1b[?1;0;1S", ""},
        {"[?1;3;5000S", "\x1b[?1;2S", ""},
        {"[?1;3S", "\x1b[?1;2S", ""},
        {"[?1;4S", "\x1b[?1;0;4096S", ""},
        {"[?2;4S", "\x1b[?2;0;2048;2048S", ""},
        {"[?2;1S", "\x1b[?2;0;560;336S", ""},
        {"[?3;1S", "\x1b[?3;1S", ""},
        {"[?1S", "", ""},
        {"[n", "", ""},
    };
    for (const Case& c : cases) {
        TerminalRig on(true);
        on.write(esc(c.query));
        EXPECT_EQ(on.output, QString::fromUtf8(c.withImages)) << c.query;
        TerminalRig off(false);
        off.write(esc(c.query));
        EXPECT_EQ(off.output, QString::fromUtf8(c.without)) << c.query;
    }
}

TEST(TerminalReplies, SixelGeometryIsCappedOnLargeScreens)
{
    TerminalRig rig(true);
    rig.t().resize(400, 200);
    rig.write(esc("[?2;1S"));
    EXPECT_EQ(rig.output, esc("[?2;0;2048;2048S"));
    rig.output.clear();
    rig.t().setCellPixelSize(0, 14);
    EXPECT_EQ(rig.t().cellPixelWidth(), 7.0);
    EXPECT_EQ(rig.t().cellPixelHeight(), 14.0);
    rig.t().setCellPixelSize(8, 16);
    rig.t().resize(10, 5);
    rig.write(esc("[14t") + esc("[16t"));
    EXPECT_EQ(rig.output, esc("[4;80;80t") + esc("[6;16;8t"));
}

TEST(TerminalReplies, SynchronizedOutputHoldsListenersForASecond)
{
    TerminalRig rig;
    int heard = 0;
    rig.t().addListener([&heard] { ++heard; });
    rig.write(QStringLiteral("a"));
    EXPECT_EQ(heard, 1);
    rig.write(esc("[?2026h") + QStringLiteral("b"));
    rig.write(QStringLiteral("c"));
    EXPECT_EQ(heard, 1);
    rig.clock.advanceMs(999);
    EXPECT_EQ(heard, 1);
    rig.clock.advanceMs(1);
    EXPECT_EQ(heard, 2);
    EXPECT_FALSE(rig.t().synchronizedOutput());

    // Turning it off tells at once and cancels the timer.
    rig.write(esc("[?2026h") + QStringLiteral("d"));
    rig.write(esc("[?2026l"));
    EXPECT_EQ(heard, 3);
    rig.clock.advanceMs(2000);
    EXPECT_EQ(heard, 3);
}

TEST(TerminalReplies, InputLeavesThroughOutput)
{
    TerminalRig rig;
    rig.t().paste(QStringLiteral("ls"));
    EXPECT_EQ(rig.output, QStringLiteral("ls"));
    rig.output.clear();
    rig.write(esc("[?2004h"));
    rig.t().paste(QStringLiteral("ls"));
    EXPECT_EQ(rig.output, esc("[200~") + QStringLiteral("ls") + esc("[201~"));
    rig.output.clear();
    EXPECT_FALSE(rig.t().keyInput(TerminalKey::keyA)); // no key tables given
    EXPECT_TRUE(rig.output.isEmpty());

    TerminalOptions options;
    options.scheduler = &rig.clock;
    QString sent;
    options.onOutput = [&sent](const QString& text) { sent += text; };
    bool sawAlt = false;
    options.inputHandler.handlers.push_back([](const TerminalKeyboardEvent&) -> std::optional<QString> { return std::nullopt; });
    options.inputHandler.handlers.push_back([&sawAlt](const TerminalKeyboardEvent& e) -> std::optional<QString> {
        sawAlt = e.altBuffer;
        if (e.ctrl && e.key == TerminalKey::keyC)
            return QString(QChar(3));
        return std::nullopt;
    });
    options.mouseHandler.handlers.push_back([](const TerminalMouseEvent& e) -> std::optional<QString> {
        return QStringLiteral("m%1,%2").arg(e.position.x).arg(e.position.y);
    });
    Terminal terminal(std::move(options));
    terminal.write(esc("[?47h"));
    EXPECT_TRUE(terminal.keyInput(TerminalKey::keyC, false, true));
    EXPECT_TRUE(sawAlt);
    EXPECT_FALSE(terminal.keyInput(TerminalKey::keyC));
    EXPECT_TRUE(terminal.mouseInput(TerminalMouseButton::left, TerminalMouseButtonState::down, {3, 4}));
    EXPECT_EQ(sent, QString(QChar(3)) + QStringLiteral("m3,4"));
}

} // namespace
} // namespace tolvik::term::test
