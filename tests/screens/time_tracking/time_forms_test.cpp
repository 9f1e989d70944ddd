#include "providers/time_tracking/time_tracking_store_fixture.h"

#include "screens/time_tracking/log_time_form.h"
#include "screens/time_tracking/time_form_parts.h"
#include "screens/time_tracking/time_prompts.h"
#include "support/pump_until.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"

#include <QLocale>
#include <QUuid>

namespace tolvik {
namespace {

Json timeFormBodyOf(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

Instant timeFormWire(const Json& body, const char* key)
{
    const QString text = QString::fromStdString(body.value(key, std::string()));
    return parseIsoStrict(text).value_or(Instant());
}

// A form over Ada's store on the stand-in, at 14:57:40 on 1 May 2024 in Karachi (a little before
// the fake clock's start, so the session's token stays good), in en_US.
class TimeFormsTest : public test::TimeStoreTest
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Asia/Karachi"));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        process.clock().setWallClock(at(QDate(2024, 5, 1), QTime(14, 57, 40)));
        store = settledStore();
    }
    void TearDown() override
    {
        store.reset();
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::c());
    }
    static Instant at(QDate day, QTime time) { return *instantFromDateTime(QDateTime(day, time, localTimeZone())); }
    static Instant today(int hour, int minute) { return at(QDate(2024, 5, 1), QTime(hour, minute)); }

    std::unique_ptr<LogTimeForm> newBlock()
    {
        LogTimeFormInputs inputs;
        inputs.taskId = QStringLiteral("t1");
        inputs.teamId = team;
        inputs.onDone = [this] { ++done; };
        return std::make_unique<LogTimeForm>(*store, std::move(inputs));
    }
    std::unique_ptr<LogTimeForm> editOf(const TimeEntry& entry, std::optional<TimeRun> run = {})
    {
        LogTimeFormInputs inputs;
        inputs.taskId = QStringLiteral("t1");
        inputs.teamId = team;
        inputs.entry = entry;
        inputs.run = std::move(run);
        inputs.onDone = [this] { ++done; };
        return std::make_unique<LogTimeForm>(*store, std::move(inputs));
    }
    void commit(LogTimeForm& form)
    {
        test::waitForTask(form.commit());
        settle();
    }
    TimeEntry logged(Instant start, Instant end, std::optional<QString> note = {})
    {
        TimeEntry entry = test::waitForTask(
            store->log(start, end, QStringLiteral("t1"), team, std::move(note), QUuid::createUuid().toString()));
        settle();
        return entry;
    }
    QList<devbackend::HttpRequest> posts() { return requests(QStringLiteral("/"), "POST"); }

    std::unique_ptr<TimeTrackingNotifier> store;
    int done = 0;
};

TEST(TimeFormParts, ClockTextAndMinutesBetween)
{
    setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const Instant nine = *instantFromDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 59), localTimeZone()));
    EXPECT_EQ(formClockText(nine), QStringLiteral("09:05"));
    struct Case
    {
        qint64 micros;
        qint64 minutes;
    };
    // Seconds are truncated first, then minutes round half away from zero.
    for (const Case& c : {Case{29'999'999, 0}, Case{30'000'000, 1}, Case{89'999'999, 1}, Case{90'000'000, 2},
                          Case{-30'000'000, -1}, Case{-29'000'000, 0}})
        EXPECT_EQ(minutesBetween(nine, nine.plusMicros(c.micros)), c.minutes) << c.micros;
    setLocalTimeZoneForTesting(QTimeZone());
}

