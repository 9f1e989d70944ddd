#include "widgets/dashboard/dashboard_header.h"
#include "widgets/dashboard/needs_you_filter_controls.h"

#include "widgets/feature_layout/tabbed_section_header.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

class NeedsYouHeaderControlsTest : public ::testing::Test
{
protected:
    template<typename W>
    W* mount(W* widget, int width = 1000)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 600);
        widget->setParent(window.get());
        widget->setGeometry(0, 0, width, widget->sizeHint().height());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return widget;
    }
    std::unique_ptr<QWidget> window;
};

QString needsYouCountShown(const DashboardHeader& header)
{
    const auto labels = header.findChildren<ThemedLabel*>(QStringLiteral("needs-you-count"));
    return labels.isEmpty() ? QString() : labels.first()->text();
}

TEST_F(NeedsYouHeaderControlsTest, FilterButtonCountsWhatIsOn)
{
    auto* button = mount(new NeedsYouFilterButton({}));
    EXPECT_EQ(button->tooltip(), QStringLiteral("Filters"));
    EXPECT_EQ(button->badgeCount(), 0);
    button->setFilters({NeedsYouGroup::project, AttentionKind::look});
    EXPECT_EQ(button->tooltip(), QStringLiteral("Filters, 2 on"));
    EXPECT_EQ(button->badgeCount(), 2);
    QSignalSpy pressed(button, &NeedsYouFilterButton::pressed);
    QTest::mouseClick(button->button(), Qt::LeftButton);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(NeedsYouHeaderControlsTest, ChipsShowTheChoiceAndClearIt)
{
    const AttentionCounts counts = AttentionCounts::fromJson({{"open", 2}, {"by_kind", {{"decide", 2}}}});
    auto* chips = mount(new NeedsYouFilterChips({NeedsYouGroup::goal, std::nullopt}, counts));
    QList<NeedsYouFilters> chosen;
    QObject::connect(chips, &NeedsYouFilterChips::filtersChosen,
                     [&chosen](const NeedsYouFilters& filters) { chosen.append(filters); });

    ASSERT_NE(chips->groupChip()->trigger(), nullptr);
    EXPECT_EQ(chips->groupChip()->trigger()->label(), QStringLiteral("Goal"));
    EXPECT_EQ(chips->groupChip()->trigger()->variant(), AppButtonVariant::secondary);
    ASSERT_NE(chips->groupChip()->clearButton(), nullptr);
    ASSERT_NE(chips->kindChip()->trigger(), nullptr);
    EXPECT_EQ(chips->kindChip()->trigger()->label(), QStringLiteral("Kind"));
    EXPECT_EQ(chips->kindChip()->trigger()->variant(), AppButtonVariant::outline);
    EXPECT_EQ(chips->kindChip()->clearButton(), nullptr);
    // A kind without open items is still offered, with "0 open".
    const auto& kinds = chips->kindChip()->picker()->options();
    ASSERT_EQ(kinds.size(), 6);
    EXPECT_EQ(kinds[0].description, QStringLiteral("2 open"));
    EXPECT_EQ(kinds[5].description, QStringLiteral("0 open"));

    QTest::mouseClick(chips->groupChip()->clearButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], NeedsYouFilters{});
}

TEST_F(NeedsYouHeaderControlsTest, HeaderTabsCountAndPulseDot)
{
    EXPECT_EQ(needsYouRoute(), QStringLiteral("/home"));
    EXPECT_EQ(needsYouRoute(QStringLiteral("a/b c")), QStringLiteral("/home/a%2Fb%20c"));
    EXPECT_EQ(dashboardTabRoute(DashboardTab::pulse), QStringLiteral("/home/pulse"));
    EXPECT_EQ(DashboardHeader::preferredHeight(true), 100);
    EXPECT_EQ(DashboardHeader::preferredHeight(false), 56);

    auto* header = mount(new DashboardHeader({QStringLiteral("Home"), DashboardTab::needs, true, 0, 3}));
    QSignalSpy routes(header, &DashboardHeader::routeRequested);
    EXPECT_TRUE(needsYouCountShown(*header).isEmpty());
    EXPECT_EQ(header->findChildren<QWidget*>(QStringLiteral("pulse-unseen-dot")).size(), 1);

    header->setValues({QStringLiteral("Home"), DashboardTab::needs, true, 12, 3});
    EXPECT_EQ(needsYouCountShown(*header), QStringLiteral("12"));
    header->section()->open(QStringLiteral("needs"));
    EXPECT_EQ(routes.count(), 0) << "the selected tab does not navigate";
    header->section()->open(QStringLiteral("pulse"));
    ASSERT_EQ(routes.count(), 1);
    EXPECT_EQ(routes[0][0].toString(), QStringLiteral("/home/pulse"));

    // On the Pulse tab the dot is never shown; guests see no tabs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    header->setValues({QStringLiteral("Home"), DashboardTab::pulse, true, 12, 9});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(header->findChildren<QWidget*>(QStringLiteral("pulse-unseen-dot")).isEmpty());
    header->setValues({QStringLiteral("Home"), DashboardTab::needs, false, 12, 9});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(header->section()->tabs(), nullptr);
}

} // namespace
} // namespace tolvik
