#include "screens/time_tracking/tracker_block_sheet.h"

#include "models/tasks/records/task.h"
#include "support/fakes/fake_tracker_block.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

const Instant kSheetT0 = Instant::fromSeconds(1741078800);

Instant sheetAt(int minutes)
{
    return kSheetT0.plusMicros(qint64(minutes) * 60 * 1000000);
}

TimeEntry sheetEntry(const char* id, std::vector<TrackerApp> apps, bool running = false)
{
    TimeEntry entry;
    entry.id = QString::fromUtf8(id);
    entry.source = QStringLiteral("activity");
    entry.clientId = QStringLiteral("c-") + entry.id;
    entry.startedAt = sheetAt(0);
    if (!running)
        entry.endedAt = sheetAt(10);
    entry.running = running;
    entry.minutes = 10;
    entry.apps = std::move(apps);
    entry.deviceName = QStringLiteral("Desk");
    return entry;
}

TrackerApp sheetApp(const char* id, const char* name)
{
    TrackerApp app;
    app.appId = QString::fromUtf8(id);
    app.name = QString::fromUtf8(name);
    app.minutes = 5;
    return app;
}

struct SheetRecorder
{
    QStringList shown;
    int done = 0;
    std::optional<TrackerTaskChoice> pick = TrackerTaskChoice{false, QStringLiteral("t1")};
    std::shared_ptr<FakeBlockTracker> tracker = std::make_shared<FakeBlockTracker>();
    std::shared_ptr<FakeBlockStore> store = std::make_shared<FakeBlockStore>();

    std::unique_ptr<TrackerBlockDetails> sheet(TimeEntry entry, std::optional<QString> draft = std::nullopt)
    {
        TrackerMoveHooks hooks;
        hooks.pick = [this](const TimeEntry&) -> QCoro::Task<std::optional<TrackerTaskChoice>> { co_return pick; };
        hooks.tasks = [] { return QList<Task>{}; };
        hooks.showUndo = [this](const QString& label, std::function<QCoro::Task<void>()>) {
            shown.append(QStringLiteral("undo: ") + label);
        };
        hooks.showMessage = [this](const QString& text) { shown.append(text); };
        hooks.now = [] { return sheetAt(60); };
        TrackerBlockSheetFields fields{std::move(entry), {}, {}, std::move(draft), [this] { ++done; }};
        return std::make_unique<TrackerBlockDetails>(std::move(fields), tracker, store, hooks);
    }
};

TEST(TrackerBlockSheet, MovingAnAppClosesAndDeletingOneStaysOpen)
{
    SheetRecorder recorder;
    const TrackerApp mail = sheetApp("m", "Mail");
    auto sheet = recorder.sheet(sheetEntry("e1", {mail, sheetApp("n", "Notes")}));
    sheet->view()->input().onMoveApp(mail);
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.done == 1; }));
    ASSERT_EQ(recorder.store->moves.size(), 1u);
    EXPECT_EQ(recorder.store->moves[0].appId, QStringLiteral("m"));
    EXPECT_FALSE(sheet->busy());

    // Deleting an app with no window here takes its spans of the ended entry; the sheet stays.
    TrackerApp spanned = mail;
    spanned.spans = {{sheetAt(1), sheetAt(2)}};
    SheetRecorder second;
    second.store->deletedSeconds = 60;
    auto other = second.sheet(sheetEntry("e2", {spanned, sheetApp("n", "Notes")}));
    other->view()->input().onDeleteApp(spanned);
    ASSERT_TRUE(test::pumpUntil([&] { return !second.shown.isEmpty(); }));
    EXPECT_EQ(second.shown, QStringList{QStringLiteral("undo: Deleted 1m")});
    EXPECT_EQ(second.done, 0);
    EXPECT_FALSE(other->busy());
}

TEST(TrackerBlockSheet, ADeleteWithoutUndoTokenShowsTheLabelAlone)
{
    SheetRecorder recorder;
    recorder.store->token.reset();
    recorder.store->deletedSeconds = 40;
    auto sheet = recorder.sheet(sheetEntry("e1", {sheetApp("m", "Mail")}));
    sheet->view()->input().onDelete();
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.done == 1; }));
    EXPECT_EQ(recorder.shown, QStringList{QStringLiteral("Deleted <1m")});
}

