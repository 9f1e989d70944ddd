#include "screens/time_tracking/tracker_screen.h"

#include "core/chat/mention_tokens.h"
#include "models/time_tracking/tracker_actions.h"
#include "screens/time_tracking/tracker_block_details_view.h"
#include "screens/time_tracking/tracker_screen_cards.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar.h"
#include "widgets/time_tracking/tracker_wendo_drawer.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/wallet/tracked_block_line.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>

namespace tolvik {
namespace {

TimeEntry trackedEntry(const QString& id, bool unsorted = false)
{
    TimeEntry entry;
    entry.id = id;
    entry.userId = QStringLiteral("u1");
    entry.source = QStringLiteral("activity");
    entry.startedAt = Instant::fromSeconds(1765785600);
    entry.endedAt = Instant::fromSeconds(1765789200);
    entry.minutes = 60;
    entry.running = false;
    entry.clientId = QStringLiteral("c-") + id;
    if (!unsorted)
        entry.allocations.push_back(TimeAllocation{QStringLiteral("t-") + id, 60, std::nullopt, QStringLiteral("Task ") + id});
    TrackerApp app;
    app.appId = QStringLiteral("com.app.") + id;
    app.name = QStringLiteral("App ") + id;
    app.minutes = 60;
    entry.apps.push_back(app);
    return entry;
}

TrackerDayBlock dayBlock(const QString& id, bool unsorted = false)
{
    TrackerDayBlock block;
    block.entry = trackedEntry(id, unsorted);
    block.title = unsorted ? QStringLiteral("Unsorted") : QStringLiteral("Task ") + id;
    return block;
}

TrackerView runningView()
{
    TrackerView view;
    view.supported = true;
    view.running = true;
    view.now.phase = TrackerPhase::tracking;
    view.now.title = QStringLiteral("Writing the release notes");
    view.now.taskId = QStringLiteral("t-now");
    view.now.clientId = QStringLiteral("c-now");
    view.now.since = Instant::fromSeconds(1765785600);
    return view;
}

class TrackerScreenTest : public ::testing::Test
{
protected:
    TrackerScreenTest()
    {
        TrackerScreenInputs inputs;
        inputs.actions = std::make_shared<TrackerActionsClient>([this](Json envelope) { return answer(std::move(envelope)); });
        inputs.clock = &Clock::instance();
        inputs.scheduler = &Scheduler::instance();
        inputs.onToggleOnTop = [this] { ++toggles; };
        inputs.onMinimise = [this] { ++minimised; };
        auto* layout = new QVBoxLayout(&ui.window);
        screen = new TrackerScreen(std::move(inputs));
        layout->addWidget(screen);
        screen->show();
        screen->setPicker([this](QWidget*, TaskChoicePickerInput input) { return pickVia(std::move(input)); });
    }

    QCoro::Task<Json> answer(Json envelope)
    {
        sent.push_back(envelope);
        if (autoAnswer)
            co_return autoAnswer(envelope);
        Completer<Json> pending;
        pendings.push_back(pending);
        co_return co_await pending.task();
    }

    QCoro::Task<std::optional<TrackerTaskChoice>> pickVia(TaskChoicePickerInput input)
    {
        ++picks;
        pickerInput = input;
        if (pickerAction)
            co_return co_await pickerAction(input);
        co_return pickerChoice;
    }

    QStringList names() const
    {
        QStringList out;
        for (const Json& e : sent)
            out.append(QString::fromStdString(e["name"].get<std::string>()));
        return out;
    }

    // The shown one: replaced parts leave at the next turn.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        for (T* found : screen->findChildren<T*>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }

    void press(const QString& name)
    {
        auto* control = find<AppInteraction>(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        Q_EMIT control->tapped();
    }

    TrackerBlockDetailsView* details() const { return find<TrackerBlockDetailsView>(QString()); }

    QList<TrackedBlockLine*> rows() const
    {
        QList<TrackedBlockLine*> out;
        for (TrackedBlockLine* line : screen->findChildren<TrackedBlockLine*>())
            if (line->isVisible())
                out.append(line);
        return out;
    }

    TrackedBlockLine* row(const QString& entryId) const
    {
        for (TrackedBlockLine* line : rows())
            if (line->property("entryId").toString() == entryId)
                return line;
        return nullptr;
    }

    QString snackText() const { return ui.snacks->currentText(); }
    // Waits until the bar with `text` shows, taking earlier bars away.
    bool waitSnack(const QString& text)
    {
        return test::pumpUntil([&] {
            if (snackText() == text)
                return true;
            if (ui.snacks->isShowing())
                ui.snacks->dismissCurrent();
            return false;
        });
    }
    QPushButton* snackAction() const
    {
        return ui.snacks->currentBar() ? ui.snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))
                                       : nullptr;
    }

