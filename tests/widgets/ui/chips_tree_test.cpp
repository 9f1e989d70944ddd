#include "control_test_support.h"
#include "core/theme/app_tokens.h"
#include "widgets/chat_list/chat_list_colors.h"
#include "widgets/feature_layout/entity_tree_row.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A window of the given width holding the row at full width.
struct TreeHost
{
    explicit TreeHost(QWidget* row, int width)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        layout->addStretch();
        window.resize(width, 200);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

QWidget* fixedBox(int w, int h, const QString& name = {})
{
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setFixedSize(w, h);
    return box;
}

TEST(EntityTreeRow, CaretAndTitleFollowTheDepthAndTheWidth)
{
    test::ThemeGuard theme;
    struct Case
    {
        int depth;
        int width;
        bool hasChildren;
        int caretX;
        int caretWidth;
    };
    const Case cases[] = {
        {0, 1000, true, 8, 16}, {3, 1000, true, 44, 16}, {3, 1000, false, 44, 16},
        {3, 600, true, 44, 32}, {3, 600, false, 44, 32}, {1, 600, true, 20, 32},
    };
    for (const Case& c : cases) {
        auto* row = new EntityTreeRow;
        row->setDepth(c.depth);
        row->setTitle(QStringLiteral("Quarterly plan"));
        row->setHasChildren(c.hasChildren);
        row->setLeading(fixedBox(12, 12));
        TreeHost host(row, c.width);
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.width);
        EXPECT_EQ(row->caret()->x(), c.caretX);
        EXPECT_EQ(row->caret()->width(), c.caretWidth);
        // caret, 6, a 12-point mark and 6: titles line up whether or not the row has children
        EXPECT_EQ(row->titleArea()->x(), c.caretX + c.caretWidth + 6 + 12 + 6);
        EXPECT_GE(row->height(), 36);
    }
}

TEST(EntityTreeRow, EmptyRowLinesUpWithTitlesOnDesktop)
{
    test::ThemeGuard theme;
    auto* row = new EntityTreeRow;
    row->setDepth(2);
    row->setLeading(fixedBox(12, 12));
    TreeHost host(row, 1000);
    EntityTreeEmptyRow empty(2, QStringLiteral("No subtasks"));
    EXPECT_EQ(empty.leftPadding(), row->titleArea()->x());
}

TEST(EntityTreeRow, CaretTogglesAndNamesItsAction)
{
    test::ThemeGuard theme;
    int toggles = 0;
    auto* row = new EntityTreeRow;
    row->setTitle(QStringLiteral("Inbox"));
    row->setHasChildren(true);
    QObject::connect(row, &EntityTreeRow::expandToggled, [&] { ++toggles; });
    TreeHost host(row, 1000);
    EXPECT_EQ(row->caret()->accessibleName(), QStringLiteral("Expand Inbox"));
    row->setExpanded(true);
    EXPECT_EQ(row->caret()->accessibleName(), QStringLiteral("Collapse Inbox"));
    QTest::mouseClick(row->caret(), Qt::LeftButton, {}, row->caret()->rect().center());
    EXPECT_EQ(toggles, 1);

    // Without children the caret keeps its box but does nothing.
    row->setHasChildren(false);
    QTest::mouseClick(row->caret(), Qt::LeftButton, {}, row->caret()->rect().center());
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(row->caret()->width(), 16);
}

TEST(EntityTreeRow, ComposerWaitsForHoverOnlyOnDesktop)
{
    test::ThemeGuard theme;
    {
        auto* row = new EntityTreeRow;
        row->setTitle(QStringLiteral("Launch"));
        auto* composer = fixedBox(24, 24, QStringLiteral("composer"));
        row->setChildComposer(composer);
        TreeHost host(row, 1000);
        ASSERT_NE(row->composerReveal(), nullptr);
        EXPECT_FALSE(row->composerReveal()->isRevealed());
        EXPECT_FALSE(row->hoverControlsInline());
        // Hidden but in place, lying over the title's end, and clicks pass through it.
        EXPECT_GT(row->composerReveal()->width(), 0);
        EXPECT_EQ(row->composerReveal()->geometry().right(), row->titleArea()->geometry().right());
        const QPoint inComposer = composer->mapTo(row, composer->rect().center());
        EXPECT_NE(row->childAt(inComposer), composer);

        test::sendEnter(row);
        EXPECT_TRUE(row->composerReveal()->isRevealed());
        EXPECT_TRUE(row->hoverControlsInline());
        EXPECT_EQ(row->childAt(composer->mapTo(row, composer->rect().center())), composer);
        // Inline controls take their own place after the title.
        EXPECT_LT(row->titleArea()->geometry().right(), row->composerReveal()->x());

        test::sendLeave(row);
        EXPECT_FALSE(row->composerReveal()->isRevealed());
    }
    {
        auto* row = new EntityTreeRow;
        row->setChildComposer(fixedBox(24, 24));
        TreeHost host(row, 600);
        EXPECT_TRUE(row->composerReveal()->isRevealed());
        EXPECT_FALSE(row->hoverControlsInline()); // no status: it lies over the title
        row->setTrailingStatus(fixedBox(10, 10));
        EXPECT_TRUE(row->hoverControlsInline());
    }
}

