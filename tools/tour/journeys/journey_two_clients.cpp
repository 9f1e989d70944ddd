// Two people in one room: the tour's own client (the demo user) sends in "General", and a
// second client, this program again in its peer mode, signed in as Ada through its own
// sign-in screen, has to see the message in its transcript of "General".
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextEdit>


namespace {

constexpr auto kTwoClientsPeerEmail = "ada@tolvik.local";
constexpr int kTwoClientsReadyCapMs = kTourStartCapMs + kTourSignInCapMs + kTourSyncCapMs;
constexpr int kTwoClientsSeenCapMs = 60000;

// The visible screen showing this room.
tolvik::ChatDetailScreen* twoClientsScreenOf(QWidget* window, const QString& roomId)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>()) {
        const std::optional<tolvik::ChatRoom> shown = screen->shownRoom();
        if (screen->isVisible() && shown && shown->id == roomId)
            return screen;
    }
    return nullptr;
}

bool twoClientsShows(QWidget* window, const QString& roomId, const QString& text)
{
    tolvik::ChatDetailScreen* screen = twoClientsScreenOf(window, roomId);
    if (!screen)
        return false;
    for (auto* bubble : screen->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == text)
            return true;
    return false;
}

} // namespace

QCoro::Task<bool> journeyTwoClients(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend) {
        tourPrintError(QStringLiteral("two-clients: nobody is signed in"));
        co_return false;
    }
    tolvik::devbackend::Store& store = context.backend->store();
    if (!store.userByEmail(QString::fromLatin1(kTwoClientsPeerEmail))) {
        tourPrintError(QStringLiteral("two-clients: the demo seed has no %1").arg(QLatin1String(kTwoClientsPeerEmail)));
        co_return false;
    }
    const std::optional<TourRoom> general = tourDemoRoom(context, QStringLiteral("two-clients"), QStringLiteral("General"));
    if (!general)
        co_return false;
    const QString text = QStringLiteral("Hello Ada, from the other client ") + tourRandomPassword().left(6);

    // The second client starts first: it has a whole sign-in ahead of it.
    TourPeer peer;
    if (!peer.start(context, QStringLiteral("two-clients"), QStringLiteral("peer"), QString::fromLatin1(kTwoClientsPeerEmail),
                    {QStringLiteral("--peer-room"), general->id, QStringLiteral("--peer-team"), general->teamId,
                     QStringLiteral("--peer-text"), text}))
        co_return false;
    TourPeer* reading = &peer;

    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("two-clients-general"));
    if (!co_await std::move(opened))
        co_return false;

    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kTwoClientsReadyCapMs);
    const bool waited = co_await std::move(up);
    if (!peer.ready) {
        tourPrintError(QStringLiteral("two-clients: the second client %1; its last words:\n%2")
                           .arg(waited ? QStringLiteral("ended with %1 before it was ready").arg(process->exitCode())
                                       : QStringLiteral("was not ready within %1 s").arg(kTwoClientsReadyCapMs / 1000),
                                peer.tail()));
        co_return false;
    }

    // Typed into General's composer and sent with Enter, as a person does.
    QWidget* window = context.application->mainWindow();
    tolvik::ChatDetailScreen* screen = twoClientsScreenOf(window, general->id);
    auto* field = screen ? qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))) : nullptr;
    if (!field) {
        tourPrintError(QStringLiteral("two-clients: General shows no composer"));
        co_return false;
    }
    field->setFocus();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    auto mine = tourWaitUntil([window, roomId = general->id, text] { return twoClientsShows(window, roomId, text); },
                              kTwoClientsSeenCapMs);
    const bool shownHere = co_await std::move(mine);
    auto settled = tourSettle(context);
    const QString note = co_await std::move(settled);
    tourCapture(context, QStringLiteral("two-clients-sent"),
                shownHere ? note : QStringLiteral("the sent message is not in the sender's own transcript"));

    auto done = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, kTwoClientsSeenCapMs);
    const bool ended = co_await std::move(done);
    peer.take();
    if (!ended) {
        tourPrintError(QStringLiteral("two-clients: the second client did not see the message within %1 s; its last words:\n%2")
                           .arg(kTwoClientsSeenCapMs / 1000)
                           .arg(peer.tail()));
        co_return false;
    }
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        tourPrintError(QStringLiteral("two-clients: the second client failed (%1); its last words:\n%2")
                           .arg(process->exitStatus() == QProcess::NormalExit
                                    ? QStringLiteral("exit code %1").arg(process->exitCode())
                                    : QStringLiteral("it crashed"),
                                peer.tail()));
        co_return false;
    }
    tourPrint(QStringLiteral("   peer: Ada's client showed the message"));
    co_return shownHere;
}

QCoro::Task<int> tourPeerWalk(TourContext& context, TourPeerTask task)
{
    QCursor::setPos(QPoint(20000, 20000));
    auto started = tourWaitUntil(
        [&context] { return tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")) != nullptr; },
        kTourStartCapMs);
    if (!co_await std::move(started)) {
        tourCapture(context, QStringLiteral("peer-start-timeout"), {});
        tourPrintError(QStringLiteral("peer: no sign-in screen within %1 s").arg(kTourStartCapMs / 1000));
        co_return 1;
    }
    auto signIn = tourSignIn(context);
    if (!co_await std::move(signIn))
        co_return 1;
    tourRestPointer();
    auto landing = tourSettle(context);
    tourCapture(context, QStringLiteral("peer-landing"), co_await std::move(landing));
    if (!task.documentId.isEmpty()) {
        auto reading = tourPeerDocumentWalk(context, task);
        co_return co_await std::move(reading);
    }
    if (!task.taskId.isEmpty()) {
        auto retitling = tourPeerTaskWalk(context, task);
        co_return co_await std::move(retitling);
    }
    auto opened = tourOpenRoom(context, task.roomId, task.teamId, QStringLiteral("peer-room"));
    if (!co_await std::move(opened))
        co_return 1;
    tourPrint(QStringLiteral("READY"));

    QWidget* window = context.application->mainWindow();
    auto seen = tourWaitUntil([window, task] { return twoClientsShows(window, task.roomId, task.text); }, task.capMs);
    const bool shown = co_await std::move(seen);
    tourCapture(context, QStringLiteral("peer-seen"), shown ? QString() : QStringLiteral("the message did not come"));
    if (!shown) {
        tourPrintError(QStringLiteral("peer: \"%1\" did not show within %2 s").arg(task.text).arg(task.capMs / 1000));
        co_return 1;
    }
    co_return context.failed ? 1 : 0;
}
