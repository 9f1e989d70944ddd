// A working day with a link that comes and goes, round after round for TOLVIK_OFFLINE_DAY_MINUTES
// (about 2 by default; one round at least): this client's link to the stand-in is cut while the
// stand-in stays up, and it retitles a task, renames a goal and a cycle, types a paragraph at the end
// of "On-call runbook" and sends a message in General, each by keys; Ada writes the same task, goal,
// cycle and page meanwhile (a message cannot conflict). Once the link is mended the stand-in's store
// is read for each: the edit is applied exactly once, or it was told as refused with its text kept
// (the task store's notice with the typed text, the page's conflict with its text still on it).
#include "journeys.h"
#include "task_journey_kit.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/invite_follow.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/document_editor/document_editor_pane.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "screens/web_editor/web_editor_view.h"
#include "services/documents/document_editor_session.h"
#include "store.h"
#include "widgets/common/kept_text_snack_bar.h"
#include "widgets/common/snack_bar.h"
#include "widgets/document_editor/entity_title_field.h"
#include "widgets/ui/text/app_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace {

const QString kDayJourney = QStringLiteral("offline-day");
const QString kDayTask = QStringLiteral("demo-task-release");
const QString kDayGoal = QStringLiteral("demo-goal-revenue");
const QString kDayCycle = QStringLiteral("demo-cycle-3");
const QString kDayDocumentTitle = QStringLiteral("On-call runbook");
constexpr int kDayStepCapMs = 15000;
// The replays after the link is mended: the task store's retries (at most 5 s apart), the gateway's
// reconnect (within 2.5 s of a short outage) and the page's resend, with room for a loaded machine.
constexpr int kDaySettleCapMs = 45000;

QString dayText(const tolvik::Json& row, const char* key)
{
    const auto it = row.find(key);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString dayTaskTitle(TourContext& context, const QString& id)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(id);
    return record ? dayText(record->row, "title") : QString();
}

QString dayCycleName(TourContext& context)
{
    if (!context.backend)
        return {};
    const tolvik::Json list =
        context.backend->store().metaJson(QStringLiteral("cycles:") + context.workspaceId, tolvik::Json::array());
    for (const tolvik::Json& cycle : list)
        if (dayText(cycle, "id") == kDayCycle)
            return dayText(cycle, "name");
    return {};
}

QString dayContent(TourContext& context, const QString& documentId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? dayText(*row, "content") : QString();
}

int dayMessagesWith(TourContext& context, const QString& roomId, const QString& text)
{
    if (!context.backend)
        return 0;
    int count = 0;
    for (const tolvik::Json& row : context.backend->store().roomMessages(roomId, 0, 0, 200, true))
        count += dayText(row, "content") == text ? 1 : 0;
    return count;
}

// The writes of this client the stand-in took from `from` on, "METHOD /path".
QStringList dayWritesSince(TourContext& context, qsizetype from)
{
    QStringList writes;
    if (!context.backend)
        return writes;
    const QList<tolvik::devbackend::HttpRequest> log = context.backend->requestLog();
    for (qsizetype i = from; i < log.size(); ++i)
        if (log[i].method != "GET" && log[i].method != "HEAD" && log[i].path.startsWith(QLatin1String("/api/")))
            writes << QString::fromLatin1(log[i].method) + u' ' + log[i].path;
    return writes;
}

// Ada's write, made at the stand-in as her client would make it.
int dayAsAda(TourContext& context, const QString& token, const QByteArray& method, const QString& path, const tolvik::Json& body)
{
    tolvik::devbackend::HttpRequest request;
    request.method = method;
    request.path = path;
    request.rawPath = path;
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    return context.backend ? context.backend->routeNow(std::move(request)).status : 0;
}

template<typename W>
W* dayShown(QWidget* root)
{
    if (!root)
        return nullptr;
    for (W* widget : root->findChildren<W*>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

tolvik::DocumentEditorPane* dayPage(QWidget* window, const QString& documentId)
{
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == documentId && page->isReady() && page->webEditor()
            && page->webEditor()->isReady())
            return page;
    return nullptr;
}

QTextEdit* dayComposer(QWidget* window, const QString& roomId)
{
    if (!window)
        return nullptr;
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible() && screen->shownRoom() && screen->shownRoom()->id == roomId)
            return qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField")));
    return nullptr;
}

