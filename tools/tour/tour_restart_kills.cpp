// The restart tour's starts killed with SIGKILL, mid-edit and within a second of the reconnect,
// and the starts after them that check what was kept and sent once.
#include "tour_restart.h"

#include "journeys/tour_peer.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "documents/document_records.h"
#include "json_util.h"
#include "models/chat/messages/chat_enums.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/documents/document_editor_session.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/text/app_input.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <csignal>
#include <chrono>
#include <optional>

namespace {

// 6 and 7. Killed mid-edit: with the stand-in stopped the demo task is retitled on its page and,
// once the app has tried to send the edit, the process is killed with SIGKILL; the next start,
// with the stand-in back, sends the kept edit once and shows the new title.
constexpr const char* kRestartKilledTask = "demo-task-release";

constexpr const char* kRestartKeptTitle = "Ship the release, kept through a kill";

// The task's own writes among "METHOD /path" requests (its title goes out as a PUT).
int restartTaskWrites(const QStringList& requests)
{
    int count = 0;
    for (const QString& request : requests) {
        const bool write = request.startsWith(QLatin1String("PUT ")) || request.startsWith(QLatin1String("PATCH "));
        const QString path = request.section(u' ', 1, 1).section(u'?', 0, 0);
        count += write && path.endsWith(QStringLiteral("/tasks/") + QLatin1String(kRestartKilledTask)) ? 1 : 0;
    }
    return count;
}

tolvik::TaskEditor* restartTaskPage(TourContext& context)
{
    QWidget* window = context.application ? context.application->mainWindow() : nullptr;
    if (!window)
        return nullptr;
    for (tolvik::TaskEditor* page : window->findChildren<tolvik::TaskEditor*>())
        if (page->isVisible() && page->taskId() == QLatin1String(kRestartKilledTask) && page->titleField()
            && page->titleField()->isVisible())
            return page;
    return nullptr;
}

// Retitles the demo task on its page by keys; false, having said why under `scenario`.
[[nodiscard]] QCoro::Task<bool> restartRetitle(TourContext& context, QString title, QString scenario)
{
    tolvik::TolvikApp* root = tourRootView(context);
    RestartVerdict verdict;
    if (root)
        tourOpen(*root, QStringLiteral("/tasks/") + QLatin1String(kRestartKilledTask));
    auto opened = tourWaitUntil([&context] { return restartTaskPage(context) != nullptr; }, 20000);
    if (!root || !co_await std::move(opened)) {
        verdict.saw = QStringLiteral("the demo task's page did not open offline, at %1").arg(tourLocation());
        restartReport(scenario, verdict);
        co_return false;
    }
    QWidget* editor = restartTaskPage(context)->titleField()->input()->editor();
    const QPoint middle(editor->width() / 2, editor->height() / 2);
    QTest::mouseClick(editor, Qt::LeftButton, {}, middle);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, title);
    QTest::keyClick(editor, Qt::Key_Return);
    co_return true;
}

} // namespace

[[nodiscard]] QCoro::Task<void> restartStepKillEdit(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    RestartVerdict verdict;
    auto retitled = restartRetitle(context, QString::fromLatin1(kRestartKeptTitle), QStringLiteral("kill mid-edit"));
    if (!co_await std::move(retitled)) {
        context.failed = true;
        co_return;
    }
    // The edit is written down before it goes out: once the app has tried to send it, it is kept.
    auto tried = tourWaitUntil([&context] { return restartTaskWrites(context.transport->sent()) > 0; }, 20000);
    const bool sentOnce = co_await std::move(tried);
    tourCapture(context, QStringLiteral("killed-mid-edit"), {});
    verdict.pass = sentOnce;
    verdict.saw = sentOnce ? QStringLiteral("retitled offline, the edit tried and waiting; killed with SIGKILL")
                           : QStringLiteral("the title edit was never tried offline");
    restartReport(QStringLiteral("kill mid-edit"), verdict);
    if (!sentOnce) {
        context.failed = true;
        co_return;
    }
    // Mid-edit: no shutdown, no flush, no chance to tidy up.
    ::raise(SIGKILL);
}

