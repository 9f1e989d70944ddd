// One taken out of a room is out of it on every client at once: the demo user makes a room with
// Ada and says hello there; Ada's client, watching the room unopened, lists it; the demo user takes
// her out of it from the app, and within 2 s her list lets go of it, told live. What is said there
// afterwards reaches her nowhere.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/room_commands.h"
#include "providers/state/state_container.h"
#include "store.h"
#include "utils/async/spawn.h"

#include <QProcess>

#include <algorithm>

namespace {

constexpr auto kRemovedStaysOut = "removed-stays-out";
constexpr auto kRemovedStaysOutPeerEmail = "ada@tolvik.local";
constexpr int kRemovedStaysOutReadyCapMs = 90000;
constexpr int kRemovedStaysOutStepCapMs = 30000;

// The peer's one-line snapshot ("SHOWN ..."), asked for now.
QCoro::Task<QString> removedStaysOutShown(TourPeer& peer)
{
    const auto count = [&peer] {
        return std::count_if(peer.lines.cbegin(), peer.lines.cend(),
                             [](const QString& line) { return line.startsWith(QLatin1String("SHOWN ")); });
    };
    const auto before = count();
    peer.tell(QStringLiteral("SHOW"));
    TourPeer* reading = &peer;
    auto told = tourWaitUntil([reading, count, before] { return count() > before || !reading->running(); }, 10000);
    co_await std::move(told);
    for (auto it = peer.lines.crbegin(); it != peer.lines.crend(); ++it)
        if (it->startsWith(QLatin1String("SHOWN ")))
            co_return it->mid(6);
    co_return QString();
}

void removedStaysOutSay(TourContext& context, const QString& senderId, const QString& roomId, const QString& text)
{
    const tolvik::devbackend::Json message{{"id", tolvik::devbackend::newUuid().toStdString()},
                                           {"room_id", roomId.toStdString()},
                                           {"content", text.toStdString()},
                                           {"message_type", "text"}};
    context.backend->chat().send(senderId, message, QString());
}

} // namespace

QCoro::Task<bool> journeyRemovedStaysOut(TourContext& context)
{
    const QString journey = QString::fromLatin1(kRemovedStaysOut);
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state ? state->read(tolvik::authProvider).state().user : std::nullopt;
    const std::optional<tolvik::devbackend::UserRecord> ada =
        context.backend ? context.backend->store().userByEmail(QString::fromLatin1(kRemovedStaysOutPeerEmail)) : std::nullopt;
    if (!user || !ada)
        co_return tourFail(context, journey, QStringLiteral("removed-stays-out-start"), QStringLiteral("nobody is signed in, or no Ada"));
    const QString stamp = tourRandomPassword().left(6);
    const QString hello = QStringLiteral("welcome to the crew ") + stamp;
    const QString after = QStringLiteral("said after she left ") + stamp;
    const QString roomId = context.backend->createRoom(QStringLiteral("group"), QStringLiteral("Offsite crew ") + stamp,
                                                       context.workspaceId, user->id, {user->id, ada->id});
    removedStaysOutSay(context, user->id, roomId, hello);

    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), QString::fromLatin1(kRemovedStaysOutPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("room-and-tasks"), QStringLiteral("--peer-watch-arg"), roomId}))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kRemovedStaysOutReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("removed-stays-out-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());
    auto listed = tourPeerFinds(peer, journey, QStringLiteral("preview=") + hello, kRemovedStaysOutStepCapMs);
    if (!co_await std::move(listed))
        co_return false;

    // Taken out from the room's own command, as its info panel does it; the watch tells the change.
    tolvik::ChatNotifier* chat = &state->read(tolvik::chatProvider);
    const QString adaId = ada->id;
    auto seen = tourPeerSeesChange(context, peer, journey, [chat, roomId, adaId] {
        tolvik::spawn(chat->actions().roomCommands().removeMemberFromGroup(roomId, adaId), "removed-stays-out removal");
    });
    const bool dropped = co_await std::move(seen);
    auto first = removedStaysOutShown(peer);
    const QString gone = co_await std::move(first);
    if (!dropped || !gone.contains(QLatin1String("preview=(not listed)")))
        co_return tourFail(context, journey, QStringLiteral("removed-stays-out-dropped"),
                           QStringLiteral("Ada's client still lists the room she was taken out of: ") + gone);

    // What is said there now reaches her nowhere; the demo user's own window has it.
    removedStaysOutSay(context, user->id, roomId, after);
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("removed-stays-out-after"), co_await std::move(settled));
    auto last = removedStaysOutShown(peer);
    const QString shown = co_await std::move(last);
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (shown.contains(after) || !shown.contains(QLatin1String("preview=(not listed)")))
        co_return tourFail(context, journey, QStringLiteral("removed-stays-out-after"),
                           QStringLiteral("Ada's client shows the room or what was said after she left: ") + shown);
    if (process->exitCode() != 0)
        co_return tourFail(context, journey, QStringLiteral("removed-stays-out-peer"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    tourPrint(QStringLiteral("   Ada's client let go of the room: %1").arg(shown));
    co_return true;
}
