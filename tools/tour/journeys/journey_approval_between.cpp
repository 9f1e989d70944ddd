// An approval between two people: Scout's drafted note in Agent desk waits on "Send"; Ada, on a
// second client with the room open, presses it. Within 2 s both clients show who answered, the
// demo user's message loses its "Scout needs you" and so does the room's row in the chat list,
// and the reply goes on to its end.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "json_util.h"
#include "screens/chat/chat_detail_screen.h"
#include "chat/chat_service.h"
#include "event_hub.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QDateTime>
#include <QPointer>
#include <QProcess>

namespace {

const QString kApprovalBetween = QStringLiteral("approval-between");
constexpr auto kApprovalBetweenPeerEmail = "ada@tolvik.local";
constexpr int kApprovalBetweenReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;
const QString kApprovalBetweenAsk = QStringLiteral("The note is drafted. Shall I send it to the team?");
const QString kApprovalBetweenSaid = QStringLiteral("Ada Lind approved: Send.");
const QString kApprovalBetweenWaits = QStringLiteral("Scout needs you");
const QString kApprovalBetweenAskAgain = QStringLiteral("Shall I also tell the partners?");
const QString kApprovalBetweenSaidAgain = QStringLiteral("Ada Lind approved: Tell them.");

tolvik::ChatDetailScreen* approvalBetweenScreen(QWidget* window, const QString& roomId)
{
    if (!window)
        return nullptr;
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>()) {
        const std::optional<tolvik::ChatRoom> shown = screen->shownRoom();
        if (screen->isVisible() && shown && shown->id == roomId)
            return screen;
    }
    return nullptr;
}

// The asking reply as this client holds it, when it is on screen.
std::optional<tolvik::ChatMessage> approvalBetweenAsking(QWidget* window, const QString& roomId)
{
    tolvik::ChatDetailScreen* screen = approvalBetweenScreen(window, roomId);
    if (!screen)
        return std::nullopt;
    for (auto* bubble : screen->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == kApprovalBetweenAsk)
            return bubble->inputs().message;
    return std::nullopt;
}

// What the demo user's window says of the room: its transcript's texts and its chat-list row's.
struct ApprovalBetweenSeen
{
    bool said = false;       // the transcript shows who answered
    bool screenWaits = false; // the transcript still says "Scout needs you"
    bool rowWaits = false;   // the room's row still does
    bool rowShown = false;
    QString row;
};

ApprovalBetweenSeen approvalBetweenSeen(QWidget* window, const QString& roomId)
{
    ApprovalBetweenSeen seen;
    if (tolvik::ChatDetailScreen* screen = approvalBetweenScreen(window, roomId)) {
        const QString texts = tourLabelTexts(screen);
        seen.screenWaits = texts.contains(kApprovalBetweenWaits);
        for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(screen))
            seen.said = seen.said || bubble->inputs().message.content == kApprovalBetweenSaid;
    }
    if (QWidget* row = window ? tourChatListRowOf(window, roomId) : nullptr) {
        seen.rowShown = true;
        seen.row = tourLabelTexts(row).replace(u'\n', QStringLiteral(" | "));
        seen.rowWaits = seen.row.contains(QStringLiteral("needs you"));
    }
    return seen;
}

// Scout asks again in Agent desk, as the backend leaves a reply that waits: its buttons on it.
bool approvalBetweenAskAgain(tolvik::devbackend::DevBackend& backend, const QString& roomId, const QString& requester)
{
    const std::optional<tolvik::devbackend::UserRecord> scout =
        backend.store().userByEmail(QStringLiteral("scout-agent@tolvik.local"));
    if (!scout)
        return false;
    tolvik::Json row = backend.chat()
                           .send(scout->id,
                                 tolvik::Json{{"id", tolvik::devbackend::toStd(tolvik::devbackend::newUuid())},
                                              {"room_id", tolvik::devbackend::toStd(roomId)},
                                              {"content", kApprovalBetweenAskAgain.toStdString()},
                                              {"message_type", "text"}},
                                 QString())
                           .message;
    if (!row.is_object() || !row.contains("id"))
        return false;
    row["message_type"] = "aiResponse";
    row["actor_kind"] = "agent";
    row["sender"]["kind"] = "agent";
    row["generation_status"] = "needs_input";
    row["actions"] = tolvik::Json::array(
        {tolvik::Json{{"approval_id", "between-approval-partners"}, {"label", "Tell them"}, {"verb", "approve"}, {"style", "primary"}},
         tolvik::Json{{"approval_id", "between-approval-partners"}, {"label", "Not now"}, {"verb", "reject"}}});
    row["ai_context"] = tolvik::Json{{"agent", {{"run_id", "between-run-partners"}, {"requester_user_id", requester.toStdString()}}}};
    backend.store().replaceMessage(row);
    for (const QString& member : backend.store().participants(roomId))
        backend.events().publishInbox(member, QStringLiteral("chat.message.updated"), QStringLiteral("chat:") + roomId, row);
    return true;
}

} // namespace