[[nodiscard]] QCoro::Task<void> restartStepAfterKill(TourContext& context)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    tolvik::StateContainer* state = restartState(context);
    const auto shownTitle = [state]() -> QString {
        if (!state)
            return {};
        for (const tolvik::Task& task : state->read(tolvik::taskProvider).state().tasks)
            if (task->id == QLatin1String(kRestartKilledTask))
                return task->title;
        return {};
    };
    auto landed = tourWaitUntil(
        [&context] { return restartTaskWrites(context.transport->answered()) > 0; }, kRestartBackCapMs);
    const bool sent = co_await std::move(landed);
    // Time for a second copy to follow, were the replay to send it twice.
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(3000));
    co_await std::move(settle);
    auto titled = tourWaitUntil([&shownTitle] { return shownTitle() == QLatin1String(kRestartKeptTitle); }, 10000);
    const bool shown = co_await std::move(titled);
    const int patches = restartTaskWrites(context.transport->answered());
    tourCapture(context, QStringLiteral("after-kill"), {});
    RestartVerdict verdict;
    verdict.pass = sent && patches == 1 && shown;
    verdict.saw = QStringLiteral("the kept edit answered %1 time(s); the task reads \"%2\"").arg(patches).arg(shownTitle());
    restartReport(QStringLiteral("kept edit sent once after a kill"), verdict);
    context.failed = !verdict.pass;
}

namespace {

// 8 and 9. The whole offline sequence, killed within a second of the reconnect: online, "General"
// and "On-call runbook" are opened once; the stand-in stops; the demo task is retitled on its
// page, a message is sent in General and a paragraph is typed at the end of the page. Once all
// three are kept the stand-in starts again, and while a queued write is on its way (at most a
// second after the stand-in's first answer) the process is killed with SIGKILL. The next start sends what
// had not landed: the store holds each write once, the page shows no conflict, and Ada's client
// shows the message.
constexpr const char* kRestartMixedTitle = "Ship the release, kept through a kill at reconnect";

constexpr const char* kRestartMixedMessage = "Sent on the train, kept through a kill at reconnect";

constexpr const char* kRestartMixedParagraph = "Typed on the train, kept through a kill at reconnect.";

constexpr const char* kRestartMixedRoom = "General";

constexpr const char* kRestartMixedDocument = "On-call runbook";

constexpr const char* kRestartMixedPeer = "ada@tolvik.local";

constexpr int kRestartKillWithinMs = 1000;

// The stand-in's store file, from its command line.
QString restartDataPath(const QStringList& backendCommand)
{
    const qsizetype at = backendCommand.indexOf(QStringLiteral("--data"));
    return at >= 0 ? backendCommand.value(at + 1) : QString();
}

// Where the three writes go, read from the stand-in's store.
struct RestartMixedPlaces
{
    QString roomId;
    QString teamId;
    QString documentId;
};

std::optional<RestartMixedPlaces> restartMixedPlaces(tolvik::devbackend::Store& store)
{
    const std::optional<tolvik::devbackend::UserRecord> user = store.userByEmail(QString::fromLatin1(kRestartDemoEmail));
    if (!user)
        return std::nullopt;
    RestartMixedPlaces places;
    for (const tolvik::devbackend::RoomRecord& room : store.roomsOfUser(user->id))
        if (room.name == QLatin1String(kRestartMixedRoom) && !room.teamId.isEmpty())
            places = RestartMixedPlaces{room.id, room.teamId, {}};
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(store, places.teamId))
        if (row.value("title", std::string()) == kRestartMixedDocument)
            places.documentId = QString::fromStdString(row.value("id", std::string()));
    if (places.roomId.isEmpty() || places.documentId.isEmpty())
        return std::nullopt;
    return places;
}

// How often the store holds each write: the title (1 when it reads so), the message and the paragraph.
struct RestartMixedStored
{
    int title = 0;
    int message = 0;
    int paragraph = 0;
    QString storedTitle; // what the store holds instead, when not the title
    bool once() const { return title == 1 && message == 1 && paragraph == 1; }
    QString text() const
    {
        return QStringLiteral("title %1, message x%2, paragraph x%3")
            .arg(title ? QStringLiteral("stored") : QStringLiteral("not stored (\"%1\")").arg(storedTitle))
            .arg(message)
            .arg(paragraph);
    }
};

RestartMixedStored restartMixedStored(tolvik::devbackend::Store& store, const RestartMixedPlaces& places)
{
    RestartMixedStored stored;
    if (const std::optional<tolvik::devbackend::TaskRecord> task = store.task(QString::fromLatin1(kRestartKilledTask))) {
        const std::string title = task->row.value("title", std::string());
        stored.title = title == kRestartMixedTitle ? 1 : 0;
        stored.storedTitle = QString::fromStdString(title);
    }
    for (const tolvik::Json& row : store.roomMessages(places.roomId, 0, 0, 50, true))
        stored.message += row.value("content", std::string()) == kRestartMixedMessage ? 1 : 0;
    if (const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(store, places.documentId))
        stored.paragraph = int(QString::fromStdString(row->value("content", std::string())).count(QLatin1String(kRestartMixedParagraph)));
    return stored;
}

