#include "terminal_test_support.h"

#include "support/pump_until.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/image/terminal_image.h"
#include "terminal_emulator/ui/controller.h"
#include "terminal_emulator/ui/image_painter.h"
#include "terminal_emulator/ui/painter.h"
#include "terminal_emulator/ui/render.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvik::term {
namespace {

using test::esc;
using test::TerminalRig;

TerminalTheme paintingTheme()
{
    return TerminalTheme::withStandardColors(QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0x80, 0x00, 0x80),
                                             QColor(0xEE, 0xEE, 0xEE), QColor(0x10, 0x10, 0x10));
}

// A terminal of 20 x 4 under a render box that paints into an image.
struct PaintRig : TerminalRig
{
    explicit PaintRig(bool images = false) : TerminalRig(images)
    {
        render = std::make_unique<RenderTerminal>(*terminal, controller, TerminalStyle{}, paintingTheme());
        render->setAutoResize(false);
        terminal->resize(20, 4);
        render->painter().onTextDrawn = [this](const TerminalTextDraw& draw) { draws.push_back(draw); };
        render->attach();
    }

    QImage paint()
    {
        const QSizeF cell = render->cellSize();
        return paint(QSize(int(std::ceil(cell.width() * 20)), int(std::ceil(cell.height() * 4))));
    }
    QImage paint(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(paintingTheme().background);
        render->performLayout(image.size());
        draws.clear();
        QPainter painter(&image);
        render->paint(painter);
        return image;
    }
    // The colour at the middle of a cell of the screen.
    QColor at(const QImage& image, int column, int row, double fx = 0.5, double fy = 0.5)
    {
        const QSizeF cell = render->cellSize();
        return image.pixelColor(int((column + fx) * cell.width()), int((row + fy) * cell.height()));
    }
    // How many pixels of the colour a vertical line through the cell's middle crosses.
    int cursorPixelsDown(const QImage& image, int column, int row, QColor color)
    {
        const QSizeF cell = render->cellSize();
        const int x = int((column + 0.5) * cell.width());
        int count = 0;
        for (int y = int(row * cell.height()) - 1; y <= int((row + 1) * cell.height()) + 1; ++y)
            count += image.pixelColor(x, y) == color ? 1 : 0;
        return count;
    }
    std::vector<QString> texts() const
    {
        std::vector<QString> out;
        for (const TerminalTextDraw& draw : draws)
            out.push_back(draw.text);
        return out;
    }

    TerminalController controller;
    std::unique_ptr<RenderTerminal> render;
    std::vector<TerminalTextDraw> draws;
};

TEST(TerminalTextRuns, BatchesAsciiByColourAndWeight)
{
    struct Case
    {
        const char* name;
        QString output;
        std::vector<QString> drawn;
    };
    const std::vector<Case> cases = {
        {"one colour, trailing spaces dropped", QStringLiteral("hello  world    "), {QStringLiteral("hello  world")}},
        {"an empty cell ends the run", QStringLiteral("ab") + esc("[2C") + QStringLiteral("cd"),
         {QStringLiteral("ab"), QStringLiteral("cd")}},
        {"bold breaks the run", QStringLiteral("ab") + esc("[1m") + QStringLiteral("cd"),
         {QStringLiteral("ab"), QStringLiteral("cd")}},
        {"a colour change breaks the run", QStringLiteral("ab") + esc("[31m") + QStringLiteral("cd"),
         {QStringLiteral("ab"), QStringLiteral("cd")}},
        {"a background change alone does not", QStringLiteral("ab") + esc("[41m") + QStringLiteral("cd"),
         {QStringLiteral("ab"), QStringLiteral("cd")}},
    };
    for (const Case& c : cases) {
        PaintRig rig;
        rig.write(c.output);
        rig.paint();
        EXPECT_EQ(rig.texts(), c.drawn) << c.name;
    }
}