// On desktop the composer waits for the pointer, but the keyboard may reach it first (Shift+Tab from
// the row after): then it shows, since a stop the person cannot see is no stop. It hid at opacity 0.
TEST(EntityTreeRow, AComposerTheKeyboardReachesShowsWithoutThePointer)
{
    test::ThemeGuard theme;
    auto* row = new EntityTreeRow;
    row->setTitle(QStringLiteral("Launch"));
    auto* composer = fixedBox(24, 24);
    auto* inner = new QWidget(composer);
    inner->setObjectName(QStringLiteral("inner"));
    inner->setFocusPolicy(Qt::TabFocus);
    inner->setGeometry(0, 0, 24, 24);
    row->setChildComposer(composer);
    TreeHost host(row, 1000);
    QApplication::setActiveWindow(&host.window);
    ASSERT_FALSE(row->composerReveal()->isRevealed());
    inner->setFocus(Qt::BacktabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(inner->hasFocus());
    EXPECT_TRUE(row->composerReveal()->isRevealed());
    EXPECT_FALSE(inner->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Gone from the row, it waits for the pointer again.
    row->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    host.window.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(row->composerReveal()->isRevealed());
}

TEST(EntityTreeRow, ControlBuilderFollowsHoverAtAnyWidth)
{
    test::ThemeGuard theme;
    for (int width : {1000, 600}) {
        std::vector<bool> calls;
        auto* row = new EntityTreeRow;
        row->setControlBuilder([&](bool active) {
            calls.push_back(active);
            return new QLabel(active ? QStringLiteral("on") : QStringLiteral("off"));
        });
        TreeHost host(row, width);
        test::sendEnter(row);
        test::sendLeave(row);
        EXPECT_EQ(calls, (std::vector<bool>{false, true, false})) << width;
        EXPECT_EQ(static_cast<QLabel*>(row->builtControl())->text(), QStringLiteral("off"));
    }
}

// The row builds its control again when it turns active; a control the keyboard reaches first
// (Shift+Tab) turns it active from its own focus event, and must keep the focus through it.
TEST(EntityTreeRow, AControlTheKeyboardReachesKeepsTheFocusAsTheRowTurnsActive)
{
    test::ThemeGuard theme;
    std::vector<bool> calls;
    auto* row = new EntityTreeRow;
    row->setTitle(QStringLiteral("Launch"));
    row->setControlBuilder([&](bool active) {
        calls.push_back(active);
        auto* button = new QWidget;
        button->setObjectName(active ? QStringLiteral("on") : QStringLiteral("off"));
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedSize(24, 24);
        return button;
    });
    TreeHost host(row, 1000);
    QApplication::setActiveWindow(&host.window);
    QPointer<QWidget> reached = row->builtControl();
    ASSERT_TRUE(reached);
    reached->setFocus(Qt::BacktabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(reached) << "the focused control is not taken away under the keyboard";
    EXPECT_TRUE(reached->hasFocus());
    EXPECT_EQ(row->builtControl(), reached.data());
    EXPECT_TRUE(row->hoverControlsInline()) << "the row shows its controls as active";

    // Once the focus leaves, the row is idle again and builds its control for that.
    host.window.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(row->hoverControlsInline());
    ASSERT_NE(row->builtControl(), nullptr);
    EXPECT_EQ(row->builtControl()->objectName(), QStringLiteral("off"));
    EXPECT_EQ(calls.back(), false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(reached) << "the old control is gone once its events are delivered";
}

TEST(EntityTreeRow, TrailingGapDependsOnWhetherControlsWouldShow)
{
    test::ThemeGuard theme;
    auto* row = new EntityTreeRow;
    row->setTrailing(fixedBox(20, 14, QStringLiteral("count")));
    TreeHost host(row, 1000);
    auto* trailing = row->findChild<QWidget*>(QStringLiteral("count"));
    ASSERT_NE(trailing, nullptr);
    // Desktop, not hovered: 16 to the right of the trailing part, then the 4-point padding.
    EXPECT_EQ(row->width() - trailing->geometry().right() - 1, 16 + 4);
    test::sendEnter(row);
    EXPECT_EQ(row->width() - trailing->geometry().right() - 1, 8 + 4);
}

TEST(EntityTreeRow, SelectionShowsOnlyOnDesktop)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    auto* wide = new EntityTreeRow;
    wide->setSelected(true);
    TreeHost wideHost(wide, 1000);
    EXPECT_EQ(wide->backgroundFill(), chatListActiveFill());

    auto* narrow = new EntityTreeRow;
    narrow->setSelected(true);
    TreeHost narrowHost(narrow, 600);
    EXPECT_EQ(narrow->backgroundFill().alpha(), 0);
    EXPECT_EQ(narrow->titleColor(), tokens.ink(70));
    test::sendEnter(narrow);
    EXPECT_EQ(narrow->backgroundFill(), tokens.ink(5));
    EXPECT_EQ(narrow->titleColor(), tokens.ink(90));
}

TEST(EntityTreeRow, TapsDoubleTapsAndSecondaryTaps)
{
    test::ThemeGuard theme;
    int taps = 0, doubles = 0, menus = 0;
    auto* row = new EntityTreeRow;
    row->setTitle(QStringLiteral("Spec review"));
    QObject::connect(row, &AppInteraction::tapped, [&] { ++taps; });
    QObject::connect(row, &EntityTreeRow::doubleTapped, [&] { ++doubles; });
    QObject::connect(row, &EntityTreeRow::secondaryTapped, [&](const QPoint&) { ++menus; });
    TreeHost host(row, 1000);
    const QPoint mid(row->width() / 2, row->height() / 2);
    QTest::mouseClick(row, Qt::LeftButton, {}, mid);
    QTest::mouseDClick(row, Qt::LeftButton, {}, mid);
    QTest::mousePress(row, Qt::RightButton, {}, mid);
    // Left pressed, the button would stay down for every later test's clicks.
    QTest::mouseRelease(row, Qt::RightButton, {}, mid);
    EXPECT_GE(taps, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(menus, 1);
}

TEST(FadingLabel, FadesOverTheLastFortyPoints)
{
    EXPECT_DOUBLE_EQ(FadingLabel::fadeStop(30), 0);
    EXPECT_DOUBLE_EQ(FadingLabel::fadeStop(40), 0);
    EXPECT_DOUBLE_EQ(FadingLabel::fadeStop(100), 0.6);
}

TEST(FadingLabel, LastPixelsAreTransparent)
{
    test::ThemeGuard theme;
    FadingLabel label(QStringLiteral("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"));
    label.setColor(Qt::black);
    label.resize(120, 20);
    const QImage img = test::grabImage(&label);
    int leftInk = 0, rightInk = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < 40; ++x)
            leftInk = std::max(leftInk, qAlpha(img.pixel(x, y)));
        rightInk = std::max(rightInk, qAlpha(img.pixel(img.width() - 1, y)));
    }
    EXPECT_GT(leftInk, 200);
    EXPECT_LT(rightInk, 20);
}

TEST(EntityTreeGroupHeader, TogglesAndShowsAZeroCount)
{
    test::ThemeGuard theme;
    int toggles = 0;
    auto* header = new EntityTreeGroupHeader(QStringLiteral("Projects"), fixedBox(12, 12), 0, true);
    QObject::connect(header, &AppInteraction::tapped, [&] { ++toggles; });
    TreeHost host(header, 1000);
    EXPECT_EQ(header->countText(), QStringLiteral("0"));
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(header->isHovered());
    test::sendEnter(header);
    EXPECT_TRUE(header->isHovered());
}

} // namespace
} // namespace tolvik