// The queued writes among "METHOD /path" requests: the task's, the room's sends and the page's saves.
int restartMixedWrites(const QStringList& requests, const RestartMixedPlaces& places)
{
    int count = restartTaskWrites(requests);
    for (const QString& request : requests) {
        const QString path = request.section(u' ', 1, 1).section(u'?', 0, 0);
        count += request.startsWith(QLatin1String("POST ")) && path.contains(places.roomId) ? 1 : 0;
        count += request.startsWith(QLatin1String("PATCH ")) && path.endsWith(places.documentId) ? 1 : 0;
    }
    return count;
}

tolvik::DocumentEditorPane* restartDocumentPage(TourContext& context, const QString& documentId)
{
    QWidget* window = context.application ? context.application->mainWindow() : nullptr;
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
            && page->webEditor()->isReady())
            return page;
    return nullptr;
}

[[nodiscard]] QCoro::Task<bool> restartMixedOffline(TourContext& context, RestartMixedPlaces places, QString* why)
{
    auto retitled = restartRetitle(context, QString::fromLatin1(kRestartMixedTitle), QStringLiteral("kill at reconnect"));
    if (!co_await std::move(retitled)) {
        *why = QStringLiteral("the task's page did not open");
        co_return false;
    }
    auto tried = tourWaitUntil([&context] { return restartTaskWrites(context.transport->sent()) > 0; }, 20000);
    if (!co_await std::move(tried)) {
        *why = QStringLiteral("the title edit was never tried offline");
        co_return false;
    }

    // A message typed into General's composer and sent with Enter.
    auto room = tourOpenRoom(context, places.roomId, places.teamId, QStringLiteral("kill-mixed-room"));
    if (!co_await std::move(room)) {
        *why = QStringLiteral("General did not open offline");
        co_return false;
    }
    QWidget* window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = nullptr;
    for (auto* pane : window->findChildren<tolvik::ChatDetailScreen*>())
        if (pane->isVisible() && pane->shownRoom() && pane->shownRoom()->id == places.roomId)
            screen = pane;
    auto* field = screen ? qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))) : nullptr;
    if (!field) {
        *why = QStringLiteral("General shows no composer");
        co_return false;
    }
    field->setFocus();
    QTest::keyClicks(field, QString::fromLatin1(kRestartMixedMessage));
    QTest::keyClick(field, Qt::Key_Return);
    QPointer<tolvik::ChatDetailScreen> shown(screen);
    auto waiting = tourWaitUntil(
        [shown] {
            if (!shown)
                return false;
            for (auto* bubble : shown->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
                if (bubble->isVisible() && bubble->inputs().message.content == QLatin1String(kRestartMixedMessage))
                    return bubble->inputs().message.status == tolvik::MessageStatus::pending;
            return false;
        },
        20000);
    if (!co_await std::move(waiting)) {
        *why = QStringLiteral("the message does not wait in the transcript");
        co_return false;
    }

    // A paragraph at the end of the page, typed into its editor.
    tolvik::TolvikApp* root = tourRootView(context);
    tourOpen(*root, QStringLiteral("/documents?id=") + places.documentId);
    const QString documentId = places.documentId;
    auto page = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
    if (!co_await std::move(page)) {
        *why = QStringLiteral("the page's editor did not open from its cache");
        co_return false;
    }
    QWidget* web = restartDocumentPage(context, documentId)->webEditor()->webWidget();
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
        10000);
    if (!co_await std::move(focused)) {
        *why = QStringLiteral("a click in the page's text gave it no keyboard");
        co_return false;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(kRestartMixedParagraph));
    auto kept = tourWaitUntil(
        [&context, documentId] {
            tolvik::DocumentEditorPane* pane = restartDocumentPage(context, documentId);
            return pane && pane->session() && pane->session()->keptOffline()
                   && pane->session()->content().contains(QLatin1String(kRestartMixedParagraph));
        },
        20000);
    if (!co_await std::move(kept)) {
        *why = QStringLiteral("the page's text is not kept to be sent");
        co_return false;
    }
    co_return true;
}

// Writes the cue file `name` for the driver.
void restartCue(TourContext& context, const QString& name)
{
    QFile cue(QDir(context.options.outDir).filePath(name));
    if (cue.open(QIODevice::WriteOnly))
        cue.close();
}

} // namespace