    test::SnackWindow ui{420, 900};
    TrackerScreen* screen = nullptr;
    std::vector<Json> sent;
    std::deque<Completer<Json>> pendings;
    std::function<Json(const Json&)> autoAnswer;
    int toggles = 0;
    int minimised = 0;
    int picks = 0;
    std::optional<TaskChoicePickerInput> pickerInput;
    std::optional<TrackerTaskChoice> pickerChoice;
    std::function<QCoro::Task<std::optional<TrackerTaskChoice>>(TaskChoicePickerInput)> pickerAction;
};

TEST_F(TrackerScreenTest, WithoutAViewOnlyTheHeaderShowsAndItsButtonsCallTheFrame)
{
    EXPECT_TRUE(find(QStringLiteral("tracker-title"))->isVisible());
    EXPECT_FALSE(screen->body()->isVisible());
    EXPECT_EQ(find(QStringLiteral("tracker-now-card")), nullptr);
    EXPECT_EQ(find(QStringLiteral("tracker-pin"))->toolTip(), QStringLiteral("Pin on top"));
    press(QStringLiteral("tracker-pin"));
    press(QStringLiteral("tracker-minimise"));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(minimised, 1);
    screen->setOnTop(true);
    EXPECT_EQ(find(QStringLiteral("tracker-pin"))->toolTip(), QStringLiteral("Stop keeping on top"));

    screen->setView(runningView());
    EXPECT_TRUE(screen->body()->isVisible());
    EXPECT_NE(find(QStringLiteral("tracker-now-card")), nullptr);
    EXPECT_TRUE(sent.empty());
}

TEST_F(TrackerScreenTest, ASecondPressWhileInFlightSendsNothingAndFailuresShowTheirText)
{
    TrackerView view = runningView();
    view.running = false;
    view.paused = true;
    screen->setView(view);
    press(QStringLiteral("tracker-button-turn-on"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dump(), R"({"name":"resume","args":{}})");
    EXPECT_TRUE(screen->busyKeys().contains(QStringLiteral("turn-on")));
    // The control spins and has no handler while its action runs.
    auto* busy = find<SmallButton>(QStringLiteral("tracker-button-turn-on"));
    EXPECT_FALSE(busy->isEnabled());
    Q_EMIT busy->tapped();
    ASSERT_EQ(sent.size(), 1u);

    pendings[0].complete(Json{{"error", "The tracker is not ready."}});
    ASSERT_TRUE(waitSnack(QStringLiteral("The tracker is not ready.")));
    EXPECT_TRUE(screen->busyKeys().isEmpty());

    press(QStringLiteral("tracker-button-turn-on"));
    ASSERT_EQ(sent.size(), 2u);
    pendings[1].fail(std::runtime_error("no channel"));
    ASSERT_TRUE(waitSnack(TrackerScreen::kUnreachable));
    EXPECT_TRUE(screen->busyKeys().isEmpty());
}

TEST_F(TrackerScreenTest, OneRowIsOpenAtATimeAndDeletesAndMovesCloseItAsThePartSays)
{
    TrackerView view = runningView();
    view.today = {dayBlock(QStringLiteral("e1")), dayBlock(QStringLiteral("e2"))};
    screen->setView(view);
    ASSERT_EQ(rows().size(), 2);
    Q_EMIT row(QStringLiteral("e1"))->tapped();
    EXPECT_EQ(screen->openRow(), QStringLiteral("e1"));
    test::drainEvents();
    Q_EMIT row(QStringLiteral("e2"))->tapped();
    EXPECT_EQ(screen->openRow(), QStringLiteral("e2"));
    test::drainEvents();
    ASSERT_NE(details(), nullptr);
    EXPECT_EQ(details()->input().entry.id, QStringLiteral("e2"));

    // One app: the row stays open; the answer without an undo key offers no Undo.
    const TrackerApp app = view.today[1].entry.apps[0];
    details()->input().onDeleteApp(app);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["name"], "delete_time");
    EXPECT_EQ(sent[0]["args"]["app_id"], "com.app.e2");
    EXPECT_TRUE(screen->busyKeys().contains(QStringLiteral("e2:del:com.app.e2")));
    EXPECT_EQ(details()->input().busy, QStringLiteral("del:com.app.e2"));
    pendings[0].complete(Json{{"ok", Json{{"label", "Deleted App e2"}}}});
    ASSERT_TRUE(waitSnack(QStringLiteral("Deleted App e2")));
    EXPECT_EQ(snackAction(), nullptr);
    EXPECT_EQ(screen->openRow(), QStringLiteral("e2"));

    // The whole block: its row closes, and Undo sends the key.
    test::drainEvents();
    details()->input().onDelete();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[1]["args"]["app_id"].is_null());
    pendings[1].complete(Json{{"ok", Json{{"label", "Deleted 1h"}, {"undo_key", "u7"}}}});
    ASSERT_TRUE(waitSnack(QStringLiteral("Deleted 1h")));
    EXPECT_FALSE(screen->openRow().has_value());
    ASSERT_NE(snackAction(), nullptr);
    EXPECT_EQ(snackAction()->text(), QStringLiteral("Undo"));
    snackAction()->click();
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 3u; }));
    EXPECT_EQ(sent[2].dump(), R"({"name":"undo","args":{"undo_key":"u7"}})");
    pendings[2].complete(Json{{"error", "That can no longer be undone."}});
    ASSERT_TRUE(waitSnack(QStringLiteral("That can no longer be undone.")));

    // A move closes whatever row is open and always offers Undo.
    test::drainEvents();
    Q_EMIT row(QStringLiteral("e1"))->tapped();
    test::drainEvents();
    autoAnswer = [](const Json&) { return Json{{"ok", Json{{"label", "Moved to Not work"}}}}; };
    details()->input().onNotWork();
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 4u && !screen->openRow(); }));
    EXPECT_EQ(sent[3]["name"], "move_block");
    EXPECT_EQ(sent[3]["args"]["not_work"], true);
    EXPECT_TRUE(sent[3]["args"]["task_id"].is_null());
    ASSERT_TRUE(waitSnack(QStringLiteral("Moved to Not work")));
    ASSERT_NE(snackAction(), nullptr);
}

