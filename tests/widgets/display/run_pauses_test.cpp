#include "widgets/display/run_pauses.h"

#include "support/fakes/fake_clock.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QAccessible>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class RunPauses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        QLocale::setDefault(QLocale(QStringLiteral("en_GB")));
        clock.setWallClock(local(QDate(2025, 3, 4), QTime(15, 0)));
    }
    void TearDown() override
    {
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }
    static Instant local(QDate date, QTime time) { return *instantFromDateTime(QDateTime(date, time, localTimeZone())); }
    static TimeEntry piece(const char* id, Instant start, Instant end, const char* resumes = nullptr)
    {
        TimeEntry entry;
        entry.id = QString::fromLatin1(id);
        entry.userId = QStringLiteral("u1");
        entry.startedAt = start;
        entry.endedAt = end;
        if (resumes)
            entry.resumedFromId = QString::fromLatin1(resumes);
        return entry;
    }
    TimeRun run() const
    {
        const QDate today(2025, 3, 4);
        const QDate yesterday(2025, 3, 3);
        return TimeRun({piece("a", local(yesterday, QTime(22, 0)), local(yesterday, QTime(23, 50))),
                        piece("b", local(today, QTime(0, 10)), local(today, QTime(9, 0)), "a"),
                        piece("c", local(today, QTime(9, 5)), local(today, QTime(10, 0)), "b")});
    }

    test::FakeClock clock;
};

TEST_F(RunPauses, TheToggleSumsThePausesAndTellsItsOpenState)
{
    RunPauseToggle toggle;
    toggle.setRun(run());
    EXPECT_EQ(toggle.text(), QStringLiteral("paused 25m · 2 pauses"));
    toggle.resize(toggle.sizeHint());
    toggle.show();
    QSignalSpy taps(&toggle, &AppInteraction::tapped);
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_EQ(taps.count(), 1);
    EXPECT_EQ(toggle.cursor().shape(), Qt::PointingHandCursor);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_TRUE(accessible->state().expandable);
    EXPECT_FALSE(accessible->state().expanded);
    toggle.setExpanded(true);
    EXPECT_TRUE(accessible->state().expanded);
}

TEST_F(RunPauses, LinesAskToEditTheirPauseAndTheEditorTakesItsPlace)
{
    RunPauseList list;
    list.resize(360, 200);
    list.show();
    const std::vector<TimeRunPause> pauses = run().pauses();
    ASSERT_EQ(pauses.size(), 2U);
    list.setPauses(pauses, true, clock.now());
    auto lines = list.lines();
    ASSERT_EQ(lines.size(), 2U);
    // A pause that began on an earlier day leads with its date; one of today shows only times.
    EXPECT_EQ(lines[0]->rangeText(), QStringLiteral("Mar 3, 23:50 – 00:10"));
    EXPECT_EQ(lines[0]->durationText(), QStringLiteral("20m"));
    EXPECT_EQ(lines[1]->rangeText(), QStringLiteral("09:00 – 09:05"));
    EXPECT_EQ(lines[1]->accessibleName(), QStringLiteral("Edit pause 09:00 – 09:05"));

    QSignalSpy edits(&list, &RunPauseList::editRequested);
    QApplication::processEvents();
    QTest::mouseClick(lines[1], Qt::LeftButton, {}, lines[1]->rect().center());
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).value<TimeRunPause>(), pauses[1]);

    auto* editor = new QWidget;
    list.setPauses(pauses, true, clock.now(), pauses[1].entryId, editor);
    EXPECT_EQ(list.editor(), editor);
    EXPECT_EQ(editor->parent(), &list);
    lines = list.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]->pause(), pauses[0]);

    // Being edited but with no editor given: a plain line.
    list.setPauses(pauses, true, clock.now(), pauses[1].entryId);
    EXPECT_EQ(list.lines().size(), 2U);
}

TEST_F(RunPauses, AReadOnlyListsLinesTakeNoTapsAndKeepTheirHeight)
{
    QWidget narrow;
    narrow.resize(400, 600); // below desktop width: tappable lines grow to touch targets
    RunPauseList list(&narrow);
    list.setGeometry(0, 0, 360, 300);
    narrow.show();
    const std::vector<TimeRunPause> pauses = run().pauses();
    list.setPauses(pauses, false, clock.now());
    RunPauseLine* plain = list.lines().front();
    QSignalSpy edits(&list, &RunPauseList::editRequested);
    QTest::mouseClick(plain, Qt::LeftButton, {}, plain->rect().center());
    EXPECT_EQ(edits.count(), 0);
    EXPECT_FALSE(plain->isInteractive());
    EXPECT_FALSE(plain->touchBoxApplies());
    const int plainHeight = plain->sizeHint().height();

    list.setPauses(pauses, true, clock.now());
    RunPauseLine* tappable = list.lines().front();
    EXPECT_TRUE(tappable->touchBoxApplies());
    EXPECT_GT(tappable->sizeHint().height(), plainHeight);
}

} // namespace
} // namespace tolvik
