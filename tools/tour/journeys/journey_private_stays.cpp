// What is private stays with its people on the other client too: the demo user, in General,
// picks "My Wendo" from the @ picker by keys and sends, and makes a new task (private while a
// draft); Ada's client, watching General unopened and the tasks, shows neither (no held message,
// no list preview, no unread), while a shared message sent next does reach her.
#include "journeys.h"
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/chat/chat_detail_screen.h"
#include "store.h"
#include "widgets/chat/transcript/message_bubble.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace {

constexpr auto kPrivateStays = "private-stays";
constexpr auto kPrivateStaysPeerEmail = "ada@tolvik.local";
constexpr int kPrivateStaysReadyCapMs = 90000;
constexpr int kPrivateStaysStepCapMs = 30000;

QTextEdit* privateStaysComposer(QWidget* window)
{
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            if (auto* field = qobject_cast<QTextEdit*>(tourVisibleChild(screen, QStringLiteral("composerField"))))
                return field;
    return nullptr;
}

// The stand-in's newest rows of the room whose content holds `text`.
QList<nlohmann::ordered_json> privateStaysStored(TourContext& context, const QString& roomId, const QString& text)
{
    QList<nlohmann::ordered_json> rows;
    if (!context.backend)
        return rows;
    for (const nlohmann::ordered_json& row : context.backend->store().roomMessages(roomId, 0, 0, 50, true))
        if (QString::fromStdString(row.value("content", std::string())).contains(text))
            rows.append(row);
    return rows;
}

// The peer's one-line snapshot ("SHOWN ..."), asked for now.
QCoro::Task<QString> privateStaysShown(TourPeer& peer)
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

int privateStaysUnread(const QString& shown)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("unread=(-?\\d+)")).match(shown);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

