// A long spell offline with writes in several areas, as a person works through it: the stand-in
// stops; a task is made with the list's key and named; another task is retitled 200 times from
// its page; a paragraph is typed at the end of "On-call runbook"; meanwhile Ada's edit of the same
// place in that page reaches the store. The spell lasts ten minutes on the process's clock, and
// on the real one past the minute after which the gateway waits longer between tries. Once the stand-in is back: the banner saying the service can't be
// reached goes within a probe's period, the create lands once under its id, the last title is
// stored, the page's save is refused as a conflict whose text stays on the page and is told with
// "Copy my version", and the app stays up and settled for 40 s after.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/documents/document_editor_binding.h"
#include "providers/state/state_container.h"
#include "providers/sync/connection_notice.h"
#include "providers/teams/invite_follow.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_shell.h"
#include "services/documents/document_editor_session.h"
#include "store.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/feature_layout/three_panel_layout.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <atomic>

#include <qcoro/qcorotimer.h>

namespace {

// The process's time (the app's and the in-process stand-in's) moved on while the journey runs:
// ten minutes away pass in seconds. Put back when the journey ends.
class OfflineLongClock final : public tolvik::Clock
{
public:
    OfflineLongClock() { tolvik::Clock::setInstanceForTesting(this); }
    ~OfflineLongClock() override { tolvik::Clock::setInstanceForTesting(nullptr); }
    OfflineLongClock(const OfflineLongClock&) = delete;
    OfflineLongClock& operator=(const OfflineLongClock&) = delete;

    tolvik::Instant now() const override { return tolvik::Instant::fromMicros(_system.now().micros() + _aheadMicros.load()); }
    qint64 monotonicMicros() const override { return _system.monotonicMicros() + _aheadMicros.load(); }
    void jumpMs(qint64 ms) { _aheadMicros += ms * 1000; }

private:
    tolvik::Clock& _system = tolvik::Clock::instance();
    std::atomic<qint64> _aheadMicros{0};
};

const QString kLongJourney = QStringLiteral("offline-long");
const QString kLongTask = QStringLiteral("demo-task-release");
const QString kLongDocumentTitle = QStringLiteral("On-call runbook");
constexpr int kLongRetitles = 200;
// Past the minute after which the gateway's waits between tries grow to 30 s.
constexpr int kLongAwayMs = 75000;
constexpr qint64 kLongClockAheadMs = 10 * 60 * 1000;
// The banner goes on the probe that reaches the stand-in again; the cap is only the last guard.
constexpr int kLongBannerGoneCapMs = 30000;
constexpr int kLongStepCapMs = 15000;
constexpr int kLongUpAfterMs = 40000;

template<typename W>
W* offlineLongShown(QWidget* root)
{
    if (!root)
        return nullptr;
    for (W* widget : root->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

void offlineLongClick(QWidget* widget)
{
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    QTest::mouseMove(widget, middle);
    QTest::mouseClick(widget, Qt::LeftButton, {}, middle);
}

QWidget* offlineLongRow(QWidget* window, const QString& taskId)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskRow* row : window->findChildren<tolvik::TaskRow*>())
        if (row->isVisible() && row->task()->id == taskId)
            return row;
    return nullptr;
}

tolvik::TaskEditor* offlineLongPage(QWidget* window, const std::function<bool(const QString&)>& which)
{
    if (!window)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && which(page->taskId()) && page->titleField() && page->titleField()->isVisible())
            return page;
    return nullptr;
}

bool offlineLongSays(QWidget* window, const QString& text)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (top == window || top->isWindow()))
            for (QLabel* label : top->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == text)
                    return true;
    return false;
}

