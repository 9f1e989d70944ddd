#include "widgets/cycles/cycle_chip.h"
#include "widgets/cycles/cycle_picker.h"
#include "widgets/cycles/cycle_progress_bar.h"
#include "widgets/cycles/cycle_status_colors.h"
#include "widgets/display/cycle_progress_track.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include "utils/json/json.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

namespace tolvik {
namespace {

Cycle cycleWidgetsTestCycle(const char* id, const char* status, const char* name = nullptr)
{
    Cycle cycle;
    cycle.id = QString::fromUtf8(id);
    cycle.number = 4;
    cycle.status = cycleStatusFromString(QString::fromUtf8(status));
    if (name)
        cycle.name = QString::fromUtf8(name);
    return cycle;
}

TEST(CycleChipTest, ShowsAKnownCycleWhileCyclesAreOnAndTheWindowIsWideEnough)
{
    struct Case
    {
        const char* name;
        std::optional<QString> label;
        bool cyclesShown;
        double windowWidth;
        bool shown;
    };
    const QList<Case> cases{
        {"a known cycle at 1024", QStringLiteral("Polish"), true, 1024, true},
        {"one point too narrow", QStringLiteral("Polish"), true, 1023, false},
        {"no cycle, or one not loaded", std::nullopt, true, 1400, false},
        {"cycles switched off", QStringLiteral("Polish"), false, 1400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* chip = new CycleChip(&row);
        chip->setCycleLabel(c.label);
        chip->setCyclesShown(c.cyclesShown);
        chip->setWindowWidth(c.windowWidth);
        EXPECT_EQ(chip->isShown(), c.shown);
        EXPECT_EQ(chip->isHidden(), !c.shown) << "a hidden chip takes no room in the row";
        auto* badge = chip->findChild<AppBadge*>(QStringLiteral("cycleChipBadge"));
        EXPECT_EQ(badge != nullptr, c.shown);
        if (badge) {
            EXPECT_EQ(badge->config().label, *c.label);
            EXPECT_EQ(chip->toolTip(), QStringLiteral("In ") + *c.label);
        }
    }

    // Made alone and put into a row later: never a window of its own, shown once in the row.
    auto* alone = new CycleChip;
    alone->setCycleLabel(QStringLiteral("Polish"));
    alone->setWindowWidth(1200);
    EXPECT_FALSE(alone->isVisible());
    QWidget row;
    alone->setParent(&row);
    EXPECT_FALSE(alone->isHidden());
}

TEST(CyclePickerTest, WhatShowsFollowsTheCyclesTheCurrentOneAndTheTrigger)
{
    const QList<Cycle> offered{cycleWidgetsTestCycle("a", "active"), cycleWidgetsTestCycle("u", "upcoming", "Next")};
    const QList<Cycle> doneOnly{cycleWidgetsTestCycle("d", "completed", "Old")};
    struct Case
    {
        const char* name;
        QList<Cycle> cycles;
        std::optional<QString> current;
        std::optional<QString> trigger;
        bool enabled;
        bool cyclesShown;
        bool shown;
    };
    const QList<Case> cases{
        {"offered cycles, enabled", offered, std::nullopt, std::nullopt, true, true, true},
        {"cycles off", offered, std::nullopt, std::nullopt, true, false, false},
        {"nothing offered and no current cycle", doneOnly, std::nullopt, QStringLiteral("Move to cycle"), true, true, false},
        {"a done current cycle still reads", doneOnly, QStringLiteral("d"), std::nullopt, false, true, true},
        {"no trigger, not enabled, no current cycle", offered, std::nullopt, std::nullopt, false, true, false},
        {"the bulk bar's button while not enabled", offered, std::nullopt, QStringLiteral("Move to cycle"), false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CyclePicker picker;
        picker.setCycles(c.cycles);
        picker.setCurrentCycleId(c.current);
        picker.setTriggerLabel(c.trigger);
        picker.setMoveEnabled(c.enabled);
        picker.setCyclesShown(c.cyclesShown);
        EXPECT_EQ(picker.isShown(), c.shown);
    }

    CyclePicker done;
    done.setCycles(doneOnly + offered);
    done.setCurrentCycleId(QStringLiteral("d"));
    EXPECT_EQ(done.picker()->shownText(), QStringLiteral("Old")) << "shown though it cannot be chosen again";
    QStringList names;
    for (const PickerOption& option : done.picker()->options())
        names.append(option.displayName);
    EXPECT_EQ(names, (QStringList{"No cycle", "Cycle 4", "Next"}));
}

TEST(CyclePickerTest, APickOfAnotherCycleIsToldAndTheCurrentOneIsNot)
{
    CyclePicker picker;
    picker.setCycles({cycleWidgetsTestCycle("a", "active"), cycleWidgetsTestCycle("u", "upcoming")});
    picker.setCurrentCycleId(QStringLiteral("a"));
    picker.setTaskIds({QStringLiteral("t1")});
    QSignalSpy picked(&picker, &CyclePicker::cyclePicked);

    picker.choose(QStringLiteral("a"));
    EXPECT_EQ(picked.count(), 0);
    picker.choose(QStringLiteral("u"));
    picker.choose(CyclePicker::kNoCycleId);
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0).at(0).toString(), QStringLiteral("u"));
    EXPECT_EQ(picked.at(1).at(0).toString(), QString()) << "no cycle";

    picker.setBusy(true);
    picker.choose(QStringLiteral("u"));
    EXPECT_EQ(picked.count(), 2) << "nothing while a move runs";

    CyclePicker bulk;
    bulk.setCycles({cycleWidgetsTestCycle("a", "active")});
    bulk.setTriggerLabel(QStringLiteral("Move to cycle"));
    QSignalSpy bulkPicked(&bulk, &CyclePicker::cyclePicked);
    bulk.choose(QStringLiteral("a"));
    EXPECT_EQ(bulkPicked.count(), 0) << "the bulk button with nothing selected moves nothing";
    bulk.setTaskIds({QStringLiteral("t1"), QStringLiteral("t2")});
    bulk.choose(QStringLiteral("a"));
    EXPECT_EQ(bulkPicked.count(), 1);
}

TEST(CycleProgressBarTest, ShowsTheWholePercentAndTheCaptionOfItsProgress)
{
    struct Case
    {
        const char* name;
        CycleProgress progress;
        const char* percent;
        const char* counts;
        const char* awaiting;
    };
    CycleProgress hours;
    hours.percentComplete = 35;
    hours.completedCount = 1;
    hours.scopeCount = 4;
    hours.completedHours = 3.5;
    hours.scopeHours = 10;
    hours.awaitingConfirmationCount = 2;
    CycleProgress twoThirds;
    twoThirds.percentComplete = 66.7;
    twoThirds.completedCount = 2;
    twoThirds.scopeCount = 3;
    CycleProgress eighth;
    eighth.percentComplete = 12.5;
    const QList<Case> cases{
        {"nothing in scope", CycleProgress{}, "0%", "0 of 0 quests", ""},
        {"hours and tasks awaiting confirmation", hours, "35%", "1 of 4 quests · 3.5h of 10h", " · 2 awaiting confirmation"},
        {"66.7 rounds up", twoThirds, "67%", "2 of 3 quests", ""},
        {"a half rounds away from zero", eighth, "13%", "0 of 0 quests", ""},
    };
    CycleProgressBar bar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar.setProgress(c.progress);
        EXPECT_EQ(bar.percentText(), QString::fromUtf8(c.percent));
        EXPECT_EQ(bar.caption().counts, QString::fromUtf8(c.counts));
        EXPECT_EQ(bar.caption().awaiting, QString::fromUtf8(c.awaiting));
        EXPECT_DOUBLE_EQ(bar.track()->percentage(), c.progress.percentComplete);
    }
}

TEST(CycleProgressTrackTest, FillsByThePercentHeldToTheTrack)
{
    struct Case
    {
        double percent;
        double fraction;
    };
    for (const Case& c : QList<Case>{{140, 1}, {-5, 0}, {25, 0.25}, {std::numeric_limits<double>::quiet_NaN(), 0}}) {
        const CycleProgressTrack track(c.percent);
        EXPECT_DOUBLE_EQ(track.fraction(), c.fraction) << c.percent;
        EXPECT_EQ(track.height(), 6);
    }
}

TEST(CycleStatusColorsTest, EachStatusHasItsInkOrThePrimaryColour)
{
    const AppTokens& tokens = currentTokens();
    const QColor primary(10, 20, 200);
    struct Case
    {
        CycleStatus status;
        QColor dot;
        QColor text;
    };
    const QList<Case> cases{{CycleStatus::upcoming, tokens.ink(30), tokens.ink(50)},
                            {CycleStatus::active, primary, primary},
                            {CycleStatus::cooldown, tokens.ink(40), tokens.ink(60)},
                            {CycleStatus::completed, tokens.ink(20), tokens.ink(40)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(cycleStatusWireForm(c.status).toStdString());
        EXPECT_EQ(CycleStatusColors::cycleStatusDotColor(tokens, primary, c.status), c.dot);
        EXPECT_EQ(CycleStatusColors::cycleStatusTextColor(tokens, primary, c.status), c.text);
    }
    EXPECT_EQ(CycleStatusColors::cycleStatusDotColor(CycleStatus::active), CycleStatusColors::primary());
}

} // namespace
} // namespace tolvik