QCoro::Task<bool> journeyPrivateStays(TourContext& context)
{
    const QString journey = QString::fromLatin1(kPrivateStays);
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user = state->read(tolvik::authProvider).state().user;
    if (!user || !context.backend)
        co_return tourFail(context, journey, QStringLiteral("private-stays-start"), QStringLiteral("nobody is signed in"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    const QString stamp = tourRandomPassword().left(6);
    const QString privateText = QStringLiteral("only for my assistant ") + stamp;
    const QString taskTitle = QStringLiteral("A draft of mine ") + stamp;
    const QString sharedText = QStringLiteral("for everyone in General ") + stamp;

    // Ada keeps General unopened, so what it would count and preview shows; the tasks page is read once.
    TourPeer peer;
    if (!peer.start(context, journey, QStringLiteral("peer"), QString::fromLatin1(kPrivateStaysPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("room-and-tasks"), QStringLiteral("--peer-watch-arg"),
                     general->id, QStringLiteral("--peer-route"), QStringLiteral("/tasks")}))
        co_return false;
    auto opened = tourOpenRoom(context, general->id, general->teamId, QStringLiteral("private-stays-general"));
    if (!co_await std::move(opened))
        co_return false;
    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; },
                            kPrivateStaysReadyCapMs);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("private-stays-peer"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());
    auto first = privateStaysShown(peer);
    const QString before = co_await std::move(first);
    const int unreadBefore = privateStaysUnread(before);
    if (unreadBefore < 0)
        co_return tourFail(context, journey, QStringLiteral("private-stays-peer"),
                           QStringLiteral("Ada's client does not list General: ") + before);

    // "@My", the picker's row taken with the keyboard, then the question.
    QWidget* window = context.application->mainWindow();
    QTextEdit* field = privateStaysComposer(window);
    if (!field)
        co_return tourFail(context, journey, QStringLiteral("private-stays-composer"), QStringLiteral("General shows no composer"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("@My"));
    auto picker = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("mentionsOverlay")) != nullptr; },
                                kPrivateStaysStepCapMs);
    if (!co_await std::move(picker))
        co_return tourFail(context, journey, QStringLiteral("private-stays-picker"), QStringLiteral("\"@My\" opened no picker"));
    auto narrowed = tourSettle(context);
    co_await std::move(narrowed);
    QTest::keyClick(field, Qt::Key_Return);
    if (!field->toPlainText().contains(QLatin1String("Wendo")))
        co_return tourFail(context, journey, QStringLiteral("private-stays-picker"),
                           QStringLiteral("the picker left \"%1\" in the composer").arg(field->toPlainText()));
    QTest::keyClicks(field, QStringLiteral(" ") + privateText);
    QTest::keyClick(field, Qt::Key_Return);
    TourContext* ctx = &context;
    const QString roomId = general->id;
    auto stored = tourWaitUntil([ctx, roomId, privateText] { return !privateStaysStored(*ctx, roomId, privateText).isEmpty(); },
                                kPrivateStaysStepCapMs);
    if (!co_await std::move(stored))
        co_return tourFail(context, journey, QStringLiteral("private-stays-sent"), QStringLiteral("the question never reached the stand-in"));
    const nlohmann::ordered_json row = privateStaysStored(context, roomId, privateText).first();
    if (row.value("audience", std::string()) != "private")
        co_return tourFail(context, journey, QStringLiteral("private-stays-sent"),
                           QStringLiteral("a question to My Wendo went to the whole room: ") + QString::fromStdString(row.dump()));
    auto mine = tourWaitUntil(
        [window, privateText] {
            for (tolvik::MessageBubble* bubble : tourBubblesOnScreen(window))
                if (bubble->inputs().message.content.contains(privateText))
                    return true;
            return false;
        },
        kPrivateStaysStepCapMs);
    if (!co_await std::move(mine))
        co_return tourFail(context, journey, QStringLiteral("private-stays-sent"), QStringLiteral("the question is not in the sender's transcript"));

    // A new task, a private draft until it is shared.
    tolvik::NewTaskRequest request;
    request.creatorId = user->id;
    request.title = taskTitle;
    auto created = state->read(tolvik::taskProvider).creates().createTask(request);
    const std::optional<tolvik::Task> task = co_await std::move(created);
    if (!task)
        co_return tourFail(context, journey, QStringLiteral("private-stays-task"), QStringLiteral("the new task was not made"));

    // Then a message for everyone: once Ada has it, she has had every chance to get the others.
    field->setFocus();
    QTest::keyClicks(field, sharedText);
    QTest::keyClick(field, Qt::Key_Return);
    auto found = tourPeerFinds(peer, journey, sharedText, kPrivateStaysStepCapMs);
    const bool shared = co_await std::move(found);
    auto settled = tourSettle(context);
    tourCapture(context, QStringLiteral("private-stays-shared"), co_await std::move(settled));
    auto last = privateStaysShown(peer);
    const QString after = co_await std::move(last);
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (!shared)
        co_return tourFail(context, journey, QStringLiteral("private-stays-shared"), QStringLiteral("the shared message did not reach Ada"));
    QStringList leaks;
    if (after.contains(privateText))
        leaks << QStringLiteral("the private question");
    if (after.contains(taskTitle))
        leaks << QStringLiteral("the private task");
    if (!after.contains(QStringLiteral("preview=") + sharedText))
        leaks << QStringLiteral("a list preview other than the shared message");
    if (privateStaysUnread(after) != unreadBefore + 1)
        leaks << QStringLiteral("an unread count of %1 after %2 (one message was for her)").arg(privateStaysUnread(after)).arg(unreadBefore);
    if (!leaks.isEmpty())
        co_return tourFail(context, journey, QStringLiteral("private-stays-leak"),
                           QStringLiteral("Ada's client shows %1: %2").arg(leaks.join(QStringLiteral(", ")), after));
    if (process->exitCode() != 0)
        co_return tourFail(context, journey, QStringLiteral("private-stays-peer"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    tourPrint(QStringLiteral("   Ada's client holds the shared message only: %1").arg(after));
    co_return true;
}