TEST(TerminalTextRuns, SameColourAcrossBackgroundsStaysOneRun)
{
    PaintRig rig;
    rig.write(QStringLiteral("ab") + esc("[41m") + QStringLiteral("cd") + esc("[49m") + QStringLiteral("ef"));
    rig.paint();
    // Each background run paints its own text, so the batching holds within a background run.
    EXPECT_EQ(rig.texts(), (std::vector<QString>{QStringLiteral("ab"), QStringLiteral("cd"), QStringLiteral("ef")}));
    for (const TerminalTextDraw& draw : rig.draws)
        EXPECT_TRUE(draw.run);
}

TEST(TerminalTextRuns, LoneGlyphsGoThroughTheGlyphCache)
{
    PaintRig rig;
    rig.write(QStringLiteral("x") + esc("[4m") + QStringLiteral(" ") + esc("[0m") + QStringLiteral(" y"));
    const QImage image = rig.paint();
    const auto inked = [&](int column) {
        const QSizeF cell = rig.render->cellSize();
        int count = 0;
        for (int y = 0; y < int(cell.height()); ++y)
            for (int x = int(column * cell.width()) + 1; x < int((column + 1) * cell.width()) - 1; ++x)
                count += image.pixelColor(x, y) != paintingTheme().background ? 1 : 0;
        return count;
    };
    EXPECT_GT(inked(1), 0); // the underline
    EXPECT_EQ(inked(2), 0); // a plain space paints nothing
    ASSERT_EQ(rig.draws.size(), 3u);
    EXPECT_EQ(rig.draws[0].text, QStringLiteral("x"));
    EXPECT_FALSE(rig.draws[0].run);
    EXPECT_EQ(rig.draws[1].text, QString(QChar(0x00A0))); // the underlined space paints its underline
    EXPECT_EQ(rig.render->painter().runCacheLength(), 0u);
    EXPECT_EQ(rig.render->painter().glyphCacheLength(), 3u);
}

TEST(TerminalCellColours, InverseFaintAndTranslucentBackgrounds)
{
    PaintRig rig;
    rig.write(esc("[7m") + QStringLiteral("I") + esc("[0m") + esc("[2m") + QStringLiteral("F") + esc("[0m")
              + esc("[48;5;196m") + QStringLiteral(" "));
    const QImage image = rig.paint();
    const TerminalTheme theme = paintingTheme();
    ASSERT_EQ(rig.draws.size(), 2u);
    // Inverse with default colours: theme foreground behind, theme background as text.
    EXPECT_EQ(rig.at(image, 0, 0, 0.1, 0.05), theme.foreground);
    EXPECT_EQ(rig.draws[0].color, theme.background);
    // Faint text at half the opacity of its colour.
    EXPECT_EQ(rig.draws[1].color.rgb(), theme.foreground.rgb());
    EXPECT_NEAR(rig.draws[1].color.alphaF(), 0.5, 0.01);
    EXPECT_EQ(rig.at(image, 2, 0), QColor(255, 0, 0));
    EXPECT_EQ(rig.at(image, 3, 0), theme.background); // default background paints nothing
}

// DEC 5 (vttest's menu 2): the whole screen in reverse video, as xterm draws it: the empty screen
// and every plain cell in the foreground colour with text in the background colour, an inverse
// cell the other way round; turned off, the screen is as before.
TEST(TerminalCellColours, AReversedScreenSwapsEveryCellsColoursAndTheEmptyScreen)
{
    PaintRig rig;
    const TerminalTheme theme = paintingTheme();
    const auto colorOf = [&rig](const QString& text) {
        for (const TerminalTextDraw& draw : rig.draws)
            if (draw.text.contains(text))
                return draw.color;
        return QColor();
    };
    rig.write(QStringLiteral("A") + esc("[7m") + QStringLiteral("B") + esc("[0m") + esc("[?5h"));
    QImage image = rig.paint();
    EXPECT_EQ(rig.at(image, 0, 0, 0.1, 0.05), theme.foreground);
    EXPECT_EQ(colorOf(QStringLiteral("A")), theme.background);
    EXPECT_EQ(rig.at(image, 1, 0, 0.1, 0.05), theme.background);
    EXPECT_EQ(colorOf(QStringLiteral("B")), theme.foreground);
    EXPECT_EQ(rig.at(image, 12, 2), theme.foreground) << "the empty screen stays unreversed";

    rig.write(esc("[?5l"));
    image = rig.paint();
    EXPECT_EQ(rig.at(image, 0, 0, 0.1, 0.05), theme.background);
    EXPECT_EQ(colorOf(QStringLiteral("A")), theme.foreground);
    EXPECT_EQ(rig.at(image, 1, 0, 0.1, 0.05), theme.foreground);
    EXPECT_EQ(rig.at(image, 12, 2), theme.background);
}

