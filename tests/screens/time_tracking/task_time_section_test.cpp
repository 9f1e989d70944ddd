#include "screens/tasks/editor/sections/task_time_section.h"

#include "dev_backend.h"
#include "http_message.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/wallet/currency_notifier.h"
#include "services/session/account_session.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_prompts.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/time_tracking/task_time_blocks.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TimeEntry sectionPiece(const QString& id, const QString& user, Instant start, std::optional<Instant> end, qint64 minutes)
{
    TimeEntry entry;
    entry.id = id;
    entry.userId = user;
    entry.startedAt = start;
    entry.endedAt = end;
    entry.running = !end;
    entry.minutes = minutes;
    entry.allocations.push_back(TimeAllocation{QStringLiteral("t1"), minutes, std::nullopt, std::nullopt});
    return entry;
}

TEST(TaskTimeRows, WhichRunsGetARowAndWhatTheyAddUp)
{
    const Instant now = Instant::fromSeconds(1714557600);
    const auto ago = [now](qint64 minutes) { return now.plusMicros(-minutes * 60'000'000); };
    TimeEntry done = sectionPiece(QStringLiteral("a"), QStringLiteral("me"), ago(120), ago(90), 30);
    TimeEntry zero = sectionPiece(QStringLiteral("z"), QStringLiteral("me"), ago(80), ago(79), 0);
    zero.mode = QStringLiteral("candidate");
    TimeEntry timer = sectionPiece(QStringLiteral("r"), QStringLiteral("me"), ago(10), std::nullopt, 0);
    TimeEntry theirs = sectionPiece(QStringLiteral("o"), QStringLiteral("bo"), ago(5), std::nullopt, 0);
    TimeEntry tracked = sectionPiece(QStringLiteral("k"), QStringLiteral("me"), ago(20), std::nullopt, 7);
    tracked.source = QStringLiteral("activity");
    tracked.runWorkedSeconds = 0;

    const std::vector<TimeEntry> entries{done, zero, timer, theirs, tracked};
    const std::vector<TimeRun> shown = shownTimeRuns(entries, QStringLiteral("me"), now);
    QStringList keys;
    for (const TimeRun& run : shown)
        keys.push_back(run.entries().front().id);
    // The zero-minute candidate, the own timer and the teammate's live run have no row.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("a"), QStringLiteral("k")}));

    // Never loaded or partial: the task's own figure.
    EXPECT_EQ(taskTimeTotal(std::nullopt, false, 95, std::nullopt, {}, QStringLiteral("t1"), now), 95);
    EXPECT_EQ(taskTimeTotal(entries, true, 95, tracked, shown, QStringLiteral("t1"), now), 95);
    // Loaded: finished minutes, the live tracked run by its clock (20), nothing from running timers.
    EXPECT_EQ(taskTimeTotal(entries, false, 95, tracked, shown, QStringLiteral("t1"), now), 30 + 20);
    EXPECT_EQ(taskTimeTotal(entries, false, 95, std::nullopt, shown, QStringLiteral("t1"), now), 30);
}

