// Two people in one room: the tour's own client (the demo user) sends in "General", and a
// second client, this program again in its peer mode, signed in as Ada through its own
// sign-in screen, has to see the messages in its transcript of "General": a line typed with
// the keyboard; one in Hebrew and Arabic, drawn right to left on both clients; and one typed and
// sent while the stand-in is away, which waits with its clock shown and lands once when the
// stand-in is back.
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

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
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

tolvik::MessageBubble* twoClientsBubble(QWidget* window, const QString& roomId, const QString& text)
{
    tolvik::ChatDetailScreen* screen = twoClientsScreenOf(window, roomId);
    if (!screen)
        return nullptr;
    for (auto* bubble : screen->findChildren<tolvik::MessageBubble*>(QStringLiteral("message_bubble")))
        if (bubble->isVisible() && bubble->inputs().message.content == text)
            return bubble;
    return nullptr;
}

bool twoClientsShows(QWidget* window, const QString& roomId, const QString& text)
{
    return twoClientsBubble(window, roomId, text) != nullptr;
}

// Why the bubble of `text` does not show it drawn right to left; empty when it does. The text
// opens with a colour emoji before its Hebrew: a right-to-left paragraph puts it at its right
// end, a left-to-right one at its left. Warm pixels (the emoji's) are looked for against the
// span of all the text's ink, in any bubble colour.
QString twoClientsRightToLeftWhyNot(QWidget* window, const QString& roomId, const QString& text)
{
    tolvik::MessageBubble* bubble = twoClientsBubble(window, roomId, text);
    if (!bubble)
        return QStringLiteral("no row shows it");
    const QRect content = bubble->contentRect().toAlignedRect();
    if (content.isEmpty())
        return QStringLiteral("its row has no content");
    const QImage image = bubble->grab(content).toImage();
    const QRgb common = tourCommonColour(image);
    int left = image.width();
    int right = -1;
    qint64 warmSum = 0;
    qint64 warm = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (pixel == common)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            if (qRed(pixel) > 150 && qRed(pixel) - qBlue(pixel) > 60) {
                warmSum += x;
                ++warm;
            }
        }
    if (right - left < 40)
        return QStringLiteral("its bubble draws no line of text");
    if (warm < 20)
        return QStringLiteral("its emoji is not drawn in colour (%1 warm pixels)").arg(warm);
    const double at = (double(warmSum) / double(warm) - left) / double(right - left);
    if (at < 0.6)
        return QStringLiteral("its leading emoji sits %1 % across the line, not at its right end").arg(int(at * 100));
    return {};
}

// How many of the room's newest messages the stand-in holds with this text.
int twoClientsStored(TourContext& context, const QString& roomId, const QString& text)
{
    if (!context.backend)
        return 0;
    int count = 0;
    for (const nlohmann::ordered_json& row : context.backend->store().roomMessages(roomId, 0, 0, 50, true))
        count += QString::fromStdString(row.value("content", std::string())) == text ? 1 : 0;
    return count;
}