TEST(TrackerBlockSheet, ATapWhileAnotherActionRunsDoesNothing)
{
    SheetRecorder recorder;
    recorder.store->hold.emplace();
    auto sheet = recorder.sheet(sheetEntry("e1", {sheetApp("m", "Mail"), sheetApp("n", "Notes")}));
    sheet->view()->input().onChangeTask();
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.store->moves.size() == 1; }));
    EXPECT_EQ(sheet->busy(), TrackerActionKey::change);
    auto* change = sheet->findChild<AppButton*>(QStringLiteral("tracker-action-change"));
    auto* notWork = sheet->findChild<AppButton*>(QStringLiteral("tracker-action-not-work"));
    ASSERT_TRUE(change && notWork);
    EXPECT_FALSE(notWork->isEnabled());

    sheet->view()->input().onDelete();
    sheet->view()->input().onNotWork();
    sheet->view()->input().onMoveApp(sheetApp("m", "Mail"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.store->deletes.empty());
    EXPECT_EQ(recorder.store->moves.size(), 1u);
    EXPECT_EQ(sheet->busy(), TrackerActionKey::change);

    recorder.store->hold->complete();
    ASSERT_TRUE(test::pumpUntil([&] { return recorder.done == 1; }));
    EXPECT_FALSE(sheet->busy());
}

TEST(TrackerBlockSheet, DismissingThePickerKeepsTheSheetOpenAndClearsTheSpinner)
{
    SheetRecorder recorder;
    recorder.pick.reset();
    auto sheet = recorder.sheet(sheetEntry("e1", {sheetApp("m", "Mail")}));
    sheet->view()->input().onChangeTask();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->busy(); }));
    EXPECT_EQ(recorder.done, 0);
    EXPECT_TRUE(recorder.store->moves.empty());
}

TEST(TrackerBlockSheet, ForgetAndNeverTrackRunAtOnceAndSaySo)
{
    SheetRecorder recorder;
    auto sheet = recorder.sheet(sheetEntry("e1", {sheetApp("m", "Mail")}));
    TrackerWhereRow row;
    row.titles = {QStringLiteral("a"), QStringLiteral("b")};
    sheet->view()->input().onForget(row);
    sheet->view()->input().onNeverTrack({QStringLiteral("m"), {QStringLiteral("m"), QStringLiteral("m2")}, std::nullopt,
                                         QStringLiteral("Mail")},
                                        TrackerLevel::hide);
    EXPECT_EQ(recorder.tracker->calls,
              (QStringList{QStringLiteral("forget c-e1 a,b"), QStringLiteral("never m Mail - 1"), QStringLiteral("never m2 Mail - 1")}));
    EXPECT_EQ(recorder.shown, (QStringList{QStringLiteral("Deleted 2 details from this computer."),
                                           QStringLiteral("Hiding details of Mail. Its details for this block are gone.")}));
}

TEST(TrackerBlockSheet, AgentSessionsGroupByAgentAndARunningOneCannotBeDeleted)
{
    SheetRecorder recorder;
    const auto agent = [](const char* id, const char* name, int from, bool running) {
        TimeEntry entry = sheetEntry(id, {}, running);
        entry.source = QStringLiteral("agent");
        entry.startedAt = sheetAt(from);
        entry.endedAt = running ? std::nullopt : std::optional<Instant>(sheetAt(from + 10));
        entry.match = TrackerMatch{};
        entry.match->agent = QString::fromUtf8(name);
        return entry;
    };
    TrackerBlockSheetFields fields{sheetEntry("e1", {sheetApp("m", "Mail")}), {},
                                   {agent("a1", "Codex", 0, false), agent("a2", "Claude Code", 100, true),
                                    agent("a3", "Codex", 300, false)},
                                   std::nullopt, [] {}};
    TrackerMoveHooks hooks;
    hooks.now = [] { return sheetAt(600); };
    TrackerBlockDetails sheet(std::move(fields), recorder.tracker, recorder.store, hooks);
    QStringList texts;
    QStringList deletable;
    for (auto* row : sheet.findChildren<TrackerWhereRowControl*>()) {
        texts.append(row->text());
        if (row->offersDelete())
            deletable.append(row->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Mail"), QStringLiteral("Codex \u00B7 beside your work"),
                                  QStringLiteral("Codex session"), QStringLiteral("Codex session"),
                                  QStringLiteral("Claude Code \u00B7 beside your work"), QStringLiteral("Claude Code session")}));
    EXPECT_EQ(deletable, (QStringList{QStringLiteral("Mail"), QStringLiteral("Codex session"), QStringLiteral("Codex session")}));
}

