#include "terminal_test_support.h"

#include "terminal_emulator/core/buffer/buffer_range.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/ui/terminal_actions.h"

#include <gtest/gtest.h>

namespace tolvik::term::test {
namespace {

TEST(TerminalText, RangesJoinWrappedLinesAndBreakHardOnes)
{
    TerminalRig rig;
    rig.write(QString(80, QChar(u'a')) + QStringLiteral("bc\r\nnext"));
    Buffer& b = rig.buffer();
    EXPECT_EQ(b.getText({{78, 0}, {2, 1}}), QStringLiteral("aabc"));
    EXPECT_EQ(b.getText({{1, 1}, {4, 2}}), QStringLiteral("c\nnext"));
    // Reversed ranges read the same as ordered ones; lines outside the buffer are skipped.
    EXPECT_EQ(b.getText({{4, 2}, {1, 1}}), QStringLiteral("c\nnext"));
    EXPECT_EQ(b.getText({{0, 23}, {5, 30}}), QString());

    TerminalRig gaps;
    gaps.write(QStringLiteral("x") + esc("[1;6Hy"));
    EXPECT_EQ(gaps.buffer().getText({{0, 0}, {80, 0}}), QStringLiteral("xy"));
}

TEST(TerminalText, WordBoundariesStopAtSeparators)
{
    TerminalRig rig;
    rig.write(QStringLiteral("foo bar.baz"));
    Buffer& b = rig.buffer();
    const BufferRangeLine bar{{4, 0}, {7, 0}};
    EXPECT_EQ(b.getWordBoundary({5, 0}), bar);
    EXPECT_EQ(b.getWordBoundary({4, 0}), bar);
    EXPECT_EQ(b.getWordBoundary({7, 0}), bar); // the full stop right after the word
    EXPECT_EQ(b.getWordBoundary({9, 0}), (BufferRangeLine{{8, 0}, {11, 0}}));
    EXPECT_EQ(b.getWordBoundary({0, 0}), (BufferRangeLine{{0, 0}, {3, 0}}));
    EXPECT_EQ(b.getWordBoundary({20, 0}), std::nullopt); // an empty cell after an empty cell
    EXPECT_EQ(b.getWordBoundary({0, 99}), std::nullopt);
}

struct FakeClipboard : TerminalClipboard
{
    std::optional<QString> value;
    std::optional<QString> text() const override { return value; }
    void setText(const QString& text) override { value = text; }
};

struct FakeSelection : TerminalSelectionTarget
{
    std::optional<BufferRangeLine> range;
    std::unique_ptr<CellAnchor> base;
    std::unique_ptr<CellAnchor> extent;
    bool holding = false;
    std::optional<BufferRangeLine> selection() const override { return range; }
    void clearSelection() override { range.reset(); }
    void setSelection(std::unique_ptr<CellAnchor> b, std::unique_ptr<CellAnchor> e, SelectionMode) override
    {
        base = std::move(b);
        extent = std::move(e);
        range = BufferRangeLine{base->offset(), extent->offset()};
    }
    bool isHolding() const override { return holding; }
};

TEST(TerminalText, ActionsCopyPasteAndSelectTheScreen)
{
    TerminalRig rig;
    rig.write(QStringLiteral("line 0"));
    for (int i = 1; i < 300; ++i)
        rig.write(QStringLiteral("\r\nline %1").arg(i));
    ASSERT_EQ(rig.buffer().height(), 300);
    FakeClipboard clipboard;
    clipboard.value = QStringLiteral("before");
    FakeSelection selection;
    TerminalActions actions(rig.t(), selection, clipboard);

    actions.copy();
    EXPECT_EQ(clipboard.value, QStringLiteral("before")); // nothing selected: clipboard untouched

    selection.holding = true;
    actions.selectAll();
    EXPECT_EQ(selection.range, std::nullopt);
    selection.holding = false;
    actions.selectAll();
    ASSERT_TRUE(selection.range);
    EXPECT_EQ(selection.range->begin, (CellOffset{0, 276}));
    EXPECT_EQ(selection.range->end, (CellOffset{80, 299}));

    selection.range = BufferRangeLine{{0, 298}, {80, 299}};
    actions.copy();
    EXPECT_EQ(clipboard.value, QStringLiteral("line 298\nline 299"));

    clipboard.value = QString();
    actions.paste();
    EXPECT_TRUE(selection.range); // an empty clipboard keeps the selection
    EXPECT_TRUE(rig.output.isEmpty());
    clipboard.value = QStringLiteral("ls");
    actions.paste();
    EXPECT_EQ(rig.output, QStringLiteral("ls"));
    EXPECT_FALSE(selection.range);
}

TEST(TerminalText, DiagnosticForms)
{
    TerminalRig rig;
    rig.t().resize(4, 2);
    rig.write(QStringLiteral("abcdef"));
    EXPECT_EQ(rig.buffer().toString(), QStringLiteral("0: |abcd|\n1: |ef| (\u23CE)\n"));
    EXPECT_EQ(toString(CellOffset{3, 7}), QStringLiteral("CellOffset(3, 7)"));
}

} // namespace
} // namespace tolvik::term::test
