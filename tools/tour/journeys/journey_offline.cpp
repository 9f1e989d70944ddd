// Work done while the backend is away, as a person does it: the in-process stand-in is stopped,
// then a task is made with the list's key and named, another task's title is edited, a line is
// typed at the end of a document and a cycle is renamed, each by keys and clicks; every header
// says "Waiting to send" (or "Offline"), none "Error". The stand-in comes back on its port with its
// data and must hold each write once, within 10 s, in order.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/tasks/records/task_write_chain.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/document_editor/web_editor_view.h"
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

void offlineClick(QWidget* widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QTest::mouseMove(widget, middle);
    QTest::mouseClick(widget, Qt::LeftButton, {}, middle);
}

QWidget* offlineTaskRow(QWidget* window, const QString& taskId)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId)
            return row;
    return nullptr;
}

tolvik::TaskEditor* offlineTaskPage(QWidget* window, const std::function<bool(const QString&)>& which)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && which(page->taskId()) && page->titleField() && page->titleField()->isVisible())
            return page;
    return nullptr;
}

// What the headers on show say of their saves: a fault when one says "Error", and whether one
// says a write waits ("Waiting to send", or the window says it is offline).
struct OfflineHeaders
{
    bool error = false;
    bool waiting = false;
};

OfflineHeaders offlineHeaders(QWidget* root)
{
    OfflineHeaders seen;
    if (!root)
        return seen;
    for (tolvik::SaveStatusIndicator* indicator : root->findChildren<tolvik::SaveStatusIndicator*>()) {
        if (!indicator->isVisible())
            continue;
        seen.error = seen.error || indicator->shownStatus() == tolvik::SaveStatus::error;
        seen.waiting = seen.waiting || indicator->shownStatus() == tolvik::SaveStatus::waiting;
    }
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        const QString text = label->text().trimmed();
        seen.error = seen.error || text == QLatin1String("Error");
        seen.waiting = seen.waiting || text == QLatin1String("Offline")
                       || text == QLatin1String(tolvik::SaveStatusIndicator::kWaitingLabel);
    }
    return seen;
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
    if (!offlineTaskRow(window, kOfflineEditedTask))
        if (tolvik::TaskLensPills* pills = offlineShown<tolvik::TaskLensPills>(window))
            if (pills->activePill() != tolvik::TaskLensPill::all)
                pills->choose(tolvik::TaskLensPill::all);
    auto listed = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-list"),
        [window] { return offlineTaskRow(window, kOfflineEditedTask) != nullptr; },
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
                offlineTaskPage(window, [&seededTasks](const QString& id) { return !seededTasks.contains(id); });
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
        [window] { return offlineHeaders(window).waiting; },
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
    auto rowBack = tourWaitUntil([window] { return offlineTaskRow(window, kOfflineEditedTask) != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(rowBack))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-list-again"),
                           QStringLiteral("the list from its cache shows no demo task while offline"));
    offlineClick(offlineTaskRow(window, kOfflineEditedTask));
    const auto isEdited = [](const QString& id) { return id == kOfflineEditedTask; };
    auto opened = tourWaitUntil([window, isEdited] { return offlineTaskPage(window, isEdited) != nullptr; }, kOfflineStepCapMs);
    if (!co_await std::move(opened))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-task"),
                           QStringLiteral("the demo task's page did not open offline"));
    QWidget* titleEditor = offlineTaskPage(window, isEdited)->titleField()->input()->editor();
    offlineClick(titleEditor);
    QTest::keyClick(titleEditor, Qt::Key_End);
    const QString editedTitle = seededTitle + QStringLiteral(" offline");
    QTest::keyClicks(titleEditor, QStringLiteral(" offline"));
    auto editedWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-edited"),
        [window] { return offlineHeaders(window).waiting; },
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
        5000);
    if (!co_await std::move(focused))
        co_return tourFail(context, kOfflineJourney, QStringLiteral("offline-document"),
                           QStringLiteral("a click in the document's text gave it no keyboard"));
    const QString paragraph = QStringLiteral("Written on the train, with no connection.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), paragraph);
    auto documentWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-document"),
        [window] { return offlineHeaders(window).waiting; },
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
    offlineClick(nameEditor);
    QTest::keyClick(nameEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEditor, cycleName);
    QTest::keyClick(nameEditor, Qt::Key_Return);
    auto cycleWaits = tourCaptureWhen(
        context, kOfflineJourney, QStringLiteral("offline-cycle"),
        [window] { return offlineHeaders(window).waiting; },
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
            const OfflineHeaders headers = offlineHeaders(window);
            return !headers.waiting && !headers.error;
        },
        QStringLiteral("a header still says it waits, or says \"Error\", after the writes landed"));
    if (!co_await std::move(backShown))
        co_return false;
    co_return true;
}