TEST(TaskTimeRows, AnUnchangedListKeepsItsRunsAndOnlyTheTimeMoves)
{
    const Instant now = Instant::fromSeconds(1714557600);
    const auto ago = [now](qint64 minutes) { return now.plusMicros(-minutes * 60'000'000); };
    TimeEntry done = sectionPiece(QStringLiteral("a"), QStringLiteral("me"), ago(120), ago(90), 30);
    TimeEntry tracked = sectionPiece(QStringLiteral("k"), QStringLiteral("me"), ago(20), std::nullopt, 7);
    tracked.source = QStringLiteral("activity");
    tracked.runWorkedSeconds = 0;
    QList<TimeEntry> list{done, tracked};

    TaskTimeRuns runs;
    EXPECT_FALSE(runs.loaded());
    EXPECT_EQ(runs.total(false, 95, std::nullopt, {}, QStringLiteral("t1"), now), 95) << "never loaded: the task's figure";
    EXPECT_TRUE(runs.update(&list));
    const std::vector<const TimeRun*> first = runs.shown(QStringLiteral("me"), now);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(runs.total(false, 95, tracked, first, QStringLiteral("t1"), now), 30 + 20);

    // The tick 30 s later over the same list: same runs, the live run counted by the new time.
    const QList<TimeEntry> same = list;
    EXPECT_FALSE(runs.update(&same));
    const Instant later = now.plusMicros(60 * 60'000'000LL);
    const std::vector<const TimeRun*> ticked = runs.shown(QStringLiteral("me"), later);
    EXPECT_EQ(ticked, first) << "the grouped runs are kept, not rebuilt";
    EXPECT_EQ(runs.total(false, 95, tracked, ticked, QStringLiteral("t1"), later), 30 + 80);

    // The store hands a new list (even one looking alike after a detach): regrouped from it.
    QList<TimeEntry> changed = list;
    changed.push_back(sectionPiece(QStringLiteral("b"), QStringLiteral("me"), ago(300), ago(240), 60));
    EXPECT_TRUE(runs.update(&changed));
    QStringList keys;
    for (const TimeRun* run : runs.shown(QStringLiteral("me"), now))
        keys.push_back(run->entries().front().id);
    EXPECT_EQ(keys.size(), 3);
    EXPECT_TRUE(keys.contains(QStringLiteral("b")));
    EXPECT_EQ(runs.total(false, 95, tracked, runs.shown(QStringLiteral("me"), now), QStringLiteral("t1"), now), 30 + 60 + 20);

    // The task's list gone from the store: back to the task's own figure.
    EXPECT_TRUE(runs.update(nullptr));
    EXPECT_FALSE(runs.loaded());
    EXPECT_EQ(runs.total(false, 95, std::nullopt, {}, QStringLiteral("t1"), now), 95);
}

class TaskTimeBlocks : public ::testing::Test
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
    test::FakeClock clock;
};

TEST_F(TaskTimeBlocks, TheRunningBlockOffersWhatItsEntryAllows)
{
    RunningBlock block(clock, clock);
    TimeEntry session = sectionPiece(QStringLiteral("s"), QStringLiteral("me"), clock.now(), std::nullopt, 0);
    session.source = QStringLiteral("session");
    block.setValues(session, QStringLiteral("Write docs"), QStringLiteral("t1"), false, false, false);
    EXPECT_EQ(block.sourceText(), QStringLiteral("Terminal · ends itself after 15 idle minutes"));
    EXPECT_TRUE(block.shownButtons().isEmpty()) << "no Pause and no Stop for a terminal";
    EXPECT_EQ(block.noteText(), QStringLiteral("Write docs"));

    TimeEntry candidate = sectionPiece(QStringLiteral("c"), QStringLiteral("me"), clock.now(), std::nullopt, 0);
    candidate.mode = QStringLiteral("candidate");
    candidate.runWorkedSeconds = 600;
    block.setValues(candidate, QStringLiteral("Write docs"), QStringLiteral("t1"), false, true, true);
    QStringList labels;
    for (AppButton* button : block.shownButtons())
        labels.push_back(button->label());
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Switch to manual"), QStringLiteral("Pause"), QStringLiteral("Stop")}));
    EXPECT_EQ(block.clockText(), QStringLiteral("10:00"));

    // A Pause pressed here spins it; the others are only disabled.
    block.show();
    QTest::mouseClick(block.pauseButton(), Qt::LeftButton, {}, block.pauseButton()->rect().center());
    block.setValues(candidate, QStringLiteral("Write docs"), QStringLiteral("t1"), true, true, true);
    EXPECT_TRUE(block.pauseButton()->isLoading());
    EXPECT_FALSE(block.stopButton()->isLoading());
    EXPECT_FALSE(block.switchButton()->isLoading());
    for (AppButton* button : block.shownButtons())
        EXPECT_FALSE(button->interactionEnabled());
    clock.advanceMs(2000);
    EXPECT_EQ(block.clockText(), QStringLiteral("10:02")) << "ticks each second while shown";
    block.hide();
    EXPECT_FALSE(block.ticking());
}

