// A long stretch of use with two clients (and a third person for calls): every area of the rail by
// clicks, fast switches among them, the window from 400 to 1600 wide in turn, light and dark; the
// stand-in stopped and started again during an agent turn, a call, an upload and a save; offline
// spells whose message, task title and page title the second client (Ada's) shows once back; and
// three-person calls with a shared screen. The choices come from a seed that is printed
// (TOLVIK_SOAK_SEED replays it); TOLVIK_SOAK_MINUTES sets how long it acts (about 3 by default), and
// TOLVIK_SOAK_ACTS (names split by commas, "call,areas") plays only those, in that order. It
// fails on a stop of the main thread over 2 s, a fault of the strict run, or a step that does not
// come, saying the seed and what it was doing.
#include "journeys.h"
#include "task_journey_kit.h"
#include "tour_peer.h"

#include "call_journey_kit.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "dev_backend.h"
#include "documents/document_records.h"
#include "models/chat/messages/message_row_rules.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/chat/composer/composer_uploads.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/theme/theme_notifier.h"
#include "screens/chat/composer/message_input.h"
#include "screens/document_editor/document_editor_pane.h"
#include "store.h"
#include "widgets/calls/call_page_view.h"
#include "widgets/chat/composer/message_composer.h"

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "providers/calls/call_page/call_page_state.h"
#include "widgets/calls/call_card_layout.h"
#include "widgets/calls/tiles/call_tile.h"
#include "widgets/ui/controls/app_button.h"
#endif

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString kSoak = QStringLiteral("soak");
const QString kSoakTask = QStringLiteral("demo-task-release");
const QString kSoakDocumentTitle = QStringLiteral("On-call runbook");
constexpr double kSoakDefaultMinutes = 3.0;
// The longest the main thread may go without a turn of its event loop.
constexpr qint64 kSoakStallMs = 2000;
constexpr int kSoakStepCapMs = 20000;
// No act takes this long unless a wait in it never ends.
constexpr int kSoakActCapMs = 180000;
// A write kept while the stand-in was away lands, and the other client shows it, within this.
constexpr int kSoakLandCapMs = 30000;
constexpr int kSoakPeerReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;
// Controls a step works with (a room's call button, a task's list beside its page) need a window
// at least this wide; a narrower one is widened first, as a person does to work.
constexpr int kSoakWorkWidth = 900;
constexpr int kSoakWidths[] = {400, 640, 900, 1100, 1280, 1440, 1600};

enum class SoakAct { areas, agent, offline, call, upload, save };

struct SoakRun
{
    TourContext& context;
    QRandomGenerator random;
    QPointer<QWidget> window;
    TourPeer* peer = nullptr;
    TourMainThreadGaps gaps{&context.captureHeldNs};
    // A sanitizer's build runs several times slower; a normal build keeps the 2 s.
    qint64 stallMs = qint64(kSoakStallMs * tourBuildSlowdown());
    std::size_t nextWidth = 0;
    int acts = 0;
    int restarts = 0;
    QString generalId;
    QString generalTeamId;
    QString agentDeskId;
    QString documentId;
    // TOLVIK_SOAK_ACTS: only these acts, in this order, each round (to repeat one act many times).
    std::vector<SoakAct> only;

    QString unique(const QString& what) { return QStringLiteral("%1 %2-%3").arg(what).arg(acts).arg(random.bounded(100000)); }
    int between(int low, int high) { return low + int(random.bounded(quint32(high - low + 1))); }
};

QCoro::Task<void> soakPause(int ms)
{
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_await std::move(pause);
}

// The areas the workspace shows now (on the stable channel the Team area is not one), Settings last.
std::vector<tolvik::NavigationItem> soakAreas(TourContext& context)
{
    const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    std::vector<tolvik::NavigationItem> areas;
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(labels))
        if (!state || state->read(tolvik::isFeatureShownProvider(item.feature)).state())
            areas.push_back(item);
    areas.push_back({tolvik::NavGlyph::settings, QStringLiteral("Settings"), QStringLiteral("settings"),
                     QStringLiteral("/settings")});
    return areas;
}

bool soakAt(const QString& route)
{
    const QString location = tourLocation();
    return location == route || location.startsWith(route + u'/') || location.startsWith(route + u'?');
}

// What the stand-in holds of a room's newest messages: how many read `text` (or name that file).
// Among the room's newest 60 messages, or with `afterSeq` those stored after it.
int soakStoredMessages(TourContext& context, const QString& roomId, const QString& text, bool file = false,
                       std::optional<qint64> afterSeq = std::nullopt)
{
    if (!context.backend)
        return 0;
    int count = 0;
    const QList<tolvik::devbackend::Json> rows = afterSeq
                                                     ? context.backend->store().roomMessages(roomId, *afterSeq, 0, 60, false)
                                                     : context.backend->store().roomMessages(roomId, 0, 0, 60, true);
    for (const tolvik::devbackend::Json& row : rows) {
        const std::string value = row.value(file ? "file_name" : "content", std::string());
        // A picked mention is stored as its token ("@[user:id:Scout]") and reads "@Scout"; the
        // picker's own space after it is no part of the words.
        const QString stored = file ? QString::fromStdString(value) : tolvik::humanizeReplyTokens(QString::fromStdString(value));
        count += stored.simplified() == text.simplified() ? 1 : 0;
    }
    return count;
}