QWidget* dayGoalTitle(QWidget* window)
{
    if (!window)
        return nullptr;
    for (auto* input : window->findChildren<tolvik::AppInput*>(QStringLiteral("goal-title")))
        if (input->isVisible() && input->isEditable())
            return input->editor();
    return nullptr;
}

// What one round of the day left to check once the link is mended.
struct DayRound
{
    int number = 0;
    QString task, adaTask, goal, adaGoal, cycle, adaCycle, paragraph, adaContent, message;
    qsizetype logFrom = 0;
};

// What the task store told with a text kept, and every notice it told.
struct DayTold
{
    QList<QPair<QString, QString>> kept; // notice, kept text
    QStringList all;
    bool keptText(const QString& text) const
    {
        return std::any_of(kept.begin(), kept.end(), [&text](const auto& told) { return told.second == text; });
    }
};

QCoro::Task<bool> dayEdits(TourContext& context, const DayRound& round, const QString& documentId, const TourRoom& general)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();

    // The task's title, from its page.
    tourOpen(*root, QStringLiteral("/tasks/") + kDayTask);
    const auto isTask = [](const QString& id) { return id == kDayTask; };
    auto taskShown = tourWaitUntil([window, isTask] { return tourTaskPage(window, isTask) != nullptr; }, kDayStepCapMs);
    if (!co_await std::move(taskShown))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-task"), QStringLiteral("the task's page did not open offline"));
    tourRetitleTask(window, kDayTask, round.task);
    auto taskWaits = tourWaitUntil([window] { return tourSaveHeaders(window).waiting; }, kDayStepCapMs);
    if (!co_await std::move(taskWaits))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-task"),
                           QStringLiteral("the task's header does not say it waits to be sent"));

    // The goal's name, in its page's title.
    tourOpen(*root, QStringLiteral("/goals/") + kDayGoal);
    auto goalShown = tourWaitUntil([window] { return dayGoalTitle(window) != nullptr; }, kDayStepCapMs);
    if (!co_await std::move(goalShown))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-goal"), QStringLiteral("the goal's title is not a field offline"));
    QWidget* goalEditor = dayGoalTitle(window);
    tourPointAndClick(goalEditor);
    QTest::keyClick(goalEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(goalEditor, round.goal);
    QTest::keyClick(goalEditor, Qt::Key_Return);

    // The cycle's name, in its header.
    tourOpen(*root, QStringLiteral("/tasks/cycles/") + kDayCycle);
    const auto cycleTitle = [window]() -> tolvik::AppInput* {
        auto* detail = dayShown<tolvik::CycleDetailView>(window);
        return detail && detail->showsCycle() && detail->title() && detail->title()->isEditable() ? detail->title()->field()
                                                                                                   : nullptr;
    };
    auto cycleShown = tourWaitUntil([cycleTitle] { return cycleTitle() != nullptr; }, kDayStepCapMs);
    if (!co_await std::move(cycleShown))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-cycle"), QStringLiteral("the cycle's name is not a field offline"));
    QWidget* nameEditor = cycleTitle()->editor();
    tourPointAndClick(nameEditor);
    QTest::keyClick(nameEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameEditor, round.cycle);
    QTest::keyClick(nameEditor, Qt::Key_Return);
    auto cycleWaits = tourWaitUntil([window] { return tourSaveHeaders(window).waiting; }, kDayStepCapMs);
    if (!co_await std::move(cycleWaits))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-cycle"),
                           QStringLiteral("the cycle's header does not say it waits to be sent"));

    // A paragraph at the end of the page.
    tourOpen(*root, QStringLiteral("/documents?id=") + documentId);
    auto pageShown = tourWaitUntil([window, documentId] { return dayPage(window, documentId) != nullptr; }, 60000);
    if (!co_await std::move(pageShown))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-document"), QStringLiteral("the page did not open offline"));
    QWidget* web = dayPage(window, documentId)->webEditor()->webWidget();
    if (!web)
        co_return tourFail(context, kDayJourney, QStringLiteral("day-document"), QStringLiteral("no web view"));
    const QPoint inText(std::min(200, web->width() / 2), std::min(160, web->height() / 2));
    QWidget* surface = web->focusProxy() ? web->focusProxy() : web;
    const QPoint at = surface == web ? inText : surface->mapFrom(web, inText);
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    auto focused = tourWaitUntil(
        [web] {
            QWidget* focus = QApplication::focusWidget();
            return web && focus && (focus == web || web->isAncestorOf(focus));
        },
        5000);
    if (!co_await std::move(focused))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-document"), QStringLiteral("a click in the page gave it no keyboard"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), round.paragraph);
    auto pageKept = tourWaitUntil(
        [window, documentId, round] {
            tolvik::DocumentEditorPane* page = dayPage(window, documentId);
            return page && page->session() && page->session()->content().contains(round.paragraph)
                   && page->session()->keptOffline();
        },
        kDayStepCapMs);
    if (!co_await std::move(pageKept))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-document"),
                           QStringLiteral("the paragraph typed offline is not kept to be sent"));

    // A message in General.
    auto opened = tourOpenRoom(context, general.id, general.teamId, QStringLiteral("day-general"));
    if (!co_await std::move(opened))
        co_return false;
    QTextEdit* field = dayComposer(window, general.id);
    if (!field)
        co_return tourFail(context, kDayJourney, QStringLiteral("day-message"), QStringLiteral("General shows no composer"));
    field->setFocus();
    QTest::keyClicks(field, round.message);
    QTest::keyClick(field, Qt::Key_Return);
    auto sent = tourWaitUntil([window, general] {
        QTextEdit* box = dayComposer(window, general.id);
        return box && box->toPlainText().isEmpty();
    }, kDayStepCapMs);
    if (!co_await std::move(sent))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-message"),
                           QStringLiteral("the message typed offline stays in the composer"));
    tourCapture(context, QStringLiteral("day-away-%1").arg(round.number), QString());
    co_return true;
}