TEST_F(TaskTimeBlocks, AnEntryRowReadsItsRunAndOffersActionsOnlyWhenAllowed)
{
    const Instant start = *instantFromDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 0), localTimeZone()));
    TimeEntry last = sectionPiece(QStringLiteral("a"), QStringLiteral("me"), start, start.plusMicros(3'600'000'000LL), 40);
    last.allocations.push_back(TimeAllocation{QStringLiteral("t2"), 10, std::nullopt, std::nullopt});
    last.allocations.push_back(TimeAllocation{QStringLiteral("t3"), 10, std::nullopt, std::nullopt});
    last.allocations.front().note = QStringLiteral("Reviewed");
    last.sharedWith = {TimeSharer{QStringLiteral("session"), std::nullopt}};
    EntryRow row;
    EntryRowValues values;
    values.run = TimeRun({last});
    values.taskId = QStringLiteral("t1");
    values.personName = QStringLiteral("You");
    values.canAct = true;
    values.now = start.plusMicros(4 * 3'600'000'000LL);
    row.setValues(values);
    row.show();
    EXPECT_EQ(row.durationText(), QStringLiteral("40m"));
    EXPECT_EQ(row.rangeText(), QStringLiteral("Today · 9:00 AM–10:00 AM"));
    EXPECT_EQ(row.whoText(), QStringLiteral("You · shared with 2 other"));
    EXPECT_EQ(row.overlapText(), QStringLiteral("1h logged · 20m shared with 'Terminal'"));
    EXPECT_EQ(row.noteText(), QStringLiteral("Reviewed"));
    ASSERT_NE(row.actionsButton(), nullptr);
    EXPECT_TRUE(row.actionsButton()->isVisibleTo(&row));
    values.canAct = false;
    row.setValues(values);
    EXPECT_FALSE(row.actionsButton()->isVisibleTo(&row));
}

TEST_F(TaskTimeBlocks, TheEarningsPanelReadsLineByLine)
{
    EarningsPanel panel;
    const auto nameOf = [](const QString& id) { return id == QLatin1String("me") ? QStringLiteral("You") : QStringLiteral("Bo"); };
    TaskEarnings earnings;
    earnings.minutes = 0;
    earnings.lines = {EarningsLine{QStringLiteral("me"), 30, 5.0, std::nullopt}};
    panel.setEarnings(earnings, nameOf, QStringLiteral("me"));
    EXPECT_TRUE(panel.isHidden()) << "no minutes, no panel";
    EXPECT_TRUE(panel.lineTexts().isEmpty());

    earnings.minutes = 90;
    earnings.multiplier = 1.5;
    earnings.capped = true;
    earnings.settledCredits = 0.0;
    earnings.canSeeAll = false;
    panel.setEarnings(earnings, nameOf, QStringLiteral("me"));
    const QStringList lines = panel.lineTexts();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("You|30m|"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Total|1.5× (capped)|—"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Not paid yet|settles when the quest is finished|")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("No hourly rate set for you yet")));
    EXPECT_FALSE(lines.contains(QStringLiteral("Teammates' hours are shown; what they earn is not."))) << "alone in the lines";

    earnings.lines.push_back(EarningsLine{QStringLiteral("bo"), 60, std::nullopt, 20.0});
    earnings.capped = false;
    earnings.settledCredits.reset();
    panel.setEarnings(earnings, nameOf, QStringLiteral("me"));
    EXPECT_TRUE(panel.lineTexts().contains(QStringLiteral("Teammates' hours are shown; what they earn is not.")));
    EXPECT_TRUE(panel.lineTexts()[1].startsWith(QStringLiteral("Bo|1h · ")));
    EXPECT_TRUE(panel.lineTexts()[1].contains(QStringLiteral("/h|—")));
    EXPECT_EQ(panel.lineTexts()[2], QStringLiteral("Total|1.5×|—"));
}