// Where the room's stored messages end now. An act that sends a text of an earlier round again
// counts from here: a count among the newest messages drops the earlier copies as the room grows,
// and a long soak would miss the new one.
std::optional<qint64> soakNewestSeq(TourContext& context, const QString& roomId)
{
    if (!context.backend)
        return std::nullopt;
    const QList<tolvik::devbackend::Json> newest = context.backend->store().roomMessages(roomId, 0, 0, 1, true);
    return newest.isEmpty() ? 0 : newest.first().value("server_seq_id", qint64(0));
}

// The room's newest stored texts, for a failure to say what the stand-in holds instead.
QString soakNewestStored(TourContext& context, const QString& roomId)
{
    if (!context.backend)
        return QStringLiteral("(the stand-in is away)");
    QStringList texts;
    for (const tolvik::devbackend::Json& row : context.backend->store().roomMessages(roomId, 0, 0, 3, true))
        texts << u'"' + QString::fromStdString(row.value("content", std::string())) + u'"';
    return texts.join(QStringLiteral(", "));
}

QString soakStoredTaskTitle(TourContext& context, const QString& taskId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::TaskRecord> record = context.backend->store().task(taskId);
    return record ? QString::fromStdString(record->row.value("title", std::string())) : QString();
}

QString soakStoredDocumentTitle(TourContext& context, const QString& documentId)
{
    if (!context.backend)
        return {};
    const std::optional<tolvik::devbackend::Json> row = tolvik::devbackend::documentRoutesRead(context.backend->store(), documentId);
    return row ? QString::fromStdString(row->value("title", std::string())) : QString();
}

// The judgement after each act: the longest stop of the main thread since the last one, then what
// the strict run counts as faults. False, having said the seed's act, when either failed. An act
// that failed has said so with a capture, which holds the thread itself: its stops are only logged.
bool soakJudge(SoakRun& run, const QString& act, bool acted)
{
    const qint64 longest = run.gaps.longestMs();
    tourLogLine(QStringLiteral("soak: act %1 %2, longest stop %3 ms").arg(run.acts).arg(act).arg(longest));
    tourReportFaults(run.context, QStringLiteral("soak-%1-%2").arg(run.acts).arg(act));
    run.gaps.restart();
    if (acted && longest > run.stallMs) {
        tourFail(run.context, kSoak, QStringLiteral("soak-stall"),
                 QStringLiteral("the main thread stopped for %1 ms during act %2 (%3)").arg(longest).arg(run.acts).arg(act));
        return false;
    }
    return !run.context.failed;
}

// The stand-in goes away (Ada's client told first, so what it logs of the spell is the spell's).
void soakGoAway(SoakRun& run, const QString& during)
{
    run.peer->tell(QStringLiteral("AWAY"));
    QElapsedTimer stopping;
    stopping.start();
    run.context.stopBackend();
    // Stopping the in-process stand-in (its threads, its database) is the tour's own work on this
    // thread, as starting it again is; the service is another computer's.
    run.gaps.skip();
    tourLogLine(QStringLiteral("soak: the stand-in took %1 ms to stop").arg(stopping.elapsed()));
    ++run.restarts;
    tourPrint(QStringLiteral("   the stand-in stopped during %1").arg(during));
}

// Back on its port with its data; what the spell logged is judged as of the spell first.
bool soakComeBack(SoakRun& run, const QString& during)
{
    tourReportFaults(run.context, QStringLiteral("soak-%1-away").arg(run.acts));
    QString why;
    const bool back = run.context.startBackendAgain(&why);
    // Starting it again is the tour's own work on this thread.
    run.gaps.skip();
    if (!back)
        return tourFail(run.context, kSoak, QStringLiteral("soak-back"),
                        QStringLiteral("the stand-in did not start again after %1: %2").arg(during, why));
    run.peer->tell(QStringLiteral("BACK"));
    tourPrint(QStringLiteral("   the stand-in is back"));
    return true;
}

QCoro::Task<bool> soakRestart(SoakRun& run, QString during, int awayMs)
{
    soakGoAway(run, during);
    co_await soakPause(awayMs);
    co_return soakComeBack(run, during);
}

void soakResize(SoakRun& run, int width)
{
    if (!run.window)
        return;
    const int height = run.between(700, 1000);
    run.window->resize(width, height);
    tourPrint(QStringLiteral("   the window at %1x%2").arg(width).arg(height));
}

void soakWiden(SoakRun& run)
{
    if (run.window && run.window->width() < kSoakWorkWidth)
        soakResize(run, 1100);
}