TEST_F(TrackerScreenTest, ChoosingATaskSendsOnlyRealChoicesAndOpensOnlyATaskMadeAndChosen)
{
    TrackerView view = runningView();
    view.today = {dayBlock(QStringLiteral("e1"), true)};
    TrackerDraft draft;
    draft.taskId = QStringLiteral("d1");
    draft.title = QStringLiteral("Draft one");
    view.drafts = {draft};
    screen->setView(view);
    ASSERT_NE(row(QStringLiteral("e1"))->chooseTaskButton(), nullptr);

    // Dismissed: nothing sent, nothing shown.
    pickerChoice.reset();
    Q_EMIT row(QStringLiteral("e1"))->chooseTaskRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->busyKeys().isEmpty(); }));
    EXPECT_EQ(picks, 1);
    ASSERT_TRUE(pickerInput);
    EXPECT_TRUE(pickerInput->choose);
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(ui.snacks->isShowing());

    // "Change" on the draft picking the drafted task itself sends nothing.
    pickerChoice = TrackerTaskChoice{false, QStringLiteral("d1")};
    press(QStringLiteral("tracker-button-draft:d1:change"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->busyKeys().isEmpty(); }));
    EXPECT_EQ(picks, 2);
    EXPECT_FALSE(pickerInput->offerNotWork);
    EXPECT_TRUE(sent.empty());

    // A task made in the picker and chosen opens in the main window.
    autoAnswer = [](const Json& e) {
        if (e["name"] == "create_task")
            return Json{{"ok", "t-new"}};
        return Json{{"ok", nullptr}};
    };
    pickerAction = [](TaskChoicePickerInput input) -> QCoro::Task<std::optional<TrackerTaskChoice>> {
        const std::optional<QString> made = co_await input.createTask(QStringLiteral("New one"));
        co_return TrackerTaskChoice{false, made};
    };
    press(QStringLiteral("tracker-button-draft:d1:change"));
    ASSERT_TRUE(test::pumpUntil([&] { return screen->busyKeys().isEmpty(); }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("create_task"), QStringLiteral("resolve_draft"), QStringLiteral("open_in_app")}));
    EXPECT_EQ(sent[1]["args"].dump(), R"({"task_id":"d1","keep":false,"move_to":"t-new"})");
    EXPECT_EQ(sent[2]["args"]["location"], "/tasks/t-new");

    // Made but another chosen: not opened.
    sent.clear();
    pickerAction = [](TaskChoicePickerInput input) -> QCoro::Task<std::optional<TrackerTaskChoice>> {
        co_await input.createTask(QStringLiteral("Spare"));
        co_return TrackerTaskChoice{false, QStringLiteral("t-old")};
    };
    Q_EMIT row(QStringLiteral("e1"))->chooseTaskRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return screen->busyKeys().isEmpty(); }));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("create_task"), QStringLiteral("move_block")}));
    EXPECT_EQ(sent[1]["args"]["task_id"], "t-old");
}