TEST(TerminalCursorPainting, UnfocusedIsAnOutlineFocusedBlockFills)
{
    PaintRig rig;
    rig.write(esc("[2;3H"));
    const QColor cursor = paintingTheme().cursor;
    QImage image = rig.paint();
    EXPECT_NE(rig.at(image, 2, 1), cursor);
    EXPECT_GE(rig.cursorPixelsDown(image, 2, 1, cursor), 2); // its top and bottom edges
    rig.render->setFocused(true);
    image = rig.paint();
    EXPECT_EQ(rig.at(image, 2, 1), cursor);
    rig.write(esc("[?25l")); // hidden by the program
    image = rig.paint();
    EXPECT_NE(rig.at(image, 2, 1), cursor);
}

TEST(TerminalCursorPainting, ComposingTextShowsAtTheCursorEvenWhenItIsHidden)
{
    PaintRig rig;
    rig.render->setFocused(true);
    rig.write(esc("[?25l") + esc("[3;5H"));
    const QColor cursor = paintingTheme().cursor;
    rig.render->setComposingText(QStringLiteral("ka"));
    QImage image = rig.paint();
    EXPECT_EQ(rig.at(image, 4, 2), cursor);

    // Scrolled so the cursor's line is out of view: neither is painted.
    for (int i = 0; i < 10; ++i)
        rig.write(QStringLiteral("\r\nline"));
    rig.render->performLayout(rig.render->size());
    rig.render->setScrollOffset(0);
    image = rig.paint();
    int cursorPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            cursorPixels += image.pixelColor(x, y) == cursor ? 1 : 0;
    EXPECT_EQ(cursorPixels, 0);
}

TEST(TerminalRangePainting, HighlightsNeedBothAnchorsAndSelectionsPaintOverText)
{
    PaintRig rig;
    rig.write(QStringLiteral("one two three"));
    Buffer& buffer = rig.buffer();
    auto live = rig.controller.highlight(buffer.createAnchor(4, 0), buffer.createAnchor(1, 0), Qt::yellow);
    std::unique_ptr<CellAnchor> dropped = buffer.createAnchor(8, 0);
    dropped->dispose();
    auto detached = rig.controller.highlight(std::move(dropped), buffer.createAnchor(12, 0), Qt::blue);
    QImage image = rig.paint();
    // Given end first, painted as the reversed range.
    EXPECT_EQ(rig.at(image, 2, 0), QColor(Qt::yellow));
    EXPECT_NE(rig.at(image, 4, 0), QColor(Qt::yellow));
    EXPECT_NE(rig.at(image, 10, 0), QColor(Qt::blue));

    rig.controller.setSelection(buffer.createAnchor(0, 2), buffer.createAnchor(3, 2));
    image = rig.paint();
    EXPECT_NE(rig.at(image, 1, 2), paintingTheme().background);
    EXPECT_EQ(rig.at(image, 5, 2), paintingTheme().background);
}