// Each edit of the round applied once, or told as refused with its text kept; what it found.
QStringList dayVerdicts(TourContext& context, const DayRound& round, const DayTold& told, const QString& documentId,
                        const QString& roomId, QWidget* window, bool* settled)
{
    QStringList open;
    const QString task = dayTaskTitle(context, kDayTask);
    if (!(task == round.task || (task == round.adaTask && told.keptText(round.task))))
        open << QStringLiteral("task \"%1\"").arg(task);
    const QString goal = dayTaskTitle(context, kDayGoal);
    if (!(goal == round.goal || (goal == round.adaGoal && told.keptText(round.goal))))
        open << QStringLiteral("goal \"%1\"").arg(goal);
    const QString cycle = dayCycleName(context);
    if (!(cycle == round.cycle || (cycle == round.adaCycle && told.keptText(round.cycle))))
        open << QStringLiteral("cycle \"%1\"").arg(cycle);
    // A page refused is told on the page, which is checked once the rest settled.
    const QString content = dayContent(context, documentId);
    if (!(content.count(round.paragraph) == 1 || content == round.adaContent))
        open << QStringLiteral("document %1").arg(QString(content).replace(u'\n', u'|'));
    if (const int messages = dayMessagesWith(context, roomId, round.message); messages != 1)
        open << QStringLiteral("the message stored %1 times").arg(messages);
    *settled = open.isEmpty() && !tourSaveHeaders(window).waiting;
    return open;
}

