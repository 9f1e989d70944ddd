#include "control_test_support.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QList<FilterPill> pillRowPills(int n)
{
    QList<FilterPill> pills;
    for (int i = 0; i < n; ++i)
        pills.append(FilterPill{QVariant(i), QStringLiteral("Filter %1").arg(i)});
    return pills;
}

struct PillRowHost
{
    PillRowHost(int pillCount, int width, QVariant value = QVariant(0))
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        row = new FilterPillRow;
        row->setAnimationsEnabled(false);
        row->setPills(pillRowPills(pillCount));
        row->setValue(value);
        QObject::connect(row, &FilterPillRow::valueChosen, [this](const QVariant& v) { selected.append(v); });
        layout->addWidget(row);
        layout->addStretch(1);
        window.resize(width, 120);
        window.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    QWidget window;
    FilterPillRow* row;
    QVariantList selected;
};

TEST(FilterPillRow, EdgeControlsFollowTheScrollPosition)
{
    test::ThemeGuard theme;
    {
        PillRowHost fits(2, 700);
        EXPECT_EQ(fits.row->maxOffset(), 0);
        EXPECT_FALSE(fits.row->canScrollBack());
        EXPECT_FALSE(fits.row->canScrollForward());
        EXPECT_FALSE(fits.row->leadingControl()->isVisible());
        EXPECT_FALSE(fits.row->trailingControl()->isVisible());
    }

    PillRowHost host(20, 400);
    FilterPillRow* row = host.row;
    ASSERT_GT(row->maxOffset(), 100);
    EXPECT_EQ(row->offset(), 0);
    EXPECT_FALSE(row->leadingControl()->isVisible());
    EXPECT_TRUE(row->trailingControl()->isVisible());

    // Within 1 of either end still counts as at that end.
    row->glideTo(1);
    host.settle();
    EXPECT_FALSE(row->canScrollBack());
    row->glideTo(row->maxOffset() / 2);
    host.settle();
    EXPECT_TRUE(row->leadingControl()->isVisible());
    EXPECT_TRUE(row->trailingControl()->isVisible());
    row->glideTo(row->maxOffset() + 500); // clamped
    host.settle();
    EXPECT_EQ(row->offset(), row->maxOffset());
    EXPECT_TRUE(row->canScrollBack());
    EXPECT_FALSE(row->canScrollForward());
    EXPECT_FALSE(row->trailingControl()->isVisible());

    // The edge buttons page the row.
    row->trailingControl()->button()->activate(); // at the end: stays
    EXPECT_EQ(row->offset(), row->maxOffset());
    const int before = row->offset();
    row->leadingControl()->button()->activate();
    EXPECT_EQ(row->offset(), std::max(0, before - int(0.8 * row->viewportWidth())));
    EXPECT_EQ(row->leadingControl()->button()->accessibleName(), QStringLiteral("Scroll filters left"));
    EXPECT_EQ(row->trailingControl()->button()->accessibleName(), QStringLiteral("Scroll filters right"));
}

TEST(FilterPillRow, PagingGlidesWithTheClockAndStopsAtTheEnd)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    PillRowHost host(20, 400);
    FilterPillRow* row = host.row;
    row->setAnimationsEnabled(true);
    const int page = int(0.8 * row->viewportWidth());
    ASSERT_GT(row->maxOffset(), page);

    row->page(1);
    EXPECT_TRUE(row->isGliding());
    clock.advanceMs(100);
    const int midway = row->offset();
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, page);
    // Eased out: more than a third of the way after a third of the time.
    EXPECT_GT(midway, page / 3);
    clock.advanceMs(250);
    EXPECT_FALSE(row->isGliding());
    EXPECT_EQ(row->offset(), page);

    // A page past the maximum stops at it.
    row->glideTo(row->maxOffset() - 10);
    clock.advanceMs(400);
    row->page(1);
    clock.advanceMs(400);
    EXPECT_EQ(row->offset(), row->maxOffset());
}