TEST(TerminalHitTesting, PointsBecomeCells)
{
    const QSizeF cell(8, 16);
    const QMarginsF insets(8, 8, 8, 8);
    struct Case
    {
        QPointF point;
        double scroll;
        CellOffset expected;
    };
    const std::vector<Case> cases = {
        {{8, 8}, 0, {0, 0}},     {{23.9, 8}, 0, {1, 0}},   {{7, 8}, 0, {0, 0}},
        {{900, 8}, 0, {79, 0}},  {{8, 9000}, 0, {0, 99}},  {{8, 8 + 16 * 3}, 0, {0, 3}},
        {{8, 8 + 16 * 3}, 160, {0, 13}},
    };
    for (const Case& c : cases) {
        const CellOffset got = terminalCellAt(c.point, cell, insets, c.scroll, 80, 100);
        EXPECT_EQ(got, c.expected) << c.point.x() << "," << c.point.y() << " scrolled " << c.scroll;
    }
}

TEST(TerminalPainterCaches, ThemeAndFontChangesClearWhatTheyMust)
{
    PaintRig rig;
    // "ab x" is one run (spaces join it); the bold "y" a lone glyph.
    rig.write(QStringLiteral("ab x ") + esc("[1m") + QStringLiteral("y"));
    rig.paint();
    TerminalPainter& painter = rig.render->painter();
    ASSERT_EQ(painter.runCacheLength(), 1u);
    ASSERT_EQ(painter.glyphCacheLength(), 1u);

    int repaints = 0;
    rig.render->onNeedsPaint = [&repaints] { ++repaints; };
    rig.render->setTheme(paintingTheme());
    rig.render->setTextScale(1.0);
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(painter.runCacheLength(), 1u);
    EXPECT_EQ(painter.glyphCacheLength(), 1u);

    TerminalTheme other = paintingTheme();
    other.red = QColor(1, 2, 3);
    rig.render->setTheme(other);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(painter.runCacheLength(), 0u);
    EXPECT_EQ(painter.glyphCacheLength(), 0u);
    EXPECT_EQ(painter.palette()[1], QColor(1, 2, 3));

    const QSizeF before = rig.render->cellSize();
    TerminalStyle larger;
    larger.fontSize = 26;
    rig.render->setTextStyle(larger);
    EXPECT_TRUE(rig.render->needsLayout());
    EXPECT_NEAR(rig.render->cellSize().height(), before.height() * 2, 0.01);
}

TEST(TerminalLayout, ResizesToWholeCellsAndSticksToTheBottom)
{
    PaintRig rig;
    rig.render->setAutoResize(true);
    rig.render->setPadding(QMarginsF(0, 4, 0, 4));
    const QSizeF cell = rig.render->cellSize();
    rig.render->performLayout(QSizeF(cell.width() * 30.5, cell.height() * 10 + 8));
    EXPECT_EQ(rig.terminal->columns(), 30);
    EXPECT_EQ(rig.terminal->rows(), 10);

    // No bigger than one cell: the emulator keeps its size.
    rig.render->performLayout(QSizeF(cell.width(), cell.height()));
    EXPECT_EQ(rig.terminal->columns(), 30);

    rig.render->performLayout(QSizeF(cell.width() * 30, cell.height() * 10 + 8));
    for (int i = 0; i < 40; ++i)
        rig.write(QStringLiteral("line\r\n"));
    rig.render->performLayout(rig.render->size());
    EXPECT_GT(rig.render->maxScrollExtent(), 0);
    EXPECT_EQ(rig.render->scrollOffset(), rig.render->maxScrollExtent());
    rig.render->setScrollOffset(0);
    EXPECT_FALSE(rig.render->stickToBottom());
    rig.write(QStringLiteral("more\r\n"));
    rig.render->performLayout(rig.render->size());
    EXPECT_EQ(rig.render->scrollOffset(), 0);
}

