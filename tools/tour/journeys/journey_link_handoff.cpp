// Links and shares handed to the running app as a person hands them: the real `tolvik` program
// started again, over the same home and runtime folder, finds this window through the
// single-instance guard the program installs, hands its arguments over and ends. A task's link
// and a chat's open their page and the program ends with 0; a page the app does not open
// ("/app/calendar") is dropped, the program still ends with 0 and the page stays; a link of
// another host is refused as "invalid link" with 2 and nothing is handed over; "--share" with
// words, with a file and with a lone web address opens "Send to..." with the text, the file or
// the link; a file dropped on the window opens it too.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/instance_links.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/startup/single_instance_guard.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/links/internal_links.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/sharing/send_to_screen.h"
#include "widgets/routing/router_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <memory>

namespace {

const QString kJourneyLinkHandoff = QStringLiteral("link-handoff");
// A second start that reaches the running app ends at once; one that does not would start a
// whole app of its own and is ended here.
constexpr int kLinkHandoffChildCapMs = 30000;

struct LinkHandoffRun
{
    bool ended = false;
    int exitCode = -1;
    QString errors;
};

// The program beside the tour in the build tree.
QString linkHandoffProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../src/tolvik"));
}

// Starts the program with `arguments` in `folder` and waits for it to end.
QCoro::Task<LinkHandoffRun> linkHandoffStart(QStringList arguments, QString folder)
{
    auto process = std::make_shared<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(folder);
    process->setProgram(linkHandoffProgram());
    process->setArguments(arguments);
    process->start();
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, kLinkHandoffChildCapMs);
    LinkHandoffRun run;
    run.ended = co_await std::move(ended);
    if (!run.ended) {
        process->kill();
        process->waitForFinished(5000);
        co_return run;
    }
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.errors = QString::fromUtf8(process->readAllStandardError());
    co_return run;
}

QString linkHandoffCommand(const QStringList& arguments)
{
    return QStringLiteral("tolvik ") + arguments.join(QLatin1Char(' '));
}