// Ada's task t1 in Acme over the stand-in, at a pinned moment in Karachi.
class TaskTimeSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Asia/Karachi"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        window.signIn(ada);
        me = ada.account().userId;
        team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("team"), me);
        process.backend()->clearRequestLog();
    }
    void TearDown() override
    {
        delete section;
        settle();
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }
    TimeTrackingNotifier& store() { return scope.read(timeTrackingProvider); }
    TaskTimeSection* make(qint64 trackedMinutes = 0, int width = 640)
    {
        TaskTimeSection::Inputs inputs;
        inputs.taskId = QStringLiteral("t1");
        inputs.taskTitle = QStringLiteral("Write docs");
        inputs.teamId = team;
        inputs.trackedMinutes = trackedMinutes;
        inputs.canEdit = true;
        section = new TaskTimeSection(scope, std::move(inputs), &snacks.window);
        section->setGeometry(0, 0, width, 500);
        section->show();
        return section;
    }
    void settle()
    {
        (void)test::settleRequests([] { QCoreApplication::processEvents(); });
        QCoreApplication::processEvents();
    }
    TimeEntry logged(qint64 minutesAgo, qint64 minutes)
    {
        const Instant end = process.clock().now().plusMicros(-minutesAgo * 60'000'000);
        TimeEntry entry = test::waitForTask(store().log(end.plusMicros(-minutes * 60'000'000), end, QStringLiteral("t1"),
                                                        team, std::nullopt, QUuid::createUuid().toString()));
        settle();
        return entry;
    }
    QString snackText() const { return snacks.snacks->currentText(); }
    qsizetype sent(const QString& path, const QByteArray& method)
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries") + path, method).size();
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    // The user id as the window's session has it (the test window keeps no sign-in state).
    StateContainer scope{window.state(),
                         {walletUserIdProvider.overrideWith([](Watch& watch) -> std::optional<QString> {
                              AccountSession* session = watch.watch(accountSessionProvider);
                              return session ? std::optional<QString>(session->userId()) : std::nullopt;
                          }),
                          timeTrackingProvider.inScope()}};
    test::SnackWindow snacks;
    QString me;
    QString team;
    TaskTimeSection* section = nullptr;
};

TEST_F(TaskTimeSectionTest, NeverLoadedEntriesShowTheTasksOwnFigure)
{
    make(95, TaskTimeSection::kWideWidth);
    const auto loaded = [this] { return store().state().entriesByTask.contains(QStringLiteral("t1")); };
    // Before the first read answers.
    EXPECT_TRUE(section->rowKeys().isEmpty());
    EXPECT_EQ(section->emptyText(), QStringLiteral("1h 35m tracked against this task."));
    EXPECT_TRUE(section->wide()) << "exactly 480 is wide";
    EXPECT_TRUE(section->totalInHeader());
    EXPECT_EQ(section->totalText(), QStringLiteral("1h 35m total"));
    section->resize(TaskTimeSection::kWideWidth - 1, 500);
    QCoreApplication::processEvents();
    EXPECT_FALSE(section->totalInHeader());
    EXPECT_EQ(section->totalText(), QStringLiteral("1h 35m total"));
    ASSERT_TRUE(test::pumpUntil(loaded));
    settle();
    EXPECT_EQ(section->emptyText(), QStringLiteral("Nothing tracked against this task yet.")) << "loaded: nothing there";
    EXPECT_TRUE(section->startButton()->isVisibleTo(section));
}

// A page, a journey or a test finds the section and its blocks by type among all the window's
// widgets: a type without its meta-object would match every widget there.
TEST_F(TaskTimeSectionTest, TheWindowFindsTheSectionByItsType)
{
    make(0, TaskTimeSection::kWideWidth);
    EXPECT_EQ(snacks.window.findChildren<TaskTimeSection*>(), QList<TaskTimeSection*>{section});
    EXPECT_TRUE(snacks.window.findChildren<LogTimeForm*>().isEmpty());
    EXPECT_TRUE(snacks.window.findChildren<StopNotePrompt*>().isEmpty());
    EXPECT_EQ(snacks.window.findChildren<EarningsPanel*>().size(), 1);
}