// Light and dark in turn, from Settings' Appearance rows.
QCoro::Task<bool> soakTheme(SoakRun& run)
{
    tolvik::TolvikApp* root = tourRootView(run.context);
    if (!root || !run.window)
        co_return false;
    tolvik::StateContainer& state = root->state();
    const bool dark = state.read(tolvik::themeProvider).state().brightness == tolvik::Brightness::Dark;
    const QString row = dark ? QStringLiteral("customize-appearance-light") : QStringLiteral("customize-appearance-dark");
    tourOpen(*root, QStringLiteral("/settings"));
    QPointer<QWidget> window = run.window;
    // A narrow window shows the sections' list first; Customize's row opens the page.
    const QString listRow = QStringLiteral("settings-row-customize");
    auto listed = tourWaitUntil(
        [window, row, listRow] { return window && (tourVisibleChild(window, row) || tourVisibleChild(window, listRow)); },
        kSoakStepCapMs);
    co_await std::move(listed);
    if (window && !tourVisibleChild(window, row) && tourVisibleChild(window, listRow))
        tourCallClick(tourVisibleChild(window, listRow));
    auto shown = tourWaitUntil([window, row] { return window && tourVisibleChild(window, row) != nullptr; }, kSoakStepCapMs);
    if (!co_await std::move(shown))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-theme"), QStringLiteral("Settings shows no Appearance row"));
    tourCallClick(tourVisibleChild(window, row));
    const tolvik::Brightness wanted = dark ? tolvik::Brightness::Light : tolvik::Brightness::Dark;
    auto changed = tourWaitUntil([&state, wanted] { return state.read(tolvik::themeProvider).state().brightness == wanted; },
                                 kSoakStepCapMs);
    if (!co_await std::move(changed))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-theme"), QStringLiteral("the theme did not change"));
    tourPrint(dark ? QStringLiteral("   light") : QStringLiteral("   dark"));
    co_return true;
}

// Several areas by the rail's rows in quick succession, then one looked at until it settles; the
// window's next width or the other theme now and then.
QCoro::Task<bool> soakAreasAct(SoakRun& run)
{
    tolvik::TolvikApp* root = tourRootView(run.context);
    if (!root)
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-areas"), QStringLiteral("no router"));
    if (run.random.bounded(2) == 0) {
        soakResize(run, kSoakWidths[run.nextWidth % std::size(kSoakWidths)]);
        ++run.nextWidth;
    }
    const std::vector<tolvik::NavigationItem> areas = soakAreas(run.context);
    const int switches = run.between(3, 9);
    QString last;
    QStringList went;
    for (int i = 0; i < switches; ++i) {
        const tolvik::NavigationItem& area = areas[run.random.bounded(quint32(areas.size()))];
        tourOpen(*root, area.route);
        last = area.route;
        went << area.label;
        // Fast: a person who knows where they go clicks before the page has settled.
        co_await soakPause(run.between(0, 400));
    }
    tourPrint(QStringLiteral("   rail: ") + went.join(QStringLiteral(" > ")));
    auto arrived = tourWaitUntil([last] { return soakAt(last); }, kSoakStepCapMs);
    if (!co_await std::move(arrived))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-areas"),
                           QStringLiteral("after the switches the window stands at %1, not %2").arg(tourLocation(), last));
    auto settled = tourSettle(run.context);
    co_await std::move(settled);
    if (run.random.bounded(3) == 0) {
        auto theme = soakTheme(run);
        if (!co_await std::move(theme))
            co_return false;
    }
    co_return true;
}

QTextEdit* soakComposer(QWidget* window)
{
    return window ? qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField"))) : nullptr;
}

QCoro::Task<bool> soakOpenRoom(SoakRun& run, QString roomId, QString teamId, QString capture)
{
    soakWiden(run);
    auto opened = tourOpenRoom(run.context, roomId, teamId, capture);
    const bool shown = co_await std::move(opened);
    // Its capture is the tour's own work on this thread.
    run.gaps.skip();
    if (shown && !soakComposer(run.window))
        co_return tourFail(run.context, kSoak, capture, QStringLiteral("the room shows no composer"));
    co_return shown;
}

