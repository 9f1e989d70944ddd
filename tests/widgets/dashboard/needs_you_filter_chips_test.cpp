#include "widgets/dashboard/needs_you_filter_controls.h"

#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVariant>

namespace tolvik {
namespace {

// A chip reads its chosen option in the secondary look, or its label in the outline look when
// nothing is chosen or the value names no option; only a chosen one can be cleared, to none.
TEST(NeedsYouFilterChip, ShowsTheChosenOptionOrTheLabelAndClearsToNone)
{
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
        NeedsYouFilterChip chip(QStringLiteral("Kind"), needsYouKindPickerOptions(AttentionCounts{}), c.value);
        chip.resize(300, 40);
        chip.show();
        ASSERT_NE(chip.trigger(), nullptr) << c.what;
        EXPECT_EQ(chip.trigger()->label(), c.text) << c.what;
        EXPECT_EQ(chip.trigger()->variant(), c.look) << c.what;
        EXPECT_EQ(chip.clearButton() != nullptr, c.clear) << c.what;
        if (!chip.clearButton())
            continue;
        EXPECT_EQ(chip.clearButton()->toolTip(), QStringLiteral("Clear kind"));
        QList<QVariant> told;
        QObject::connect(&chip, &NeedsYouFilterChip::chosen, [&told](const QVariant& value) { told << value; });
        QTest::mouseClick(chip.clearButton(), Qt::LeftButton);
        ASSERT_EQ(told.size(), 1) << c.what;
        EXPECT_FALSE(told.first().isValid()) << "clearing passes none";
    }
}

} // namespace
} // namespace tolvik
