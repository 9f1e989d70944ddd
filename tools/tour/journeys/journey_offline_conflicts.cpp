// Two people at one task, one of them offline: this client's link to the stand-in is cut (the
// stand-in and Ada's client stay up) and it retitles the demo task by keys; Ada, online, retitles
// the same task from her page. Once the link is mended this client is told its change was not
// applied, with the title it typed, and "Copy my version" puts that title on the clipboard; the
// stand-in, the task store, the page and the list all hold Ada's title, and Ada's client ends on
// it untold.
#include "journeys.h"
#include "task_journey_kit.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/tasks/records/task_write_chain.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_shell.h"
#include "store.h"
#include "widgets/common/kept_text_snack_bar.h"
#include "widgets/common/snack_bar.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

const QString kConflictsJourney = QStringLiteral("offline-conflicts");
const QString kConflictsTask = QStringLiteral("demo-task-release");
constexpr int kConflictsStepCapMs = 15000;
// The task store tries a refused replay again within 5 s; room for a loaded machine.
constexpr int kConflictsLandCapMs = 30000;

QString conflictsStoredTitle(TourContext& context, const QString& taskId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(taskId);
    if (!record)
        return {};
    const auto it = record->row.find("title");
    return it != record->row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The store, the page when one is open and every shown row of the task hold `title`.
bool conflictsShowsTitle(QWidget* window, tolvik::StateContainer& state, const QString& taskId, const QString& title)
{
    const std::optional<tolvik::Task> held = state.read(tolvik::taskProvider).state().taskById(taskId);
    if (!window || !held || (*held)->title != title)
        return false;
    if (tolvik::TaskEditor* page = tourTaskPage(window, [taskId](const QString& id) { return id == taskId; }))
        if (page->titleField()->input()->text() != title)
            return false;
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId && row->task()->title != title)
            return false;
    return true;
}

// Clicks the "Copy my version" action of a shown notice with this text once, as a person reading
// it would.
class ConflictsCopyWatch
{
public:
    explicit ConflictsCopyWatch(QString text) : _text(std::move(text)), _bars([this](tolvik::SnackBar* bar) { look(bar); }) {}
    bool clicked() const { return _clicked; }
    const QStringList& seen() const { return _bars.texts(); }

private:
    void look(tolvik::SnackBar* bar)
    {
        auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
        QPushButton* action = bar->actionButton();
        if (!_clicking && !_clicked && label && label->text() == _text && action && action->isVisible()
            && action->text() == QLatin1String(tolvik::kKeptTextCopyLabel)) {
            // Clicked only once the click is done: the pointer's moves run the event loop,
            // and a wait on clicked() must not read the clipboard before the copy.
            _clicking = true;
            tourPointAndClick(action);
            _clicked = true;
        }
    }

    QString _text;
    bool _clicking = false;
    bool _clicked = false;
    TourSnackWatch _bars;
};