// The texts the second client waits for, in one argument.
constexpr QChar kTwoClientsTextSeparator = u'\x1f';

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
    const QString stamp = tourRandomPassword().left(6);
    const QString text = QStringLiteral("Hello Ada, from the other client ") + stamp;
    // Right to left, opening with an emoji, a combining mark and Arabic after the Hebrew.
    const QString rightToLeft = QStringLiteral("🎉 שלום עולם é مرحبا ") + stamp;
    const QString whileAway = QStringLiteral("Sent while the backend was away ") + stamp;

    // The second client starts first: it has a whole sign-in ahead of it.
    TourPeer peer;
    if (!peer.start(context, QStringLiteral("two-clients"), QStringLiteral("peer"), QString::fromLatin1(kTwoClientsPeerEmail),
                    {QStringLiteral("--peer-room"), general->id, QStringLiteral("--peer-team"), general->teamId,
                     QStringLiteral("--peer-text"),
                     QStringList{text, rightToLeft, whileAway}.join(kTwoClientsTextSeparator)}))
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
    if (!shownHere)
        co_return false;
    const QString roomId = general->id;

    // Hebrew and Arabic, typed as their keyboards send them: drawn right to left here too.
    field->setFocus();
    tourTypeText(field, rightToLeft);
    QTest::keyClick(field, Qt::Key_Return);
    auto rtlDrawn = tourWaitUntil(
        [window, roomId, rightToLeft] { return twoClientsRightToLeftWhyNot(window, roomId, rightToLeft).isEmpty(); },
        kTwoClientsSeenCapMs);
    if (!co_await std::move(rtlDrawn))
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-rtl"),
                           QStringLiteral("the right-to-left message is not drawn right to left here: ")
                               + twoClientsRightToLeftWhyNot(window, roomId, rightToLeft));
    auto rtlSettled = tourSettle(context);
    tourCapture(context, QStringLiteral("two-clients-rtl"), co_await std::move(rtlSettled));

    // The stand-in goes away; a message typed and sent meanwhile waits with its clock shown. Ada's
    // client is told first, so what it logs of the spell is not counted against it.
    peer.tell(QStringLiteral("AWAY"));
    context.stopBackend();
    tourPrint(QStringLiteral("   the stand-in stopped"));
    field->setFocus();
    QTest::keyClicks(field, whileAway);
    QTest::keyClick(field, Qt::Key_Return);
    const auto status = [window, roomId, whileAway]() -> std::optional<tolvik::MessageStatus> {
        tolvik::MessageBubble* bubble = twoClientsBubble(window, roomId, whileAway);
        return bubble ? std::optional(bubble->inputs().message.status) : std::nullopt;
    };
    auto waiting = tourWaitUntil([status] { return status() == tolvik::MessageStatus::pending; }, kTwoClientsSeenCapMs);
    if (!co_await std::move(waiting))
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-waiting"),
                           QStringLiteral("the message sent while the stand-in is away does not wait in the transcript"));
    auto awaySettled = tourSettle(context);
    const QString awayNote = co_await std::move(awaySettled);
    if (status() != tolvik::MessageStatus::pending)
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-waiting"),
                           QStringLiteral("the waiting message gave up while the stand-in was away"));
    if (!field->toPlainText().isEmpty())
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-waiting"),
                           QStringLiteral("the composer still holds \"%1\"").arg(field->toPlainText()));
    tourCapture(context, QStringLiteral("two-clients-waiting"), awayNote);
    tourReportFaults(context, QStringLiteral("two-clients-away"));

    // Back on its port with its data: the message lands once, and the clock gives way.
    QString why;
    if (!context.startBackendAgain(&why))
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-back"),
                           QStringLiteral("the stand-in did not start again: ") + why);
    tourPrint(QStringLiteral("   the stand-in is back"));
    peer.tell(QStringLiteral("BACK"));
    QElapsedTimer back;
    back.start();
    auto landed = tourWaitUntil(
        [&context, roomId, whileAway, status] {
            return twoClientsStored(context, roomId, whileAway) > 0 && status() && status() != tolvik::MessageStatus::pending;
        },
        kTwoClientsSeenCapMs);
    if (!co_await std::move(landed))
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-landed"),
                           QStringLiteral("the waiting message did not land within %1 s of the stand-in's return")
                               .arg(kTwoClientsSeenCapMs / 1000));
    const qint64 landedMs = back.elapsed();
    auto backSettled = tourSettle(context);
    tourCapture(context, QStringLiteral("two-clients-landed"), co_await std::move(backSettled));
    if (status() == tolvik::MessageStatus::failed)
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-landed"),
                           QStringLiteral("the message shows as failed after it landed"));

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
    // Once: the retries of the away spell made no second copy.
    if (const int stored = twoClientsStored(context, roomId, whileAway); stored != 1)
        co_return tourFail(context, QStringLiteral("two-clients"), QStringLiteral("two-clients-once"),
                           QStringLiteral("the stand-in holds the message sent while away %1 times").arg(stored));
    tourPrint(QStringLiteral("   peer: Ada's client showed the three messages, the right-to-left one drawn right to "
                             "left; the one sent while away landed once, %1 ms after the stand-in came back")
                  .arg(landedMs));
    co_return true;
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
    if (!task.attentionItemId.isEmpty()) {
        auto watching = tourPeerNeedsYouWalk(context, task);
        co_return co_await std::move(watching);
    }
    if (task.groups) {
        auto watching = tourPeerGroupsWalk(context, task);
        co_return co_await std::move(watching);
    }
    if (task.wallet) {
        auto watching = tourPeerWalletWalk(context, task);
        co_return co_await std::move(watching);
    }
    if (task.pulse) {
        auto watching = tourPeerPulseWalk(context, task);
        co_return co_await std::move(watching);
    }
    if (task.boardReturn) {
        auto walking = tourPeerBoardReturnWalk(context, task);
        co_return co_await std::move(walking);
    }
    if (!task.watch.isEmpty()) {
        auto watching = tourPeerWatchWalk(context, task);
        co_return co_await std::move(watching);
    }
    auto opened = tourOpenRoom(context, task.roomId, task.teamId, QStringLiteral("peer-room"));
    if (!co_await std::move(opened))
        co_return 1;
    tourPrint(QStringLiteral("READY"));

    QWidget* window = context.application->mainWindow();
    // The driver says AWAY before it stops the stand-in and BACK once it is up again: requests
    // refused meanwhile are the spell's, not faults.
    TourPeerInput input;
    bool spellOver = false;
    const auto followSpell = [&context, &input, &spellOver] {
        input.poll();
        const QStringList& heard = input.lines();
        if (spellOver || !heard.contains(QStringLiteral("AWAY")))
            return;
        context.backendAway = true;
        if (!heard.contains(QStringLiteral("BACK")))
            return;
        // What the spell logged is reported as of the spell.
        tourReportFaults(context, QStringLiteral("peer-away"));
        context.backendAway = false;
        spellOver = true;
    };
    // Each text in turn; one that reads right to left must be drawn so.
    const QStringList texts = task.text.split(kTwoClientsTextSeparator);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString text = texts.at(i);
        const bool rightToLeft = text.isRightToLeft();
        auto seen = tourWaitUntil(
            [window, task, text, rightToLeft, followSpell] {
                followSpell();
                return rightToLeft ? twoClientsRightToLeftWhyNot(window, task.roomId, text).isEmpty()
                                   : twoClientsShows(window, task.roomId, text);
            },
            task.capMs);
        const bool shown = co_await std::move(seen);
        const QString capture = i == 0 ? QStringLiteral("peer-seen") : QStringLiteral("peer-seen-%1").arg(i + 1);
        const QString why = rightToLeft ? twoClientsRightToLeftWhyNot(window, task.roomId, text)
                                        : QStringLiteral("the message did not come");
        auto settled = tourSettle(context);
        const QString note = co_await std::move(settled);
        followSpell();
        tourCapture(context, capture, shown ? note : why);
        if (!shown) {
            tourPrintError(QStringLiteral("peer: \"%1\" did not show within %2 s: %3").arg(text).arg(task.capMs / 1000).arg(why));
            co_return 1;
        }
        tourPrint(QStringLiteral("SEEN %1").arg(i + 1));
    }
    co_return context.failed ? 1 : 0;
}
