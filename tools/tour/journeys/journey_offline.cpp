// Work done while the backend is away, as a person does it: the in-process stand-in is stopped,
// then a task is made with the list's key and named, another task's title is edited, a line is
// typed at the end of a document and a cycle is renamed, each by keys and clicks; every header
// says "Waiting to send" (or "Offline"), none "Error". The stand-in comes back on its port with its
// data and must hold each write once, within 10 s, in order. Then a second client, signed in as
// Ada, and this one both retitle one task while the stand-in is away: once it is back both show
// the stored title in every view and the one overwritten is told so.
#include "journeys.h"
#include "task_journey_kit.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/tasks/records/task_write_chain.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_shell.h"
#include "store.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

const QString kOfflineJourney = QStringLiteral("offline");
const QString kOfflineEditedTask = QStringLiteral("demo-task-release");
const QString kOfflineCycle = QStringLiteral("demo-cycle-3");
const QString kOfflineDocumentTitle = QStringLiteral("On-call runbook");
constexpr int kOfflineLandCapMs = 10000; // every kept write stored after the stand-in is back
constexpr int kOfflineStepCapMs = 15000;

template<typename W>
W* offlineShown(QWidget* root)
{
    if (!root)
        return nullptr;
    for (W* widget : root->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// Which headers still wait and what the task store holds of the task: a failed wait says why.
QString offlineWaitingWhy(QWidget* root, tolvik::StateContainer* state, const QString& taskId)
{
    QStringList parts;
    auto where = [](QWidget* widget) {
        QStringList chain;
        for (QWidget* at = widget; at && chain.size() < 4; at = at->parentWidget())
            chain << QString::fromLatin1(at->metaObject()->className());
        return chain.join(QStringLiteral(" < "));
    };
    if (root) {
        for (tolvik::SaveStatusIndicator* indicator : root->findChildren<tolvik::SaveStatusIndicator*>())
            if (indicator->isVisible() && indicator->shownStatus() == tolvik::SaveStatus::waiting)
                parts << QStringLiteral("indicator in ") + where(indicator);
        for (QLabel* label : root->findChildren<QLabel*>()) {
            const QString text = label->text().trimmed();
            if (label->isVisible()
                && (text == QLatin1String("Offline") || text == QLatin1String(tolvik::SaveStatusIndicator::kWaitingLabel)))
                parts << QStringLiteral("\"") + text + QStringLiteral("\" in ") + where(label);
        }
    }
    if (state) {
        const tolvik::TaskNotifier& store = state->read(tolvik::taskProvider);
        const auto status = store.state().taskSaveStatuses.constFind(taskId);
        const std::optional<tolvik::Task> held = store.state().taskById(taskId);
        parts << QStringLiteral("store's save status %1, offline pending %2")
                     .arg(status == store.state().taskSaveStatuses.constEnd() ? QStringLiteral("none")
                                                                               : QString::number(int(status->status)),
                          held && (*held)->isOfflinePending ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return parts.isEmpty() ? QStringLiteral("nothing waits") : parts.join(QStringLiteral("; "));
}

QString offlineText(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString offlineStoredTitle(TourContext& context, const QString& taskId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(taskId);
    return record ? offlineText(record->row, "title") : QString();
}

QString offlineStoredCycleName(TourContext& context, const QString& cycleId)
{
    if (!context.backend)
        return {};
    const tolvik::Json list =
        context.backend->store().metaJson(QStringLiteral("cycles:") + context.workspaceId, tolvik::Json::array());
    for (const tolvik::Json& cycle : list)
        if (offlineText(cycle, "id") == cycleId)
            return offlineText(cycle, "name");
    return {};
}

QString offlineStoredContent(TourContext& context, const QString& documentId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? offlineText(*row, "content") : QString();
}

// The ids of the stored tasks with this title.
QStringList offlineTasksTitled(TourContext& context, const QString& title)
{
    QStringList ids;
    if (!context.backend)
        return ids;
    for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
        if (offlineText(record.row, "title") == title)
            ids << offlineText(record.row, "id");
    return ids;
}

// Every write the stand-in took since it came back, "METHOD /path" in the order they came.
QStringList offlineWrites(TourContext& context)
{
    QStringList writes;
    if (!context.backend)
        return writes;
    for (const tolvik::devbackend::HttpRequest& request : context.backend->requestLog())
        if (request.method != "GET" && request.method != "HEAD" && request.method != "OPTIONS"
            && request.path.startsWith(QLatin1String("/api/")))
            writes << QString::fromLatin1(request.method) + u' ' + request.path;
    return writes;
}


// The texts every snack bar of the app showed while it watched, and what the task store told.
class OfflineNoticeWatch
{
public:
    explicit OfflineNoticeWatch(tolvik::StateContainer* state)
    {
        if (state)
            _stopStore = state->read(tolvik::taskProvider).edits().listenNotices(
                [this](const tolvik::TaskNotice& notice) { _told << notice.text; });
    }
    ~OfflineNoticeWatch()
    {
        if (_stopStore)
            _stopStore();
    }
    bool saw(const QString& text) const { return _bars.saw(text); }
    const QStringList& seen() const { return _bars.texts(); }
    // What the task store told, shown or not: to say where a missing notice went.
    const QStringList& told() const { return _told; }

private:
    TourSnackWatch _bars;
    QStringList _told;
    std::function<void()> _stopStore;
};

// Every view of the task this window shows holds `title`: the store the views draw from, its page
// when one is open, and its rows on show.
bool offlineShowsTitle(QWidget* window, tolvik::StateContainer& state, const QString& taskId, const QString& title)
{
    const std::optional<tolvik::Task> held = state.read(tolvik::taskProvider).state().taskById(taskId);
    if (!held || (*held)->title != title)
        return false;
    if (tolvik::TaskEditor* page = tourTaskPage(window, [taskId](const QString& id) { return id == taskId; }))
        if (page->titleField()->input()->text() != title)
            return false;
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId && row->task()->title != title)
            return false;
    return true;
}

// Ada's title before the two go offline: she has worked on the task, as the demo user has.
QString offlineFirstTitleOf(const QString& offlineTitle)
{
    return offlineTitle + QStringLiteral(" (draft)");
}

// Both clients retitle one task while the stand-in is away; once it is back both show the stored
// title everywhere, no header says "Error", and only the one whose title was overwritten is told.
QCoro::Task<bool> offlineTwoClients(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const QString taskId = kOfflineEditedTask;
    const QString path = QStringLiteral("/api/v1/tasks/") + taskId;
    const QString mine = QStringLiteral("Ship the release, as the demo user has it");
    const QString theirs = QStringLiteral("Ship the release, as Ada has it");
    const QString conflict = QString::fromUtf8(tolvik::task_write_messages::conflict);
    // The write made against a version that is gone is refused as stale, on purpose.
    context.expectedHttp << QStringLiteral("PUT ") + path + QStringLiteral(" -> 412");
    TourPeer peer;
    if (!peer.start(context, kOfflineJourney, QStringLiteral("peer"), QStringLiteral("ada@tolvik.local"),
                    {QStringLiteral("--peer-task"), taskId, QStringLiteral("--peer-title"), theirs}))
        co_return false;
    TourPeer* reading = &peer;
    auto here = tourOpenTaskFromList(context, kOfflineJourney, taskId, QStringLiteral("offline-two-open"));
    if (!co_await std::move(here))
        co_return false;
    auto up = tourWaitUntil([reading] { return reading->ready || !reading->running(); },
                            kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());

    // Ada's online retitle reaches the stand-in and this window without a click.
    const QString first = offlineFirstTitleOf(theirs);
    auto seenHere = tourWaitUntil(
        [&context, window, state, taskId, first] {
            return offlineStoredTitle(context, taskId) == first && offlineShowsTitle(window, *state, taskId, first);
        },
        kOfflineStepCapMs);
    if (!co_await std::move(seenHere)) {
        QWidget* focus = QApplication::focusWidget();
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-first"),
                           QStringLiteral("Ada's retitle \"%1\" did not come to the stand-in and this window (stored \"%2\", "
                                          "the keyboard in %3)")
                               .arg(first, offlineStoredTitle(context, taskId),
                                    focus ? QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName()
                                          : QStringLiteral("nothing")));
    }
    tourCapture(context, QStringLiteral("offline-two-first"), QString());

    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped again"));
    OfflineNoticeWatch notices(state);
    peer.tell(QStringLiteral("EDIT"));
    tourRetitleTask(window, taskId, mine);
    auto edited = tourWaitUntil([reading, window] { return reading->said(QStringLiteral("EDITED")) && tourSaveHeaders(window).waiting; },
                                60000);
    if (!co_await std::move(edited))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-away"),
                           QStringLiteral("the two retitles did not both wait to be sent; Ada's client's last words:\n")
                               + peer.tail());
    tourCapture(context, QStringLiteral("offline-two-away"), QString());
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);

    // Both replay on their own: the first to land is stored, the other is refused as stale.
    QString stored;
    auto landed = tourWaitUntil(
        [&context, &stored, path, mine, theirs, window] {
            stored = offlineStoredTitle(context, kOfflineEditedTask);
            return context.backend && context.backend->requestsTo(path, "PUT").size() >= 2
                   && (stored == mine || stored == theirs) && !tourSaveHeaders(window).waiting;
        },
        kOfflineLandCapMs);
    if (!co_await std::move(landed))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-back"),
                           QStringLiteral("within %1 s the two retitles did not both reach the stand-in or a header "
                                          "still waits (%2 PUTs, \"%3\" stored; %4)")
                               .arg(kOfflineLandCapMs / 1000)
                               .arg(context.backend ? context.backend->requestsTo(path, "PUT").size() : 0)
                               .arg(stored, offlineWaitingWhy(window, state, taskId)));
    tourPrint(QStringLiteral("   stored \"%1\"").arg(stored));
    peer.tell(QStringLiteral("EXPECT ") + stored);
    const bool overwritten = stored != mine;
    auto settledHere = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-two-clients"),
        [window, state, taskId, stored, overwritten, &notices, conflict] {
            const TourSaveHeaders headers = tourSaveHeaders(window);
            return offlineShowsTitle(window, *state, taskId, stored) && !headers.error && !headers.waiting
                   && (!overwritten || notices.saw(conflict));
        },
        QStringLiteral("this client does not show the stored title everywhere, says \"Error\", or was not told its "
                       "title was overwritten"));
    if (!co_await std::move(settledHere)) {
        tourPrintError(QStringLiteral("   notices shown here: %1; told by the task store: %2; %3")
                           .arg(notices.seen().join(QStringLiteral(" | ")), notices.told().join(QStringLiteral(" | ")),
                                offlineWaitingWhy(window, state, taskId)));
        co_return false;
    }
    if (!overwritten && notices.saw(conflict))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-clients"),
                           QStringLiteral("this client's title was stored, yet it was told it changed elsewhere"));
    auto done = tourWaitUntil([reading] { return !reading->running(); }, 60000);
    co_await std::move(done);
    peer.take();
    if (peer.running() || peer.process->exitStatus() != QProcess::NormalExit || peer.process->exitCode() != 0)
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-peer-end"),
                           QStringLiteral("Ada's client did not end on the stored title; its last words:\n") + peer.tail());
    if (peer.said(QStringLiteral("TOLD")) != (stored != theirs))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-two-peer-end"),
                           stored != theirs ? QStringLiteral("Ada's title was overwritten and she was not told")
                                            : QStringLiteral("Ada's title was stored, yet she was told it changed elsewhere"));
    tourPrint(QStringLiteral("   both clients show \"%1\"; the overwritten one (%2) was told")
                  .arg(stored, overwritten ? QStringLiteral("this one") : QStringLiteral("Ada's")));
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyOffline(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline"),
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // Written for the stable channel (both clients): on alpha the release task opens on its agent's draft.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline"), QStringLiteral("the channel did not change"));

    // Online first: the list, the document and the cycle have been read once, as a person who
    // worked a while before the connection went.
    QString documentId;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (offlineText(row, "title") == kOfflineDocumentTitle)
            documentId = offlineText(row, "id");
    const QString seededContent = offlineStoredContent(context, documentId);
    const QString seededTitle = offlineStoredTitle(context, kOfflineEditedTask);
    if (documentId.isEmpty() || seededTitle.isEmpty() || offlineStoredCycleName(context, kOfflineCycle).isEmpty())
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline"),
                           QStringLiteral("the demo seed has no \"%1\", task %2 or cycle %3")
                               .arg(kOfflineDocumentTitle, kOfflineEditedTask, kOfflineCycle));
    const QString cycleLocation = QStringLiteral("/tasks/cycles/") + kOfflineCycle;
    const QString documentLocation = QStringLiteral("/documents?id=") + documentId;
    const auto documentPage = [window, documentId]() -> tolvik::DocumentEditorPane* {
        if (!window)
            return nullptr;
        for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
            if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
                && page->webEditor()->isReady())
                return page;
        return nullptr;
    };
    tourPrint(QStringLiteral("   opened ") + documentLocation + u' ' + tourOpen(*root, documentLocation));
    // The web editor's first start takes a while.
    auto editorUp = tourWaitUntil([documentPage] { return documentPage() != nullptr; }, 60000);
    co_await std::move(editorUp);
    auto documentRead = tourCaptureWhen(context, kOfflineJourney, QStringLiteral("offline-document-online"),
                                        [documentPage] { return documentPage() != nullptr; },
                                        QStringLiteral("the document's editor did not open"));
    if (!co_await std::move(documentRead))
        co_return false;
    tourPrint(QStringLiteral("   opened ") + cycleLocation + u' ' + tourOpen(*root, cycleLocation));
    auto cycleRead = tourSettle(context);
    co_await std::move(cycleRead);
    tourPrint(QStringLiteral("   opened /tasks ") + tourOpen(*root, QStringLiteral("/tasks")));
    tourRestPointer();
    auto drawn = tourWaitUntil([window] { return offlineShown<tolvik::TasksShell>(window) != nullptr; }, 10000);
    co_await std::move(drawn);
    auto firstSettle = tourSettle(context);
    co_await std::move(firstSettle);
    // The demo task is nobody's assignment: a narrowed lens shows it under "All".
    if (!tourTaskRow(window, kOfflineEditedTask))
        if (tolvik::TaskLensPills* pills = offlineShown<tolvik::TaskLensPills>(window))
            if (pills->activePill() != tolvik::TaskLensPill::all)
                pills->choose(tolvik::TaskLensPill::all);
    auto listed = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-list"),
        [window] { return tourTaskRow(window, kOfflineEditedTask) != nullptr; },
        QStringLiteral("the list shows no demo task"));
    if (!co_await std::move(listed))
        co_return false;

    // The stand-in goes away.
    QSet<QString> seededTasks;
    for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
        seededTasks.insert(offlineText(record.row, "id"));
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));

    // A task from the list's key, named by typing where the caret lands.
    const QString createdTitle = QStringLiteral("Written while offline");
    if (tolvik::TasksShell* shell = offlineShown<tolvik::TasksShell>(window)) {
        window->activateWindow();
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_N);
    }
    QString createdId;
    auto created = tourWaitUntil(
        [window, &seededTasks, &createdId] {
            tolvik::TaskEditor* page =
                tourTaskPage(window, [&seededTasks](const QString& id) { return !seededTasks.contains(id); });
            QWidget* focus = QApplication::focusWidget();
            if (!page || !focus || !page->titleField()->isAncestorOf(focus))
                return false;
            createdId = page->taskId();
            return true;
        },
        kOfflineStepCapMs);
    if (!co_await std::move(created))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-create"),
                           QStringLiteral("N in the list opened no new task with the caret in its title"));
    QTest::keyClicks(QApplication::focusWidget(), createdTitle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    auto createdWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-created"),
        [window] { return tourSaveHeaders(window).waiting; },
        QStringLiteral("the new task's header does not say it waits to be sent"));
    if (!co_await std::move(createdWaits))
        co_return false;
    tourPrint(QStringLiteral("   made task %1 offline").arg(createdId));

    // Another task's title, from its row in the list ("1", the list view, as the new task's
    // page left the narrow navigator beside it).
    tourOpen(*root, QStringLiteral("/tasks"));
    if (tolvik::TasksShell* shell = offlineShown<tolvik::TasksShell>(window)) {
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_1);
    }
    auto rowBack = tourWaitUntil([window] { return tourTaskRow(window, kOfflineEditedTask) != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(rowBack))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-list-again"),
                           QStringLiteral("the list from its cache shows no demo task while offline"));
    tourPointAndClick(tourTaskRow(window, kOfflineEditedTask));
    const auto isEdited = [](const QString& id) { return id == kOfflineEditedTask; };
    auto opened = tourWaitUntil([window, isEdited] { return tourTaskPage(window, isEdited) != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(opened))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-task"),
                           QStringLiteral("the demo task's page did not open offline"));
    QWidget* titleEditor = tourTaskPage(window, isEdited)->titleField()->input()->editor();
    tourPointAndClick(titleEditor);
    QTest::keyClick(titleEditor, Qt::Key_End);
    const QString editedTitle = seededTitle + QStringLiteral(" offline");
    QTest::keyClicks(titleEditor, QStringLiteral(" offline"));
    auto editedWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-edited"),
        [window] { return tourSaveHeaders(window).waiting; },
        QStringLiteral("the edited task's header does not say it waits to be sent"));
    if (!co_await std::move(editedWaits))
        co_return false;

    // A line at the end of the document, typed into its editor.
    tourPrint(QStringLiteral("   opened ") + documentLocation + u' ' + tourOpen(*root, documentLocation));
    auto documentShown = tourWaitUntil([documentPage] { return documentPage() != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(documentShown))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-document"),
                           QStringLiteral("the document's editor did not open from its cache offline"));
    QWidget* web = documentPage()->webEditor()->webWidget();
    if (!web)
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-document"), QStringLiteral("no web view"));
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    auto focused = tourWaitUntil(
        [web] {
            QWidget* focus = QApplication::focusWidget();
            return focus && (focus == web || web->isAncestorOf(focus));
        },
        kTourShowCapMs);
    if (!co_await std::move(focused))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-document"),
                           QStringLiteral("a click in the document's text gave it no keyboard"));
    const QString paragraph = QStringLiteral("Written on the train, with no connection.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), paragraph);
    auto documentWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-document"),
        [window] { return tourSaveHeaders(window).waiting; },
        QStringLiteral("the document's header does not say it waits to be sent"));
    if (!co_await std::move(documentWaits))
        co_return false;

    // The cycle renamed in its header.
    tourPrint(QStringLiteral("   opened ") + cycleLocation + u' ' + tourOpen(*root, cycleLocation));
    const auto cycleTitle = [window]() -> tolvik::AppInput* {
        auto* detail = offlineShown<tolvik::CycleDetailView>(window);
        return detail && detail->showsCycle() && detail->title() && detail->title()->isEditable()
                   ? detail->title()->field()
                   : nullptr;
    };
    auto cycleShown = tourWaitUntil([cycleTitle] { return cycleTitle() != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(cycleShown))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-cycle"),
                           QStringLiteral("the cycle's name is not a field from its cache offline"));
    const QString cycleName = QStringLiteral("Polish, offline");
    QWidget* nameEditor = cycleTitle()->editor();
    tourPointAndClick(nameEditor);
    QTest::keyClick(nameEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEditor, cycleName);
    QTest::keyClick(nameEditor, Qt::Key_Return);
    auto cycleWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-cycle"),
        [window] { return tourSaveHeaders(window).waiting; },
        QStringLiteral("the cycle's header does not say it waits to be sent"));
    if (!co_await std::move(cycleWaits))
        co_return false;

    // Back on its port with its data: every kept write lands once, soon, in order.
    QString why;
    // What the away spell logged since the last step is reported as of the spell.
    tourReportFaults(context, QStringLiteral("offline-away"));
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    QElapsedTimer since;
    since.start();
    const QString expectedContent = seededContent.trimmed() + QStringLiteral("\n\n") + paragraph;
    const auto allStored = [&context, createdTitle, editedTitle, cycleName, documentId, expectedContent] {
        return offlineTasksTitled(context, createdTitle).size() == 1
               && offlineStoredTitle(context, kOfflineEditedTask) == editedTitle
               && offlineStoredCycleName(context, kOfflineCycle) == cycleName
               && offlineStoredContent(context, documentId).trimmed() == expectedContent;
    };
    auto landed = tourWaitUntil(allStored, kOfflineLandCapMs);
    const bool allLanded = co_await std::move(landed);
    const qint64 took = since.elapsed();
    const QStringList writes = offlineWrites(context);
    tourPrint(QStringLiteral("   writes since the stand-in came back: ") + writes.join(QStringLiteral(", ")));
    if (!allLanded)
        co_return tourFail(
            context, kOfflineJourney, QStringLiteral("offline-back"),
            QStringLiteral("within %1 s the stand-in did not hold everything written offline: task \"%2\" x%3, "
                           "title \"%4\", cycle \"%5\", document \"%6\"")
                .arg(kOfflineLandCapMs / 1000)
                .arg(createdTitle)
                .arg(offlineTasksTitled(context, createdTitle).size())
                .arg(offlineStoredTitle(context, kOfflineEditedTask), offlineStoredCycleName(context, kOfflineCycle),
                     offlineStoredContent(context, documentId).replace(u'\n', u'|')));
    tourPrint(QStringLiteral("   everything written offline stored %1 ms after the stand-in came back").arg(took));
    const QStringList madeOffline = offlineTasksTitled(context, createdTitle);
    if (madeOffline.value(0) != createdId)
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-back"),
                           QStringLiteral("the task made offline is stored as %1, not under the id %2 it was made with")
                               .arg(madeOffline.value(0), createdId));
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    // Once each, and the new task's create before any edit of it.
    QStringList settledWrites;
    for (const QString& write : offlineWrites(context))
        if (write.contains(createdId) || write.endsWith(kOfflineEditedTask) || write.endsWith(documentId)
            || write.endsWith(kOfflineCycle) || write.contains(QRegularExpression(QStringLiteral("^POST /api/v1/tasks/?$"))))
            settledWrites << write;
    QStringList twice;
    for (const QString& write : settledWrites)
        if (settledWrites.count(write) > 1 && !twice.contains(write))
            twice << write;
    if (!twice.isEmpty())
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-back"),
                           QStringLiteral("sent more than once: ") + twice.join(QStringLiteral(", ")));
    static const QRegularExpression taskCreate(QStringLiteral("^POST /api/v1/tasks/?$"));
    const qsizetype create = settledWrites.indexOf(taskCreate);
    for (qsizetype i = 0; i < settledWrites.size(); ++i)
        if (settledWrites[i].contains(createdId) && (create < 0 || i < create))
            co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-back"),
                               QStringLiteral("%1 went out before the task's create").arg(settledWrites[i]));
    auto backShown = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-back"),
        [window] {
            const TourSaveHeaders headers = tourSaveHeaders(window);
            return !headers.waiting && !headers.error;
        },
        QStringLiteral("a header still says it waits, or says \"Error\", after the writes landed"));
    if (!co_await std::move(backShown))
        co_return false;

    auto two = offlineTwoClients(context);
    co_return co_await std::move(two);
}