QString offlineLongField(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QStringList offlineLongTitled(TourContext& context, const QString& title)
{
    QStringList ids;
    if (context.backend)
        for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
            if (offlineLongField(record.row, "title") == title)
                ids << offlineLongField(record.row, "id");
    return ids;
}

QString offlineLongStoredTitle(TourContext& context, const QString& taskId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(taskId);
    return record ? offlineLongField(record->row, "title") : QString();
}

QString offlineLongStoredContent(TourContext& context, const QString& documentId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? offlineLongField(*row, "content") : QString();
}

// Opens the task list's list view, with every task in it.
QCoro::Task<bool> offlineLongList(TourContext& context, QString taskId)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    tourOpen(*root, QStringLiteral("/tasks"));
    if (tolvik::TasksShell* shell = offlineLongShown<tolvik::TasksShell>(window)) {
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_1);
    }
    auto listed = tourWaitUntil([window, taskId] { return offlineLongRow(window, taskId) != nullptr; }, 5000);
    if (co_await std::move(listed))
        co_return true;
    if (tolvik::TaskLensPills* pills = offlineLongShown<tolvik::TaskLensPills>(window))
        if (pills->activePill() != tolvik::TaskLensPill::all)
            pills->choose(tolvik::TaskLensPill::all);
    auto again = tourWaitUntil([window, taskId] { return offlineLongRow(window, taskId) != nullptr; }, kLongStepCapMs);
    co_return co_await std::move(again);
}

} // namespace