TEST_F(TimeFormsTest, ADurationLogsUpToTheStartOfThisMinute)
{
    auto form = newBlock();
    EXPECT_FALSE(form->exact());
    EXPECT_EQ(form->lineText(), QStringLiteral("Ends now"));
    EXPECT_FALSE(form->primaryButton()->interactionEnabled());
    EXPECT_EQ(form->durationField()->objectName(), QStringLiteral("time-form-duration"));
    EXPECT_EQ(form->startField()->objectName(), QStringLiteral("time-form-start"));
    EXPECT_EQ(form->endField()->objectName(), QStringLiteral("time-form-end"));
    form->submitFrom(form->durationField());
    settle();
    EXPECT_EQ(posts().size(), 0);
    EXPECT_EQ(form->lineText(), QStringLiteral("Ends now"));

    form->durationField()->setText(QStringLiteral("1h 30m"));
    EXPECT_EQ(form->lineText(), QStringLiteral("1:27 PM – 2:57 PM · 1h 30m"));
    EXPECT_TRUE(form->primaryButton()->interactionEnabled());
    commit(*form);
    ASSERT_EQ(posts().size(), 1);
    const Json body = timeFormBodyOf(posts().front());
    EXPECT_EQ(timeFormWire(body, "started_at"), today(13, 27));
    EXPECT_EQ(timeFormWire(body, "ended_at"), today(14, 57));
    EXPECT_EQ(body.value("task_ids", Json()), Json::array({"t1"}));
    EXPECT_EQ(done, 1);
}

TEST_F(TimeFormsTest, AnOverlongDurationStaysQuietUntilEnter)
{
    auto form = newBlock();
    form->durationField()->setText(QStringLiteral("25h"));
    EXPECT_FALSE(form->primaryButton()->interactionEnabled());
    EXPECT_FALSE(form->problemShown());
    EXPECT_EQ(form->lineText(), QStringLiteral("1:57 PM – 2:57 PM · 25h")) << "no message before Enter";
    form->submitFrom(form->durationField());
    settle();
    EXPECT_EQ(form->lineText(), QStringLiteral("A single block cannot be longer than 24 hours."));
    EXPECT_EQ(posts().size(), 0);
    form->durationField()->setText(QStringLiteral("24h"));
    EXPECT_FALSE(form->problemShown()) << "typing hides the problem again";
    EXPECT_TRUE(form->primaryButton()->interactionEnabled()) << "exactly 24 hours passes";

    // A duration that does not read.
    form->durationField()->setText(QStringLiteral("soon"));
    form->submitFrom(form->durationField());
    settle();
    EXPECT_EQ(form->lineText(), QStringLiteral("Try something like 45m, 1h 30m or 1.5h."));
}

TEST_F(TimeFormsTest, TimesAcrossMidnightAndEqualTimes)
{
    auto form = newBlock();
    form->toggleMode();
    ASSERT_TRUE(form->exact());
    EXPECT_EQ(form->modeToggle()->label(), QStringLiteral("Use a duration"));
    EXPECT_EQ(form->startField()->text(), QStringLiteral("13:57")) << "an hour ago";
    EXPECT_EQ(form->endField()->text(), QStringLiteral("14:57"));

    form->startField()->setText(QStringLiteral("23:00"));
    form->endField()->setText(QStringLiteral("1:00"));
    EXPECT_EQ(form->lineText(), QStringLiteral("A block can't end in the future."));
    EXPECT_FALSE(form->primaryButton()->interactionEnabled());

    form->setDayOffset(1);
    EXPECT_EQ(form->lineText(), QStringLiteral("11:00 PM – 1:00 AM · 2h"));
    EXPECT_EQ(form->durationField()->text(), QStringLiteral("2h")) << "times write the duration";

    // Equal times are an empty block, not a whole day (a whole day was costed before).
    form->startField()->setText(QStringLiteral("9:00"));
    form->endField()->setText(QStringLiteral("9:00"));
    EXPECT_EQ(form->lineText(), QStringLiteral("The end has to come after the start."));
    commit(*form);
    EXPECT_EQ(posts().size(), 0);
    form->setDayOffset(0);
    EXPECT_EQ(form->lineText(), QStringLiteral("The end has to come after the start."));

    // Typing a duration in times mode moves the end.
    form->startField()->setText(QStringLiteral("23:00"));
    form->endField()->setText(QStringLiteral("1:00"));
    form->setDayOffset(1);
    form->durationField()->setText(QStringLiteral("45m"));
    EXPECT_EQ(form->endField()->text(), QStringLiteral("23:45"));
    commit(*form);
    ASSERT_EQ(posts().size(), 1);
    const Json body = timeFormBodyOf(posts().front());
    EXPECT_EQ(timeFormWire(body, "started_at"), at(QDate(2024, 4, 30), QTime(23, 0)));
    EXPECT_EQ(timeFormWire(body, "ended_at"), at(QDate(2024, 4, 30), QTime(23, 45)));

    // Unreadable times say which one.
    auto other = newBlock();
    other->toggleMode();
    other->startField()->setText(QStringLiteral("25:00"));
    EXPECT_EQ(other->lineText(), QStringLiteral("Enter a start like 2:57 PM or 1457."));
    other->startField()->setText(QStringLiteral("9:00"));
    other->endField()->setText(QStringLiteral("7:5"));
    EXPECT_EQ(other->lineText(), QStringLiteral("Enter an end like 2:57 PM or 1457."));
}