// A pill clipped under an end's fade is still the pill a click there picks; the chevron still pages.
TEST(FilterPillRow, APillUnderAnEdgeFadeTakesClicksBesideTheChevron)
{
    test::ThemeGuard theme;
    PillRowHost host(20, 400);
    FilterPillRow* row = host.row;
    FilterPillEdgeControl* fade = row->trailingControl();
    ASSERT_TRUE(fade->isVisible());
    // A point on the fade, clear of its chevron, over a pill drawn beneath it.
    QPoint onFade;
    int under = -1;
    for (int x = 0; x < fade->button()->geometry().left() && under < 0; ++x) {
        onFade = fade->mapTo(&host.window, QPoint(x, fade->height() / 2));
        for (int i = 0; i < 20; ++i) {
            QWidget* cell = row->pillCell(i);
            if (cell && cell->rect().contains(cell->mapFrom(&host.window, onFade)))
                under = i;
        }
    }
    ASSERT_GE(under, 1);
    QWidget* hit = host.window.childAt(onFade);
    ASSERT_TRUE(hit == fade || fade->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&host.window, onFade));
    EXPECT_EQ(host.selected, (QVariantList{under}));

    const int before = row->offset();
    QTest::mouseClick(fade->button(), Qt::LeftButton);
    EXPECT_GT(row->offset(), before);
    EXPECT_EQ(host.selected, (QVariantList{under}));
}

TEST(FilterPillRow, TapsReportThePillValueAndTheCallerSelects)
{
    test::ThemeGuard theme;
    PillRowHost host(3, 700, QVariant(1));
    FilterPillRow* row = host.row;
    EXPECT_EQ(row->selectedIndex(), 1);
    EXPECT_TRUE(row->pillCell(1)->findChild<AppBadge*>()->config().selected);

    // A tap on the badge and one in the margin above it both select.
    QWidget* cell = row->pillCell(2);
    auto* badge = cell->findChild<AppBadge*>();
    QTest::mouseClick(badge, Qt::LeftButton);
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, 2));
    EXPECT_EQ(host.selected, (QVariantList{2, 2}));
    EXPECT_EQ(row->selectedIndex(), 1); // until the caller sets it

    row->setValue(2);
    EXPECT_TRUE(badge->config().selected);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(cell)->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(row->pillCell(1))->state().selected);
    EXPECT_FALSE(row->pillCell(1)->findChild<AppBadge*>()->config().selected);

    row->setValue(QStringLiteral("none"));
    EXPECT_EQ(row->selectedIndex(), -1);
    host.settle();
    EXPECT_EQ(row->offset(), 0); // nothing to reveal
}

TEST(FilterPillRow, RevealsTheSelectedPillClearOfTheEdges)
{
    test::ThemeGuard theme;
    PillRowHost host(30, 500);
    FilterPillRow* row = host.row;
    const double margin = 64; // a quarter of 500 is wider

    // Selecting a pill far to the right brings it in to stand one margin from the right edge.
    row->setValue(20);
    host.settle();
    QWidget* cell = row->pillCell(20);
    EXPECT_NEAR(cell->mapTo(row, QPoint(0, 0)).x() + cell->width(), row->width() - margin, 1.5);
    EXPECT_TRUE(row->canScrollBack());

    // A pill just left of the viewport comes in to stand one margin from the left.
    row->setValue(12);
    host.settle();
    cell = row->pillCell(12);
    EXPECT_NEAR(cell->mapTo(row, QPoint(0, 0)).x(), margin, 1.5);

    // A narrow row uses a quarter of its width.
    PillRowHost narrow(30, 200);
    narrow.row->setValue(10);
    narrow.settle();
    cell = narrow.row->pillCell(10);
    EXPECT_NEAR(cell->mapTo(narrow.row, QPoint(0, 0)).x() + cell->width(), narrow.row->width() - 50, 1.5);
}

} // namespace
} // namespace tolvik