QCoro::Task<bool> conflictsTask(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    const QString taskId = kConflictsTask;
    const QString mine = QStringLiteral("Ship the release, typed on the train");
    const QString theirs = QStringLiteral("Ship the release, as Ada has it now");
    const QString conflict = QString::fromUtf8(tolvik::task_write_messages::conflict);
    // The write made against the version Ada replaced is refused as stale, on purpose.
    context.expectedHttp << QStringLiteral("PUT /api/v1/tasks/") + taskId + QStringLiteral(" -> 412");
    TourPeer peer;
    if (!peer.start(context, kConflictsJourney, QStringLiteral("peer"), QStringLiteral("ada@tolvik.local"),
                    {QStringLiteral("--peer-task"), taskId, QStringLiteral("--peer-title"), theirs}))
        co_return false;
    TourPeer* reading = &peer;
    auto here = tourOpenTaskFromList(context, kConflictsJourney, taskId, QStringLiteral("conflicts-open"));
    if (!co_await std::move(here))
        co_return false;
    auto up = tourWaitUntil([reading] { return reading->ready || !reading->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());
    // Ada's first, online retitle (hers with " (draft)") has come here: both start from one version.
    const QString first = theirs + QStringLiteral(" (draft)");
    auto same = tourWaitUntil(
        [&context, window, state, taskId, first] {
            return conflictsStoredTitle(context, taskId) == first && conflictsShowsTitle(window, *state, taskId, first);
        },
        kConflictsStepCapMs);
    if (!co_await std::move(same))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-first"),
                           QStringLiteral("Ada's first retitle did not reach this window (stored \"%1\")")
                               .arg(conflictsStoredTitle(context, taskId)));

    if (!tourCutLink(context, true))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-cut"),
                           QStringLiteral("the link to the stand-in cannot be cut here"));
    tourPrint(QStringLiteral("   this client's link is cut"));
    tourRetitleTask(window, taskId, mine);
    auto waits = tourCaptureWhen(
        context, kConflictsJourney, QStringLiteral("conflicts-away"), [window] { return tourSaveHeaders(window).waiting; },
        QStringLiteral("the title typed with the link cut does not wait to be sent"));
    if (!co_await std::move(waits))
        co_return false;
    // Ada, online, retitles the same task; it is stored while this client is still cut off.
    peer.tell(QStringLiteral("EDIT ONLINE"));
    auto hers = tourWaitUntil(
        [&context, reading, taskId, theirs] {
            return reading->said(QStringLiteral("EDITED")) && conflictsStoredTitle(context, taskId) == theirs;
        },
        kConflictsStepCapMs * 2);
    if (!co_await std::move(hers))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-ada"),
                           QStringLiteral("Ada's online retitle was not stored (stored \"%1\"); her client's last words:\n")
                                   .arg(conflictsStoredTitle(context, taskId))
                               + peer.tail());
    if (conflictsStoredTitle(context, taskId) == mine)
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-ada"),
                           QStringLiteral("the title typed with the link cut reached the stand-in"));
    tourReportFaults(context, QStringLiteral("conflicts-away"));

    ConflictsCopyWatch copy(conflict);
    QGuiApplication::clipboard()->clear();
    tourCutLink(context, false);
    tourPrint(QStringLiteral("   the link is mended"));
    auto told = tourWaitUntil(
        [&copy, &context, window, state, taskId, theirs] {
            return copy.clicked() && conflictsStoredTitle(context, taskId) == theirs
                   && conflictsShowsTitle(window, *state, taskId, theirs) && !tourSaveHeaders(window).waiting;
        },
        kConflictsLandCapMs);
    if (!co_await std::move(told))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-told"),
                           QStringLiteral("this client was not told its title was not applied with \"Copy my version\", "
                                          "or does not show Ada's title everywhere (notices shown: %1; stored \"%2\")")
                               .arg(copy.seen().join(QStringLiteral(" | ")), conflictsStoredTitle(context, taskId)));
    tourCapture(context, QStringLiteral("conflicts-told"), QString());
    if (QGuiApplication::clipboard()->text() != mine)
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-copied"),
                           QStringLiteral("\"Copy my version\" put \"%1\" on the clipboard, not the title typed")
                               .arg(QGuiApplication::clipboard()->text()));
    // The list too ("1", the list view: the page left the narrow navigator beside it).
    tourOpen(*root, QStringLiteral("/tasks"));
    if (tolvik::TasksShell* shell = tourShown<tolvik::TasksShell>(window)) {
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_1);
    }
    auto drawn = tourWaitUntil([window, taskId] { return tourTaskRow(window, taskId) != nullptr; }, kConflictsStepCapMs);
    co_await std::move(drawn);
    if (!tourTaskRow(window, taskId))
        if (tolvik::TaskLensPills* pills = tourShown<tolvik::TaskLensPills>(window))
            if (pills->activePill() != tolvik::TaskLensPill::all)
                pills->choose(tolvik::TaskLensPill::all);
    auto listed = tourCaptureWhen(
        context, kConflictsJourney, QStringLiteral("conflicts-list"),
        [window, state, taskId, theirs] {
            return tourTaskRow(window, taskId) && conflictsShowsTitle(window, *state, taskId, theirs);
        },
        QStringLiteral("the list does not show Ada's title"));
    if (!co_await std::move(listed)) {
        QStringList rows;
        for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
            if (row->task()->id == taskId)
                rows << QStringLiteral("\"%1\"%2").arg(row->task()->title, row->isVisible() ? QString() : QStringLiteral(" (hidden)"));
        const std::optional<tolvik::Task> held = state->read(tolvik::taskProvider).state().taskById(taskId);
        tourPrintError(QStringLiteral("   rows of the task: %1; the store holds \"%2\"")
                           .arg(rows.join(QStringLiteral(", ")), held ? (*held)->title : QStringLiteral("nothing")));
        co_return false;
    }
    peer.tell(QStringLiteral("EXPECT ") + theirs);
    auto done = tourWaitUntil([reading] { return !reading->running(); }, 60000);
    co_await std::move(done);
    peer.take();
    if (peer.running() || peer.process->exitStatus() != QProcess::NormalExit || peer.process->exitCode() != 0)
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-peer-end"),
                           QStringLiteral("Ada's client did not end on her title; its last words:\n") + peer.tail());
    if (peer.said(QStringLiteral("TOLD")))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-peer-end"),
                           QStringLiteral("Ada's title was stored, yet she was told it changed elsewhere"));
    if (const QString stored = conflictsStoredTitle(context, taskId); stored != theirs)
        co_return tourFail(context, kConflictsJourney, QStringLiteral("conflicts-end"),
                           QStringLiteral("the stand-in ends on \"%1\", not Ada's title").arg(stored));
    tourPrint(QStringLiteral("   told with the typed title, copied it, and every view holds Ada's"));
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyOfflineConflicts(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!state || !context.backend || !context.transport || !context.application->mainWindow())
        co_return tourFail(context, kConflictsJourney, QStringLiteral("offline-conflicts"),
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // On alpha the release task opens on its agent's draft; both clients read the workspace's channel.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, kConflictsJourney, QStringLiteral("offline-conflicts"),
                           QStringLiteral("the channel did not change"));
    auto task = conflictsTask(context);
    co_return co_await std::move(task);
}