TEST_F(TimeFormsTest, ARetryKeepsItsKeyAndSpanUntilAnInputChanges)
{
    auto form = newBlock();
    form->durationField()->setText(QStringLiteral("30m"));
    refuse("POST", QStringLiteral("/"));
    commit(*form);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(form->durationField()->text(), QStringLiteral("30m")) << "a failure keeps the inputs";
    EXPECT_FALSE(form->saving());
    // A minute later, unchanged: the same key and the same instants.
    process.clock().setWallClock(process.clock().now().plusMicros(60'000'000));
    refuse("POST", QStringLiteral("/"));
    commit(*form);
    ASSERT_EQ(posts().size(), 2);
    const Json first = timeFormBodyOf(posts()[0]);
    const Json second = timeFormBodyOf(posts()[1]);
    EXPECT_EQ(first.value("idempotency_key", Json()), second.value("idempotency_key", Json()));
    EXPECT_EQ(timeFormWire(second, "started_at"), today(14, 27));
    EXPECT_EQ(timeFormWire(second, "ended_at"), today(14, 57));

    form->noteField()->setText(QStringLiteral("Review"));
    commit(*form);
    ASSERT_EQ(posts().size(), 3);
    const Json third = timeFormBodyOf(posts()[2]);
    EXPECT_NE(third.value("idempotency_key", Json()), first.value("idempotency_key", Json()));
    EXPECT_EQ(third.value("note", Json()), Json("Review"));
    EXPECT_EQ(timeFormWire(third, "ended_at"), today(14, 58)) << "a new attempt takes the current minute";
    EXPECT_EQ(done, 1);
}

