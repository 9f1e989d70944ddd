#include "widgets/chat/room_chrome/header_count_button.h"

#include "support/ui/paint_count.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

HeaderCountIconButtonConfig countButtonConfig(const char* tooltip, std::optional<QString> spoken = std::nullopt,
                                              qint64 count = 0)
{
    HeaderCountIconButtonConfig config;
    config.icon = 0xE259;
    config.tooltip = QString::fromLatin1(tooltip);
    config.spokenLabel = std::move(spoken);
    config.count = count;
    return config;
}

// A header gives its buttons a config on every room it shows. What a screen reader reads
// follows the config given last, whatever came before; an equal config repaints nothing.
TEST(HeaderCountIconButtonTest, TheSpokenNameFollowsTheLastConfigAndAnEqualOneRepaintsNothing)
{
    QWidget window;
    auto* button = new HeaderCountIconButton(countButtonConfig("Threads"), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AppIconButton* inner = button->button();

    struct Step
    {
        HeaderCountIconButtonConfig config;
        QString spoken;
    };
    const QList<Step> steps = {
        {countButtonConfig("Threads", QStringLiteral("Threads, 3 in this chat")), QStringLiteral("Threads, 3 in this chat")},
        {countButtonConfig("Threads"), QStringLiteral("Threads")},
        {countButtonConfig("Threads", QStringLiteral("Threads, 1 unread"), 1), QStringLiteral("Threads, 1 unread")},
        {countButtonConfig("Pinned", QStringLiteral("Threads, 1 unread"), 1), QStringLiteral("Threads, 1 unread")},
        {countButtonConfig("Pinned"), QStringLiteral("Pinned")},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.spoken.toStdString());
        button->setConfig(step.config);
        EXPECT_EQ(inner->accessibleName(), step.spoken);
        EXPECT_EQ(inner->toolTip(), step.config.tooltip);
        EXPECT_EQ(button->badge() != nullptr, step.config.count >= 1);
    }

    test::PaintCount painted{inner};
    painted.countAfter([&] { button->setConfig(steps.last().config); });
    EXPECT_EQ(painted.count(inner), 0);
    HeaderCountIconButtonConfig selected = steps.last().config;
    selected.selected = true;
    painted.countAfter([&] { button->setConfig(selected); });
    EXPECT_GE(painted.count(inner), 1) << "selected, on its tint";
}

} // namespace
} // namespace tolvik
