// Tasks between people stay live: a card the demo user moves on the release board shows moved on
// a second client of the same person within 2 s, and the mover's card settles where it went; a
// sub-task the demo user shares under "Ship the release" shows in Ada's list, counts included,
// within 2 s; completing a task with a reward pays it once: its card pops up, and done again after
// a reopen it does not.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/tasks/records/task_patch.h"
#include "models/wallet/reward_effect.h"
#include "providers/stages/group_board_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/stages/stage_board_view.h"
#include "screens/wallet/reward_celebration_host.h"
#include "utils/async/spawn.h"

#include <QPointer>
#include <QProcess>

namespace {

const QString kTaskLive = QStringLiteral("task-live");
const QString kTaskLiveBoard = QStringLiteral("release");
const QString kTaskLiveParent = QStringLiteral("demo-task-release");
constexpr auto kTaskLiveAda = "ada@tolvik.local";
constexpr int kTaskLiveReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;

tolvik::GroupBoardNotifier* taskLiveBoard(QWidget* window)
{
    for (tolvik::StageBoardView* board : window->findChildren<tolvik::StageBoardView*>())
        if (board->isVisible() && board->groupKey() == kTaskLiveBoard && board->showsBoard() && board->boardHolder()
            && !board->boardHolder()->state().loading)
            return board->boardHolder();
    return nullptr;
}

bool taskLiveInColumn(tolvik::GroupBoardNotifier* board, const QString& stage, const QString& taskId)
{
    const QList<tolvik::Task>* cards = board ? board->state().column(stage) : nullptr;
    return cards && std::any_of(cards->cbegin(), cards->cend(), [&taskId](const tolvik::Task& t) { return t->id == taskId; });
}

tolvik::RewardCelebrationPopup* taskLivePopup(QWidget* window)
{
    for (auto* popup : window->findChildren<tolvik::RewardCelebrationPopup*>())
        if (popup->isVisible() && !popup->isClosed())
            return popup;
    return nullptr;
}

QCoro::Task<bool> taskLiveReady(TourContext& context, TourPeer& peer, QString capture)
{
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kTaskLiveReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kTaskLive, capture,
                           QStringLiteral("the watching client was not ready; its last words:\n") + peer.tail());
    co_return true;
}

