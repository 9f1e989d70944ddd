#include "widgets/feature_layout/scroll_hiding_header.h"
#include "providers/navigation/scroll_notifier.h"

#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/motion/motion_mark.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

class ScrollHidingHeaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 500);
        auto* headerWidget = new QWidget();
        auto* headerLayout = new QVBoxLayout(headerWidget);
        field = new QLineEdit(headerWidget);
        headerLayout->addWidget(field);
        list = new QListWidget();
        for (int i = 0; i < 300; ++i)
            list->addItem(QStringLiteral("Row %1").arg(i));
        header = new ScrollHidingHeader(headerWidget, list, window.get());
        header->setGeometry(0, 0, 400, 500);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

    void TearDown() override { ReducedMotion::instance().setEnabled(false); }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QListWidget* list = nullptr;
    ScrollHidingHeader* header = nullptr;
};

TEST_F(ScrollHidingHeaderTest, HidesOnlyPast24AndShowsOnAnyScrollUp)
{
    EXPECT_EQ(header->watchedScrollArea(), list);
    EXPECT_GT(header->headerHeight(), 0);
    EXPECT_EQ(ScrollHidingHeader::insetOf(list), header->headerHeight());

    header->scrollUpdated(20, 0, 20);
    EXPECT_EQ(header->shownTarget(), 1.0);
    header->scrollUpdated(30, 0, 0); // no movement: nothing
    EXPECT_EQ(header->shownTarget(), 1.0);
    header->scrollUpdated(30, 0, 10);
    EXPECT_EQ(header->shownTarget(), 0.0);
    clock.advanceMs(ScrollHidingHeader::kSlideMs + 20);
    EXPECT_EQ(header->shown(), 0.0);
    EXPECT_EQ(header->header()->geometry().bottom() + 1, 0);
    // The content's inset stays while the header is away.
    EXPECT_EQ(ScrollHidingHeader::insetOf(list), header->headerHeight());
    header->scrollUpdated(29, 0, -1);
    EXPECT_EQ(header->shownTarget(), 1.0);
    clock.advanceMs(ScrollHidingHeader::kSlideMs + 20);
    EXPECT_EQ(header->header()->y(), 0);
}

TEST_F(ScrollHidingHeaderTest, RealScrollingMovesItAndHorizontalScrollingDoesNot)
{
    list->verticalScrollBar()->setValue(10);
    list->verticalScrollBar()->setValue(60);
    EXPECT_EQ(header->shownTarget(), 0.0);
    list->horizontalScrollBar()->setRange(0, 100);
    list->horizontalScrollBar()->setValue(50);
    EXPECT_EQ(header->shownTarget(), 0.0);
    list->verticalScrollBar()->setValue(55);
    EXPECT_EQ(header->shownTarget(), 1.0);
}

TEST_F(ScrollHidingHeaderTest, PullPastTopAndUnscrollableListShowIt)
{
    header->scrollUpdated(100, 0, 10);
    ASSERT_EQ(header->shownTarget(), 0.0);
    header->overscrolled(-5);
    EXPECT_EQ(header->shownTarget(), 1.0);
    header->scrollUpdated(100, 0, 10);
    ASSERT_EQ(header->shownTarget(), 0.0);
    header->metricsChanged(100, 0, 50);
    EXPECT_EQ(header->shownTarget(), 0.0);
    // Rows removed until nothing scrolls.
    list->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(header->shownTarget(), 1.0);
}

TEST_F(ScrollHidingHeaderTest, FocusedHeaderStaysAndFocusBringsItBack)
{
    header->scrollUpdated(100, 0, 10);
    ASSERT_EQ(header->shownTarget(), 0.0);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    field->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->focusWithin());
    EXPECT_EQ(header->shownTarget(), 1.0);
    header->scrollUpdated(200, 0, 10);
    EXPECT_EQ(header->shownTarget(), 1.0);
}

TEST_F(ScrollHidingHeaderTest, ReducedMotionJumps)
{
    ReducedMotion::instance().setEnabled(true);
    header->scrollUpdated(100, 0, 10);
    EXPECT_EQ(header->shown(), 0.0);
}

TEST_F(ScrollHidingHeaderTest, HeaderGrowingMovesTheContentInsetAfterTheFrame)
{
    double reported = -1;
    QObject::connect(header, &ScrollHidingHeader::insetChanged, [&reported](double inset) { reported = inset; });
    const double before = header->headerHeight();
    auto* second = new QLineEdit();
    field->parentWidget()->layout()->addWidget(second);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(header->headerHeight(), before);
    EXPECT_EQ(reported, header->headerHeight());
}

TEST(ScrollHidingHeaderStackTest, InnerHeaderSitsUnderTheOuterAndBothSlide)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(400, 500);
    auto* list = new QListWidget();
    for (int i = 0; i < 300; ++i)
        list->addItem(QStringLiteral("Row %1").arg(i));
    auto* outerHeader = new QWidget();
    outerHeader->setFixedHeight(40);
    auto* innerHeader = new QWidget();
    innerHeader->setFixedHeight(30);
    auto* inner = new ScrollHidingHeader(innerHeader, list);
    auto* outer = new ScrollHidingHeader(outerHeader, inner, &window);
    outer->setGeometry(0, 0, 400, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(inner->outerInset(), 40);
    EXPECT_EQ(ScrollHidingHeader::insetOf(list), 70);
    EXPECT_EQ(inner->header()->y(), 40);
    list->verticalScrollBar()->setValue(10);
    list->verticalScrollBar()->setValue(80);
    EXPECT_EQ(outer->shownTarget(), 0.0);
    EXPECT_EQ(inner->shownTarget(), 0.0);
    clock.advanceMs(ScrollHidingHeader::kSlideMs + 20);
    // The inner one clears the area by its own a + c.
    EXPECT_EQ(inner->header()->y(), -30);

    ScrollHidingHeader plain(nullptr, new QWidget());
    EXPECT_EQ(plain.contentInset(), 0);
}

TEST(ScrollNotifierTest, SameOffsetTellsOnceAndUnknownKeyIsAbsent)
{
    StateContainer container;
    ScrollNotifier& notifier = container.read(scrollNotifierProvider);
    int changes = 0;
    QObject::connect(&notifier, &StateNotifierBase::changed, [&changes] { ++changes; });
    EXPECT_FALSE(notifier.position(QStringLiteral("room-1")).has_value());
    notifier.savePosition(QStringLiteral("room-1"), 120.5);
    notifier.savePosition(QStringLiteral("room-1"), 120.5);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notifier.position(QStringLiteral("room-1")), 120.5);
    notifier.savePosition(QStringLiteral("room-2"), 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(&container.read(scrollNotifierProvider), &notifier);
}

} // namespace
} // namespace tolvik