TEST(TrackerBlockDetailsView, ARowsTextTakesTapsWhileItsButtonsWaitForAnAction)
{
    int taps = 0;
    int moves = 0;
    TrackerWhereRowFields fields;
    fields.text = QStringLiteral("Inbox");
    fields.onTap = [&taps] { ++taps; };
    fields.onMove = [&moves] { ++moves; };
    fields.moving = true; // its move runs: the buttons show, and none can be pressed again
    TrackerWhereRowControl row(std::move(fields));
    row.resize(300, 28);
    row.show();
    auto* text = row.findChild<QWidget*>(QStringLiteral("tracker-where-text"));
    ASSERT_TRUE(text);
    QTest::mouseClick(text, Qt::LeftButton, {}, text->rect().center());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(row.moveButton()->isVisible());
    EXPECT_FALSE(row.moveButton()->isEnabled());
    EXPECT_FALSE(row.deleteButton()->isVisible());
    EXPECT_EQ(moves, 0);
}

TEST(TrackerBlockDetailsView, ReasonSentencesAndIconsShareAsTheyShould)
{
    const auto withReason = [](const char* reason, bool onTask) {
        TimeEntry entry = sheetEntry("e", {});
        entry.match = TrackerMatch{};
        entry.match->reason = QString::fromUtf8(reason);
        if (onTask)
            entry.allocations = {TimeAllocation{QStringLiteral("t"), 10, {}, {}}};
        return entry;
    };
    EXPECT_EQ(trackerReasonText(withReason("none", false)), QStringLiteral("Nothing matched this work to a task."));
    EXPECT_EQ(trackerReasonText(withReason("none", true)), QStringLiteral("Placed on this task automatically."));
    EXPECT_EQ(trackerReasonText(withReason("inside", true)), QStringLiteral("You were working in this task in Tolvik."));
    EXPECT_EQ(trackerReasonIcon(withReason("away_kept", true)), trackerReasonIcon(withReason("timer", true)));
    TimeEntry agent = withReason("chosen", true);
    agent.source = QStringLiteral("agent");
    EXPECT_EQ(trackerReasonIcon(withReason("jev", true)), trackerReasonIcon(agent));
    TimeEntry notWork = withReason("chosen", false);
    notWork.notWork = true;
    EXPECT_EQ(trackerReasonText(notWork), QStringLiteral("You marked this time as not work."));
    EXPECT_NE(trackerReasonIcon(notWork), trackerReasonIcon(withReason("chosen", true)));
}

TEST(TrackerBlockDetailsView, ActionsDeviceLineAndWhereFollowTheEntry)
{
    SheetRecorder recorder;
    TimeEntry notWork = sheetEntry("e1", {sheetApp("m", "Mail")});
    notWork.notWork = true;
    auto sheet = recorder.sheet(notWork, QStringLiteral("draft-1"));
    QStringList buttons;
    for (auto* button : sheet->findChildren<AppButton*>())
        buttons.append(button->objectName());
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("tracker-action-keep"), QStringLiteral("tracker-action-discard"),
                                    QStringLiteral("tracker-action-change"), QStringLiteral("tracker-action-unsort")}));
    auto* device = sheet->findChild<ThemedLabel*>(QStringLiteral("tracker-device-line"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->text(), QStringLiteral("Its windows and their details are on Desk."));

    TimeEntry bare = sheetEntry("e2", {});
    auto empty = recorder.sheet(bare);
    EXPECT_FALSE(empty->findChild<ThemedLabel*>(QStringLiteral("tracker-where-caption")));
}

} // namespace
} // namespace tolvik
