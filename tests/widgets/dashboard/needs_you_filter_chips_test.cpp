#include "widgets/dashboard/needs_you_filter_controls.h"

#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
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

// The narrow panel: a row per option, the chosen one checked; a kind without open items says "0 open";
// tapping the chosen row clears it, another row chooses it, and the panel follows the stored value.
TEST(NeedsYouFilterSheet, ChoosesClearsAndFollowsTheStoredFilters)
{
    AttentionCounts counts = AttentionCounts::fromJson({{"open", 2}, {"by_kind", {{"decide", 2}}}});
    NeedsYouFilterSheet sheet(NeedsYouFilters{}.withKind(AttentionKind::decide), counts);
    sheet.resize(360, 600);
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.show();
    QCoreApplication::processEvents();
    ASSERT_NE(sheet.rowFor(QStringLiteral("kind:review")), nullptr);
    EXPECT_EQ(sheet.detailOf(QStringLiteral("kind:review")), QStringLiteral("0 open"));
    EXPECT_TRUE(sheet.isChecked(QStringLiteral("kind:decide")));
    EXPECT_FALSE(sheet.isChecked(QStringLiteral("group:goal")));

    QSignalSpy chosen(&sheet, &NeedsYouFilterSheet::filtersChosen);
    QTest::mouseClick(sheet.rowFor(QStringLiteral("kind:decide")), Qt::LeftButton);
    QTest::mouseClick(sheet.rowFor(QStringLiteral("group:goal")), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen[0].first().value<NeedsYouFilters>(), NeedsYouFilters{}) << "the chosen row again clears it";
    EXPECT_EQ(chosen[1].first().value<NeedsYouFilters>(),
              (NeedsYouFilters{NeedsYouGroup::goal, AttentionKind::decide}));

    sheet.setFilters(NeedsYouFilters{NeedsYouGroup::goal, std::nullopt});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isChecked(QStringLiteral("group:goal")));
    EXPECT_FALSE(sheet.isChecked(QStringLiteral("kind:decide")));
}

} // namespace
} // namespace tolvik
