#include "widgets/wallet/tracked_block_row.h"

#include "models/tasks/records/task.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/display/run_pauses.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/wallet/tracked_block_line.h"

#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class TrackedBlockRowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }
    static Instant at(int hour, int minute) { return *instantFromDateTime(QDateTime(QDate(2024, 5, 1), QTime(hour, minute), localTimeZone())); }
    static TimeEntry piece(const char* id, int fromHour, std::optional<int> toHour, const char* source = "timer")
    {
        TimeEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.source = QString::fromLatin1(source);
        entry.startedAt = at(fromHour, 0);
        if (toHour)
            entry.endedAt = at(*toHour, 0);
        entry.running = !toHour;
        entry.minutes = toHour ? (*toHour - fromHour) * 60 : 0;
        return entry;
    }
    static TimeEntry onTask(TimeEntry entry, const char* taskId)
    {
        entry.allocations = {TimeAllocation{QString::fromLatin1(taskId), entry.minutes, std::nullopt, std::nullopt}};
        return entry;
    }
    TrackedBlockRowFields fields(std::vector<TimeEntry> entries, bool trackerAllowed, bool narrow = false)
    {
        TrackedBlockRowFields f{TimeRun(std::move(entries))};
        f.week = at(0, 0);
        f.trackerAllowed = trackerAllowed;
        f.narrow = narrow;
        f.now = at(14, 0);
        f.tasks = [](const QString& id) -> std::optional<TrackedBlockTask> {
            if (id == QLatin1String("t1"))
                return TrackedBlockTask{id, QStringLiteral("Fix login"), false};
            if (id == QLatin1String("draft"))
                return TrackedBlockTask{id, QStringLiteral("Drafted"), true};
            return std::nullopt;
        };
        return f;
    }
    static void click(TrackedBlockRow& row)
    {
        QWidget* target = row.line()->row();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    }
};

TEST_F(TrackedBlockRowTest, AnUnsortedTrackerBlockOffersATaskOnceEndedAndWhileAllowed)
{
    const TrackedBlockPlan running = trackedBlockPlan(fields({piece("a", 9, std::nullopt, "activity")}, true));
    EXPECT_FALSE(running.offersChooseTask) << "a running block is not moved";
    EXPECT_EQ(running.title, QStringLiteral("Unsorted"));

    TrackedBlockRow ended(fields({piece("a", 9, 10, "activity")}, true));
    ASSERT_TRUE(ended.plan().offersChooseTask);
    ASSERT_NE(ended.line()->chooseTaskButton(), nullptr);
    QSignalSpy chosen(&ended, &TrackedBlockRow::chooseTaskRequested);
    ended.resize(640, 60);
    ended.show();
    QTest::mouseClick(ended.line()->chooseTaskButton(), Qt::LeftButton, {},
                      ended.line()->chooseTaskButton()->rect().center());
    ASSERT_EQ(chosen.count(), 1);
    const auto request = chosen.at(0).at(0).value<TrackedBlockRequest>();
    EXPECT_EQ(request.entry.id, QStringLiteral("a"));
    EXPECT_EQ(request.week, at(0, 0));

    const TrackedBlockPlan barred = trackedBlockPlan(fields({piece("a", 9, 10, "activity")}, false));
    EXPECT_FALSE(barred.offersChooseTask) << "the time tracker feature is not allowed";
    EXPECT_FALSE(barred.trackerMode);
    EXPECT_EQ(barred.tap, TrackedBlockTap::none) << "a plain block without a task";
}

