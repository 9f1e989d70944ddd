// "@Scout count the open tasks" typed in Agent desk, the mention picked from its picker; the
// stand-in stops 0.6 s after the send and starts again 5 s later. The question is stored once, the
// turn the client waited on ends, and the same question asked again is answered.
#include "journeys.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "models/chat/messages/message_row_rules.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <optional>

namespace {

const QString kAgentRestartJourney = QStringLiteral("agent-restart");
const QString kAgentRestartQuestion = QStringLiteral("count the open tasks");
constexpr int kAgentRestartStepCapMs = 20000;
// A reconnect of the gateway after the stand-in's return, then the turn's end or answer.
constexpr int kAgentRestartBackCapMs = 45000;

// The room's messages stored after `afterSeq`.
QList<tolvik::devbackend::Json> agentRestartStoredAfter(TourContext& context, const QString& roomId, qint64 afterSeq)
{
    if (!context.backend)
        return {};
    return context.backend->store().roomMessages(roomId, afterSeq, 0, 60, false);
}

qint64 agentRestartNewestSeq(TourContext& context, const QString& roomId)
{
    if (!context.backend)
        return 0;
    const QList<tolvik::devbackend::Json> newest = context.backend->store().roomMessages(roomId, 0, 0, 1, true);
    return newest.isEmpty() ? 0 : newest.first().value("server_seq_id", qint64(0));
}

// How many stored after `afterSeq` read the question (a picked mention is stored as its token).
int agentRestartQuestions(TourContext& context, const QString& roomId, qint64 afterSeq, const QString& sent)
{
    int count = 0;
    for (const tolvik::devbackend::Json& row : agentRestartStoredAfter(context, roomId, afterSeq))
        count += tolvik::humanizeReplyTokens(QString::fromStdString(row.value("content", std::string()))).simplified()
                         == sent.simplified()
                     ? 1
                     : 0;
    return count;
}

// The id and stored status of the first agent reply stored after `afterSeq`.
std::optional<std::pair<QString, QString>> agentRestartReply(TourContext& context, const QString& roomId, qint64 afterSeq)
{
    for (const tolvik::devbackend::Json& row : agentRestartStoredAfter(context, roomId, afterSeq))
        if (row.value("actor_kind", std::string()) == "agent")
            return std::pair{QString::fromStdString(row.value("id", std::string())),
                             QString::fromStdString(row.value("generation_status", std::string()))};
    return std::nullopt;
}

// How the open room shows that message, by its bubble; nothing while no bubble on show holds it.
std::optional<tolvik::AgentGenerationStatus> agentRestartShown(QWidget* window, const QString& roomId, const QString& messageId)
{
    if (!window)
        return std::nullopt;
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>()) {
        const std::optional<tolvik::ChatRoom> room = screen->shownRoom();
        if (!screen->isVisible() || !room || room->id != roomId)
            continue;
        for (auto* bubble : screen->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
            if (bubble->isVisible() && bubble->inputs().message.id == messageId)
                return bubble->inputs().message.generationStatus;
    }
    return std::nullopt;
}

// A sanitizer's build runs several times slower.
int agentRestartBackCapMs()
{
    return int(kAgentRestartBackCapMs * tourBuildSlowdown());
}

bool agentRestartTurnPending(tolvik::StateContainer* state, const QString& roomId)
{
    return state && !state->read(tolvik::pendingAgentTurnsProvider).state().value(roomId).isEmpty();
}

// Types the question with the mention picked from the picker and sends it; the text sent, or
// nothing having failed.
QCoro::Task<std::optional<QString>> agentRestartAsk(TourContext& context, QPointer<QWidget> window, QString step)
{
    auto* field = window ? qobject_cast<QTextEdit*>(tourVisibleChild(window, QStringLiteral("composerField"))) : nullptr;
    if (!field) {
        tourFail(context, kAgentRestartJourney, step, QStringLiteral("Agent desk shows no composer"));
        co_return std::nullopt;
    }
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("@Sco"));
    auto picker = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("mentionsOverlay")); },
                                kAgentRestartStepCapMs);
    if (!co_await std::move(picker)) {
        tourFail(context, kAgentRestartJourney, step, QStringLiteral("\"@Sco\" opened no mention picker"));
        co_return std::nullopt;
    }
    QTest::keyClick(field, Qt::Key_Return);
    // The picker puts its own space after the mention.
    QTest::keyClicks(field, kAgentRestartQuestion);
    const QString sent = field->toPlainText().trimmed();
    if (!sent.startsWith(QLatin1String("@Scout"))) {
        tourFail(context, kAgentRestartJourney, step, QStringLiteral("the picker left \"%1\" in the composer").arg(sent));
        co_return std::nullopt;
    }
    QTest::keyClick(field, Qt::Key_Return);
    tourPrint(QStringLiteral("   sent \"%1\"").arg(sent));
    co_return sent;
}