// "@Scout count the open tasks" typed in Agent desk, the mention picked from the picker; the
// stand-in restarted while the turn runs, most times. The question lands once either way.
QCoro::Task<bool> soakAgentAct(SoakRun& run)
{
    auto opened = soakOpenRoom(run, run.agentDeskId, run.generalTeamId, QStringLiteral("soak-agent-desk"));
    if (!co_await std::move(opened))
        co_return false;
    QPointer<QWidget> window = run.window;
    QTextEdit* field = soakComposer(window);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("@Sco"));
    auto picker = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("mentionsOverlay")); },
                                kSoakStepCapMs);
    if (!co_await std::move(picker))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-agent"), QStringLiteral("\"@Sco\" opened no mention picker"));
    QTest::keyClick(field, Qt::Key_Return);
    const QString question = QStringLiteral("count the open tasks");
    // The same question may have been asked in an earlier round.
    const std::optional<qint64> before = soakNewestSeq(run.context, run.agentDeskId);
    QTest::keyClicks(field, QStringLiteral(" ") + question);
    const QString sent = field->toPlainText().trimmed();
    if (!sent.startsWith(QLatin1String("@Scout")))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-agent"),
                           QStringLiteral("the picker left \"%1\" in the composer").arg(sent));
    QTest::keyClick(field, Qt::Key_Return);
    auto* state = run.context.application->findChild<tolvik::StateContainer*>();
    const QString roomId = run.agentDeskId;
    auto turn = tourWaitUntil(
        [state, roomId] { return state && !state->read(tolvik::pendingAgentTurnsProvider).state().value(roomId).isEmpty(); },
        kSoakStepCapMs);
    const bool running = co_await std::move(turn);
    tourPrint(running ? QStringLiteral("   Scout's turn runs") : QStringLiteral("   Scout's turn was not seen running"));
    if (run.random.bounded(4) != 0) {
        co_await soakPause(run.between(0, 2500));
        auto restarted = soakRestart(run, QStringLiteral("an agent turn"), run.between(500, 3000));
        if (!co_await std::move(restarted))
            co_return false;
    }
    TourContext& context = run.context;
    auto landed = tourWaitUntil(
        [&context, roomId, sent, before] { return soakStoredMessages(context, roomId, sent, false, before) > 0; },
        kSoakLandCapMs);
    if (!co_await std::move(landed))
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-agent"),
                           QStringLiteral("the question \"%1\" is not stored; the newest stored: %2")
                               .arg(sent, soakNewestStored(context, roomId)));
    if (soakStoredMessages(context, roomId, sent, false, before) > 1)
        co_return tourFail(run.context, kSoak, QStringLiteral("soak-agent"), QStringLiteral("the question is stored twice"));
    co_return true;
}

tolvik::DocumentEditorPane* soakDocumentPage(QWidget* window, const QString& documentId)
{
    if (!window)
        return nullptr;
    for (auto* page : window->findChildren<tolvik::DocumentEditorPane*>())
        if (page->isVisible() && page->document().id == documentId && page->isReady() && page->titleField()
            && page->titleField()->isVisible())
            return page;
    return nullptr;
}

// Waits until a header on show says the write waits to be sent; false, having failed, when not.
QCoro::Task<bool> soakWaits(SoakRun& run, QString what)
{
    QPointer<QWidget> window = run.window;
    auto waits = tourWaitUntil([window] { return tourSaveHeaders(window).waiting; }, kSoakStepCapMs);
    if (co_await std::move(waits))
        co_return true;
    co_return tourFail(run.context, kSoak, QStringLiteral("soak-offline"),
                       QStringLiteral("%1 made offline is not said to wait").arg(what));
}

