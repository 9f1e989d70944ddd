// A tracked block's title drawn as a link.
#include "widgets/time_tracking/tracker_title_link.h"

#include "support/pump_until.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kLongTitle = QStringLiteral("Move the billing export to the new ledger and tell the finance team when it runs");

TEST(TrackerTitleLink, LongTitlesWrapUpToTheirLinesAndTheLastIsCut)
{
    const TextStyle style = AppleTypography::bodySmStyle();
    TrackerTitleLink two(kLongTitle, style, 2);
    TrackerTitleLink one(kLongTitle, style, 1);
    const int wide = QFontMetrics(style.toFont()).horizontalAdvance(kLongTitle) + 20;
    const int narrow = wide / 4;

    EXPECT_EQ(two.linesFor(wide), QStringList{kLongTitle}) << "room enough: the whole title on one line";
    const QStringList wrapped = two.linesFor(narrow);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(kLongTitle.startsWith(wrapped[0]));
    EXPECT_TRUE(wrapped[1].endsWith(QChar(0x2026))) << wrapped[1].toStdString();
    const QStringList cut = one.linesFor(narrow);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut[0].endsWith(QChar(0x2026)));
    EXPECT_EQ(two.heightForWidth(narrow), 2 * two.heightForWidth(wide)) << "two lines are twice as tall";
    EXPECT_EQ(one.heightForWidth(narrow), one.heightForWidth(wide));
    EXPECT_TRUE(two.linesFor(0).isEmpty());
}

TEST(TrackerTitleLink, InANarrowRowItTakesTheHeightOfItsLines)
{
    const TextStyle style = AppleTypography::bodySmStyle();
    QWidget row;
    auto* column = new QVBoxLayout(&row);
    column->setContentsMargins(0, 0, 0, 0);
    auto* link = new TrackerTitleLink(kLongTitle, style, 2);
    column->addWidget(link);
    column->addStretch();
    const int oneLine = link->heightForWidth(10'000);
    row.resize(QFontMetrics(style.toFont()).horizontalAdvance(kLongTitle) / 4, 200);
    row.show();
    ASSERT_TRUE(test::pumpUntil([&] { return link->height() == 2 * oneLine; }, 5000))
        << link->width() << "x" << link->height();
    EXPECT_LE(link->width(), row.width());
}

TEST(TrackerTitleLink, ATapIsToldAndScreenReadersHearALink)
{
    TrackerTitleLink link(QStringLiteral("Fix login"), AppleTypography::bodySmStyle(), 1);
    link.show();
    QSignalSpy taps(&link, &AppInteraction::tapped);
    QTest::mouseClick(&link, Qt::LeftButton, {}, link.rect().center());
    EXPECT_EQ(taps.count(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&link);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Link);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Fix login"));
    link.setTitle(QStringLiteral("Fix sign-in"));
    EXPECT_EQ(link.title(), QStringLiteral("Fix sign-in"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Fix sign-in"));
}

} // namespace
} // namespace tolvik