QCoro::Task<void> agentRestartPause(int ms)
{
    auto pause = QCoro::sleepFor(std::chrono::milliseconds(ms));
    co_await std::move(pause);
}

} // namespace

QCoro::Task<bool> journeyAgentRestart(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!window || !state || !context.backend || !context.stopBackend || !context.startBackendAgain)
        co_return tourFail(context, kAgentRestartJourney, kAgentRestartJourney,
                           QStringLiteral("no main window or no stand-in of the tour's own"));
    const std::optional<TourRoom> desk = tourDemoRoom(context, kAgentRestartJourney, QStringLiteral("Agent desk"));
    if (!desk)
        co_return false;
    const QString roomId = desk->id;
    auto opened = tourOpenRoom(context, roomId, desk->teamId, QStringLiteral("agent-restart-desk"));
    if (!co_await std::move(opened))
        co_return false;

    const qint64 before = agentRestartNewestSeq(context, roomId);
    auto asked = agentRestartAsk(context, window, QStringLiteral("agent-restart-ask"));
    const std::optional<QString> sent = co_await std::move(asked);
    if (!sent)
        co_return false;
    co_await agentRestartPause(600);
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped 0.6 s after the send"));
    co_await agentRestartPause(5000);
    tourReportFaults(context, QStringLiteral("agent-restart-away"));
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, kAgentRestartJourney, QStringLiteral("agent-restart-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    tourPrint(QStringLiteral("   the stand-in is back"));

    auto landed = tourWaitUntil([&context, roomId, before, sent] { return agentRestartQuestions(context, roomId, before, *sent) > 0; },
                                agentRestartBackCapMs());
    if (!co_await std::move(landed))
        co_return tourFail(context, kAgentRestartJourney, QStringLiteral("agent-restart-stored"),
                           QStringLiteral("the question sent before the restart is not stored"));
    // The turn either finished before the stop or ends as the client hears the restart; the
    // window shows the reply as the stand-in holds it, an interrupted one as failed.
    auto ended = tourWaitUntil(
        [&context, window, state, roomId, before] {
            const std::optional<std::pair<QString, QString>> reply = agentRestartReply(context, roomId, before);
            if (!reply || agentRestartTurnPending(state, roomId))
                return false;
            const std::optional<tolvik::AgentGenerationStatus> shown = agentRestartShown(window, roomId, reply->first);
            return reply->second == QLatin1String("failed") ? shown == tolvik::AgentGenerationStatus::failed
                                                             : shown == tolvik::AgentGenerationStatus::complete;
        },
        agentRestartBackCapMs());
    if (!co_await std::move(ended)) {
        const std::optional<std::pair<QString, QString>> reply = agentRestartReply(context, roomId, before);
        co_return tourFail(context, kAgentRestartJourney, QStringLiteral("agent-restart-ended"),
                           QStringLiteral("after the stand-in came back Scout's turn still runs (shown pending %1, stored reply %2)")
                               .arg(agentRestartTurnPending(state, roomId))
                               .arg(reply ? reply->second : QStringLiteral("none")));
    }
    tourPrint(QStringLiteral("   Scout's reply to it ends ") + agentRestartReply(context, roomId, before)->second);
    tourCapture(context, QStringLiteral("agent-restart-ended"), QString());
    if (agentRestartQuestions(context, roomId, before, *sent) != 1)
        co_return tourFail(context, kAgentRestartJourney, QStringLiteral("agent-restart-stored"),
                           QStringLiteral("the question is stored %1 times").arg(agentRestartQuestions(context, roomId, before, *sent)));

    // Asked again once back, Scout answers.
    auto settled = tourSettle(context);
    co_await std::move(settled);
    const qint64 again = agentRestartNewestSeq(context, roomId);
    auto askedAgain = agentRestartAsk(context, window, QStringLiteral("agent-restart-again"));
    if (!co_await std::move(askedAgain))
        co_return false;
    auto answered = tourWaitUntil(
        [&context, window, state, roomId, again] {
            const std::optional<std::pair<QString, QString>> reply = agentRestartReply(context, roomId, again);
            return reply && reply->second == QLatin1String("complete") && !agentRestartTurnPending(state, roomId)
                   && agentRestartShown(window, roomId, reply->first) == tolvik::AgentGenerationStatus::complete;
        },
        agentRestartBackCapMs());
    if (!co_await std::move(answered))
        co_return tourFail(context, kAgentRestartJourney, QStringLiteral("agent-restart-answered"),
                           QStringLiteral("the question asked after the restart does not show Scout's finished reply"));
    tourCapture(context, QStringLiteral("agent-restart-answered"), QString());
    co_return true;
}