QCoro::Task<bool> journeyOfflineLong(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend || !context.stopBackend || !context.startBackendAgain
        || context.backendDataPath.isEmpty())
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long"),
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    QString documentId;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (offlineLongField(row, "title") == kLongDocumentTitle)
            documentId = offlineLongField(row, "id");
    const QString seededContent = offlineLongStoredContent(context, documentId);
    if (documentId.isEmpty() || offlineLongStoredTitle(context, kLongTask).isEmpty())
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long"),
                           QStringLiteral("the demo seed has no \"%1\" or task %2").arg(kLongDocumentTitle, kLongTask));
    // The page's save after Ada's is refused as stale, on purpose.
    context.expectedHttp << QStringLiteral("PATCH /api/v1/documents/") + documentId + QStringLiteral(" -> 409");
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

    // Online first: the page and the list have been read once.
    tourPrint(QStringLiteral("   opened ") + documentLocation + u' ' + tourOpen(*root, documentLocation));
    auto editorUp = tourCaptureWhen(context, kLongJourney, QStringLiteral("offline-long-document-online"),
                                    [documentPage] { return documentPage() != nullptr; },
                                    QStringLiteral("the document's editor did not open"));
    if (!co_await std::move(editorUp))
        co_return false;
    tourRestPointer();
    auto listed = offlineLongList(context, kLongTask);
    if (!co_await std::move(listed))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-list"), QStringLiteral("the list shows no demo task"));
    auto firstSettle = tourSettle(context);
    co_await std::move(firstSettle);
    QSet<QString> seededTasks;
    for (const tolvik::devbackend::TaskRecord& record : context.backend->store().tasks())
        seededTasks.insert(offlineLongField(record.row, "id"));

    context.stopBackend();
    QElapsedTimer away;
    away.start();
    tourPrint(QStringLiteral("   the stand-in stopped"));

    // A task made from the list's key.
    const QString createdTitle = QStringLiteral("Made on the long train ride");
    if (tolvik::TasksShell* shell = offlineLongShown<tolvik::TasksShell>(window)) {
        window->activateWindow();
        shell->layout3()->setFocus();
        QTest::keyClick(shell->layout3(), Qt::Key_N);
    }
    QString createdId;
    auto created = tourWaitUntil(
        [window, &seededTasks, &createdId] {
            tolvik::TaskEditor* page = offlineLongPage(window, [&seededTasks](const QString& id) { return !seededTasks.contains(id); });
            QWidget* focus = QApplication::focusWidget();
            if (!page || !focus || !page->titleField()->isAncestorOf(focus))
                return false;
            createdId = page->taskId();
            return true;
        },
        kLongStepCapMs);
    if (!co_await std::move(created))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-create"),
                           QStringLiteral("N in the list opened no new task with the caret in its title"));
    QTest::keyClicks(QApplication::focusWidget(), createdTitle);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // The other task, retitled again and again from its page.
    auto back = offlineLongList(context, kLongTask);
    if (!co_await std::move(back))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-list-again"),
                           QStringLiteral("the list from its cache shows no demo task while offline"));
    offlineLongClick(offlineLongRow(window, kLongTask));
    const auto isEdited = [](const QString& id) { return id == kLongTask; };
    auto opened = tourWaitUntil([window, isEdited] { return offlineLongPage(window, isEdited) != nullptr; }, kLongStepCapMs);
    if (!co_await std::move(opened))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-task"), QStringLiteral("the task's page did not open offline"));
    QString lastTitle;
    for (int i = 1; i <= kLongRetitles; ++i) {
        tolvik::TaskEditor* page = offlineLongPage(window, isEdited);
        if (!page)
            co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-retitles"),
                               QStringLiteral("the task's page went after %1 retitles").arg(i - 1));
        QWidget* editor = page->titleField()->input()->editor();
        offlineLongClick(editor);
        // The first take types the whole title; each later one types over the last take's number
        // only: every key is a local retitle the page publishes, so typing each title in full made
        // the run's keys, not its 200 writes, most of its CPU.
        lastTitle = QStringLiteral("Ship the release, take %1").arg(i);
        if (i == 1) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, lastTitle);
        } else {
            QTest::keyClick(editor, Qt::Key_End);
            for (qsizetype digit = QString::number(i - 1).size(); digit > 0; --digit)
                QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, QString::number(i));
        }
        QTest::keyClick(editor, Qt::Key_Return);
        // A person's pace between retitles: the page takes each one in.
        auto pace = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await std::move(pace);
    }
    tourCapture(context, QStringLiteral("offline-long-retitled"), QString());

    // A paragraph at the end of the page, typed into its editor.
    tourPrint(QStringLiteral("   opened ") + documentLocation + u' ' + tourOpen(*root, documentLocation));
    auto documentShown = tourWaitUntil([documentPage] { return documentPage() != nullptr; }, kLongStepCapMs);
    if (!co_await std::move(documentShown))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-document"),
                           QStringLiteral("the document's editor did not open from its cache offline"));
    QWidget* web = documentPage()->webEditor()->webWidget();
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    QPointer<QWidget> webGuard(web);
    auto focused = tourWaitUntil(
        [webGuard] {
            QWidget* focus = QApplication::focusWidget();
            return webGuard && focus && (focus == webGuard || webGuard->isAncestorOf(focus));
        },
        kTourShowCapMs);
    if (!co_await std::move(focused))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-document"),
                           QStringLiteral("a click in the document's text gave it no keyboard"));
    const QString mine = QStringLiteral("Written on the long train ride.");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), mine);
    const QString myText = seededContent.trimmed() + QStringLiteral("\n\n") + mine;
    auto kept = tourCaptureWhen(
        context, kLongJourney, QStringLiteral("offline-long-document"),
        [documentPage, myText] {
            tolvik::DocumentEditorPane* page = documentPage();
            return page && page->session() && page->session()->content() == myText && page->session()->keptOffline();
        },
        QStringLiteral("the page's text is not kept to be sent"));
    if (!co_await std::move(kept))
        co_return false;

    // Meanwhile Ada's edit of the same place reaches the store.
    const QString theirs = seededContent.trimmed() + QStringLiteral("\n\nAda's line, saved while this one was away.");
    {
        tolvik::devbackend::Store store(context.backendDataPath);
        std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(store, documentId);
        if (!row)
            co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-theirs"), QStringLiteral("the page is not in the store"));
        (*row)["content"] = theirs.toStdString();
        (*row)["content_sha256"] = tolvik::devbackend::documentRoutesContentHash(theirs).toStdString();
        (*row)["updated_at"] = tolvik::formatWireTime(tolvik::Clock::instance().now()).toStdString();
        tolvik::devbackend::documentRoutesWrite(store, *row);
    }

    // The rest of the spell, the app left alone: ten minutes on its clock (its token and caches
    // age, its timers' waits are measured across the jump), past the minute on the real one.
    OfflineLongClock later;
    later.jumpMs(kLongClockAheadMs);
    if (const qint64 rest = kLongAwayMs - away.elapsed(); rest > 0) {
        auto wait = QCoro::sleepFor(std::chrono::milliseconds(rest));
        co_await std::move(wait);
    }
    const QString unreachable = tolvik::connectionNoticeText(tolvik::ConnectionNotice::backendUnreachable);
    if (!offlineLongSays(window, unreachable))
        tourPrint(QStringLiteral("   note: the window does not say it cannot reach the service"));
    tourReportFaults(context, QStringLiteral("offline-long-away"));
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    QElapsedTimer since;
    since.start();
    auto bannerGone = tourWaitUntil([window, unreachable] { return !offlineLongSays(window, unreachable); },
                                    kLongBannerGoneCapMs);
    if (!co_await std::move(bannerGone))
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-banner"),
                           QStringLiteral("\"%1\" still shows %2 ms after the stand-in came back")
                               .arg(unreachable)
                               .arg(since.elapsed()));
    tourPrint(QStringLiteral("   the banner went %1 ms after the stand-in came back").arg(since.elapsed()));

    // Every write lands: the create once under its id, the last title, and the page's text refused.
    const auto landed = [&context, createdTitle, lastTitle, documentId, theirs, documentPage] {
        tolvik::DocumentEditorPane* page = documentPage();
        return offlineLongTitled(context, createdTitle).size() == 1 && offlineLongStoredTitle(context, kLongTask) == lastTitle
               && offlineLongStoredContent(context, documentId) == theirs && page && page->session()
               && page->session()->conflict();
    };
    auto settled = tourCaptureWhen(context, kLongJourney, QStringLiteral("offline-long-landed"), landed,
                                   QStringLiteral("the writes made offline did not all settle"));
    if (!co_await std::move(settled)) {
        tolvik::DocumentEditorPane* page = documentPage();
        tourPrintError(QStringLiteral("   task \"%1\" x%2, title \"%3\", document \"%4\", conflict %5")
                           .arg(createdTitle)
                           .arg(offlineLongTitled(context, createdTitle).size())
                           .arg(offlineLongStoredTitle(context, kLongTask),
                                offlineLongStoredContent(context, documentId).replace(u'\n', u'|'),
                                page && page->session() && page->session()->conflict() ? QStringLiteral("yes")
                                                                                        : QStringLiteral("no")));
        co_return false;
    }
    if (offlineLongTitled(context, createdTitle).value(0) != createdId)
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-landed"),
                           QStringLiteral("the task made offline is not stored under the id %1").arg(createdId));
    // The loser's text stays on the page, and the page offers it to copy.
    tolvik::DocumentEditorPane* page = documentPage();
    if (page->session()->content() != myText)
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-kept"),
                           QStringLiteral("the page holds \"%1\", not the text typed offline")
                               .arg(QString(page->session()->content()).replace(u'\n', u'|')));

    // The app stays up and settled.
    auto up = QCoro::sleepFor(std::chrono::milliseconds(kLongUpAfterMs));
    co_await std::move(up);
    if (!window || !documentPage())
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-after"), QStringLiteral("the window or the page went"));
    if (offlineLongTitled(context, createdTitle).size() != 1 || offlineLongStoredTitle(context, kLongTask) != lastTitle)
        co_return tourFail(context, kLongJourney, QStringLiteral("offline-long-after"),
                           QStringLiteral("a write went out again after it landed"));
    tourCapture(context, QStringLiteral("offline-long-after"), QString());
    co_return true;
}
