#include "widgets/tasks/sections/task_rewards_section.h"

#include "screens/tasks/editor/task_editor_sections.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskRewardsSectionTest, ChipsShowTheNetPerCurrencyInTheFixedOrder)
{
    const QMap<QString, qint64> costs{{QStringLiteral("knowledge"), 5}, {QStringLiteral("credits"), 10},
                                      {QStringLiteral("time"), 1}};
    const QMap<QString, qint64> rewards{{QStringLiteral("tokens"), 3}, {QStringLiteral("knowledge"), 25},
                                        {QStringLiteral("stars"), 9}};
    const TaskRewardsSection section(costs, rewards);
    EXPECT_EQ(section.chipTexts(),
              (QStringList{QStringLiteral("-1 Time"), QStringLiteral("+20 Knowledge"), QStringLiteral("-10 Credits"),
                           QStringLiteral("+3 Tokens")}));
}

TEST(TaskRewardsSectionTest, BalancedCostsAndRewardsShowNothing)
{
    const QMap<QString, qint64> five{{QStringLiteral("credits"), 5}};
    EXPECT_TRUE(taskNetRewards(five, five).isEmpty());
    const TaskRewardsSection section(five, five);
    EXPECT_TRUE(section.chipTexts().isEmpty());
    EXPECT_EQ(section.sizeHint().height(), 0);
}

TEST(TaskScreenshotAddressTest, OnlyPublicWebAddressesAreTaken)
{
    const QList<std::pair<const char*, bool>> cases = {
        {"https://shots.example.com/a.png", true}, {"HTTP://example.com/a.png", true},
        {"file:///etc/passwd", false},             {"javascript:alert(1)", false},
        {"ftp://example.com/a.png", false},        {"http://127.0.0.1:8080/a.png", false},
        {"http://localhost/a.png", false},         {"http://192.168.1.4/a.png", false},
        {"http://10.0.0.1/a.png", false},          {"http://169.254.169.254/latest", false},
        {"http://[::1]/a.png", false},             {"not a url", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(taskScreenshotAddressAllowed(QString::fromLatin1(url)), allowed) << url;
}

} // namespace
} // namespace tolvik