TEST_F(TrackerScreenTest, BannersFollowTheViewsStates)
{
    TrackerView view = runningView();
    const auto text = [&](const QString& name) {
        auto* banner = find<TrackerBanner>(name);
        return banner ? banner->text() : QString();
    };
    view.unsortedDays = 1;
    screen->setView(view);
    EXPECT_TRUE(text(QStringLiteral("tracker-unsorted")).endsWith(QStringLiteral("Unsorted time on 1 day")));
    view.unsortedDays = 3;
    screen->setView(view);
    test::drainEvents();
    EXPECT_EQ(text(QStringLiteral("tracker-unsorted")), QStringLiteral("Unsorted time on 3 days"));
    press(QStringLiteral("tracker-banner-action"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dump(), R"({"name":"open_in_app","args":{"location":"/wallet/time"}})");

    view.unsortedDays = 0;
    view.syncProblem = QStringLiteral("clockAhead");
    screen->setView(view);
    test::drainEvents();
    EXPECT_TRUE(text(QStringLiteral("tracker-not-syncing")).contains(QStringLiteral("clock is ahead")));
    view.offline = true;
    view.matchingLimited = true;
    screen->setView(view);
    test::drainEvents();
    EXPECT_FALSE(text(QStringLiteral("tracker-offline")).isEmpty());
    EXPECT_TRUE(text(QStringLiteral("tracker-not-syncing")).isEmpty());
    EXPECT_TRUE(text(QStringLiteral("tracker-matching-limited")).isEmpty());
}

TEST_F(TrackerScreenTest, AnAgentQuestionOfARowShowsInThatRowWhileClosedNotAtTheTop)
{
    TrackerView view = runningView();
    view.agentAsk = TrackerAgentAskView{QStringLiteral("c-e1"), Instant::fromSeconds(1765785600)};
    screen->setView(view);
    ASSERT_NE(find(QStringLiteral("tracker-agent-ask")), nullptr);
    EXPECT_EQ(find<TrackedBlockLine>(QStringLiteral("tracker-day-row")), nullptr);

    TrackerDayBlock block = dayBlock(QStringLiteral("e1"));
    block.asksStillRunning = true;
    view.today = {block};
    screen->setView(view);
    test::drainEvents();
    const QList<QWidget*> asks = screen->findChildren<QWidget*>(QStringLiteral("tracker-agent-ask"));
    int shown = 0;
    for (QWidget* ask : asks)
        if (ask->isVisible()) {
            ++shown;
            EXPECT_TRUE(row(QStringLiteral("e1"))->isAncestorOf(ask));
        }
    EXPECT_EQ(shown, 1);
    press(QStringLiteral("tracker-agent-no"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].dump(), R"({"name":"agent_still_running","args":{"running":false}})");

    // Open, the row holds the details instead.
    Q_EMIT row(QStringLiteral("e1"))->tapped();
    test::drainEvents();
    shown = 0;
    for (QWidget* ask : screen->findChildren<QWidget*>(QStringLiteral("tracker-agent-ask")))
        shown += ask->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0);
}

TEST_F(TrackerScreenTest, WatchLinesMarkTheirRowsAndTheOpenRowsWindows)
{
    TrackerView view = runningView();
    TrackerDayBlock block = dayBlock(QStringLiteral("e1"));
    TrackerWindow window;
    window.appId = QStringLiteral("com.app.e1");
    window.appName = QStringLiteral("App e1");
    window.key = QStringLiteral("w1");
    window.label = QStringLiteral("Inbox");
    window.states = {TrackerWindowState{QStringLiteral("Draft"),
                                        {{block.entry.startedAt, block.entry.startedAt.plusMillis(20 * 60000)}}}};
    block.windows = {window};
    view.today = {block, dayBlock(QStringLiteral("e2"))};
    TrackerWatch onActivity;
    onActivity.label = QStringLiteral("App e1");
    onActivity.clientIds = {QStringLiteral("c-e1")};
    TrackerWatch onWindow;
    onWindow.kind = TrackerWatchKind::judging;
    onWindow.label = QStringLiteral("Inbox");
    onWindow.windowKey = QStringLiteral("w1");
    onWindow.clientIds = {QStringLiteral("c-e1")};
    view.watching = {onWindow, onActivity};
    screen->setView(view);
    auto* marked = row(QStringLiteral("e1"))->findChild<TrackerWatchMark*>();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->toolTip(), onActivity.line());
    EXPECT_EQ(row(QStringLiteral("e2"))->findChild<TrackerWatchMark*>(), nullptr);

    Q_EMIT row(QStringLiteral("e1"))->tapped();
    test::drainEvents();
    ASSERT_NE(details(), nullptr);
    ASSERT_EQ(details()->input().watches.size(), 1u);
    bool windowMarked = false;
    for (TrackerWhereRowControl* where : details()->findChildren<TrackerWhereRowControl*>())
        if (auto* mark = where->findChild<TrackerWatchMark*>()) {
            EXPECT_TRUE(mark->judging());
            windowMarked = true;
        }
    EXPECT_TRUE(windowMarked);
}