TEST_F(TimeFormsTest, AnEditSendsOnlyWhatTheNoteRulesAndTheSpanSay)
{
    const TimeEntry entry = logged(today(9, 0), today(10, 0), QStringLiteral("Old"));
    auto form = editOf(entry);
    EXPECT_TRUE(form->exact());
    EXPECT_EQ(form->modeToggle(), nullptr);
    EXPECT_EQ(form->primaryButton()->label(), QStringLiteral("Save"));
    EXPECT_EQ(form->durationField()->text(), QStringLiteral("1h"));
    EXPECT_EQ(form->noteField()->text(), QStringLiteral("Old"));

    // Unchanged: no start or end; an emptied note clears it.
    form->noteField()->setText(QString());
    commit(*form);
    auto patches = requests(QLatin1Char('/') + entry.id, "PATCH");
    ASSERT_EQ(patches.size(), 1);
    Json body = timeFormBodyOf(patches.back());
    EXPECT_FALSE(body.contains("started_at"));
    EXPECT_FALSE(body.contains("ended_at"));
    EXPECT_EQ(body.value("note", Json("x")), Json());
    EXPECT_EQ(done, 1);

    // A moved end sends both edges.
    auto moved = editOf(entry);
    moved->endField()->setText(QStringLiteral("10:30"));
    EXPECT_EQ(moved->lineText(), QStringLiteral("9:00 AM – 10:30 AM · 1h 30m"));
    commit(*moved);
    patches = requests(QLatin1Char('/') + entry.id, "PATCH");
    ASSERT_EQ(patches.size(), 2);
    body = timeFormBodyOf(patches.back());
    EXPECT_EQ(timeFormWire(body, "started_at"), today(9, 0));
    EXPECT_EQ(timeFormWire(body, "ended_at"), today(10, 30));

    // An entry split over two tasks keeps the note to this task.
    TimeEntry split = entry;
    split.allocations.push_back(TimeAllocation{QStringLiteral("t2"), 30, QStringLiteral("Other"), std::nullopt});
    auto shared = editOf(split);
    shared->noteField()->setText(QStringLiteral("Mine"));
    commit(*shared);
    patches = requests(QLatin1Char('/') + entry.id, "PATCH");
    ASSERT_EQ(patches.size(), 3);
    body = timeFormBodyOf(patches.back());
    EXPECT_FALSE(body.contains("note"));
    EXPECT_EQ(body.value("task_notes", Json()), (Json{{"t1", "Mine"}}));

    // An entry older than the last choice shows 13 days ago and keeps its day.
    const Instant old = at(QDate(2024, 4, 11), QTime(9, 0));
    TimeEntry aged = entry;
    aged.startedAt = old;
    aged.endedAt = old.plusMicros(3'600'000'000LL);
    auto older = editOf(aged);
    EXPECT_EQ(older->dayOffset(), 20);
    EXPECT_EQ(older->dayPicker()->value().toInt(), 13);
    older->endField()->setText(QStringLiteral("9:45"));
    EXPECT_EQ(older->resolved()->end, old.plusMicros(45 * 60'000'000LL));
}

TEST_F(TimeFormsTest, ARunWithPausesMovesOnlyItsOuterEdges)
{
    // Three pieces: 9:00-9:30, 9:40-10:00, 10:10-10:30.
    TimeEntry a = logged(today(9, 0), today(9, 30));
    TimeEntry b = logged(today(9, 40), today(10, 0));
    TimeEntry c = logged(today(10, 10), today(10, 30));
    b.resumedFromId = a.id;
    c.resumedFromId = b.id;
    const TimeRun run({a, b, c});
    TimeEntry last = c;
    last.startedAt = a.startedAt;
    auto form = editOf(last, run);
    ASSERT_TRUE(form->isRunWithPauses());
    EXPECT_FALSE(form->durationField()->isVisibleTo(form.get()));
    EXPECT_EQ(form->lineText(), QStringLiteral("9:00 AM – 10:30 AM")) << "no duration for a run";

    form->startField()->setText(QStringLiteral("9:30"));
    EXPECT_EQ(form->lineText(), QStringLiteral("The start has to come before 9:30 AM, when it first paused."));
    form->startField()->setText(QStringLiteral("9:00"));
    form->endField()->setText(QStringLiteral("10:05"));
    EXPECT_EQ(form->lineText(), QStringLiteral("The end has to come after 10:10 AM, when it last resumed."));

    form->startField()->setText(QStringLiteral("8:50"));
    form->endField()->setText(QStringLiteral("10:40"));
    commit(*form);
    const auto first = requests(QLatin1Char('/') + a.id, "PATCH");
    const auto second = requests(QLatin1Char('/') + c.id, "PATCH");
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(requests(QLatin1Char('/') + b.id, "PATCH").size(), 0);
    EXPECT_EQ(timeFormWire(timeFormBodyOf(first[0]), "started_at"), today(8, 50));
    const Json end = timeFormBodyOf(second[0]);
    EXPECT_EQ(timeFormWire(end, "ended_at"), today(10, 40));
    EXPECT_FALSE(end.contains("started_at"));
    EXPECT_FALSE(end.contains("note"));
    EXPECT_EQ(done, 1);

    // Nothing changed: nothing sent, the form closes.
    auto same = editOf(last, run);
    commit(*same);
    for (const TimeEntry& piece : {a, b, c})
        EXPECT_EQ(requests(QLatin1Char('/') + piece.id, "PATCH").size(), piece.id == b.id ? 0 : 1);
    EXPECT_EQ(done, 2);
}

// The form closes while the start's edit is out: the save still moves the end, reading nothing of
// the closed form (under valgrind: no invalid read), and no one is told it is done.
TEST_F(TimeFormsTest, ARunSavedAsItsFormClosesStillMovesItsEnd)
{
    TimeEntry a = logged(today(9, 0), today(9, 30));
    TimeEntry b = logged(today(10, 10), today(10, 30));
    b.resumedFromId = a.id;
    const TimeRun run({a, b});
    TimeEntry last = b;
    last.startedAt = a.startedAt;
    auto form = editOf(last, run);
    form->startField()->setText(QStringLiteral("8:50"));
    form->endField()->setText(QStringLiteral("10:40"));
    process.backend()->holdAnswers("PATCH", QStringLiteral("/api/v1/time-entries/") + a.id);
    spawn(form->commit(), "test: save a run");
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }, 30000));
    form.reset();
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return requests(QLatin1Char('/') + b.id, "PATCH").size() == 1; }, 30000));
    settle();
    EXPECT_EQ(timeFormWire(timeFormBodyOf(requests(QLatin1Char('/') + b.id, "PATCH")[0]), "ended_at"), today(10, 40));
    EXPECT_EQ(done, 0);
}