// Offline a while: a message in General, the release task's title and the runbook's title; once
// the stand-in is back it holds each once and Ada's client shows each.
QCoro::Task<bool> soakOfflineAct(SoakRun& run)
{
    // The page is one this person had open before the spell, as a page edited offline is: a page
    // never loaded has nothing cached to show.
    {
        soakWiden(run);
        QPointer<QWidget> shown = run.window;
        const QString pageId = run.documentId;
        tourOpen(*tourRootView(run.context), QStringLiteral("/documents?id=") + pageId);
        auto loaded = tourWaitUntil([shown, pageId] { return soakDocumentPage(shown, pageId) != nullptr; }, kSoakStepCapMs);
        if (!co_await std::move(loaded))
            co_return tourFail(run.context, kSoak, QStringLiteral("soak-offline-page"),
                               QStringLiteral("the runbook's page did not open before the spell"));
    }
    auto opened = soakOpenRoom(run, run.generalId, run.generalTeamId, QStringLiteral("soak-offline-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourContext& context = run.context;
    QPointer<QWidget> window = run.window;
    soakGoAway(run, QStringLiteral("an offline spell"));
    const QString message = run.unique(QStringLiteral("Written offline"));
    QTextEdit* field = soakComposer(window);
    field->setFocus();
    QTest::keyClicks(field, message);
    QTest::keyClick(field, Qt::Key_Return);

    const QString title = run.unique(QStringLiteral("Ship the release"));
    auto task = tourOpenTaskFromList(context, kSoak, kSoakTask, QStringLiteral("soak-offline-task"));
    if (!co_await std::move(task))
        co_return false;
    tourRetitleTask(window, kSoakTask, title);
    auto taskWaits = soakWaits(run, QStringLiteral("the task's title"));
    if (!co_await std::move(taskWaits))
        co_return false;

    const QString pageTitle = run.unique(QStringLiteral("On-call runbook"));
    const QString documentId = run.documentId;
    tolvik::TolvikApp* root = tourRootView(context);
    tourOpen(*root, QStringLiteral("/documents?id=") + documentId);
    auto page = tourWaitUntil([window, documentId] { return soakDocumentPage(window, documentId) != nullptr; }, kSoakStepCapMs);
    if (!co_await std::move(page))
        co_return tourFail(context, kSoak, QStringLiteral("soak-offline-page"),
                           QStringLiteral("the runbook's page did not open from its cache offline"));
    QWidget* editor = soakDocumentPage(window, documentId)->titleField()->input()->editor();
    tourPointAndClick(editor);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, pageTitle);
    QTest::keyClick(editor, Qt::Key_Return);
    auto pageWaits = soakWaits(run, QStringLiteral("the page's title"));
    if (!co_await std::move(pageWaits))
        co_return false;
    co_await soakPause(run.between(0, 3000));
    if (!soakComeBack(run, QStringLiteral("an offline spell")))
        co_return false;

    const QString roomId = run.generalId;
    auto landed = tourWaitUntil(
        [&context, roomId, message, title, pageTitle, documentId] {
            return soakStoredMessages(context, roomId, message) > 0 && soakStoredTaskTitle(context, kSoakTask) == title
                   && soakStoredDocumentTitle(context, documentId) == pageTitle;
        },
        kSoakLandCapMs);
    if (!co_await std::move(landed))
        co_return tourFail(context, kSoak, QStringLiteral("soak-offline-back"),
                           QStringLiteral("within %1 s the stand-in did not hold what was written offline: message x%2, "
                                          "task \"%3\", page \"%4\"")
                               .arg(kSoakLandCapMs / 1000)
                               .arg(soakStoredMessages(context, roomId, message))
                               .arg(soakStoredTaskTitle(context, kSoakTask), soakStoredDocumentTitle(context, documentId)));
    if (soakStoredMessages(context, roomId, message) != 1)
        co_return tourFail(context, kSoak, QStringLiteral("soak-offline-back"), QStringLiteral("the offline message is stored twice"));
    for (const QString& seen : QStringList{message, kSoakTask + u'=' + title, documentId + u'=' + pageTitle}) {
        auto found = tourPeerFinds(*run.peer, kSoak, seen, kSoakLandCapMs);
        if (!co_await std::move(found))
            co_return tourFail(context, kSoak, QStringLiteral("soak-offline-peer"),
                               QStringLiteral("Ada's client does not show \"%1\"").arg(seen));
    }
    tourPrint(QStringLiteral("   Ada's client shows the offline message, task title and page title"));
    co_return true;
}

// A task retitled and the stand-in stopped while its save goes out; the title is stored once back.
QCoro::Task<bool> soakSaveAct(SoakRun& run)
{
    soakWiden(run);
    TourContext& context = run.context;
    auto task = tourOpenTaskFromList(context, kSoak, kSoakTask, QStringLiteral("soak-save-task"));
    if (!co_await std::move(task))
        co_return false;
    const QString title = run.unique(QStringLiteral("Ship the release"));
    tourRetitleTask(run.window, kSoakTask, title);
    co_await soakPause(run.between(0, 600));
    auto restarted = soakRestart(run, QStringLiteral("a save"), run.between(300, 2500));
    if (!co_await std::move(restarted))
        co_return false;
    auto stored = tourWaitUntil([&context, title] { return soakStoredTaskTitle(context, kSoakTask) == title; }, kSoakLandCapMs);
    if (!co_await std::move(stored))
        co_return tourFail(context, kSoak, QStringLiteral("soak-save"),
                           QStringLiteral("the title saved across a restart is not stored (\"%1\")")
                               .arg(soakStoredTaskTitle(context, kSoakTask)));
    QPointer<QWidget> window = run.window;
    auto clear = tourWaitUntil(
        [window] {
            const TourSaveHeaders headers = tourSaveHeaders(window);
            return !headers.waiting && !headers.error;
        },
        kSoakLandCapMs);
    if (!co_await std::move(clear))
        co_return tourFail(context, kSoak, QStringLiteral("soak-save"),
                           QStringLiteral("a header still waits or says \"Error\" after the save landed"));
    co_return true;
}

// A notice of the window's toast stack is on show.
bool soakToastShown(QWidget* window)
{
    for (const QWidget* child : window->findChildren<QWidget*>())
        if (child->objectName().startsWith(QLatin1String("toast.")) && child->isVisible())
            return true;
    return false;
}

// A text too long for a message pasted into General (it goes up as a file) and sent; the stand-in
// restarted during the upload now and then. The file lands, or the composer hands it back.
QCoro::Task<bool> soakUploadAct(SoakRun& run)
{
    auto opened = soakOpenRoom(run, run.generalId, run.generalTeamId, QStringLiteral("soak-upload-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourContext& context = run.context;
    QPointer<QWidget> window = run.window;
    QPointer<tolvik::MessageInput> composer(tourShown<tolvik::MessageInput>(window));
    QTextEdit* field = soakComposer(window);
    if (!composer)
        co_return tourFail(context, kSoak, QStringLiteral("soak-upload"), QStringLiteral("General shows no composer"));
    const QString roomId = run.generalId;
    const QString fileName = QString::fromLatin1(tolvik::kComposerPastedTextFileName);
    const std::optional<qint64> before = soakNewestSeq(context, roomId);
    QString text = run.unique(QStringLiteral("Build log")) + u'\n';
    while (text.size() <= tolvik::kComposerMaxPasteChars + 1024)
        text += QStringLiteral("step 0042 finished in 1.2 s with no warnings\n");
    // Now and then the file is attached while the stand-in is away, else now and then it goes
    // while the upload runs.
    const int when = run.between(0, 2);
    if (when == 0)
        soakGoAway(run, QStringLiteral("an attachment"));
    QApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    const auto staged = [composer, fileName] {
        if (!composer)
            return false;
        for (const tolvik::PendingAttachment& attachment : composer->state().pendingAttachments())
            if (attachment.fileName == fileName)
                return true;
        return false;
    };
    auto attached = tourWaitUntil(staged, kSoakStepCapMs);
    if (!co_await std::move(attached))
        co_return tourFail(context, kSoak, QStringLiteral("soak-upload"), QStringLiteral("the long paste was not attached"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    if (when == 0) {
        co_await soakPause(run.between(500, 3000));
        if (!soakComeBack(run, QStringLiteral("an attachment")))
            co_return false;
    } else if (when == 1) {
        co_await soakPause(run.between(0, 200));
        auto restarted = soakRestart(run, QStringLiteral("an upload"), run.between(300, 2500));
        if (!co_await std::move(restarted))
            co_return false;
    }
    // Kept and sent once the stand-in is back, or handed back to the composer with a notice that
    // says so; handed back without a word the person would not know it was never sent.
    auto noticed = std::make_shared<bool>(false);
    const auto handedBack = [composer, fileName] {
        if (!composer)
            return false;
        for (const tolvik::PendingAttachment& attachment : composer->state().pendingAttachments())
            if (attachment.fileName == fileName && !attachment.isUploading && !attachment.pendingMessageId)
                return true;
        return false;
    };
    const auto settled = [&context, window, roomId, fileName, before, noticed, handedBack] {
        if (soakStoredMessages(context, roomId, fileName, true, before) > 0)
            return true;
        if (window && soakToastShown(window))
            *noticed = true;
        return handedBack() && *noticed;
    };
    auto done = tourWaitUntil(settled, kSoakLandCapMs);
    if (!co_await std::move(done))
        co_return tourFail(context, kSoak, QStringLiteral("soak-upload"),
                           handedBack() ? QStringLiteral("the file sent across the stand-in's restart came back with no notice")
                                        : QStringLiteral("the file sent across the stand-in's restart neither landed nor came back"));
    tourPrint(soakStoredMessages(context, roomId, fileName, true, before) > 0 ? QStringLiteral("   the file landed")
                                                                            : QStringLiteral("   the file came back with a notice"));
    co_return true;
}

#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
// Every one of these people has a tile on the call page.
bool soakCallShows(QPointer<tolvik::CallPage> page, const QStringList& identities)
{
    QStringList shown;
    for (tolvik::CallTile* tile : page->view()->cards()->tiles())
        if (tile->isVisible())
            shown << tile->inputs().person.identity;
    return std::all_of(identities.cbegin(), identities.cend(), [&shown](const QString& who) { return shown.contains(who); });
}
#endif

// A call from General's header: Ada and Noor join (three people), the demo user shares a screen
// Ada takes, the stand-in restarts mid-call now and then, and the call is left from its pill.
QCoro::Task<bool> soakCallAct(SoakRun& run)
{
    auto opened = soakOpenRoom(run, run.generalId, run.generalTeamId, QStringLiteral("soak-call-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourContext& context = run.context;
    QPointer<QWidget> window = run.window;
    QWidget* button = tourVisibleChild(window, QStringLiteral("chat_header_call"));
    if (!button)
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("General's header offers no call"));
    tourCallClick(button);
    auto shown = tourWaitUntil([window] { return window && tourCallPage(window) != nullptr; }, kSoakStepCapMs);
    if (!co_await std::move(shown))
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("the call page did not cover the window"));
    QPointer<tolvik::CallPage> page(tourCallPage(window));
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    auto placed = tourWaitUntil([page] { return page && !page->state().record().sessionId.isEmpty(); }, kSoakStepCapMs);
    if (!co_await std::move(placed))
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("the call was never placed"));
    const QString callId = page->state().record().sessionId;
    auto adaJoins = tourCallGuestJoins(context, callId, run.random.bounded(2) == 0);
    std::unique_ptr<TourCallGuest> ada = co_await std::move(adaJoins);
    auto noorJoins = tourCallGuestJoins(context, callId, false, {}, QString::fromLatin1(kTourCallThirdEmail));
    std::unique_ptr<TourCallGuest> noor = co_await std::move(noorJoins);
    if (!ada || !noor)
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("Ada or Noor could not join the call"));
    const QStringList guests{ada->identity, noor->identity};
    auto three = tourWaitUntil([page, guests] { return page && soakCallShows(page, guests); }, kSoakStepCapMs);
    if (!co_await std::move(three))
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("the call never showed three people"));
    tourPrint(QStringLiteral("   three in the call"));
    auto sharing = tourCallShareScreen(context, kSoak, page, ada.get());
    if (!co_await std::move(sharing))
        co_return false;
    // The third person sees the share too, not only the one the share was checked with.
    TourCallGuest* third = noor.get();
    auto noorSees = tourWaitUntil(
        [third] {
            const std::optional<std::pair<QString, quint64>> shared = tourCallSharedFrames(*third);
            return !tourCanShareScreen() || (shared && shared->second >= kTourShareFrames);
        },
        kTourShareCapMs);
    if (!co_await std::move(noorSees)) {
        tourCallMediaDump(context, {ada.get(), third});
        co_return tourFail(context, kSoak, QStringLiteral("soak-call-share-third"), QStringLiteral("Noor never took the shared screen's frames"));
    }
    if (tourCanShareScreen())
        tourPrint(QStringLiteral("   Noor takes the shared screen's frames too"));
    if (run.random.bounded(2) == 0) {
        auto restarted = soakRestart(run, QStringLiteral("a call"), run.between(500, 3000));
        if (!co_await std::move(restarted))
            co_return false;
    }
    if (page && page->state().record().screenSharing) {
        auto unsharing = tourCallStopSharing(context, kSoak, page, ada.get());
        if (!co_await std::move(unsharing))
            co_return false;
    }
#endif
    if (page) {
        tourCallClick(page->view()->minimizeButton());
        auto pill = tourWaitUntil([window] { return window && tourCallPill(window) != nullptr; }, kSoakStepCapMs);
        if (!co_await std::move(pill))
            co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("minimising showed no pill"));
        tourCallClick(tourCallPill(window)->endButton());
    }
    auto left = tourWaitUntil([window, page] { return page.isNull() && window && tourCallPill(window) == nullptr; },
                              kSoakStepCapMs);
    const bool ended = co_await std::move(left);
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    auto adaLeaves = tourCallGuestLeaves(context, std::move(ada), callId);
    co_await std::move(adaLeaves);
    auto noorLeaves = tourCallGuestLeaves(context, std::move(noor), callId, QString::fromLatin1(kTourCallThirdEmail));
    co_await std::move(noorLeaves);
#endif
    if (!ended)
        co_return tourFail(context, kSoak, QStringLiteral("soak-call"), QStringLiteral("leaving from the pill did not end the call"));
    co_return true;
}

QString soakActName(SoakAct act)
{
    switch (act) {
    case SoakAct::areas: return QStringLiteral("areas");
    case SoakAct::agent: return QStringLiteral("agent");
    case SoakAct::offline: return QStringLiteral("offline");
    case SoakAct::call: return QStringLiteral("call");
    case SoakAct::upload: return QStringLiteral("upload");
    case SoakAct::save: return QStringLiteral("save");
    }
    return {};
}

QCoro::Task<bool> soakAct(SoakRun& run, SoakAct act)
{
    switch (act) {
    case SoakAct::areas: co_return co_await soakAreasAct(run);
    case SoakAct::agent: co_return co_await soakAgentAct(run);
    case SoakAct::offline: co_return co_await soakOfflineAct(run);
    case SoakAct::call: co_return co_await soakCallAct(run);
    case SoakAct::upload: co_return co_await soakUploadAct(run);
    case SoakAct::save: co_return co_await soakSaveAct(run);
    }
    co_return false;
}

// A round: every act once in the seed's order, each after a walk among the areas.
std::vector<SoakAct> soakRound(SoakRun& run)
{
    if (!run.only.empty())
        return run.only;
    std::vector<SoakAct> acts{SoakAct::agent, SoakAct::offline, SoakAct::call, SoakAct::upload, SoakAct::save};
    for (std::size_t i = acts.size(); i > 1; --i)
        std::swap(acts[i - 1], acts[run.random.bounded(quint32(i))]);
    std::vector<SoakAct> round;
    for (SoakAct act : acts) {
        round.push_back(SoakAct::areas);
        round.push_back(act);
    }
    return round;
}

} // namespace