// The "Send to..." page on show, when it is.
tolvik::SendToScreen* linkHandoffSendTo(QWidget* window)
{
    if (!window || !tourLocation().startsWith(QStringLiteral("/share-compose")))
        return nullptr;
    for (tolvik::SendToScreen* screen : window->findChildren<tolvik::SendToScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// The room the window shows, when it shows one.
std::optional<QString> linkHandoffRoomShown(QWidget* window)
{
    if (window)
        for (tolvik::ChatDetailScreen* room : window->findChildren<tolvik::ChatDetailScreen*>())
            if (room->isVisible() && room->currentRoomId())
                return room->currentRoomId();
    return std::nullopt;
}

} // namespace

QCoro::Task<bool> journeyLinkHandoff(TourContext& context)
{
    const QString journey = kJourneyLinkHandoff;
    if (!QFileInfo(linkHandoffProgram()).isExecutable())
        co_return tourFail(context, journey, QStringLiteral("link-handoff-no-program"),
                           QStringLiteral("no program at %1: build the tolvik target").arg(linkHandoffProgram()));
    QPointer<QWidget> window = context.application->mainWindow();
    // This window is the running app, as the program makes it at its start.
    bool forwarded = false;
    const std::unique_ptr<tolvik::SingleInstanceGuard> guard = tolvik::installSingleInstance(
        tolvik::LaunchOptions{}, [window]() -> QWidget* { return window.data(); }, &forwarded);
    if (!guard || forwarded)
        co_return tourFail(context, journey, QStringLiteral("link-handoff-no-guard"),
                           QStringLiteral("the tour's window did not become the running app"));
    const std::optional<TourRoom> general = tourDemoRoom(context, journey, QStringLiteral("General"));
    if (!general)
        co_return false;
    const auto goHome = [] {
        if (tolvik::RouterView* router = tolvik::TolvikApp::routerHandle())
            router->go(QStringLiteral("/tasks"));
    };

    // A task's page by its address; a chat's room in the chats area (whose address stays "/chats").
    struct Opens
    {
        QString link;
        QString location;
        QString room;
        QString capture;
    };
    const QList<Opens> opens{
        {QStringLiteral("tolvik://app/tasks/demo-task-release"), QStringLiteral("/tasks/demo-task-release"), QString(),
         QStringLiteral("link-handoff-task")},
        {QStringLiteral("https://") + tolvik::productAppHosts().constFirst() + QStringLiteral("/app/chat/") + general->id,
         QStringLiteral("/chats"), general->id, QStringLiteral("link-handoff-chat")},
    };
    for (const Opens& open : opens) {
        goHome();
        auto settled = tourSettle(context);
        co_await std::move(settled);
        auto started = linkHandoffStart({open.link}, QDir::homePath());
        const LinkHandoffRun run = co_await std::move(started);
        if (!run.ended || run.exitCode != 0)
            co_return tourFail(context, journey, open.capture + QStringLiteral("-exit"),
                               QStringLiteral("`%1` %2").arg(linkHandoffCommand({open.link}),
                                                           run.ended ? QStringLiteral("ended with %1: %2").arg(run.exitCode).arg(run.errors)
                                                                     : QStringLiteral("did not end")));
        const QString location = open.location;
        const QString room = open.room;
        auto shown = tourCaptureWhen(
            context, journey, open.capture,
            [window, location, room] {
                return tourLocation().startsWith(location) && (room.isEmpty() || linkHandoffRoomShown(window) == room);
            },
            QStringLiteral("`%1` did not open %2").arg(linkHandoffCommand({open.link}), room.isEmpty() ? location : room));
        if (!co_await std::move(shown))
            co_return false;
    }

    // A page of the app's host it does not open, and a link of another host.
    struct Stays
    {
        QString link;
        int exitCode;
        QString said;
    };
    const QList<Stays> stays{
        {QStringLiteral("tolvik://app/calendar"), 0, QString()},
        {QStringLiteral("https://example.com/app/tasks/demo-task-release"), 2, QStringLiteral("invalid link")},
    };
    for (const Stays& stay : stays) {
        goHome();
        auto settled = tourSettle(context);
        co_await std::move(settled);
        const QString before = tourLocation();
        auto started = linkHandoffStart({stay.link}, QDir::homePath());
        const LinkHandoffRun run = co_await std::move(started);
        if (!run.ended || run.exitCode != stay.exitCode || !run.errors.contains(stay.said))
            co_return tourFail(context, journey, QStringLiteral("link-handoff-refused-exit"),
                               QStringLiteral("`%1` %2, not %3%4")
                                   .arg(linkHandoffCommand({stay.link}),
                                        run.ended ? QStringLiteral("ended with %1 (%2)").arg(run.exitCode).arg(run.errors.trimmed())
                                                  : QStringLiteral("did not end"))
                                   .arg(stay.exitCode)
                                   .arg(stay.said.isEmpty() ? QString() : QStringLiteral(" saying \"") + stay.said + QStringLiteral("\"")));
        auto after = tourSettle(context);
        co_await std::move(after);
        if (tourLocation() != before)
            co_return tourFail(context, journey, QStringLiteral("link-handoff-refused-opened"),
                               QStringLiteral("`%1` moved the window from %2 to %3")
                                   .arg(linkHandoffCommand({stay.link}), before, tourLocation()));
    }

    // Shares: words, a file named as the folder it is started in sees it, a lone web address.
    const QString folder = QDir::homePath() + QStringLiteral("/link-handoff");
    QDir().mkpath(folder);
    {
        QFile notes(folder + QStringLiteral("/meeting-notes.txt"));
        if (!notes.open(QIODevice::WriteOnly) || notes.write("Notes from the meeting\n") < 0)
            co_return tourFail(context, journey, QStringLiteral("link-handoff-no-file"), QStringLiteral("could not write a file to share"));
    }
    struct Shares
    {
        QStringList arguments;
        QString title;
        QString subtitle;
        QString capture;
    };
    const QList<Shares> shares{
        {{QStringLiteral("--share"), QStringLiteral("Release"), QStringLiteral("notes are ready")},
         QStringLiteral("Release notes are ready"), QStringLiteral("Text message"), QStringLiteral("link-handoff-share-words")},
        {{QStringLiteral("--share"), QStringLiteral("meeting-notes.txt")}, QStringLiteral("meeting-notes.txt"),
         QStringLiteral("TXT"), QStringLiteral("link-handoff-share-file")},
        {{QStringLiteral("--share"), QStringLiteral("https://example.com/page")}, QStringLiteral("https://example.com/page"),
         QStringLiteral("https://example.com/page"), QStringLiteral("link-handoff-share-link")},
    };
    for (const Shares& share : shares) {
        goHome();
        auto settled = tourSettle(context);
        co_await std::move(settled);
        auto started = linkHandoffStart(share.arguments, folder);
        const LinkHandoffRun run = co_await std::move(started);
        if (!run.ended || run.exitCode != 0)
            co_return tourFail(context, journey, share.capture + QStringLiteral("-exit"),
                               QStringLiteral("`%1` %2").arg(linkHandoffCommand(share.arguments),
                                                           run.ended ? QStringLiteral("ended with %1: %2").arg(run.exitCode).arg(run.errors)
                                                                     : QStringLiteral("did not end")));
        auto shown = tourCaptureWhen(context, journey, share.capture, [window] { return linkHandoffSendTo(window) != nullptr; },
                                     QStringLiteral("`%1` did not open \"Send to...\"").arg(linkHandoffCommand(share.arguments)));
        if (!co_await std::move(shown))
            co_return false;
        tolvik::SendToScreen* screen = linkHandoffSendTo(window);
        if (!screen || screen->previewTitle() != share.title || !screen->previewSubtitle().contains(share.subtitle))
            co_return tourFail(context, journey, share.capture + QStringLiteral("-item"),
                               QStringLiteral("`%1` shows \"%2\" / \"%3\", not \"%4\" / \"%5\"")
                                   .arg(linkHandoffCommand(share.arguments), screen ? screen->previewTitle() : QString(),
                                        screen ? screen->previewSubtitle() : QString(), share.title, share.subtitle));
    }

    // A file dropped on the window opens the same page.
    goHome();
    auto beforeDrop = tourSettle(context);
    co_await std::move(beforeDrop);
    {
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(folder + QStringLiteral("/meeting-notes.txt"))});
        QDropEvent drop(QPointF(window->width() / 2.0, window->height() / 2.0), Qt::CopyAction, &dropped, Qt::LeftButton,
                        Qt::NoModifier);
        // Straight to the window's handler: outside a running drag the application delivers no drop.
        static_cast<QObject*>(window.data())->event(&drop);
    }
    auto droppedShown = tourCaptureWhen(context, journey, QStringLiteral("link-handoff-drop"),
                                        [window] { return linkHandoffSendTo(window) != nullptr; },
                                        QStringLiteral("a file dropped on the window did not open \"Send to...\""));
    if (!co_await std::move(droppedShown))
        co_return false;
    if (tolvik::SendToScreen* screen = linkHandoffSendTo(window); !screen || screen->previewTitle() != u"meeting-notes.txt")
        co_return tourFail(context, journey, QStringLiteral("link-handoff-drop-item"),
                           QStringLiteral("the dropped file shows as \"%1\"").arg(screen ? screen->previewTitle() : QString()));
    goHome();
    auto last = tourSettle(context);
    co_await std::move(last);
    co_return true;
}