class PausePromptsTest : public TimeFormsTest
{
protected:
    // 9:00-10:00 and 10:20 to `secondEnd` (running when none), paused at 10:00.
    TimeRun twoPieces(std::optional<Instant> secondEnd)
    {
        TimeEntry first = entryOn(QStringLiteral("p1"), QStringLiteral("t1"), today(9, 0), today(10, 0));
        TimeEntry second = entryOn(QStringLiteral("p2"), QStringLiteral("t1"), today(10, 20), secondEnd);
        second.resumedFromId = first.id;
        return TimeRun({first, second});
    }
    std::unique_ptr<PauseEditor> editorOf(const TimeRun& run)
    {
        return std::make_unique<PauseEditor>(*store, run, run.pauses().front(), [this] { ++done; });
    }
};

TEST_F(PausePromptsTest, ThePauseEditorResolvesAndChecksTypedTimes)
{
    auto editor = editorOf(twoPieces(today(11, 0)));
    EXPECT_EQ(editor->lineText(), QStringLiteral("Paused 20m"));
    test::waitForTask(editor->save());
    EXPECT_EQ(done, 1) << "untouched saves close at once";
    EXPECT_EQ(requests(QStringLiteral("/p1/pause")).size(), 0);

    // "Resumed at" before "Paused at" resumes the next day (past the piece after, so refused).
    editor->startField()->setText(QStringLiteral("10:10"));
    editor->endField()->setText(QStringLiteral("10:05"));
    ASSERT_TRUE(editor->resolved());
    EXPECT_EQ(editor->resolved()->end, at(QDate(2024, 5, 2), QTime(10, 5)));
    EXPECT_EQ(editor->problem(), QStringLiteral("The pause has to end before 11:00 AM."));

    editor->startField()->setText(QStringLiteral("9:00"));
    editor->endField()->setText(QStringLiteral("10:20"));
    ASSERT_TRUE(editor->problem());
    EXPECT_TRUE(editor->problem()->startsWith(QStringLiteral("The pause has to start after ")));
    EXPECT_FALSE(editor->saveButton()->interactionEnabled());

    editor->startField()->setText(QStringLiteral("later"));
    EXPECT_EQ(editor->lineText(), QStringLiteral("Enter times like 2:57 PM or 1457."));

    // Before a running piece, the pause cannot end after now (14:57:40).
    auto live = editorOf(twoPieces(std::nullopt));
    live->endField()->setText(QStringLiteral("14:58"));
    EXPECT_EQ(live->problem(), QStringLiteral("The pause can't end after now."));
}

