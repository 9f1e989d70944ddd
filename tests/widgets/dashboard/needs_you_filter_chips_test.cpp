#include "widgets/dashboard/needs_you_filter_chips.h"

#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace tolvik {
namespace {

TEST(NeedsYouFilterChip, ShowsTheChosenOptionOrTheLabelAndClearsToNone)
{
    NeedsYouFilterChips chips;
    chips.resize(400, 40);
    chips.show();
    NeedsYouFilterChip* kind = chips.kindChip();
    QList<QVariant> told;
    QObject::connect(&chips, &NeedsYouFilterChips::kindChanged, [&told](const QVariant& value) { told << value; });

    struct Case
    {
        const char* what;
        QVariant value;
        QString text;
        AppButtonVariant look;
        bool clear;
    };
    const Case cases[] = {
        {"none", QVariant(), QStringLiteral("Kind"), AppButtonVariant::outline, false},
        {"a value no option has", QVariant(QStringLiteral("dance")), QStringLiteral("Kind"), AppButtonVariant::outline, false},
        {"a chosen kind", QVariant(QStringLiteral("review")), QStringLiteral("Review"), AppButtonVariant::secondary, true},
    };
    for (const Case& c : cases) {
        kind->setValue(c.value);
        ASSERT_NE(kind->trigger(), nullptr) << c.what;
        EXPECT_EQ(kind->trigger()->label(), c.text) << c.what;
        EXPECT_EQ(kind->trigger()->variant(), c.look) << c.what;
        EXPECT_EQ(kind->clearButton()->isVisibleTo(kind), c.clear) << c.what;
    }
    EXPECT_EQ(kind->clearButton()->toolTip(), QStringLiteral("Clear kind"));

    kind->clearButton()->activate();
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told.first().isValid()) << "clearing passes none";
    chips.setFilters(QVariant(), told.first());
    EXPECT_EQ(kind->trigger()->label(), QStringLiteral("Kind"));
    EXPECT_FALSE(kind->clearButton()->isVisibleTo(kind));

    chips.setFilters(QVariant(QStringLiteral("goal")), QVariant());
    EXPECT_EQ(chips.groupChip()->trigger()->label(), QStringLiteral("Goal"));
    EXPECT_EQ(chips.groupChip()->selectedIndex(), 1);
}

} // namespace
} // namespace tolvik