[[nodiscard]] QCoro::Task<void> restartStepKillMixed(TourContext& context, QStringList backendCommand)
{
    auto up = restartWaitForFirstPage(context);
    co_await std::move(up);
    RestartVerdict verdict;
    std::optional<RestartMixedPlaces> places;
    {
        tolvik::devbackend::Store store(restartDataPath(backendCommand));
        places = restartMixedPlaces(store);
    }
    QString why = QStringLiteral("the stand-in's store has no General or \"On-call runbook\"");
    // Read once online, as a person has them before the train: the page and the room.
    if (places) {
        const QString documentId = places->documentId;
        tourOpen(*tourRootView(context), QStringLiteral("/documents?id=") + documentId);
        auto page = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
        const bool pageRead = co_await std::move(page);
        bool roomRead = false;
        if (pageRead) {
            auto room = tourOpenRoom(context, places->roomId, places->teamId, QStringLiteral("kill-mixed-online"));
            roomRead = co_await std::move(room);
        }
        if (!roomRead) {
            why = pageRead ? QStringLiteral("General did not open online") : QStringLiteral("the page's editor did not open online");
            places.reset();
        }
    }
    if (places) {
        restartCue(context, QStringLiteral("kill-mixed.away"));
        auto away = tourWaitUntil([&context] { return !restartBannerText(context).isEmpty(); }, 30000);
        co_await std::move(away);
    }
    bool queued = false;
    if (places) {
        auto offline = restartMixedOffline(context, *places, &why);
        queued = co_await std::move(offline);
    }
    tourCapture(context, QStringLiteral("kill-mixed-queued"), queued ? QString() : why);
    if (!queued) {
        verdict.saw = why;
        restartReport(QStringLiteral("kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    restartCue(context, QStringLiteral("kill-mixed.back"));
    const qsizetype before = context.transport->answered().size();
    auto back = tourWaitUntil([&context, before] { return context.transport->answered().size() > before; }, kRestartBackCapMs);
    if (!co_await std::move(back)) {
        verdict.saw = QStringLiteral("the stand-in never answered after it was started");
        restartReport(QStringLiteral("kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    QElapsedTimer since;
    since.start();
    const RestartMixedPlaces at = *places;
    const auto kill = [&context, before, at, since] {
        RestartVerdict killed;
        killed.pass = since.elapsed() < kRestartKillWithinMs;
        killed.saw = QStringLiteral("killed with SIGKILL %1 ms after the stand-in's first answer, %2 of the queued writes "
                                    "answered, %3 on the way")
                         .arg(since.elapsed())
                         .arg(restartMixedWrites(context.transport->answered().mid(before), at))
                         .arg(restartMixedWrites(context.transport->inFlight(), at));
        restartReport(QStringLiteral("kill at reconnect"), killed);
        std::fflush(stdout);
        ::raise(SIGKILL);
    };
    // The moment that loses most: a queued write on its way, which the stand-in may take after the
    // app is gone; else at the end of the second.
    context.transport->onStarted = [kill, at](const QString& what) {
        if (restartMixedWrites({what}, at) > 0)
            QTimer::singleShot(5, kill);
    };
    auto rest = QCoro::sleepFor(std::chrono::milliseconds(kRestartKillWithinMs - 100));
    co_await std::move(rest);
    kill();
}

[[nodiscard]] QCoro::Task<void> restartStepAfterKillMixed(TourContext& context, QStringList backendCommand)
{
    QElapsedTimer stepTime;
    stepTime.start();
    auto up = restartWaitForFirstPage(context);
    const bool started = co_await std::move(up);
    RestartVerdict verdict;
    // Signed out, nothing queued can go out and no page opens: said at once, not after every wait.
    if (!started || restartOnSignInScreen(context)) {
        verdict.saw = started ? QStringLiteral("the app started signed out: the session did not outlive the kill")
                              : QStringLiteral("no first page within %1 s, at %2").arg(kRestartStartCapMs / 1000).arg(tourLocation());
        restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    tolvik::devbackend::Store store(restartDataPath(backendCommand));
    const std::optional<RestartMixedPlaces> places = restartMixedPlaces(store);
    if (!places) {
        verdict.saw = QStringLiteral("the stand-in's store has no General or \"On-call runbook\"");
        restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);
        context.failed = true;
        co_return;
    }
    auto landed = tourWaitUntil([&store, &places] { return restartMixedStored(store, *places).once(); }, 30000);
    co_await std::move(landed);
    // Time for a second copy to follow, were a replay to send one twice.
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(3000));
    co_await std::move(settle);
    // The page opened again reads as saved: its kept text landed, or went out now, without a conflict.
    tourOpen(*tourRootView(context), QStringLiteral("/documents?id=") + places->documentId);
    const QString documentId = places->documentId;
    auto opened = tourWaitUntil([&context, documentId] { return restartDocumentPage(context, documentId) != nullptr; }, 30000);
    const bool pageUp = co_await std::move(opened);
    // It shows the text that landed: the paragraph typed before the kill.
    auto shown = tourWaitUntil(
        [&context, documentId] {
            tolvik::DocumentEditorPane* pane = restartDocumentPage(context, documentId);
            return pane && pane->session()
                   && pane->session()->content().count(QLatin1String(kRestartMixedParagraph)) == 1;
        },
        10000);
    const bool paragraphShown = co_await std::move(shown);
    auto calm = tourSettle(context);
    co_await std::move(calm);
    tolvik::DocumentEditorPane* page = restartDocumentPage(context, documentId);
    const bool conflict = !page || !page->session() || page->session()->conflict();
    // A queued write refused (a stale resend's 409 or 412) means it was not taken once. The page's
    // save is the exception: it carries its base, not a key, so its resend after a first send that
    // landed past the kill is answered 409 with the server's hash of that very text, which the app
    // takes as saved. Whether it was is what the stored paragraph and the page's own state say.
    const QString pageSave = QStringLiteral("PATCH /api/v1/documents/") + places->documentId;
    QStringList refused;
    QStringList pageResends;
    for (const QString& problem : context.transport->takeProblems()) {
        const QString request = problem.section(QStringLiteral(" -> "), 0, 0);
        if (!problem.contains(QLatin1String(" -> 4")) || restartMixedWrites({request}, *places) == 0)
            continue;
        if (request.section(u'?', 0, 0) == pageSave && problem.endsWith(QLatin1String(" -> 409")))
            pageResends << problem;
        else
            refused << problem;
    }
    const RestartMixedStored stored = restartMixedStored(store, *places);
    tourCapture(context, QStringLiteral("after-kill-mixed"), {});
    verdict.pass = stored.once() && pageUp && paragraphShown && !conflict && refused.isEmpty();
    const QString pageText = page && page->session() ? QString(page->session()->content()).replace(u'\n', u'|') : QString();
    // Where the app stood when a write is missing or the page did not open: signed out, or not there yet.
    const std::optional<tolvik::User> signedIn = restartSignedInUser(context);
    const QString where = stored.once() && pageUp ? QString()
                                                  : QStringLiteral("; the app at %1, %2, after %3 s")
                                                        .arg(tourLocation(),
                                                             signedIn ? QStringLiteral("signed in") : QStringLiteral("signed out"))
                                                        .arg(stepTime.elapsed() / 1000.0, 0, 'f', 1);
    verdict.saw = QStringLiteral("%1; the page %2%3%4%5")
                      .arg(stored.text(),
                           !pageUp             ? QStringLiteral("did not open")
                           : conflict          ? QStringLiteral("shows a conflict")
                           : !paragraphShown   ? QStringLiteral("shows \"%1\", not the text that landed").arg(pageText)
                                               : QStringLiteral("shows the text that landed, saved"),
                           pageResends.isEmpty() ? QString()
                                                 : QStringLiteral("; its resend answered as landed: ") + pageResends.join(QStringLiteral(", ")),
                           refused.isEmpty() ? QString() : QStringLiteral("; refused: ") + refused.join(QStringLiteral(", ")),
                           where);
    restartReport(QStringLiteral("every write once after a kill at reconnect"), verdict);

    // Ada's client, signed in from its own home, shows the message sent offline.
    TourPeer peer;
    RestartVerdict told;
    if (peer.start(context, QStringLiteral("kill-mixed"), QStringLiteral("kill-mixed-peer"), QString::fromLatin1(kRestartMixedPeer),
                   {QStringLiteral("--peer-room"), places->roomId, QStringLiteral("--peer-team"), places->teamId,
                    QStringLiteral("--peer-text"), QString::fromLatin1(kRestartMixedMessage)})) {
        QProcess* process = peer.process.get();
        auto done = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 60000);
        co_await std::move(done);
        peer.take();
        told.pass = process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                    && process->exitCode() == 0 && peer.said(QStringLiteral("SEEN 1"));
    }
    told.saw = told.pass ? QStringLiteral("Ada's client shows the message sent before the kill")
                         : QStringLiteral("Ada's client did not show the message; its last words: ") + peer.tail();
    restartReport(QStringLiteral("a second client told after a kill at reconnect"), told);
    context.failed = !verdict.pass || !told.pass;
}