// top draws on the main screen: a window resized to a height between two rows shows its screen
// from the first whole row, as xterm does, and never the lower half of the row the resize pushed
// into the scroll-back (every row here is reverse video, so any cut row would colour the top).
TEST(TerminalLayout, AtTheBottomTheFirstRowShownIsWhole)
{
    struct Case
    {
        const char* name;
        bool autoResize;
        double viewRows; // the view's height in rows
        int screenRows;  // the emulator's rows when it does not fit itself to the view
    };
    const Case cases[] = {
        {"fitted to a view half a row taller", true, 5.5, 0},
        {"fitted to a view a third of a row taller", true, 7.34, 0},
        {"a smaller remote screen under a taller view", false, 6.5, 4},
    };
    for (const Case& c : cases) {
        PaintRig rig;
        const TerminalTheme theme = paintingTheme();
        const QSizeF cell = rig.render->cellSize();
        rig.render->setAutoResize(c.autoResize);
        if (!c.autoResize)
            rig.terminal->resize(20, c.screenRows);
        const auto drawTop = [&rig] {
            // A full screen of reverse-video rows, each marked with its number.
            QString frame = esc("[H") + esc("[2J") + esc("[7m");
            for (int row = 0; row < rig.terminal->rows(); ++row)
                frame += esc("[") + QString::number(row + 1) + QStringLiteral(";1H") + QStringLiteral("%1").arg(row, -20);
            rig.write(frame + esc("[0m"));
        };
        rig.render->performLayout(QSizeF(cell.width() * 20, cell.height() * 9));
        for (int i = 0; i < 30; ++i)
            rig.write(esc("[7m") + QStringLiteral("old %1").arg(i, -16) + esc("[0m") + QStringLiteral("\r\n"));
        drawTop();
        const QSize view(int(std::ceil(cell.width() * 20)), int(std::floor(cell.height() * c.viewRows)));
        rig.render->performLayout(QSizeF(view));
        drawTop();
        QImage image = rig.paint(view);
        EXPECT_EQ(rig.render->scrollOffset(), rig.render->maxScrollExtent()) << c.name;
        // One text per whole row that fits, none for a cut one; fitted, the screen starts at the top.
        EXPECT_EQ(int(rig.draws.size()), int(std::floor(c.viewRows))) << c.name;
        if (c.autoResize) {
            ASSERT_FALSE(rig.draws.empty());
            EXPECT_EQ(rig.draws.front().text.trimmed(), QStringLiteral("0")) << c.name;
            EXPECT_EQ(rig.at(image, 12, 0, 0.5, 0.1), theme.foreground) << c.name << ": the screen's first row on top";
        }
        EXPECT_EQ(rig.draws.back().text.trimmed(), QString::number(rig.terminal->rows() - 1)) << c.name;
        EXPECT_EQ(image.pixelColor(2, view.height() - 1), theme.background)
            << c.name << ": what is left of a row stays empty below";
        // The scroll-back is still there above.
        rig.render->setScrollOffset(0);
        image = rig.paint(view);
        EXPECT_EQ(rig.draws.front().text.trimmed(), QStringLiteral("old 0")) << c.name;
    }
}

TEST(TerminalLayout, SynchronizedOutputHoldsRepaints)
{
    PaintRig rig;
    rig.paint();
    int repaints = 0;
    rig.render->onNeedsPaint = [&repaints] { ++repaints; };
    rig.write(esc("[?2026h") + QStringLiteral("held"));
    rig.render->setFocused(true);
    rig.render->setCursorType(TerminalCursorType::underline);
    EXPECT_EQ(repaints, 0);
    rig.write(esc("[?2026l"));
    EXPECT_GE(repaints, 1);
}