TEST_F(TrackedBlockRowTest, TheTapFollowsTheModeAndTheWindowWidth)
{
    struct Case
    {
        const char* name;
        TimeEntry entry;
        bool allowed;
        bool narrow;
        TrackedBlockTap tap;
        std::optional<bool> lineExpanded;
    };
    const std::vector<Case> cases{
        {"timer without a task", piece("a", 9, 10), true, false, TrackedBlockTap::none, std::nullopt},
        {"timer on an unknown task", onTask(piece("a", 9, 10), "gone"), true, false, TrackedBlockTap::none, std::nullopt},
        {"timer on a task", onTask(piece("a", 9, 10), "t1"), true, false, TrackedBlockTap::openTask, std::nullopt},
        {"tracker, not allowed", onTask(piece("a", 9, 10, "activity"), "t1"), false, false, TrackedBlockTap::openTask,
         std::nullopt},
        {"tracker, wide", piece("a", 9, 10, "activity"), true, false, TrackedBlockTap::toggle, false},
        {"tracker, narrow", piece("a", 9, 10, "agent"), true, true, TrackedBlockTap::sheet, std::nullopt},
    };
    for (const Case& c : cases) {
        const TrackedBlockPlan plan = trackedBlockPlan(fields({c.entry}, c.allowed, c.narrow));
        EXPECT_EQ(plan.tap, c.tap) << c.name;
        EXPECT_EQ(plan.lineExpanded, c.lineExpanded) << c.name;
    }

    TrackedBlockRow plain(fields({piece("a", 9, 10)}, true));
    QSignalSpy opened(&plain, &TrackedBlockRow::openTaskRequested);
    QSignalSpy toggled(&plain, &TrackedBlockRow::toggleRequested);
    plain.resize(640, 60);
    plain.show();
    click(plain);
    EXPECT_EQ(opened.count() + toggled.count(), 0) << "a block that cannot be tapped tells nothing";

    TrackedBlockRow onTaskRow(fields({onTask(piece("a", 9, 10), "t1")}, true));
    QSignalSpy openedTask(&onTaskRow, &TrackedBlockRow::openTaskRequested);
    onTaskRow.resize(640, 60);
    onTaskRow.show();
    click(onTaskRow);
    ASSERT_EQ(openedTask.count(), 1);
    EXPECT_EQ(openedTask.at(0).at(0).toString(), QStringLiteral("t1"));
    EXPECT_EQ(onTaskRow.plan().title, QStringLiteral("Fix login"));

    TrackedBlockRow narrow(fields({piece("a", 9, 10, "activity")}, true, true));
    QSignalSpy sheet(&narrow, &TrackedBlockRow::sheetRequested);
    narrow.resize(400, 60);
    narrow.show();
    click(narrow);
    EXPECT_EQ(sheet.count(), 1) << "below 768 a tracker block opens the sheet";
}

TEST_F(TrackedBlockRowTest, AnOpenTrackerRowHoldsItsDetailsOnlyOnAWideWindow)
{
    int built = 0;
    auto withDetails = [&](bool narrow, bool expanded) {
        TrackedBlockRowFields f = fields({onTask(piece("a", 9, 10, "activity"), "draft")}, true, narrow);
        f.expanded = expanded;
        f.details = [&built](const TrackedBlockRequest& request) -> QWidget* {
            ++built;
            EXPECT_EQ(request.draftTaskId, std::optional<QString>(QStringLiteral("draft")));
            return new QLabel(QStringLiteral("details"));
        };
        return f;
    };
    TrackedBlockRow open(withDetails(false, true));
    EXPECT_TRUE(open.line()->isOpenCard());
    EXPECT_EQ(open.plan().tag, std::optional<QString>(QStringLiteral("Draft")));
    EXPECT_EQ(built, 1);
    TrackedBlockRow closed(withDetails(false, false));
    EXPECT_FALSE(closed.line()->isOpenCard());
    TrackedBlockRow narrow(withDetails(true, true));
    EXPECT_FALSE(narrow.line()->isOpenCard());
    EXPECT_EQ(built, 1) << "closed and narrow rows build no details";
}

TEST_F(TrackedBlockRowTest, AnEndedTimerRunFoldsOpenItsPauses)
{
    TimeEntry first = onTask(piece("a", 9, 10), "t1");
    TimeEntry second = onTask(piece("b", 11, 12), "t1");
    second.resumedFromId = first.id;
    TrackedBlockRow row(fields({first, second}, true));
    ASSERT_NE(row.pauses(), nullptr);
    EXPECT_EQ(row.plan().spanMinutes, 120);
    TimerRunPauses* pauses = row.pauses();
    EXPECT_FALSE(pauses->expanded());
    EXPECT_EQ(pauses->list(), nullptr);
    EXPECT_EQ(pauses->toggle()->text(), QStringLiteral("paused 1h · 1 pause"));
    Q_EMIT pauses->toggle()->tapped();
    ASSERT_NE(pauses->list(), nullptr);
    ASSERT_EQ(pauses->list()->lines().size(), 1u);
    Q_EMIT pauses->toggle()->tapped();
    EXPECT_FALSE(pauses->expanded());

    TimeEntry live = second;
    live.endedAt.reset();
    live.running = true;
    TrackedBlockRow running(fields({first, live}, true));
    EXPECT_EQ(running.pauses(), nullptr) << "a running run shows no pauses";
    EXPECT_EQ(running.line()->durationText(), QStringLiteral("Running"));
    EXPECT_TRUE(running.line()->timeText().endsWith(QStringLiteral("now")));
    TrackedBlockRow tracker(fields({piece("c", 9, 10, "activity"), piece("d", 11, 12, "activity")}, true));
    EXPECT_EQ(tracker.pauses(), nullptr) << "tracker runs show no pauses";
}

} // namespace
} // namespace tolvik
