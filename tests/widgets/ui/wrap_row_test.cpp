#include "widgets/ui/controls/wrap_row.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// Asks for its size without fixing it, so a row may give it less.
class HintBox final : public QWidget
{
public:
    explicit HintBox(QSize hint) : _hint(hint) {}
    QSize sizeHint() const override { return _hint; }

private:
    QSize _hint;
};

QWidget* wrapRowFixedBox(int width, int height)
{
    return new HintBox(QSize(width, height));
}

struct WrapRowHost
{
    explicit WrapRowHost(WrapRow* row, int width)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(row);
        layout->addStretch(1);
        window.resize(width, 400);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(WrapRow, WrapsAtTheWidthAndAFilledRowGetsTheHeightItsLinesNeed)
{
    auto* row = new WrapRow(10);
    row->fillWidth(300);
    for (int i = 0; i < 3; ++i)
        row->add(wrapRowFixedBox(100, 20));
    // 100 + 10 + 100 fits 220; the third box starts a second line.
    EXPECT_EQ(row->heightForWidth(220), 50);
    EXPECT_EQ(row->heightForWidth(400), 20);

    WrapRowHost host(row, 220);
    EXPECT_EQ(row->width(), 220);
    EXPECT_EQ(row->height(), 50);
    const QList<QWidget*> boxes = row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes.at(1)->geometry(), QRect(110, 0, 100, 20));
    EXPECT_EQ(boxes.at(2)->geometry(), QRect(0, 30, 100, 20));
}

TEST(WrapRow, AHeldRowAsksAtLeastForItsWrappedLinesWhileItsHintStaysOneLine)
{
    auto* row = new WrapRow(10);
    row->holdWrappedHeight(320);
    for (int i = 0; i < 3; ++i)
        row->add(wrapRowFixedBox(100, 20));
    EXPECT_EQ(row->sizeHint(), QSize(320, 20));
    WrapRowHost host(row, 150);
    EXPECT_EQ(row->minimumSizeHint(), QSize(0, 80)); // three lines at 150
    EXPECT_GE(row->height(), 80);
}

TEST(WrapRow, AChildWiderThanTheRowIsCutToItsWidth)
{
    auto* row = new WrapRow(6);
    auto* narrow = wrapRowFixedBox(50, 20);
    auto* wide = wrapRowFixedBox(500, 20);
    row->add(narrow);
    row->add(wide);
    WrapRowHost host(row, 200);
    EXPECT_EQ(narrow->geometry(), QRect(0, 0, 50, 20));
    EXPECT_EQ(wide->geometry(), QRect(0, 26, 200, 20));
}

TEST(WrapRow, ChildrenAddedToAShownRowShowUnlessHiddenOnPurpose)
{
    auto* row = new WrapRow(4);
    WrapRowHost host(row, 300);
    auto* shown = wrapRowFixedBox(40, 20);
    auto* hidden = wrapRowFixedBox(40, 20);
    hidden->hide();
    row->add(shown);
    row->add(hidden);
    row->relayout();
    QApplication::processEvents();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

TEST(WrapRow, AWrappingTextTakesTheWidthItsLineNeedsBeforeItWraps)
{
    auto* row = new WrapRow(12);
    row->fillWidth(600);
    row->add(wrapRowFixedBox(40, 40));
    auto* text = new QLabel(QStringLiteral("Repositories, issues, and code"));
    text->setWordWrap(true);
    row->add(text);
    row->add(wrapRowFixedBox(80, 32));
    WrapRowHost host(row, 600);
    const int oneLine = text->heightForWidth(10000);
    // Room for it all on one line: the text is not wrapped at its size hint's guess.
    EXPECT_EQ(text->height(), oneLine);
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(text->text()));
    EXPECT_EQ(row->height(), 40);

    // Narrower than the text: it takes the row's width and wraps there.
    WrapRowHost narrow(row, 120);
    EXPECT_LE(text->width(), 120);
    EXPECT_GT(text->height(), oneLine);
    EXPECT_EQ(text->height(), text->heightForWidth(text->width()));
}

// As high at any width: a one-line label that elides rather than wraps.
class OneLineBox final : public QWidget
{
public:
    explicit OneLineBox(QSize hint) : _hint(hint) {}
    QSize sizeHint() const override { return _hint; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return _hint.height(); }

private:
    QSize _hint;
};

TEST(WrapRow, AOneLineChildWhoseHeightIgnoresItsWidthKeepsItsHintedWidth)
{
    auto* row = new WrapRow(8);
    auto* send = new OneLineBox(QSize(96, 44));
    auto* skip = new OneLineBox(QSize(80, 44));
    row->add(send);
    row->add(skip);
    WrapRowHost host(row, 460);
    EXPECT_EQ(send->width(), 96);
    EXPECT_EQ(skip->width(), 80);
    EXPECT_EQ(skip->x(), 96 + 8);
    // Less room than its hint: it takes the room, not less.
    WrapRowHost narrow(row, 60);
    EXPECT_EQ(send->width(), row->width());
}

} // namespace
} // namespace tolvik
