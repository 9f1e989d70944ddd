#include "widgets/cycles/cycle_chip.h"
#include "widgets/cycles/cycle_picker.h"

#include "utils/json/json.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/app_badge.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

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

} // namespace
} // namespace tolvik
