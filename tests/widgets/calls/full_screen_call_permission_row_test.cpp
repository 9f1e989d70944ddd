#include "screens/settings/full_screen_call_permission_row.h"

#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

TEST(FullScreenCallPermissionRowTest, ShowsOnlyWhileDeniedAndAsksAgainOnRefresh)
{
    FullScreenCallPermission answer = FullScreenCallPermission::denied;
    int reads = 0;
    int opened = 0;
    FullScreenCallPermissionRow::Options options;
    options.resolve = [&]() -> QCoro::Task<FullScreenCallPermission> {
        ++reads;
        co_return answer;
    };
    options.openSettings = [&]() -> QCoro::Task<void> {
        ++opened;
        co_return;
    };
    QWidget host;
    auto* row = new FullScreenCallPermissionRow(options, &host);
    host.show();
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 1; }));
    EXPECT_TRUE(row->isVisibleTo(&host));
    QTest::mouseClick(row->openButton(), Qt::LeftButton);
    EXPECT_TRUE(test::pumpUntil([&] { return opened == 1; }));

    answer = FullScreenCallPermission::granted;
    row->refresh();
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 2; }));
    EXPECT_FALSE(row->isVisibleTo(&host));
    answer = FullScreenCallPermission::unknown;
    row->refresh();
    ASSERT_TRUE(test::pumpUntil([&] { return reads == 3; }));
    EXPECT_FALSE(row->isVisibleTo(&host));
}

} // namespace
} // namespace tolvik
