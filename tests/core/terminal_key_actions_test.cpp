#include "core/computers/terminal_key_actions.h"

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/terminal_actions.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

struct KeyCase
{
    const char* name;
    int key;
    bool alt = false;
    bool apple = false;
    bool control = false;
    bool meta = false;
    bool shift = false;
    std::optional<TerminalKeyAction> expected;
};

TEST(TerminalKeyAction, LinuxAndAppleLayouts)
{
    const KeyCase cases[] = {
        // Linux: Control is primary.
        {"F3", Qt::Key_F3, false, false, false, false, false, TerminalFindStepKey{false}},
        {"Shift+F3", Qt::Key_F3, false, false, false, false, true, TerminalFindStepKey{true}},
        {"Ctrl+F3", Qt::Key_F3, false, false, true, false, false, std::nullopt},
        {"Ctrl+=", Qt::Key_Equal, false, false, true, false, false, TerminalZoomKey{1}},
        {"Ctrl+Shift++", Qt::Key_Plus, false, false, true, false, true, TerminalZoomKey{1}},
        {"Ctrl+-", Qt::Key_Minus, false, false, true, false, false, TerminalZoomKey{-1}},
        {"Ctrl+0", Qt::Key_0, false, false, true, false, false, TerminalZoomKey{0}},
        {"Ctrl+Shift+A", Qt::Key_A, false, false, true, false, true, TerminalSelectAllKey{}},
        {"Ctrl+Shift+K", Qt::Key_K, false, false, true, false, true, TerminalClearKey{}},
        {"Ctrl+A reaches the program", Qt::Key_A, false, false, true, false, false, std::nullopt},
        {"Ctrl+K reaches the program", Qt::Key_K, false, false, true, false, false, std::nullopt},
        {"Ctrl+G does not step", Qt::Key_G, false, false, true, false, false, std::nullopt},
        {"Alt+Left is no editing key", Qt::Key_Left, true, false, false, false, false, std::nullopt},
        {"Ctrl+Meta+=", Qt::Key_Equal, false, false, true, true, false, std::nullopt},
        {"Ctrl+Alt+Shift+K", Qt::Key_K, true, false, true, false, true, std::nullopt},
        // Apple: Command (meta) is primary.
        {"Cmd+A", Qt::Key_A, false, true, false, true, false, TerminalSelectAllKey{}},
        {"Cmd+Shift+K", Qt::Key_K, false, true, false, true, true, std::nullopt},
        {"Cmd+Option+K", Qt::Key_K, true, true, false, true, false, std::nullopt},
        {"Cmd+Shift+G", Qt::Key_G, false, true, false, true, true, TerminalFindStepKey{true}},
        {"Option+Left", Qt::Key_Left, true, true, false, false, false, TerminalSendKey{QStringLiteral("\x1b" "b")}},
        {"Cmd+Backspace", Qt::Key_Backspace, false, true, false, true, false, TerminalSendKey{QStringLiteral("\x15")}},
        {"Option+Cmd+Left", Qt::Key_Left, true, true, false, true, false, std::nullopt},
        {"Ctrl+Option+Left", Qt::Key_Left, true, true, true, false, false, std::nullopt},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(terminalKeyAction(c.key, c.alt, c.apple, c.control, c.meta, c.shift), c.expected) << c.name;
}

struct KeyRig
{
    KeyRig()
    {
        term::TerminalOptions options;
        options.scheduler = &clock;
        terminal = std::make_unique<term::Terminal>(std::move(options));
        terminal->resize(20, 4);
    }
    QString row(int absolute) { return terminal->buffer().lines()[absolute].getText().trimmed(); }

    test::FakeClock clock;
    std::unique_ptr<term::Terminal> terminal;
};

TEST(TerminalKeyActionClear, KeepsTheCursorLineOnTop)
{
    KeyRig rig;
    rig.terminal->write(QStringLiteral("$ ls"));
    int notified = 0;
    rig.terminal->addListener([&notified] { ++notified; });
    clearTerminalKeepingCursorLine(*rig.terminal);
    EXPECT_EQ(rig.row(0), QStringLiteral("$ ls")) << "on row 0 nothing changes";
    EXPECT_EQ(notified, 0);

    rig.terminal->write(QStringLiteral("\r\n1\r\n2\r\n3\r\n4\r\n5\r\n$ vim"));
    ASSERT_GT(rig.terminal->buffer().scrollBack(), 0);
    notified = 0;
    clearTerminalKeepingCursorLine(*rig.terminal);
    term::Buffer& buffer = rig.terminal->buffer();
    EXPECT_EQ(buffer.height(), 4) << "the scroll-back is gone";
    EXPECT_EQ(rig.row(0), QStringLiteral("$ vim"));
    EXPECT_EQ(rig.row(1), QString());
    EXPECT_EQ(buffer.cursorY(), 0);
    EXPECT_EQ(buffer.cursorX(), 5) << "the column stays";
    EXPECT_EQ(notified, 1);
    rig.terminal->write(QStringLiteral("!"));
    EXPECT_EQ(rig.row(0), QStringLiteral("$ vim!"));
}

struct RecordingSelection final : term::TerminalSelectionTarget
{
    std::optional<term::BufferRangeLine> selection() const override { return std::nullopt; }
    void clearSelection() override {}
    void setSelection(std::unique_ptr<term::CellAnchor> b, std::unique_ptr<term::CellAnchor> e,
                      term::SelectionMode m) override
    {
        base = std::move(b);
        extent = std::move(e);
        mode = m;
    }
    std::unique_ptr<term::CellAnchor> base;
    std::unique_ptr<term::CellAnchor> extent;
    term::SelectionMode mode = term::SelectionMode::block;
};

TEST(TerminalKeyActionSelectAll, TakesTheScrollBackToo)
{
    KeyRig rig;
    rig.terminal->write(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6"));
    RecordingSelection selection;
    selectAllOfTerminal(*rig.terminal, selection);
    ASSERT_TRUE(selection.base && selection.extent);
    EXPECT_EQ(selection.base->offset(), (term::CellOffset{0, 0}));
    EXPECT_EQ(selection.extent->offset(), (term::CellOffset{20, rig.terminal->buffer().height() - 1}));
    EXPECT_EQ(selection.mode, term::SelectionMode::line);
}

} // namespace
} // namespace tolvik