QCoro::Task<bool> dayRound(TourContext& context, DayRound& round, const QString& documentId, const TourRoom& general,
                           const QString& adaToken)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    DayTold told;
    const std::function<void()> stopListening = state->read(tolvik::taskProvider).edits().listenNotices(
        [&told](const tolvik::TaskNotice& notice) {
            told.all << notice.text;
            if (notice.keptText)
                told.kept.append({notice.text, *notice.keptText});
        });
    struct Unlisten
    {
        const std::function<void()>& stop;
        ~Unlisten()
        {
            if (stop)
                stop();
        }
    } unlisten{stopListening};

    if (!tourCutLink(context, true))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-cut"), QStringLiteral("the link cannot be cut here"));
    auto edits = dayEdits(context, round, documentId, general);
    if (!co_await std::move(edits))
        co_return false;

    // Ada's writes of the same things, while this client is cut off.
    const int statuses[] = {
        dayAsAda(context, adaToken, "PUT", QStringLiteral("/api/v1/tasks/") + kDayTask, tolvik::Json{{"title", round.adaTask.toStdString()}}),
        dayAsAda(context, adaToken, "PUT", QStringLiteral("/api/v1/tasks/") + kDayGoal, tolvik::Json{{"title", round.adaGoal.toStdString()}}),
        dayAsAda(context, adaToken, "PATCH", QStringLiteral("/api/v1/cycles/") + kDayCycle, tolvik::Json{{"name", round.adaCycle.toStdString()}}),
        dayAsAda(context, adaToken, "PATCH", QStringLiteral("/api/v1/documents/") + documentId,
                 tolvik::Json{{"content", round.adaContent.toStdString()}}),
    };
    for (const int status : statuses)
        if (status != 200)
            co_return tourFail(context, kDayJourney, QStringLiteral("day-ada"),
                               QStringLiteral("one of Ada's writes was answered %1").arg(status));
    tourReportFaults(context, QStringLiteral("day-away-%1").arg(round.number));

    round.logFrom = context.backend->requestLog().size();
    TourSnackWatch snacks;
    tourCutLink(context, false);
    QElapsedTimer since;
    since.start();
    bool settled = false;
    QStringList open;
    auto landed = tourWaitUntil(
        [&] {
            open = dayVerdicts(context, round, told, documentId, general.id, window, &settled);
            return settled;
        },
        kDaySettleCapMs);
    const bool allSettled = co_await std::move(landed);
    auto quiet = tourSettle(context);
    co_await std::move(quiet);
    open = dayVerdicts(context, round, told, documentId, general.id, window, &settled);
    const QStringList writes = dayWritesSince(context, round.logFrom);
    tourPrint(QStringLiteral("   round %1: settled in %2 ms; writes: %3; the task store told: %4; notices: %5")
                  .arg(round.number)
                  .arg(since.elapsed())
                  .arg(writes.join(QStringLiteral(", ")), told.all.join(QStringLiteral(" | ")),
                       snacks.shown().join(QStringLiteral(" | "))));
    if (!allSettled || !open.isEmpty())
        co_return tourFail(context, kDayJourney, QStringLiteral("day-back-%1").arg(round.number),
                           QStringLiteral("round %1: not applied once nor told with its text kept: %2")
                               .arg(round.number)
                               .arg(open.join(QStringLiteral("; "))));
    // The page's paragraph, refused: the page opened again keeps it, in conflict, and says so
    // with "Copy my version".
    if (dayContent(context, documentId).count(round.paragraph) != 1) {
        tourOpen(*tourRootView(context), QStringLiteral("/documents?id=") + documentId);
        const QString said = tolvik::DocumentEditorSession::kConflictText + QStringLiteral(" [")
                             + QString::fromUtf8(tolvik::kKeptTextCopyLabel) + u']';
        auto kept = tourWaitUntil(
            [window, documentId, &round, &snacks, said] {
                tolvik::DocumentEditorPane* page = dayPage(window, documentId);
                return page && page->session() && page->session()->conflict()
                       && page->session()->content().count(round.paragraph) == 1 && snacks.shown().contains(said);
            },
            kDayStepCapMs * 2);
        if (!co_await std::move(kept)) {
            tolvik::DocumentEditorPane* page = dayPage(window, documentId);
            co_return tourFail(context, kDayJourney, QStringLiteral("day-page-%1").arg(round.number),
                               QStringLiteral("round %1: the page refused does not keep the paragraph in conflict with "
                                              "\"Copy my version\" (shown %2, conflict %3; notices: %4)")
                                   .arg(round.number)
                                   .arg(page ? QStringLiteral("yes") : QStringLiteral("no"),
                                        page && page->session() && page->session()->conflict() ? QStringLiteral("yes")
                                                                                              : QStringLiteral("no"),
                                        snacks.shown().join(QStringLiteral(" | "))));
        }
    }
    // Once each: a write the stand-in took twice would have applied twice.
    const QString cycleWrite = QStringLiteral("PATCH /api/v1/cycles/") + kDayCycle;
    if (writes.count(cycleWrite) > 1)
        co_return tourFail(context, kDayJourney, QStringLiteral("day-back-%1").arg(round.number),
                           QStringLiteral("the cycle's rename went out %1 times").arg(writes.count(cycleWrite)));
    tourCapture(context, QStringLiteral("day-back-%1").arg(round.number), QString());

    // A page left in conflict is reloaded, as its header's action does, before the next round.
    if (tolvik::DocumentEditorPane* page = dayPage(window, documentId); page && page->session() && page->session()->conflict()) {
        QPointer<tolvik::DocumentEditorPane> held(page);
        auto reload = page->reloadFromServer();
        co_await std::move(reload);
        if (!held || !held->session() || held->session()->conflict())
            co_return tourFail(context, kDayJourney, QStringLiteral("day-reload-%1").arg(round.number),
                               QStringLiteral("the page in conflict did not reload"));
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> journeyOfflineDay(TourContext& context)
{
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || !context.backend || !context.transport)
        co_return tourFail(context, kDayJourney, QStringLiteral("offline-day"), QStringLiteral("no main window or no stand-in of the tour's own"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    // On alpha the release task opens on its agent's draft.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, kDayJourney, QStringLiteral("offline-day"), QStringLiteral("the channel did not change"));
    const std::optional<TourRoom> general = tourDemoRoom(context, kDayJourney, QStringLiteral("General"));
    if (!general)
        co_return false;
    QString documentId;
    for (const tolvik::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (dayText(row, "title") == kDayDocumentTitle)
            documentId = dayText(row, "id");
    const std::optional<tolvik::devbackend::UserRecord> ada = context.backend->store().userByEmail(QStringLiteral("ada@tolvik.local"));
    if (documentId.isEmpty() || !ada || dayTaskTitle(context, kDayTask).isEmpty() || dayTaskTitle(context, kDayGoal).isEmpty()
        || dayCycleName(context).isEmpty())
        co_return tourFail(context, kDayJourney, QStringLiteral("offline-day"),
                           QStringLiteral("the demo seed lacks Ada, \"%1\", task %2, goal %3 or cycle %4")
                               .arg(kDayDocumentTitle, kDayTask, kDayGoal, kDayCycle));
    const QString adaToken = context.backend->signIn(ada->id);
    // Writes made against versions Ada replaced are refused as stale, on purpose.
    context.expectedHttp << QStringLiteral("PUT /api/v1/tasks/") + kDayTask + QStringLiteral(" -> 412")
                         << QStringLiteral("PUT /api/v1/tasks/") + kDayGoal + QStringLiteral(" -> 412")
                         << QStringLiteral("PATCH /api/v1/documents/") + documentId + QStringLiteral(" -> 409");

    // Online first: each place read once, as a person who worked a while before the link went.
    tourOpen(*root, QStringLiteral("/documents?id=") + documentId);
    auto editorUp = tourWaitUntil([window, documentId] { return dayPage(window, documentId) != nullptr; }, 60000);
    if (!co_await std::move(editorUp))
        co_return tourFail(context, kDayJourney, QStringLiteral("day-online"), QStringLiteral("the page's editor did not open"));
    const QStringList places{QStringLiteral("/tasks/cycles/") + kDayCycle, QStringLiteral("/goals/") + kDayGoal,
                             QStringLiteral("/tasks/") + kDayTask};
    for (const QString& place : places) {
        tourPrint(QStringLiteral("   opened ") + place + u' ' + tourOpen(*root, place));
        auto read = tourSettle(context);
        co_await std::move(read);
    }
    auto room = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("day-online"));
    if (!co_await std::move(room))
        co_return false;

    bool timed = false;
    const double givenMinutes = qEnvironmentVariable("TOLVIK_OFFLINE_DAY_MINUTES").toDouble(&timed);
    const double minutes = timed && givenMinutes > 0 ? givenMinutes : 2.0;
    tourPrint(QStringLiteral("   offline day: %1 minutes of rounds (TOLVIK_OFFLINE_DAY_MINUTES)").arg(minutes));
    QElapsedTimer day;
    day.start();
    int rounds = 0;
    while (rounds == 0 || day.elapsed() < qint64(minutes * 60000)) {
        DayRound round;
        round.number = ++rounds;
        const QString n = QString::number(round.number);
        round.task = QStringLiteral("Ship the release, on the train ") + n;
        round.adaTask = QStringLiteral("Ship the release, Ada's ") + n;
        round.goal = QStringLiteral("Grow recurring revenue, on the train ") + n;
        round.adaGoal = QStringLiteral("Grow recurring revenue, Ada's ") + n;
        round.cycle = QStringLiteral("Polish, on the train ") + n;
        round.adaCycle = QStringLiteral("Polish, Ada's ") + n;
        round.paragraph = QStringLiteral("Written on the train, round ") + n + u'.';
        round.adaContent = dayContent(context, documentId).trimmed() + QStringLiteral("\n\nAda's line, round ") + n + u'.';
        round.message = QStringLiteral("Sent from the train, round ") + n;
        auto run = dayRound(context, round, documentId, *general, adaToken);
        if (!co_await std::move(run))
            co_return false;
    }
    tourPrint(QStringLiteral("   offline day: %1 rounds in %2 s, each edit applied once or told with its text kept")
                  .arg(rounds)
                  .arg(day.elapsed() / 1000));
    co_return true;
}