TEST_F(PausePromptsTest, ThePauseEditorWritesOneChangeAtATime)
{
    // A real run of three pieces on the stand-in.
    for (int piece = 0; piece < 2; ++piece) {
        test::waitForTask(store->start(QStringLiteral("t1"), team));
        process.clock().advanceMs(5 * 60'000);
        if (piece == 0)
            test::waitForTask(store->pause(QStringLiteral("t1")));
        else
            (void)test::waitForTask(store->stop(QStringLiteral("t1")));
        process.clock().advanceMs(3 * 60'000);
    }
    settle();
    test::waitForTask(store->loadTask(QStringLiteral("t1")));
    const QList<TimeEntry>& held = store->state().entriesByTask.at(QStringLiteral("t1"));
    const std::vector<TimeRun> runs = groupTimeRuns(std::vector<TimeEntry>(held.cbegin(), held.cend()));
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs.front().pauses().size(), 1u);
    const TimeRunPause pause = runs.front().pauses().front();

    auto editor = std::make_unique<PauseEditor>(*store, runs.front(), pause, [this] { ++done; });
    editor->endField()->setText(formClockText(pause.end.plusMicros(-60'000'000)));
    ASSERT_FALSE(editor->problem()) << editor->lineText().toStdString();
    auto saving = editor->save();
    EXPECT_EQ(editor->action(), QStringLiteral("save"));
    EXPECT_TRUE(editor->saveButton()->isLoading());
    EXPECT_FALSE(editor->cancelButton()->interactionEnabled());
    EXPECT_FALSE(editor->deleteButton()->interactionEnabled());
    test::waitForTask(editor->remove()); // refused while the save runs
    test::waitForTask(std::move(saving));
    settle();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(requests(QLatin1Char('/') + pause.entryId + QStringLiteral("/pause"), "PATCH").size(), 1);
    EXPECT_EQ(requests(QLatin1Char('/') + pause.entryId + QStringLiteral("/pause"), "DELETE").size(), 0);

    auto removing = std::make_unique<PauseEditor>(*store, runs.front(), pause, [this] { ++done; });
    auto deleting = removing->remove();
    EXPECT_TRUE(removing->deleteSpinner()->isVisibleTo(removing.get()));
    EXPECT_FALSE(removing->saveButton()->interactionEnabled());
    EXPECT_FALSE(removing->cancelButton()->interactionEnabled());
    EXPECT_FALSE(removing->saveButton()->isLoading());
    test::waitForTask(std::move(deleting));
    settle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(requests(QLatin1Char('/') + pause.entryId + QStringLiteral("/pause"), "DELETE").size(), 1);
}

TEST_F(PausePromptsTest, TheStopNoteWritesOnlyThisTasksNewNote)
{
    TimeEntry entry = logged(today(9, 0), today(10, 0), QStringLiteral("Entry note"));
    entry.allocations.front().note = QStringLiteral("Mine");
    entry.allocations.push_back(TimeAllocation{QStringLiteral("t2"), 30, QStringLiteral("Theirs"), std::nullopt});
    auto prompt = std::make_unique<StopNotePrompt>(*store, entry, QStringLiteral("t1"), [this] { ++done; });
    EXPECT_EQ(prompt->noteField()->text(), QStringLiteral("Mine")) << "the task's note, not the entry's";

    // Unchanged or emptied: closes, sends nothing.
    test::waitForTask(prompt->save());
    prompt->noteField()->setText(QStringLiteral("   "));
    test::waitForTask(prompt->save());
    EXPECT_EQ(done, 2);
    EXPECT_EQ(requests(QLatin1Char('/') + entry.id, "PATCH").size(), 0);

    prompt->noteField()->setText(QStringLiteral(" Reviewed "));
    test::waitForTask(prompt->save());
    settle();
    const auto patches = requests(QLatin1Char('/') + entry.id, "PATCH");
    ASSERT_EQ(patches.size(), 1);
    const Json body = timeFormBodyOf(patches.front());
    EXPECT_EQ(body.value("task_notes", Json()), (Json{{"t1", "Reviewed"}}));
    EXPECT_FALSE(body.contains("note"));
    EXPECT_EQ(done, 3);

    // A failed write keeps the prompt open.
    refuse("PATCH", QLatin1Char('/') + entry.id);
    prompt->noteField()->setText(QStringLiteral("Again"));
    test::waitForTask(prompt->save());
    settle();
    EXPECT_EQ(done, 3);
    EXPECT_FALSE(prompt->saving());
}

} // namespace
} // namespace tolvik
