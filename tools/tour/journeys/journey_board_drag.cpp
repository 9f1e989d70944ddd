// A card dragged on the release board with the pointer of a real desktop (scripts/x-desktop,
// the drag made by the X server's test pointer through xdotool): from Review to Draft and back,
// while a second client of the same person watches the board. Each drop shows on the other
// client within 2 s, and the mover's card settles in its new column drawn whole (not left faded
// as a dragged card is).
#include "journeys.h"
#include "app_bootstrap/window/main_window.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "providers/stages/group_board_state.h"
#include "screens/stages/stage_board_view.h"
#include "widgets/tasks/board/task_card.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

const QString kBoardDrag = QStringLiteral("board-drag");
constexpr int kBoardDragReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;

tolvik::GroupBoardNotifier* boardDragHolder(QWidget* window)
{
    for (tolvik::StageBoardView* board : window->findChildren<tolvik::StageBoardView*>())
        if (board->isVisible() && board->groupKey() == QLatin1String("release") && board->showsBoard() && board->boardHolder()
            && !board->boardHolder()->state().loading)
            return board->boardHolder();
    return nullptr;
}

bool boardDragIn(tolvik::GroupBoardNotifier* board, const QString& stage, const QString& taskId)
{
    const QList<tolvik::Task>* cards = board ? board->state().column(stage) : nullptr;
    return cards && std::any_of(cards->cbegin(), cards->cend(), [&taskId](const tolvik::Task& t) { return t->id == taskId; });
}

// The card's entry shown in the column, if one is.
QWidget* boardDragEntry(QWidget* window, const QString& stage, const QString& taskId)
{
    QWidget* column = window ? window->findChild<QWidget*>(QStringLiteral("stage-column-") + stage) : nullptr;
    if (!column)
        return nullptr;
    for (QWidget* entry : column->findChildren<QWidget*>(QStringLiteral("stage-card-") + taskId))
        if (entry->isVisible())
            return entry;
    return nullptr;
}

// Why the entry does not look settled: faded like a dragged card, or missing.
QString boardDragLook(QWidget* window, const QString& stage, const QString& taskId)
{
    QWidget* entry = boardDragEntry(window, stage, taskId);
    if (!entry)
        return QStringLiteral("no card shows in ") + stage;
    for (tolvik::TaskCard* card : entry->findChildren<tolvik::TaskCard*>())
        if (card->graphicsEffect())
            return QStringLiteral("the card in %1 is still drawn faded, as a dragged card is").arg(stage);
    return {};
}

// A press on the card, a move past the drag distance, the way to the column and the release.
void boardDragWithPointer(QWidget* window, const QString& from, const QString& to, const QString& taskId)
{
    QWidget* entry = boardDragEntry(window, from, taskId);
    QWidget* column = window->findChild<QWidget*>(QStringLiteral("stage-column-") + to);
    if (!entry || !column)
        return;
    const QPoint start = entry->mapToGlobal(QPoint(entry->width() / 2, std::min(20, entry->height() / 2)));
    const QPoint end = column->mapToGlobal(QPoint(column->width() / 2, column->height() / 3));
    QStringList arguments{QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
                          QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = start + (end - start) * step / 8;
        arguments << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(at.x())
                  << QString::number(at.y());
    }
    arguments << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

} // namespace

QCoro::Task<bool> journeyBoardDrag(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    if (!root || !window || QGuiApplication::platformName() != QLatin1String("xcb"))
        co_return tourFail(context, kBoardDrag, kBoardDrag, QStringLiteral("not on an X display: run through scripts/x-desktop"));
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        co_return tourFail(context, kBoardDrag, kBoardDrag, QStringLiteral("xdotool is not installed"));
    tourPrint(QStringLiteral("   opened the board ") + tourOpen(*root, QStringLiteral("/tasks/boards/release")));
    auto boarded = tourCaptureWhen(context, kBoardDrag, QStringLiteral("board-drag-board"),
                                   [window] { return boardDragHolder(window) != nullptr; },
                                   QStringLiteral("the release board did not show"));
    if (!co_await std::move(boarded))
        co_return false;
    QPointer<tolvik::GroupBoardNotifier> board(boardDragHolder(window));
    const QString cardId = QStringLiteral("demo-task-release");
    if (!boardDragIn(board, QStringLiteral("review"), cardId))
        co_return tourFail(context, kBoardDrag, QStringLiteral("board-drag-board"), QStringLiteral("the release task is not in Review"));

    TourPeer same;
    if (!same.start(context, kBoardDrag, QStringLiteral("same"), context.email,
                    {QStringLiteral("--peer-watch"), QStringLiteral("board"), QStringLiteral("--peer-watch-arg"),
                     QStringLiteral("release"), QStringLiteral("--peer-route"), QStringLiteral("/tasks/boards/release")}))
        co_return false;
    {
        TourPeer* reading = &same;
        QProcess* process = same.process.get();
        co_await tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                               kBoardDragReadyCapMs);
        if (!same.ready)
            co_return tourFail(context, kBoardDrag, QStringLiteral("board-drag-peer"),
                               QStringLiteral("the watching client was not ready; its last words:\n") + same.tail());
    }

    const int rounds = std::max(1, qEnvironmentVariableIntValue("TOLVIK_BOARD_DRAG_ROUNDS"));
    for (int round = 0; round < rounds; ++round)
        for (const auto& [fromStage, toStage] : {std::pair{QStringLiteral("review"), QStringLiteral("draft")},
                                                 std::pair{QStringLiteral("draft"), QStringLiteral("review")}}) {
            const QString from = fromStage;
            const QString to = toStage;
            const QString step = QStringLiteral("board-drag-%1-to-%2").arg(from, to);
            if (!boardDragEntry(window, from, cardId))
                co_return tourFail(context, kBoardDrag, step, QStringLiteral("the card does not show in ") + from);
            auto seen = tourPeerSeesChange(context, same, kBoardDrag, [window, from, to, cardId] {
                if (window)
                    boardDragWithPointer(window, from, to, cardId);
            }, 5000);
            const bool shownThere = co_await std::move(seen);
            if (!shownThere)
                co_return tourFail(context, kBoardDrag, step, QStringLiteral("the other client did not show the move"));
            const auto settled = [board, window, to, cardId] {
                return board && boardDragIn(board, to, cardId) && board->state().failed.isEmpty()
                       && boardDragLook(window, to, cardId).isEmpty();
            };
            if (!co_await tourWaitUntil(settled, 5000))
                co_return tourFail(context, kBoardDrag, step,
                                   QStringLiteral("the mover's card did not settle: ") + boardDragLook(window, to, cardId));
            tourCapture(context, step, QString());
            co_await tourWaitUntil([] { return false; }, 600);
        }
    same.tell(QStringLiteral("DONE"));
    QProcess* process = same.process.get();
    co_await tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_return true;
}