TEST_F(TrackerScreenTest, ANewViewRebuildsOnlyTheRowsThatChanged)
{
    TrackerView view = runningView();
    view.today = {dayBlock(QStringLiteral("e1")), dayBlock(QStringLiteral("e2")), dayBlock(QStringLiteral("e3"))};
    screen->setView(view);
    test::drainEvents();
    QPointer<TrackedBlockLine> first = row(QStringLiteral("e1"));
    QPointer<TrackedBlockLine> second = row(QStringLiteral("e2"));
    ASSERT_TRUE(first && second);
    view.today[1].title = QStringLiteral("Renamed");
    view.todayMinutes = 181;
    screen->setView(view);
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(row(QStringLiteral("e1")), first.data());
    EXPECT_FALSE(second) << "the changed row was built again";
    ASSERT_NE(row(QStringLiteral("e2")), nullptr);
    EXPECT_EQ(row(QStringLiteral("e2"))->fields().title, QStringLiteral("Renamed"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("tracker-today-total"))->text(), QStringLiteral("3h 1m"));

    // A block that leaves takes its row with it.
    view.today.erase(view.today.begin());
    screen->setView(view);
    test::drainEvents();
    EXPECT_EQ(row(QStringLiteral("e1")), nullptr);
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(TrackerScreenTest, AClickedRowOpensTheDrawerAndIsReferencedAfterTheFrame)
{
    screen->setView(runningView());
    TrackerChip chip;
    chip.kind = TrackerChipKind::app;
    chip.appName = QStringLiteral("Figma");
    chip.label = QStringLiteral("Figma");
    screen->addChip(chip);
    EXPECT_TRUE(screen->drawerOpen());
    EXPECT_TRUE(screen->drawer()->inputs().open);
    EXPECT_TRUE(screen->drawer()->composer()->rawText().isEmpty());
    test::drainEvents();
    EXPECT_EQ(screen->drawer()->composer()->rawText(),
              buildMentionToken(QStringLiteral("tracker"), QStringLiteral("r1"), QStringLiteral("Figma")) + u' ');
}

TEST_F(TrackerScreenTest, TheDrawersRequestsBecomeActions)
{
    TrackerView view = runningView();
    TrackerWendoLine line;
    line.id = QStringLiteral("m1");
    line.text = QStringLiteral("Log it?");
    line.at = Instant::fromSeconds(1765800000);
    view.wendo = {line};
    view.wendoThreadId = QStringLiteral("room-7");
    screen->setView(view);
    screen->setDrawerOpen(true);
    test::drainEvents();
    // The open drawer reported the unread answer; a failure there shows nothing.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["name"], "mark_wendo_read");
    pendings[0].fail(std::runtime_error("offline"));
    test::drainEvents();
    EXPECT_FALSE(ui.snacks->isShowing());

    screen->drawer()->composer()->setRawText(QStringLiteral("how long?"));
    auto asking = screen->drawer()->send();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].dump(), R"({"name":"ask_wendo","args":{"text":"how long?","chips":[]}})");
    pendings[1].complete(Json{{"ok", nullptr}});
    test::waitForTask(std::move(asking));
    EXPECT_TRUE(screen->drawer()->composer()->rawText().isEmpty());

    screen->drawer()->decide(line, TrackerWendoAction{QStringLiteral("ap1"), QStringLiteral("Skip"), false, false});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2]["args"].dump(), R"({"approval_id":"ap1","approve":false,"message_id":"m1"})");

    screen->drawer()->inputs().onOpenThread();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[3].dump(), R"({"name":"open_in_app","args":{"location":"/chats/room-7"}})");
}

} // namespace
} // namespace tolvik