TEST_F(TaskTimeSectionTest, StoppingUnderAMinuteLogsNothingAndLongerAsksForANote)
{
    make();
    settle();
    test::waitForTask(section->startTimer());
    settle();
    ASSERT_NE(section->runningBlock(), nullptr);
    EXPECT_FALSE(section->startButton()->isVisibleTo(section));
    process.clock().advanceMs(40'000);
    test::waitForTask(section->stopTimer());
    settle();
    EXPECT_EQ(section->notePrompt(), nullptr);
    EXPECT_EQ(snackText(), QStringLiteral("Under a minute, so nothing was logged."));

    test::waitForTask(section->startTimer());
    settle();
    process.clock().advanceMs(5 * 60'000);
    test::waitForTask(section->stopTimer());
    settle();
    ASSERT_NE(section->notePrompt(), nullptr);
    EXPECT_EQ(section->runningBlock(), nullptr);
    const qsizetype patches = process.backend()->requestLog().size();
    test::waitForTask(section->notePrompt()->save());
    settle();
    EXPECT_EQ(section->notePrompt(), nullptr) << "saved unchanged: closed";
    EXPECT_EQ(process.backend()->requestLog().size(), patches) << "and nothing sent";
    EXPECT_EQ(section->rowKeys().size(), 1);
}

TEST_F(TaskTimeSectionTest, DeletingARunOffersUndoAndAFailureBringsItBack)
{
    // Three pieces of one timer run.
    for (int piece = 0; piece < 3; ++piece) {
        test::waitForTask(store().start(QStringLiteral("t1"), team));
        process.clock().advanceMs(2 * 60'000);
        if (piece < 2)
            test::waitForTask(store().pause(QStringLiteral("t1")));
        else
            (void)test::waitForTask(store().stop(QStringLiteral("t1")));
        process.clock().advanceMs(60'000);
    }
    settle();
    make();
    settle();
    // The section reads the task's entries when it is made; under load that read can land after
    // the requests first go quiet.
    test::pumpUntil([this] { return section->rowKeys().size() == 1; }, 10000);
    ASSERT_EQ(section->rowKeys().size(), 1);
    const QString key = section->rowKeys().front();
    EntryRow* row = section->rowFor(key);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->actionsButton()->isVisibleTo(row))
        << row->whoText().toStdString() << " store user " << store().userId().value_or("none").toStdString()
        << " last user " << store().state().entriesByTask.at(QStringLiteral("t1")).front().userId.toStdString();

    // A refused delete: the sentence, and the run is back.
    devbackend::ScriptedAnswer refused;
    refused.status = 500;
    refused.body = R"({"error":{"code":"boom","message":"It broke"}})";
    refused.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/delete"), refused);
    test::waitForTask(section->deleteRun(key));
    settle();
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(section->rowKeys(), QStringList{key});
    snacks.snacks->clear();

    process.backend()->clearRequestLog();
    test::waitForTask(section->deleteRun(key));
    settle();
    EXPECT_TRUE(section->rowKeys().isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Deleted 6m"));
    QStringList deleted;
    for (const auto& request : process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries/delete"), "POST")) {
        const Json body = parseJson(QByteArrayView(request.body)).value_or(Json());
        for (const auto& id : body.value("entry_ids", Json::array()))
            deleted.push_back(QString::fromStdString(id.get<std::string>()));
    }
    EXPECT_EQ(deleted.size(), 3) << "the whole run in one request";

    // Undo brings the three back.
    QWidget* bar = snacks.snacks->currentBar();
    ASSERT_NE(bar, nullptr);
    auto* undo = bar->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    QTest::mouseClick(undo, Qt::LeftButton);
    process.clock().advanceMs(snacks.snacks->exitGapMs());
    settle();
    test::pumpUntil([this] { return section->rowKeys().size() == 1; }, 3000);
    EXPECT_EQ(section->rowKeys().size(), 1);
}

TEST_F(TaskTimeSectionTest, OnlyOneFormIsOpenAtATime)
{
    make();
    settle();
    const TimeEntry mine = logged(30, 20);
    settle();
    ASSERT_EQ(section->rowKeys(), QStringList{mine.id});
    EXPECT_TRUE(section->rowFor(mine.id)->actionsButton()->isVisibleTo(section->rowFor(mine.id)));

    section->openLogForm();
    ASSERT_NE(section->logForm(), nullptr);
    EXPECT_FALSE(section->logPill()->isVisibleTo(section));
    section->editRun(mine.id);
    EXPECT_EQ(section->logForm(), nullptr) << "one form at a time";
    settle();
    ASSERT_NE(section->editForm(), nullptr);
    section->editForm()->cancelButton()->tapped();
    settle();
    EXPECT_EQ(section->editForm(), nullptr);
    EXPECT_NE(section->rowFor(mine.id), nullptr);
}

TEST_F(TaskTimeSectionTest, AFailedReadSaysSoAndKeepsLoadedRows)
{
    devbackend::ScriptedAnswer refused;
    // Refused outright (a server error would be retried on the fake clock).
    refused.status = 403;
    refused.body = R"({"error":{"code":"forbidden","message":"Not yours"}})";
    refused.times = 0;
    refused.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/"), refused);
    make();
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().taskReadErrors.contains(QStringLiteral("t1")); }));
    settle();
    EXPECT_TRUE(section->loadError()->isVisibleTo(section)) << "nothing loaded: the error with Retry";
    EXPECT_EQ(section->loadError()->message(), QStringLiteral("Couldn't load this task's time."));
    EXPECT_EQ(section->emptyText(), QString());

    // Retry reads again; a later failure keeps the rows and says so under them.
    process.backend()->clearOverrides();
    const TimeEntry mine = logged(30, 20);
    section->loadError()->retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().entriesByTask.contains(QStringLiteral("t1")); }));
    settle();
    EXPECT_FALSE(section->loadError()->isVisibleTo(section));
    ASSERT_EQ(section->rowKeys(), QStringList{mine.id});
    process.backend()->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/"), refused);
    test::waitForTask(store().loadTask(QStringLiteral("t1")));
    settle();
    EXPECT_EQ(section->rowKeys(), QStringList{mine.id});
    EXPECT_FALSE(section->readErrorText().isEmpty());
    EXPECT_FALSE(section->loadError()->isVisibleTo(section));
}