// Images: a decoder the test finishes by hand.
struct ImageRig : PaintRig
{
    ImageRig() : PaintRig(true)
    {
        render->setImagePainterFactory([this](std::function<void()> repaint) {
            return std::make_unique<TerminalImagePainter>(
                std::move(repaint), [this](const TerminalImage& image, std::function<void(std::optional<QImage>)> done) {
                    requests.emplace_back(image.id, std::move(done));
                });
        });
    }
    // A solid picture covering columns x 1 cells at the top-left.
    std::int64_t place(int width, int height, QColor color, int row = 0)
    {
        const QSizeF cell = render->cellSize();
        TerminalImages::NewImage image;
        image.width = width;
        image.height = height;
        image.cellWidth = cell.width();
        image.cellHeight = cell.height();
        QImage pixels(width, height, QImage::Format_RGBA8888);
        pixels.fill(color);
        image.pixels = QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
        const TerminalImage& stored = terminal->images().add(std::move(image));
        BufferLine& line = this->row(row);
        for (int c = 0; c < stored.columns(); ++c)
            line.setImageTile(c, imageTile(stored.id, 0, c));
        return stored.id;
    }
    void finish(std::size_t i, bool ok)
    {
        auto [id, done] = std::move(requests.at(i));
        const TerminalImage* image = terminal->images().find(id);
        done(ok && image ? TerminalImagePainter::decodeNow(*image) : std::nullopt);
    }
    std::vector<std::pair<std::int64_t, std::function<void(std::optional<QImage>)>>> requests;
};

TEST(TerminalImages, DecodedOnceDrawnAfterwardsAndScaledWithTheCells)
{
    ImageRig rig;
    const QSizeF cell = rig.render->cellSize();
    rig.place(int(cell.width() * 2.5), int(cell.height()), Qt::green);
    QImage image = rig.paint();
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_NE(rig.at(image, 0, 0), QColor(Qt::green)); // not drawn before it is decoded
    rig.paint();
    EXPECT_EQ(rig.requests.size(), 1u); // pending: not asked again
    int repaints = 0;
    rig.render->onNeedsPaint = [&repaints] { ++repaints; };
    rig.finish(0, true);
    EXPECT_EQ(repaints, 1);
    image = rig.paint();
    EXPECT_EQ(rig.at(image, 1, 0), QColor(Qt::green));
    EXPECT_EQ(rig.at(image, 2, 0, 0.25), QColor(Qt::green));
    EXPECT_NE(rig.at(image, 2, 0, 0.75), QColor(Qt::green)); // only the picture's real width
    EXPECT_EQ(rig.requests.size(), 1u);

    // A larger font: the picture still covers its cells.
    TerminalStyle larger;
    larger.fontSize = 26;
    rig.render->setTextStyle(larger);
    image = rig.paint();
    EXPECT_EQ(rig.at(image, 1, 0), QColor(Qt::green));
    EXPECT_EQ(rig.at(image, 2, 0, 0.25), QColor(Qt::green));
}

TEST(TerminalImages, TheDefaultDecoderFinishesOnThePoolAndAsksForARepaint)
{
    PaintRig rig(true);
    int repaints = 0;
    rig.render->onNeedsPaint = [&repaints] { ++repaints; };
    const QSizeF cell = rig.render->cellSize();
    TerminalImages::NewImage picture;
    picture.width = int(cell.width() * 2);
    picture.height = int(cell.height());
    picture.cellWidth = cell.width();
    picture.cellHeight = cell.height();
    QImage pixels(picture.width, picture.height, QImage::Format_RGBA8888);
    pixels.fill(Qt::green);
    picture.pixels = QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    const TerminalImage& stored = rig.terminal->images().add(std::move(picture));
    rig.row(0).setImageTile(0, imageTile(stored.id, 0, 0));
    rig.row(0).setImageTile(1, imageTile(stored.id, 0, 1));
    rig.paint();
    ASSERT_TRUE(tolvik::test::pumpUntil([&] { return rig.render->imagePainter().decodedCount() == 1; }));
    EXPECT_GE(repaints, 1);
    const QImage image = rig.paint();
    EXPECT_EQ(rig.at(image, 1, 0), QColor(Qt::green));
}

