#include "terminal_test_support.h"

#include "terminal_emulator/core/buffer/buffer_range.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/palette.h"

#include <gtest/gtest.h>

namespace tolvik::term {
namespace {

using test::TerminalRig;

struct ControllerRig : TerminalRig
{
    explicit ControllerRig(int maxLines = 5000) : TerminalRig(false, maxLines)
    {
        terminal->resize(10, 3);
        controller.addListener([this] { ++notified; });
    }
    std::unique_ptr<CellAnchor> anchor(int x, int row) { return buffer().createAnchor(x, buffer().scrollBack() + row); }

    TerminalController controller;
    int notified = 0;
};

TEST(TerminalControllerSelection, ReadsNoneOnceAnAnchorLosesItsLineAndClearAlwaysNotifies)
{
    ControllerRig rig(4);
    rig.write(QStringLiteral("one\r\ntwo\r\nsix"));
    rig.controller.setSelection(rig.anchor(0, 0), rig.anchor(3, 2));
    ASSERT_TRUE(rig.controller.selection().has_value());
    EXPECT_EQ(rig.buffer().getText(*rig.controller.selection()), QStringLiteral("one\ntwo\nsix"));

    // Two more lines push "one" out of a four-line ring.
    rig.write(QStringLiteral("\r\nx\r\ny"));
    EXPECT_FALSE(rig.controller.selection().has_value());

    rig.notified = 0;
    rig.controller.clearSelection();
    rig.controller.clearSelection();
    EXPECT_EQ(rig.notified, 2);
    EXPECT_FALSE(rig.controller.selection().has_value());
}

TEST(TerminalControllerSelection, FollowsItsCharactersWhileOutputScrolls)
{
    ControllerRig rig(6);
    rig.write(QStringLiteral("aa\r\nbb\r\ncc"));
    rig.controller.setSelection(rig.anchor(0, 1), rig.anchor(2, 1));
    const int before = rig.controller.selection()->begin.y;
    // Output scrolls "bb" into the scroll-back and then drops older lines off the ring's top.
    rig.write(QStringLiteral("\r\ndd\r\nee\r\nff\r\ngg"));
    const std::optional<BufferRangeLine> after = rig.controller.selection();
    ASSERT_TRUE(after.has_value());
    EXPECT_LT(after->begin.y, before);
    EXPECT_EQ(rig.buffer().getText(*after), QStringLiteral("bb"));
}

TEST(TerminalControllerHighlights, DisposingOneKeepsTheOtherAndEachChangeNotifiesOnce)
{
    ControllerRig rig;
    rig.write(QStringLiteral("find me"));
    auto first = rig.controller.highlight(rig.anchor(0, 0), rig.anchor(4, 0), Qt::yellow);
    auto second = rig.controller.highlight(rig.anchor(5, 0), rig.anchor(7, 0), Qt::blue);
    EXPECT_EQ(rig.notified, 2);

    first->dispose();
    EXPECT_EQ(rig.notified, 3);
    ASSERT_EQ(rig.controller.highlights().size(), 1u);
    EXPECT_EQ(rig.controller.highlights().front(), second.get());

    first.reset(); // destroying a disposed highlight tells nobody again
    EXPECT_EQ(rig.notified, 3);
    second.reset();
    EXPECT_EQ(rig.notified, 4);
    EXPECT_TRUE(rig.controller.highlights().empty());
}

TEST(TerminalControllerHighlights, AHighlightMayOutliveItsController)
{
    ControllerRig rig;
    auto controller = std::make_unique<TerminalController>();
    auto highlight = controller->highlight(rig.anchor(0, 0), rig.anchor(1, 0), Qt::red);
    controller.reset();
    highlight->dispose(); // must not reach the destroyed controller
    EXPECT_TRUE(highlight->disposed());
    EXPECT_FALSE(highlight->range().has_value());
}

TEST(TerminalRanges, SegmentsRunLineByLineInEitherDirection)
{
    const BufferRangeLine forward{{5, 2}, {3, 4}};
    const BufferRangeLine backward{{3, 4}, {5, 2}};
    for (const BufferRangeLine& range : {forward, backward}) {
        const std::vector<BufferSegment> segments = range.toSegments();
        ASSERT_EQ(segments.size(), 3u);
        EXPECT_EQ(segments[0].line, 2);
        EXPECT_EQ(segments[0].start, 5);
        EXPECT_EQ(segments[0].end, std::nullopt);
        EXPECT_EQ(segments[1].line, 3);
        EXPECT_EQ(segments[1].start, std::nullopt);
        EXPECT_EQ(segments[1].end, std::nullopt);
        EXPECT_EQ(segments[2].line, 4);
        EXPECT_EQ(segments[2].start, std::nullopt);
        EXPECT_EQ(segments[2].end, 3);
    }
}

TEST(TerminalRanges, MergeSpansBothWords)
{
    const BufferRangeLine foo{{0, 1}, {3, 1}};
    const BufferRangeLine bar{{4, 1}, {7, 1}};
    EXPECT_EQ(foo.merge(bar), (BufferRangeLine{{0, 1}, {7, 1}}));
    EXPECT_EQ(bar.merge(foo), (BufferRangeLine{{0, 1}, {7, 1}}));
    EXPECT_EQ(foo.merge(foo), foo);
}

TEST(TerminalPalette, NamedSlotsCubeAndGreyRamp)
{
    TerminalTheme theme = TerminalTheme::withStandardColors(Qt::white, Qt::gray, Qt::white, Qt::black);
    theme.red = QColor(200, 10, 10, 128);
    const TerminalPalette palette = PaletteBuilder(theme).build();
    const std::vector<std::pair<int, QRgb>> expected = {
        {7, 0xFFE5E5E5}, {15, 0xFFFFFFFF}, {16, 0xFF000000}, {21, 0xFF0000FF}, {196, 0xFFFF0000},
        {231, 0xFFFFFFFF}, {232, 0xFF080808}, {244, 0xFF808080}, {255, 0xFFEEEEEE},
    };
    for (const auto& [index, argb] : expected)
        EXPECT_EQ(palette[std::size_t(index)].rgba(), argb) << "entry " << index;
    EXPECT_EQ(palette[1].alpha(), 128); // the theme's alpha stays in the named slots
    for (int n = 16; n < 256; ++n)
        EXPECT_EQ(palette[std::size_t(n)].alpha(), 255) << "entry " << n;
}

} // namespace
} // namespace tolvik::term