TEST_F(TaskTimeSectionTest, APendingBlockHasNoActions)
{
    make();
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().entriesByTask.contains(QStringLiteral("t1")); }));
    settle();
    const Instant end = process.clock().now().plusMicros(-10 * 60'000'000LL);
    auto logging = store().log(end.plusMicros(-20 * 60'000'000LL), end, QStringLiteral("t1"), team, std::nullopt,
                               QStringLiteral("k-pending"));
    QCoreApplication::processEvents();
    const QStringList keys = section->rowKeys();
    ASSERT_EQ(keys.size(), 1);
    ASSERT_TRUE(keys.front().startsWith(QStringLiteral("pending:")));
    EntryRow* row = section->rowFor(keys.front());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->actionsButton()->isVisibleTo(row));
    const TimeEntry stored = test::waitForTask(std::move(logging));
    settle();
    ASSERT_EQ(section->rowKeys(), QStringList{stored.id});
    EXPECT_TRUE(section->rowFor(stored.id)->actionsButton()->isVisibleTo(section->rowFor(stored.id)));
    EXPECT_EQ(section->rowFor(stored.id)->whoText(), QStringLiteral("You"));
}

TEST_F(TaskTimeSectionTest, ATerminalSessionStillOffersATimerAndATrackedBlockTicksTheSection)
{
    make();
    ASSERT_TRUE(test::pumpUntil([this] { return store().state().entriesByTask.contains(QStringLiteral("t1")); }));
    settle();
    TimeEntry session = sectionPiece(QStringLiteral("s1"), me, process.clock().now().plusMicros(-5 * 60'000'000LL),
                                     std::nullopt, 0);
    session.source = QStringLiteral("session");
    RunningEntries lists;
    lists.running = {session};
    store().showLive(lists);
    ASSERT_NE(section->runningBlock(), nullptr);
    EXPECT_EQ(section->runningBlock()->sourceText(), QStringLiteral("Terminal · ends itself after 15 idle minutes"));
    EXPECT_TRUE(section->runningBlock()->shownButtons().isEmpty());
    EXPECT_TRUE(section->startButton()->isVisibleTo(section)) << "a terminal session still offers Start timer";
    EXPECT_FALSE(section->liveTicking());

    // A live tracked block: no Start timer, no Stop, and the 30 s tick runs until it ends.
    TimeEntry tracked = sectionPiece(QStringLiteral("k1"), me, process.clock().now().plusMicros(-5 * 60'000'000LL),
                                     std::nullopt, 0);
    tracked.source = QStringLiteral("activity");
    lists.running.clear();
    lists.tracking = {tracked};
    store().showLive(lists);
    ASSERT_NE(section->runningBlock(), nullptr);
    EXPECT_FALSE(section->startButton()->isVisibleTo(section));
    EXPECT_EQ(section->runningBlock()->stopButton()->isVisibleTo(section->runningBlock()), false);
    EXPECT_TRUE(section->liveTicking());
    store().showLive(RunningEntries{});
    EXPECT_FALSE(section->liveTicking());
    EXPECT_EQ(section->runningBlock(), nullptr);
}

} // namespace
} // namespace tolvik