QCoro::Task<bool> taskLiveEnd(TourContext& context, TourPeer& peer, QString capture)
{
    QProcess* process = peer.process.get();
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, kTaskLive, capture,
                           QStringLiteral("the watching client failed; its last words:\n") + peer.tail());
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyTaskLive(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || !context.backend)
        co_return tourFail(context, kTaskLive, kTaskLive, QStringLiteral("no main window or stand-in"));
    tolvik::StateContainer& state = root->state();

    // 1. The board: the same person's other client sees the move.
    tourPrint(QStringLiteral("   opened the board ") + tourOpen(*root, QStringLiteral("/tasks/boards/") + kTaskLiveBoard));
    auto boarded = tourCaptureWhen(context, kTaskLive, QStringLiteral("task-live-board"),
                                   [window] { return taskLiveBoard(window) != nullptr; },
                                   QStringLiteral("the release board did not show"));
    if (!co_await std::move(boarded))
        co_return false;
    QPointer<tolvik::GroupBoardNotifier> board(taskLiveBoard(window));
    // A card out of a stage that is not the pipeline's end, to another such stage.
    const tolvik::StageGroup group = board->key().group();
    QString cardId, from, to;
    for (const tolvik::StageColumn<tolvik::Task>& column : board->state().columns) {
        if (group.isTerminal(column.stage))
            continue;
        if (cardId.isEmpty() && !column.cards.isEmpty()) {
            cardId = column.cards.first()->id;
            from = column.stage;
        } else if (to.isEmpty() && column.stage != from) {
            to = column.stage;
        }
    }
    if (to.isEmpty())
        for (const tolvik::StageColumn<tolvik::Task>& column : board->state().columns)
            if (!group.isTerminal(column.stage) && column.stage != from && to.isEmpty())
                to = column.stage;
    if (cardId.isEmpty() || to.isEmpty())
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-no-card"),
                           QStringLiteral("the release board has no card to move"));

    TourPeer same;
    if (!same.start(context, kTaskLive, QStringLiteral("same"), context.email,
                    {QStringLiteral("--peer-watch"), QStringLiteral("board"), QStringLiteral("--peer-watch-arg"),
                     kTaskLiveBoard, QStringLiteral("--peer-route"), QStringLiteral("/tasks/boards/") + kTaskLiveBoard}))
        co_return false;
    auto sameUp = taskLiveReady(context, same, QStringLiteral("task-live-same-not-ready"));
    if (!co_await std::move(sameUp))
        co_return false;
    auto moved = tourPeerSeesChange(context, same, kTaskLive, [board, cardId, from, to] {
        if (board)
            tolvik::spawn(board->move(cardId, from, to), "journey: move a card");
    });
    if (!co_await std::move(moved))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-move-not-seen"),
                           QStringLiteral("the other client of the same person did not show the move"));
    auto settled = tourCaptureWhen(
        context, kTaskLive, QStringLiteral("task-live-moved"),
        [board, cardId, to] { return board && taskLiveInColumn(board, to, cardId) && board->state().failed.isEmpty(); },
        QStringLiteral("the mover's card did not settle in its new stage"));
    if (!co_await std::move(settled))
        co_return false;
    auto sameEnd = taskLiveEnd(context, same, QStringLiteral("task-live-same-failed"));
    if (!co_await std::move(sameEnd))
        co_return false;

    // 2. The list's tree: Ada's row of the release task follows a sub-task shared under it.
    tolvik::TaskNotifier& tasks = state.read(tolvik::taskProvider);
    if (!tasks.state().taskById(kTaskLiveParent))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-no-parent"),
                           QStringLiteral("the store does not hold ") + kTaskLiveParent);
    TourPeer ada;
    if (!ada.start(context, kTaskLive, QStringLiteral("ada"), QString::fromLatin1(kTaskLiveAda),
                   {QStringLiteral("--peer-watch"), QStringLiteral("task-children"), QStringLiteral("--peer-watch-arg"),
                    kTaskLiveParent, QStringLiteral("--peer-route"), QStringLiteral("/tasks")}))
        co_return false;
    auto adaUp = taskLiveReady(context, ada, QStringLiteral("task-live-ada-not-ready"));
    if (!co_await std::move(adaUp))
        co_return false;
    // Made here as every new task is, a draft of its maker's; shared with the workspace, Ada sees it.
    tolvik::OptimisticTaskOptions child;
    child.title = QStringLiteral("Post the release notes");
    const std::optional<QString> childId = tasks.creates().createTaskOptimistic({kTaskLiveParent}, child);
    if (!childId)
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-no-child"), QStringLiteral("the sub-task was not made"));
    QPointer<tolvik::TaskNotifier> store(&tasks);
    const QString made = *childId;
    auto landed = tourWaitUntil([store, made] { return store && !store->state().pendingCreates.contains(made); }, 15000);
    if (!co_await std::move(landed))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-child-not-sent"), QStringLiteral("the sub-task did not land"));
    auto shared = tourPeerSeesChange(context, ada, kTaskLive, [store, made] {
        if (store)
            tolvik::spawn([](QPointer<tolvik::TaskNotifier> s, QString id) -> QCoro::Task<void> {
                if (s)
                    (void)co_await s->edits().updateTask(id, tolvik::TaskPatchMap{{QStringLiteral("visibility"), tolvik::TaskVisibility::team}});
            }(store, made),
                  "journey: share the sub-task");
    });
    if (!co_await std::move(shared))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-child-not-seen"),
                           QStringLiteral("Ada's list did not show the new sub-task"));
    auto counted = tourPeerFinds(ada, kTaskLive, QStringLiteral("Post the release notes"), 5000);
    if (!co_await std::move(counted))
        co_return false;
    auto adaEnd = taskLiveEnd(context, ada, QStringLiteral("task-live-ada-failed"));
    if (!co_await std::move(adaEnd))
        co_return false;

    // 3. A reward earned live: once, and not again for the same task. The effect is set from here
    // as the task page's reward section would, then the task is done.
    tolvik::RewardEffect effect;
    effect.currency = QStringLiteral("knowledge");
    effect.value = 15;
    tolvik::spawn([](QPointer<tolvik::TaskNotifier> s, QString id, tolvik::RewardEffect reward) -> QCoro::Task<void> {
        if (!s || !co_await s->edits().updateTask(id, tolvik::TaskPatchMap{{QStringLiteral("reward_effects"),
                                                                           QList<tolvik::RewardEffect>{reward}}})
            || !s)
            co_return;
        (void)co_await s->edits().updateTaskStatus(id, tolvik::TaskStatus::done);
    }(store, made, effect),
          "journey: complete the task");
    auto popped = tourCaptureWhen(context, kTaskLive, QStringLiteral("task-live-reward"),
                                  [window] { return window && taskLivePopup(window) != nullptr; },
                                  QStringLiteral("the reward's card did not pop up"));
    if (!co_await std::move(popped))
        co_return false;
    auto closed = tourWaitUntil([window] { return !window || taskLivePopup(window) == nullptr; }, 15000);
    if (!co_await std::move(closed))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-reward-stays"), QStringLiteral("the reward's card did not close"));
    auto reopened = tourWaitUntil([store, made] {
        return store && store->state().taskById(made) && (*store->state().taskById(made))->status == tolvik::TaskStatus::done;
    }, 10000);
    co_await std::move(reopened);
    tolvik::spawn([](QPointer<tolvik::TaskNotifier> s, QString id) -> QCoro::Task<void> {
        if (!s)
            co_return;
        if (!co_await s->edits().updateTaskStatus(id, tolvik::TaskStatus::todo) || !s)
            co_return;
        (void)co_await s->edits().updateTaskStatus(id, tolvik::TaskStatus::done);
    }(store, made),
          "journey: reopen and complete again");
    // Both writes land, then a while for any second card to come.
    auto again = tourWaitUntil([window] { return window && taskLivePopup(window) != nullptr; }, 4000);
    if (co_await std::move(again))
        co_return tourFail(context, kTaskLive, QStringLiteral("task-live-reward-twice"),
                           QStringLiteral("the reward popped up a second time"));
    tourCapture(context, QStringLiteral("task-live-reward-once"), QStringLiteral("the reward showed once"));
    co_return true;
}