QCoro::Task<int> tourPeerTaskWalk(TourContext& context, TourPeerTask task)
{
    TourPeerInput input;
    context.expectedHttp << QStringLiteral("PUT /api/v1/tasks/") + task.taskId + QStringLiteral(" -> 412");
    // The stand-in answers a task's share summary to its owner and those it is shared with only:
    // Ada opens the demo user's team task without a share of her own (until the room's grant lands).
    context.expectedHttp << QStringLiteral("GET /api/v1/shares/summary -> 403");
    auto opened = tourOpenTaskFromList(context, kOfflineJourney, task.taskId, QStringLiteral("peer-task"));
    if (!co_await std::move(opened))
        co_return 1;
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const QString first = offlineFirstTitleOf(task.taskTitle);
    tourRetitleTask(window, task.taskId, first);
    auto saved = tourWaitUntil(
        [window, state, &task, first] {
            const TourSaveHeaders headers = tourSaveHeaders(window);
            const std::optional<tolvik::SaveState> shown =
                state->read(tolvik::taskProvider).state().taskSaveStatuses.value(task.taskId);
            // The stand-in's copy is the driver's to check.
            return window && offlineShowsTitle(window, *state, task.taskId, first) && !headers.waiting && !headers.error
                   && (!shown || shown->status != tolvik::SaveStatus::saving);
        },
        kOfflineStepCapMs);
    if (!co_await std::move(saved)) {
        tourCapture(context, QStringLiteral("peer-task"), QStringLiteral("the online retitle was not saved"));
        co_return 1;
    }
    tourCapture(context, QStringLiteral("peer-task"), QString());
    tourPrint(QStringLiteral("READY"));

    const auto heard = [&input](const QString& prefix) {
        for (const QString& line : input.lines())
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        return QString();
    };
    const QString online = QStringLiteral("EDIT ONLINE");
    auto toEdit = tourWaitUntil(
        [&input, online] {
            return input.lines().contains(QStringLiteral("EDIT")) || input.lines().contains(online) || input.closed();
        },
        180000);
    if (!co_await std::move(toEdit) || input.closed()) {
        tourPrintError(QStringLiteral("peer: no EDIT came"));
        co_return 1;
    }
    // The driver stops the stand-in before it says EDIT, and says EXPECT once it is back; at EDIT
    // ONLINE only the driver is cut off, and this retitle is saved at once.
    const bool away = !input.lines().contains(online);
    context.backendAway = away;
    OfflineNoticeWatch notices(state);
    tourRetitleTask(window, task.taskId, task.taskTitle);
    auto waits = tourWaitUntil(
        [window, state, &task, away] {
            if (away)
                return tourSaveHeaders(window).waiting;
            const TourSaveHeaders headers = tourSaveHeaders(window);
            const std::optional<tolvik::SaveState> shown =
                state->read(tolvik::taskProvider).state().taskSaveStatuses.value(task.taskId);
            return offlineShowsTitle(window, *state, task.taskId, task.taskTitle) && !headers.waiting && !headers.error
                   && (!shown || shown->status != tolvik::SaveStatus::saving);
        },
        kOfflineStepCapMs);
    if (!co_await std::move(waits)) {
        tourCapture(context, QStringLiteral("peer-edited"),
                    away ? QStringLiteral("the header does not wait") : QStringLiteral("the online retitle was not saved"));
        co_return 1;
    }
    tourCapture(context, QStringLiteral("peer-edited"), QString());
    tourPrint(QStringLiteral("EDITED"));
    QString expected;
    auto told = tourWaitUntil(
        [&input, &expected, heard] {
            expected = heard(QStringLiteral("EXPECT "));
            return !expected.isEmpty() || input.closed();
        },
        180000);
    if (!co_await std::move(told) || expected.isEmpty()) {
        tourPrintError(QStringLiteral("peer: no EXPECT came"));
        co_return 1;
    }
    // What the away spell logged is reported as of the spell.
    tourReportFaults(context, QStringLiteral("peer-away"));
    context.backendAway = false;
    const bool overwritten = expected != task.taskTitle;
    const QString conflict = QString::fromUtf8(tolvik::task_write_messages::conflict);
    auto shown = tourWaitUntil(
        [window, state, &task, expected, overwritten, &notices, conflict] {
            const TourSaveHeaders headers = tourSaveHeaders(window);
            return window && offlineShowsTitle(window, *state, task.taskId, expected) && !headers.error && !headers.waiting
                   && (!overwritten || notices.saw(conflict));
        },
        30000);
    const bool ok = co_await std::move(shown);
    tourCapture(context, QStringLiteral("peer-settled"), ok ? QString() : QStringLiteral("not settled on the stored title"));
    if (notices.saw(conflict))
        tourPrint(QStringLiteral("TOLD"));
    if (!ok) {
        tourPrintError(QStringLiteral("peer: does not show \"%1\" everywhere without \"Error\"%2; notices: %3")
                           .arg(expected, overwritten ? QStringLiteral(" with the overwritten notice") : QString(),
                                notices.seen().join(QStringLiteral(" | "))));
        co_return 1;
    }
    co_return context.failed ? 1 : 0;
}