QCoro::Task<bool> journeySoak(TourContext& context)
{
    bool seeded = false;
    const quint64 given = qEnvironmentVariable("TOLVIK_SOAK_SEED").toULongLong(&seeded);
    const quint64 seed = seeded ? given : QRandomGenerator::system()->generate64();
    bool timed = false;
    const double givenMinutes = qEnvironmentVariable("TOLVIK_SOAK_MINUTES").toDouble(&timed);
    const double minutes = timed && givenMinutes > 0 ? givenMinutes : kSoakDefaultMinutes;
    tourPrint(QStringLiteral("   soak: seed %1 (TOLVIK_SOAK_SEED=%1 replays it), %2 minutes of acting").arg(seed).arg(minutes));

    SoakRun run{context, QRandomGenerator(seed), context.application->mainWindow()};
    for (const QString& name : qEnvironmentVariable("TOLVIK_SOAK_ACTS").split(u',', Qt::SkipEmptyParts)) {
        const SoakAct all[] = {SoakAct::areas, SoakAct::agent, SoakAct::offline, SoakAct::call, SoakAct::upload, SoakAct::save};
        const auto named = std::find_if(std::begin(all), std::end(all),
                                        [&name](SoakAct act) { return soakActName(act) == name.trimmed(); });
        if (named == std::end(all))
            co_return tourFail(context, kSoak, kSoak, QStringLiteral("TOLVIK_SOAK_ACTS names no act \"%1\"").arg(name));
        run.only.push_back(*named);
    }
    if (!run.window || !tourRootView(context) || !context.backend || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kSoak, kSoak, QStringLiteral("no main window or no stand-in of the tour's own"));
    const std::optional<TourRoom> general = tourDemoRoom(context, kSoak, QStringLiteral("General"));
    const std::optional<TourRoom> desk = tourDemoRoom(context, kSoak, QStringLiteral("Agent desk"));
    if (!general || !desk)
        co_return false;
    run.generalId = general->id;
    run.generalTeamId = general->teamId;
    run.agentDeskId = desk->id;
    for (const tolvik::devbackend::Json& row : tolvik::devbackend::documentRoutesOfTeam(context.backend->store(), context.workspaceId))
        if (QString::fromStdString(row.value("title", std::string())) == kSoakDocumentTitle)
            run.documentId = QString::fromStdString(row.value("id", std::string()));
    if (run.documentId.isEmpty() || soakStoredTaskTitle(context, kSoakTask).isEmpty())
        co_return tourFail(context, kSoak, kSoak, QStringLiteral("the demo seed has no \"%1\" or task %2").arg(kSoakDocumentTitle, kSoakTask));

    // Written for the stable channel (both clients): on alpha the release task opens on its agent's draft.
    auto stable = tourUseChannel(context, QStringLiteral("production"));
    if (!co_await std::move(stable))
        co_return tourFail(context, kSoak, kSoak, QStringLiteral("the channel did not change"));

    // Ada's client watches General, having read the task list once, and follows the task and page.
    TourPeer peer;
    run.peer = &peer;
    if (!peer.start(context, kSoak, QStringLiteral("peer"), QStringLiteral("ada@tolvik.local"),
                    {QStringLiteral("--peer-watch"), QStringLiteral("soak"), QStringLiteral("--peer-watch-arg"),
                     kSoakTask + u',' + run.documentId, QStringLiteral("--peer-room"), general->id,
                     QStringLiteral("--peer-team"), general->teamId, QStringLiteral("--peer-route"), QStringLiteral("/tasks")}))
        co_return false;
    TourPeer* reading = &peer;
    auto up = tourWaitUntil([reading] { return reading->ready || !reading->running(); }, kSoakPeerReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kSoak, QStringLiteral("soak-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());

    QElapsedTimer acting;
    acting.start();
    const qint64 actingMs = qint64(minutes * 60'000);
    run.gaps.restart();
    bool ok = true;
    int rounds = 0;
    while (ok && (rounds == 0 || acting.elapsed() < actingMs)) {
        for (SoakAct act : soakRound(run)) {
            if (rounds > 0 && acting.elapsed() >= actingMs)
                break;
            ++run.acts;
            const QString name = soakActName(act);
            tourPrint(QStringLiteral("   soak act %1: %2 (%3 s in)").arg(run.acts).arg(name).arg(acting.elapsed() / 1000));
            // Each step has its cap, but a wait with none (a guest's media, a peer's line) must not
            // hold a failed run until the test's timeout.
            QTimer deadline;
            deadline.setSingleShot(true);
            QObject::connect(&deadline, &QTimer::timeout, [&context, &run, name, seed] {
                tourPrintError(QStringLiteral("soak: act %1 (%2) did not end within %3 s; TOLVIK_SOAK_SEED=%4 replays it")
                                   .arg(run.acts)
                                   .arg(name)
                                   .arg(kSoakActCapMs * tourBuildSlowdown() / 1000)
                                   .arg(seed));
                tourEndNow(context, 1);
            });
            deadline.start(int(kSoakActCapMs * tourBuildSlowdown()));
            auto acted = soakAct(run, act);
            ok = co_await std::move(acted);
            deadline.stop();
            ok = soakJudge(run, name, ok) && ok;
            if (!ok || !run.window)
                break;
        }
        ++rounds;
    }
    if (!ok || !run.window) {
        tourPrintError(QStringLiteral("soak: failed at act %1; TOLVIK_SOAK_SEED=%2 replays it").arg(run.acts).arg(seed));
        // An act that failed while the stand-in was away leaves it back, so both clients end
        // against a service that answers.
        if (context.backendAway) {
            context.startBackendAgain(nullptr);
            peer.tell(QStringLiteral("BACK"));
        }
        co_return false;
    }

    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([reading] { return !reading->running(); }, 30000);
    co_await std::move(ended);
    if (peer.running() || peer.process->exitStatus() != QProcess::NormalExit || peer.process->exitCode() != 0)
        co_return tourFail(context, kSoak, QStringLiteral("soak-peer-end"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    tourCapture(context, QStringLiteral("soak-end"),
                QStringLiteral("%1 acts in %2 rounds, %3 restarts of the stand-in, seed %4")
                    .arg(run.acts)
                    .arg(rounds)
                    .arg(run.restarts)
                    .arg(seed));
    co_return true;
}