QCoro::Task<bool> journeyApprovalBetween(TourContext& context)
{
    QPointer<QWidget> window = context.application->mainWindow();
    const std::optional<TourRoom> desk = tourDemoRoom(context, kApprovalBetween, QStringLiteral("Agent desk"));
    if (!desk || !window)
        co_return false;
    const QString roomId = desk->id;
    auto opened = tourOpenRoom(context, roomId, desk->teamId, QStringLiteral("approval-between-desk"));
    if (!co_await std::move(opened))
        co_return false;
    // Before: the reply waits, on the message and on the room's row.
    auto waiting = tourCaptureWhen(
        context, kApprovalBetween, QStringLiteral("approval-between-waiting"),
        [window, roomId] {
            const ApprovalBetweenSeen seen = approvalBetweenSeen(window, roomId);
            return approvalBetweenAsking(window, roomId) && seen.screenWaits && seen.rowWaits;
        },
        QStringLiteral("Agent desk does not show Scout's reply waiting (\"Scout needs you\") on the message and its row"));
    if (!co_await std::move(waiting))
        co_return false;

    TourPeer peer;
    if (!peer.start(context, kApprovalBetween, QStringLiteral("peer"), QString::fromLatin1(kApprovalBetweenPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("transcript"), QStringLiteral("--peer-room"), roomId,
                     QStringLiteral("--peer-team"), desk->teamId}))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kApprovalBetweenReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-peer"),
                           QStringLiteral("Ada's client did not open Agent desk; its last words:\n") + peer.tail());

    // Ada presses "Send" on the reply, as with the mouse.
    auto clicking = tourPeerClicks(peer, kApprovalBetween, QStringLiteral("Send"));
    const std::optional<qint64> pressedAt = co_await std::move(clicking);
    if (!pressedAt)
        co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-press"),
                           QStringLiteral("Ada's client showed no \"Send\" to press on Scout's reply"));
    // Hers shows who answered within 2 s of her press.
    auto hers = tourPeerFinds(peer, kApprovalBetween, kApprovalBetweenSaid, 2000 * int(tourBuildSlowdown()) + 2000);
    const bool herLine = co_await std::move(hers);
    const qint64 herLag = QDateTime::currentMSecsSinceEpoch() - *pressedAt;
    tourPrint(QStringLiteral("   Ada's client showed the answer %1 ms after her press").arg(herLag));
    if (!herLine || herLag > 2000 * tourBuildSlowdown())
        co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-hers"),
                           QStringLiteral("Ada's client did not show \"%1\" within 2 s of her press").arg(kApprovalBetweenSaid));

    // The demo user's window: the answer shows, and neither the message nor its row waits any more.
    ApprovalBetweenSeen last;
    auto settled = tourWaitUntil(
        [window, roomId, &last] {
            last = approvalBetweenSeen(window, roomId);
            return last.said && !last.screenWaits && last.rowShown && !last.rowWaits;
        },
        10000);
    const bool demoSettled = co_await std::move(settled);
    const qint64 demoLag = QDateTime::currentMSecsSinceEpoch() - *pressedAt;
    tourPrint(QStringLiteral("   the demo's window settled %1 ms after Ada's press; its row: %2").arg(demoLag).arg(last.row));
    if (!demoSettled || demoLag > 2000 * tourBuildSlowdown())
        co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-demo"),
                           QStringLiteral("within 2 s of Ada's press the demo's window did not settle: answer shown %1, "
                                          "message waits %2, row waits %3 (%4)")
                               .arg(last.said)
                               .arg(last.screenWaits)
                               .arg(last.rowWaits)
                               .arg(last.row));
    tourCapture(context, QStringLiteral("approval-between-answered"), QString());

    // The reply goes on to its end on both sides: stored complete, shown complete.
    auto ended = tourCaptureWhen(
        context, kApprovalBetween, QStringLiteral("approval-between-complete"),
        [window, roomId, &context] {
            const std::optional<tolvik::ChatMessage> shown = approvalBetweenAsking(window, roomId);
            bool stored = false;
            if (context.backend)
                for (const auto& row : context.backend->store().roomMessages(roomId, 0, 0, 200, true))
                    stored = stored || (tolvik::devbackend::jsonString(row, "content") == kApprovalBetweenAsk
                                        && tolvik::devbackend::jsonString(row, "generation_status") == QLatin1String("complete"));
            return (stored || !context.backend) && shown && shown->generationStatus == tolvik::AgentGenerationStatus::complete
                   && shown->actions.value_or(QList<tolvik::ChatMessageAction>()).isEmpty();
        },
        QStringLiteral("Scout's reply did not go on to its end after Ada's answer"));
    if (!co_await std::move(ended))
        co_return false;

    // Again while the demo user reads another room: the row of Agent desk says Scout waits, and
    // stops saying so within 2 s of Ada's answer, the room unopened.
    if (context.backend) {
        const std::optional<TourRoom> general = tourDemoRoom(context, kApprovalBetween, QStringLiteral("General"));
        if (!general)
            co_return false;
        auto away = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("approval-between-general"));
        if (!co_await std::move(away))
            co_return false;
        const std::optional<tolvik::devbackend::UserRecord> self = context.backend->store().userByEmail(context.email);
        const QString me = self ? self->id : QString();
        if (!approvalBetweenAskAgain(*context.backend, roomId, me))
            co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-again"),
                               QStringLiteral("Scout could not ask again in Agent desk"));
        auto rowWaits = tourCaptureWhen(
            context, kApprovalBetween, QStringLiteral("approval-between-row-waits"),
            [window, roomId] { return approvalBetweenSeen(window, roomId).rowWaits; },
            QStringLiteral("the row of Agent desk does not say Scout needs the demo user"));
        if (!co_await std::move(rowWaits))
            co_return false;
        auto hersToo = tourPeerFinds(peer, kApprovalBetween, kApprovalBetweenAskAgain, 10000);
        if (!co_await std::move(hersToo))
            co_return false;
        auto again = tourPeerClicks(peer, kApprovalBetween, QStringLiteral("Tell them"));
        const std::optional<qint64> againAt = co_await std::move(again);
        if (!againAt)
            co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-again"),
                               QStringLiteral("Ada's client showed no \"Tell them\" to press"));
        ApprovalBetweenSeen row;
        auto dropped = tourWaitUntil(
            [window, roomId, &row] {
                row = approvalBetweenSeen(window, roomId);
                return row.rowShown && !row.rowWaits;
            },
            10000);
        const bool rowSettled = co_await std::move(dropped);
        const qint64 rowLag = QDateTime::currentMSecsSinceEpoch() - *againAt;
        tourPrint(QStringLiteral("   the unopened room's row settled %1 ms after Ada's press: %2").arg(rowLag).arg(row.row));
        if (!rowSettled || rowLag > 2000 * tourBuildSlowdown())
            co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-row"),
                               QStringLiteral("the row of the unopened Agent desk still says Scout needs the demo user "
                                              "2 s after Ada answered (%1)")
                                   .arg(row.row));
        auto herAgain = tourPeerFinds(peer, kApprovalBetween, kApprovalBetweenSaidAgain, 10000);
        if (!co_await std::move(herAgain))
            co_return false;
    }

    peer.tell(QStringLiteral("DONE"));
    auto gone = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(gone);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, kApprovalBetween, QStringLiteral("approval-between-peer-end"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    co_return true;
}