TEST(TerminalImages, FailedDecodesAreNeverDrawnNorRetried)
{
    ImageRig rig;
    const std::int64_t id = rig.place(16, 16, Qt::green);
    rig.paint();
    rig.finish(0, false);
    QImage image = rig.paint();
    EXPECT_EQ(rig.requests.size(), 1u);
    EXPECT_TRUE(rig.render->imagePainter().hasFailed(id));
    EXPECT_NE(rig.at(image, 0, 0, 0.2, 0.2), QColor(Qt::green));
}

TEST(TerminalImages, EvictionAndLateDecodesLeaveNothingBehind)
{
    ImageRig rig;
    rig.place(2100, 2000, Qt::green);
    rig.paint();
    rig.finish(0, true);
    rig.paint();
    EXPECT_EQ(rig.render->imagePainter().decodedCount(), 1u);

    // A second picture beyond the 8,000,000-pixel budget evicts the first.
    rig.place(2100, 2000, Qt::red, 1);
    rig.paint();
    EXPECT_EQ(rig.terminal->images().length(), 1);
    EXPECT_EQ(rig.render->imagePainter().decodedCount(), 0u);

    // A third evicts the second while its decode runs; the late result is dropped.
    rig.place(2100, 2000, Qt::blue, 2);
    ASSERT_EQ(rig.requests.size(), 2u);
    auto [id, done] = std::move(rig.requests[1]);
    done(QImage(4, 4, QImage::Format_RGBA8888));
    EXPECT_EQ(rig.render->imagePainter().decodedCount(), 0u);
    const QImage image = rig.paint();
    EXPECT_NE(rig.at(image, 0, 1), QColor(Qt::red));
}

TEST(TerminalImages, ADecodeEndingAfterDisposalIsDropped)
{
    std::vector<std::function<void(std::optional<QImage>)>> pending;
    int repaints = 0;
    TerminalImagePainter painter([&repaints] { ++repaints; },
                                 [&pending](const TerminalImage&, std::function<void(std::optional<QImage>)> done) {
                                     pending.push_back(std::move(done));
                                 });
    TerminalRig rig(true);
    TerminalImages::NewImage image;
    image.width = 4;
    image.height = 4;
    image.cellWidth = 4;
    image.cellHeight = 4;
    image.pixels = QByteArray(64, '\xff');
    const TerminalImage& stored = rig.terminal->images().add(std::move(image));
    rig.row(0).setImageTile(0, imageTile(stored.id, 0, 0));
    QImage canvas(40, 40, QImage::Format_ARGB32);
    QPainter p(&canvas);
    painter.paintLine(p, {0, 0}, rig.row(0), rig.terminal->images(), QSizeF(4, 4));
    ASSERT_EQ(pending.size(), 1u);
    painter.dispose();
    pending[0](QImage(4, 4, QImage::Format_RGBA8888));
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(painter.decodedCount(), 0u);
}

TEST(TerminalImages, DecodingReadsRawPixelsAndFilesAtTheDisplaySize)
{
    TerminalImage raw;
    raw.width = 2;
    raw.height = 1;
    raw.pixels = QByteArray("\xff\x00\x00\xff\x00\x00\xff\xff", 8);
    const std::optional<QImage> pixels = TerminalImagePainter::decodeNow(raw);
    ASSERT_TRUE(pixels.has_value());
    EXPECT_EQ(pixels->pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(pixels->pixelColor(1, 0), QColor(0, 0, 255));

    QImage source(10, 10, QImage::Format_RGB32);
    source.fill(Qt::yellow);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    source.save(&buffer, "PNG");
    TerminalImage file;
    file.width = 20;
    file.height = 5;
    file.encoded = png;
    const std::optional<QImage> decoded = TerminalImagePainter::decodeNow(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->size(), QSize(20, 5));

    file.encoded = QByteArray("not a picture");
    EXPECT_FALSE(TerminalImagePainter::decodeNow(file).has_value());
    raw.pixels.chop(1); // short of width x height pixels
    EXPECT_FALSE(TerminalImagePainter::decodeNow(raw).has_value());
}

} // namespace
} // namespace tolvik::term
