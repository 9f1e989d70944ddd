// tolvik-tour: the real app, signed in through its own sign-in screen against the
// in-process stand-in with the demo workspace, captured page by page as a new user
// meets it. Everything it writes lives in a temporary home that goes away at the end.
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
#include "media/media_forwarder.h"
#include "services/calls/media/gst/gst_call_media.h"
#endif
#ifdef TOLVIK_TOUR_HAS_MEETING_RECORDER
#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#endif
#include "tour_kit.h"
#include "tour_pages.h"
#include "tour_restart.h"
#include "tour_scale.h"
#include "tour_small_disk.h"
#include "journeys/journeys.h"
#include "journeys/tour_peer.h"
#include "support/throwaway_storage.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/startup/idle_probe.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "app_bootstrap/tolvik_app.h"
#include "dev_backend.h"
#include "restartable_backend.h"
#include "store.h"

#include <unistd.h>

#include <QPointer>
#include "utils/logging/logging.h"
#include "utils/logging/fatal_signal_trace.h"
#include "widgets/web/web_editor_hosting.h"
#include "utils/files/private_folder.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>

#include <cstring>
#include <memory>
#include <optional>

namespace {

QCoro::Task<int> tourRun(TourContext& context)
{
    // The pointer rests off the window: a closing sheet would otherwise hover
    // whatever lies under the screen's corner (the rail, which then unfolds).
    QCursor::setPos(QPoint(20000, 20000));
    // The root view mounts behind the splash, then the sign-in screen shows.
    auto started = tourWaitUntil(
        [&context] {
            tolvik::TolvikApp* root = tourRootView(context);
            if (root && root->phase() == tolvik::TolvikApp::Phase::Failed)
                return true;
            return tourVisibleChild(context.application->mainWindow(), QStringLiteral("authScreen")) != nullptr;
        },
        kTourStartCapMs);
    const bool up = co_await std::move(started);
    tolvik::TolvikApp* root = tourRootView(context);
    if (root && root->phase() == tolvik::TolvikApp::Phase::Failed) {
        tourCapture(context, QStringLiteral("start-failed"), root->startError());
        tourPrintError(QStringLiteral("start-up failed: ") + root->startError());
        co_return 1;
    }
    if (!up) {
        tourCapture(context, QStringLiteral("start-timeout"), tourShownWidgets(context.application->mainWindow()));
        tourPrintError(QStringLiteral("no sign-in screen within %1 s").arg(kTourStartCapMs / 1000));
        co_return 1;
    }
    auto firstSettle = tourSettle(context);
    const QString firstNote = co_await std::move(firstSettle);
    tourCapture(context, QStringLiteral("sign-in"), firstNote);

    // The first-run page, reached by its address alone while signed out; then back to sign in.
    if (tolvik::TolvikApp* shell = tourRootView(context)) {
        QPointer<QWidget> window = context.application->mainWindow();
        tourOpen(*shell, QStringLiteral("/onboarding"));
        auto atOnboarding = tourWaitUntil(
            [window] { return window && tourVisibleChild(window, QStringLiteral("onboardingScreen")); }, kTourStartCapMs);
        const bool onboardingShown = co_await std::move(atOnboarding);
        auto onboardingSettle = tourSettle(context);
        const QString onboardingNote = co_await std::move(onboardingSettle);
        tourCapture(context, QStringLiteral("onboarding"),
                    onboardingShown ? onboardingNote : QStringLiteral("the onboarding page did not show"));
        if (!onboardingShown || !onboardingNote.isEmpty())
            context.failed = true;
        if (tolvik::TolvikApp* back = tourRootView(context))
            tourOpen(*back, QStringLiteral("/auth"));
        auto atAuth = tourWaitUntil(
            [window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); }, kTourStartCapMs);
        if (!co_await std::move(atAuth)) {
            tourPrintError(QStringLiteral("no sign-in screen after the onboarding page"));
            co_return 1;
        }
    }

    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    if (!signedIn)
        co_return 1;
    tourRestPointer();
    auto landingSettle = tourSettle(context);
    const QString landingNote = co_await std::move(landingSettle);
    tourCapture(context, QStringLiteral("landing-") + tourSlug(tourLocation()), landingNote);
    if (!landingNote.isEmpty())
        context.failed = true;

    if (!context.options.journey.isEmpty()) {
        const TourJourney* journey = tourJourneyNamed(context.options.journey);
        tourPrint(QStringLiteral("journey %1: %2").arg(QLatin1String(journey->name), QLatin1String(journey->what)));
        auto walk = journey->run(context);
        const bool walked = co_await std::move(walk);
        tourReportFaults(context, QStringLiteral("end of the journey"));
        if (!walked)
            context.failed = true;
        co_return tourVerdict(context);
    }

    const QStringList routes = context.options.routes;
    for (const QString& route : routes) {
        tolvik::TolvikApp* root = tourRootView(context);
        if (!root || !tolvik::TolvikApp::routerHandle()) {
            tourPrintError(QStringLiteral("the router went away"));
            co_return 1;
        }
        context.transport->touch();
        const QString how = tourOpen(*root, route);
        tourRestPointer();
        auto settle = tourSettle(context);
        QString note = co_await std::move(settle);
        if (!note.isEmpty())
            context.failed = true;
        const QString location = tourLocation();
        if (location != route)
            note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("asked for %1").arg(route);
        tourPrint(QStringLiteral("   opened %1 %2").arg(route, how));
        tourCapture(context, tourSlug(route), note);
    }
    if (context.options.idleProbe) {
        // The probe measures the page it landed on (or the last route, or a room), not the tour's pages after it.
        if (!context.options.idleRoom.isEmpty()) {
            auto room = tourTranscript(context, context.options.idleRoom, QStringLiteral("idle-room"));
            co_await std::move(room);
        }
        auto rest = QCoro::sleepFor(std::chrono::milliseconds(kTourIdleSettleMs));
        co_await std::move(rest);
        auto measured = tolvik::measureIdleWakeUps(kTourIdleWindowMs);
        const tolvik::IdleWakeUps wakeUps = co_await std::move(measured);
        tourPrint(QStringLiteral("at %1: ").arg(tourLocation()) + wakeUps.line());
        tourReportFaults(context, QStringLiteral("end of the idle probe"));
        co_return tourVerdict(context);
    }
    {
        auto personal = tourPersonalSettings(context);
        co_await std::move(personal);
        auto aiLimits = tourAiLimits(context);
        co_await std::move(aiLimits);
    }
    {
        auto agents = tourAgentsSettings(context);
        co_await std::move(agents);
    }
    {
        auto words = tourTranscriptWords(context);
        co_await std::move(words);
    }
    {
        auto quit = tourQuitConfirm(context);
        co_await std::move(quit);
    }
    {
        auto tracker = tourTrackerWindow(context);
        co_await std::move(tracker);
    }
    {
        auto tray = tourNotificationTray(context);
        co_await std::move(tray);
    }
    {
        auto connectorPages = tourConnectors(context);
        co_await std::move(connectorPages);
    }
    {
        auto vendorPages = tourVendorConnectors(context);
        co_await std::move(vendorPages);
    }
    auto search = tourSearch(context);
    co_await std::move(search);
    {
        auto githubBlocks = tourGitHubAndNotionBlocks(context);
        co_await std::move(githubBlocks);
    }
    {
        auto profile = tourProfile(context);
        co_await std::move(profile);
    }
    {
        auto toolPage = tourToolPage(context);
        co_await std::move(toolPage);
    }
    {
        auto accountPages = tourAccountPages(context);
        co_await std::move(accountPages);
    }
    {
        auto sheet = tourContactSheet(context);
        co_await std::move(sheet);
    }
    {
        auto whatsApp = tourWhatsApp(context);
        co_await std::move(whatsApp);
    }
    {
        auto feedback = tourFeedback(context);
        co_await std::move(feedback);
    }
    {
        auto access = tourAccess(context);
        co_await std::move(access);
        auto teams = tourTeams(context);
        co_await std::move(teams);
        auto shareLinks = tourShareLinks(context);
        co_await std::move(shareLinks);
        auto shareCompose = tourShareCompose(context);
        co_await std::move(shareCompose);
    }
    {
        auto transcript = tourTranscript(context);
        co_await std::move(transcript);
        auto pinned = tourPinnedMessages(context);
        co_await std::move(pinned);
        auto roomInfo = tourRoomInfo(context);
        co_await std::move(roomInfo);
        auto roomProcesses = tourRoomProcesses(context);
        co_await std::move(roomProcesses);
        auto roomGitHubRoute = tourRoomGitHubRoute(context);
        co_await std::move(roomGitHubRoute);
        auto assistantHome = tourAssistantHome(context);
        co_await std::move(assistantHome);
        auto taskRoom = tourTranscript(context, QStringLiteral("Ship the release"), QStringLiteral("chats-task-room"));
        co_await std::move(taskRoom);
        auto entityPicker = tourEntityPicker(context);
        co_await std::move(entityPicker);
        auto mediaRoom = tourTranscript(context, QStringLiteral("Design"), QStringLiteral("chats-media-room"));
        co_await std::move(mediaRoom);
        auto mentionPicker = tourMentionPicker(context);
        co_await std::move(mentionPicker);
        auto dictationKey = tourDictationKey(context);
        co_await std::move(dictationKey);
        auto messageOptions = tourMessageOptions(context);
        co_await std::move(messageOptions);
        auto selection = tourMessageSelection(context);
        co_await std::move(selection);
        auto moveMessages = tourMoveMessages(context);
        co_await std::move(moveMessages);
        auto messageHover = tourMessageHover(context);
        co_await std::move(messageHover);
        auto roomSheets = tourRoomSheets(context);
        co_await std::move(roomSheets);
        auto replyBar = tourReplyBar(context);
        co_await std::move(replyBar);
        auto video = tourVideoMessage(context);
        co_await std::move(video);
        auto viewers = tourMediaViewers(context);
        co_await std::move(viewers);
        auto mediaPreview = tourMediaPreview(context);
        co_await std::move(mediaPreview);
        auto narrow = tourNarrowRoom(context);
        co_await std::move(narrow);
        auto chatLink = tourChatLink(context);
        co_await std::move(chatLink);
        auto newChat = tourNewChat(context);
        co_await std::move(newChat);
        auto lenses = tourLenses(context);
        co_await std::move(lenses);
        auto partners = tourTranscript(context, QStringLiteral("Partners"), QStringLiteral("chats-partners-room"));
        co_await std::move(partners);
        auto audience = tourAudiencePicker(context);
        co_await std::move(audience);
        // Agent replies in each state: working, stalled, waiting, failed, stopped and a delegation.
        auto agentDesk = tourTranscript(context, QStringLiteral("Agent desk"), QStringLiteral("chats-agent-replies"));
        co_await std::move(agentDesk);
        auto agentActivity = tourAgentActivity(context);
        co_await std::move(agentActivity);
        // What agents wait on: an e-mail to approve, two questions, a share proposal and an undo.
        auto approvals = tourTranscript(context, QStringLiteral("Approvals"), QStringLiteral("chats-agent-approvals"));
        co_await std::move(approvals);
        auto meetings = tourRoomMeetings(context);
        co_await std::move(meetings);
        auto liveMeeting = tourLiveMeeting(context);
        co_await std::move(liveMeeting);
        auto meetingCards = tourMeetingCards(context);
        co_await std::move(meetingCards);
        // Last, so the steps above still find the rooms they opened.
        auto threadRows = tourTranscript(context, QStringLiteral("General"), QStringLiteral("chats-thread-rows"));
        co_await std::move(threadRows);
        auto threadShare = tourThreadShareSheet(context);
        co_await std::move(threadShare);
        auto assistantBar = tourAssistantBar(context);
        co_await std::move(assistantBar);
        // The task workspace from the rail, a task opened from its list, and back.
        auto tasks = tourJourneyNamed(QStringLiteral("tasks"))->run(context);
        if (!co_await std::move(tasks))
            context.failed = true;
        auto groupWendo = tourGroupWendo(context);
        co_await std::move(groupWendo);
        // Last: it signs the demo user out.
        auto memberView = tourVendorMemberView(context);
        co_await std::move(memberView);
    }
    tourReportFaults(context, QStringLiteral("end of the tour"));
    co_return tourVerdict(context);
}

QCoro::Task<void> tourMain(TourContext& context, int* exitCode)
{
    context.exitCode = exitCode;
    try {
        auto run = tourRun(context);
        *exitCode = co_await std::move(run);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("stopped: ") + QString::fromUtf8(error.what()));
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
    tourEndWithin(*exitCode);
}

bool tourParse(const QStringList& arguments, TourOptions* options, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Signs in to the real app against the in-process stand-in with its demo workspace and captures each page."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("outdir"), QStringLiteral("Folder for the PNGs (default tour)."));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("Dark theme."));
    const QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width (default 1440)."), QStringLiteral("N"));
    const QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Window height (default 900)."), QStringLiteral("N"));
    const QCommandLineOption routes(QStringLiteral("routes"), QStringLiteral("Comma-separated routes to visit."),
                                    QStringLiteral("/a,/b"));
    const QCommandLineOption settle(QStringLiteral("settle-ms"),
                                    QStringLiteral("Longest wait for a page's requests (default 10000)."), QStringLiteral("ms"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Keep the temporary home and stand-in data."));
    const QCommandLineOption idle(QStringLiteral("idle-probe"),
                                  QStringLiteral("Print how often the main thread woke in 10 s on the last page once "
                                                 "it settled (the landing page unless --routes is given)."));
    const QCommandLineOption idleRoom(QStringLiteral("idle-room"),
                                      QStringLiteral("With --idle-probe: open this demo room first."),
                                      QStringLiteral("name"));
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Fail on any warning the app logs or any failed request."));
    const QCommandLineOption journey(QStringLiteral("journey"),
                                     QStringLiteral("Take one journey after signing in instead of the pages."),
                                     QStringLiteral("name"));
    const QCommandLineOption listJourneys(QStringLiteral("list-journeys"), QStringLiteral("Name every journey."));
    parser.addOptions({dark, width, height, routes, settle, keep, idle, idleRoom, strict, journey, listJourneys});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        tourPrint(parser.helpText());
        std::exit(0);
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        *error = QStringLiteral("one output folder at most");
        return false;
    }
    options->outDir = QDir(positional.value(0, QStringLiteral("tour"))).absolutePath();
    options->dark = parser.isSet(dark);
    options->keep = parser.isSet(keep);
    options->idleProbe = parser.isSet(idle);
    options->idleRoom = parser.value(idleRoom);
    options->strict = parser.isSet(strict);
    if (parser.isSet(listJourneys)) {
        for (const TourJourney& each : tourJourneys())
            tourPrint(QStringLiteral("%1  %2").arg(QLatin1String(each.name), QLatin1String(each.what)));
        std::exit(0);
    }
    if (parser.isSet(journey)) {
        options->journey = parser.value(journey);
        if (!tourJourneyNamed(options->journey)) {
            *error = QStringLiteral("no journey named \"%1\" (--list-journeys names them)").arg(options->journey);
            return false;
        }
    }
    if (options->idleProbe)
        options->routes.clear();
    const auto number = [&parser, error](const QCommandLineOption& option, int low, int* out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int value = parser.value(option).toInt(&ok);
        if (!ok || value < low) {
            *error = QStringLiteral("--%1 needs a number of at least %2").arg(option.names().constFirst()).arg(low);
            return false;
        }
        *out = value;
        return true;
    };
    int w = options->size.width();
    int h = options->size.height();
    if (!number(width, 1, &w) || !number(height, 1, &h) || !number(settle, 0, &options->settleMs))
        return false;
    options->size = QSize(w, h);
    if (parser.isSet(routes)) {
        options->routes.clear();
        for (const QString& route : parser.value(routes).split(u',', Qt::SkipEmptyParts)) {
            const QString trimmed = route.trimmed();
            if (!trimmed.startsWith(u'/')) {
                *error = QStringLiteral("a route starts with \"/\": %1").arg(trimmed);
                return false;
            }
            options->routes << trimmed;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tolvik::startup_timing::markMainEntered();
    // As the app does: every folder and file the run makes is the user's alone.
    tolvik::keepNewFilesPrivate();
    // A journey that crashes on a loaded CI machine leaves its stack in the log.
    tolvik::traceFatalSignals();
    // The editor's web engine stays off in the tour (its pictures and strict logs stay the same)
    // unless TOLVIK_WEB_EDITOR asks for it; then, as root offscreen (CI): no sandbox, no GPU.
    // A journey that types into the web editor has it on.
    if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR")) {
        bool typesIntoEditor = false;
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--journey") == 0)
                if (const TourJourney* journey = tourJourneyNamed(QString::fromLocal8Bit(argv[i + 1])))
                    typesIntoEditor = journey->webEditor;
        // The restart tour's starts that type into a page, and the one after that reads it.
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp(argv[i], "--restart-step") == 0)
                typesIntoEditor = typesIntoEditor || std::strcmp(argv[i + 1], "kill-mixed") == 0
                                  || std::strcmp(argv[i + 1], "after-kill-mixed") == 0;
        qputenv("TOLVIK_WEB_EDITOR", typesIntoEditor ? "on" : "off");
    }
    if (const qint64 smallDisk = tourSmallDiskBytes(argc, argv); smallDisk > 0 && !qEnvironmentVariableIsSet(kTourSmallDiskEnv))
        return tourEnterSmallDisk(argc, argv, smallDisk);
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    tolvik::addWebEngineProcessFlags();
    {
        // The restart tour: the driver, or one of its starts.
        QStringList raw;
        for (int i = 0; i < argc; ++i)
            raw << QString::fromLocal8Bit(argv[i]);
        const qsizetype step = raw.indexOf(QStringLiteral("--restart-step"));
        if (step > 0) {
            auto value = [&raw](const char* name) {
                const qsizetype at = raw.indexOf(QLatin1String(name));
                return at > 0 ? raw.value(at + 1) : QString();
            };
            RestartStepOptions options;
            options.step = raw.value(step + 1);
            options.outDir = value("--restart-out");
            options.keyring = value("--keyring");
            options.port = quint16(value("--restart-port").toUInt());
            options.backendCommand = value("--restart-backend").split(u'\x1f');
            return restartChild(argc, argv, options);
        }
        if (raw.contains(QStringLiteral("--peer")))
            return tourPeerChild(argc, argv, raw);
        // The measuring run at thousands of rooms: one of its starts, or the driver.
        if (const qsizetype scaleStep = raw.indexOf(QStringLiteral("--scale-step")); scaleStep > 0) {
            auto number = [&raw](const char* name, int fallback) {
                const qsizetype at = raw.indexOf(QLatin1String(name));
                return at > 0 ? raw.value(at + 1).toInt() : fallback;
            };
            ScaleStepOptions options;
            options.step = raw.value(scaleStep + 1);
            options.root = raw.value(raw.indexOf(QStringLiteral("--scale-root")) + 1);
            options.rooms = number("--scale-rooms", 0);
            options.perRoom = number("--scale-messages", kScaleDefaultMessages);
            options.arrivals = number("--scale-arrivals", kScaleDefaultArrivals);
            options.switches = number("--scale-switches", kScaleDefaultSwitches);
            options.padBytes = number("--scale-pad", 0);
            return scaleChild(argc, argv, options);
        }
        if (raw.contains(QStringLiteral("--scale"))) {
            QCoreApplication driver(argc, argv);
            return scaleDriver(QCoreApplication::applicationFilePath(), raw);
        }
        if (raw.contains(QStringLiteral("--restarts"))) {
            QCoreApplication driver(argc, argv);
            QString out = QStringLiteral("restarts");
            for (int i = 1; i < raw.size(); ++i) {
                if (!raw[i].startsWith(u'-'))
                    out = raw[i];
            }
            return restartDriver(QCoreApplication::applicationFilePath(), QDir(out).absolutePath(),
                                 raw.contains(QStringLiteral("--keep")));
        }
    }
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/tolvik-tour-XXXXXX"));
    if (!root.isValid()) {
        tourPrintError(QStringLiteral("no temporary folder"));
        return 1;
    }
    // Relative paths on the command line are the caller's; read them before leaving.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TourOptions options;
    QString error;
    if (!tourParse(arguments, &options, &error)) {
        tourPrintError(error);
        return 2;
    }
    // A journey that needs real windows runs on the display scripts/x-desktop gave it.
    const TourJourney* named = options.journey.isEmpty() ? nullptr : tourJourneyNamed(options.journey);
    const bool onDisplay = named && named->desktop;
    if (onDisplay && (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))) {
        tourPrintError(QStringLiteral("journey %1 needs an X display with a window manager: run it as "
                                      "scripts/x-desktop tolvik-tour ... (Xvfb and openbox, which scripts/setup installs)")
                           .arg(options.journey));
        return 1;
    }
    TourSmallDiskMount smallDisk{root.path() + QStringLiteral("/home")};
    if (const QByteArray bytes = qgetenv(kTourSmallDiskEnv); !bytes.isEmpty()) {
        QDir().mkpath(smallDisk.home);
        smallDisk.mounted = tourRunProgram({"mount", "-t", "tmpfs", "-o", "size=" + bytes.toStdString(), "none",
                                            smallDisk.home.toStdString()})
                            == 0;
        if (!smallDisk.mounted) {
            tourPrintError(QStringLiteral("skipped: no tmpfs could be mounted over the home in the private namespace"));
            return 77;
        }
        tourPrint(QStringLiteral("the home is on a small disk of its own: a tmpfs of %1 MiB").arg(bytes.toLongLong() >> 20));
    }
    // GStreamer's registry outlives the run's own cache folder, beside the program.
    tolvik::test::shareGstreamerRegistry();
    tourIsolate(root.path(), onDisplay);
    // The run's databases go with its folder: their commits need not reach the disk.
    tolvik::test::skipDatabaseFlushes();
    if (named && named->sessionBus && !tourStartSessionBus(root.path(), &error)) {
        tourPrintError(QStringLiteral("journey %1 needs a session bus of its own: %2").arg(options.journey, error));
        return 1;
    }
    QDir::setCurrent(root.path() + QStringLiteral("/home"));
    if (!QDir().mkpath(options.outDir)) {
        tourPrintError(QStringLiteral("cannot create %1").arg(options.outDir));
        return 1;
    }
    if (options.keep)
        root.setAutoRemove(false);

    TourLogState& log = tourLog();
    log.clock.start();
    log.file = std::make_unique<QFile>(QDir(options.outDir).filePath(QStringLiteral("tour.log")));
    if (!log.file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        log.file.reset();
    // Ours first, so the app's own handler (reports to analytics and the crash
    // writer) runs and then hands every message on to the log.
    qInstallMessageHandler(&tourMessageHandler);

    tolvik::GuardedApplication app(argc, argv);
    tolvik::configureLogging();
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));

    TourSecureStore secrets;
    TourTransport transport;

    tolvik::devbackend::DevBackendSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = 0;
    settings.dataPath = root.filePath(QStringLiteral("dev.sqlite"));
    // The stand-in can be stopped and started again on its port by a journey (see TourContext).
    tolvik::devbackend::RestartableBackend standIn(settings);
    if (!standIn.start(&error)) {
        tourPrintError(QStringLiteral("the stand-in did not start: ") + error);
        return 1;
    }
    tolvik::devbackend::DevBackend& backend = *standIn.backend();
    const QString password = tourRandomPassword();
    const tolvik::devbackend::SeedSummary seed = backend.seedDemo(password);
    const auto demoUser = backend.store().userById(seed.demoUserId);
    if (!demoUser) {
        tourPrintError(QStringLiteral("the demo seed made no account"));
        return 1;
    }
    const QString url = backend.baseUrl().toString();
    const QString envPath = root.filePath(QStringLiteral("tour.env"));
    {
        QFile env(envPath);
        if (!env.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            tourPrintError(QStringLiteral("cannot write %1").arg(envPath));
            return 1;
        }
        env.write(QStringLiteral("# Written by tolvik-tour: the app talks to the in-process stand-in.\n"
                                 "SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n"
                                 // Google's sign-in is the stand-in's own pages, as scripts/run sets it.
                                 "GOOGLE_WEB_CLIENT_ID=dev-google-web\nGOOGLE_IOS_CLIENT_ID=dev-google-desktop\n"
                                 "GOOGLE_AUTH_URL=%1/dev/google/auth\nGOOGLE_TOKEN_URL=%1/dev/google/token\n")
                      .arg(url, settings.anonKey)
                      .toUtf8());
        // The knowledge feed's public sources are the stand-in's fixtures too, so a search answers.
        const std::pair<const char*, const char*> knowledgeSources[] = {
            {"KNOWLEDGE_TRIVIA_URL", "trivia"},       {"KNOWLEDGE_QUOTES_URL", "quotes"},
            {"KNOWLEDGE_DEV_ARTICLES_URL", "dev"},    {"KNOWLEDGE_NEWS_URL", "news"},
            {"KNOWLEDGE_PAPERS_URL", "papers"},       {"KNOWLEDGE_OPEN_LIBRARY_URL", "openlibrary"},
            {"KNOWLEDGE_GOOGLE_BOOKS_URL", "googlebooks"}, {"KNOWLEDGE_PODCASTS_URL", "podcasts"},
        };
        for (const auto& [key, source] : knowledgeSources)
            env.write(QStringLiteral("%1=%2/fixtures/knowledge/%3\n")
                          .arg(QLatin1String(key), url, QLatin1String(source))
                          .toUtf8());
    }
    qputenv("TOLVIK_ENV_FILE", QFile::encodeName(envPath));
    tourPrint(QStringLiteral("stand-in at %1, signing in as %2; log: %3")
                  .arg(url, demoUser->email, log.file ? log.file->fileName() : QStringLiteral("(none)")));
    if (options.keep)
        tourPrint(QStringLiteral("keeping %1").arg(root.path()));

    tolvik::LaunchOptions launch;
    launch.dark = options.dark;
    tolvik::Application::StartOptions start;
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    // Calls meet in the forwarding stand-in over the product's own media client, which falls back
    // to silence and black where this machine has no devices.
    tolvik::devbackend::MediaForwarder forwarder(
        [&standIn](const QString& token) -> std::optional<tolvik::devbackend::MediaForwarder::Grant> {
            tolvik::devbackend::DevBackend* running = standIn.backend();
            const std::optional<tolvik::devbackend::MediaTokenGrant> grant =
                running ? running->admitMediaToken(token) : std::nullopt;
            if (!grant)
                return std::nullopt;
            return tolvik::devbackend::MediaForwarder::Grant{grant->room, grant->identity};
        });
    // The demo user speaks a 440 Hz tone, so a journey hears when the app's audio reaches the
    // other side, and the app's client tells what it hears of them. The far side plays into
    // nothing: a machine without a sound server has no output that opens, and no output leaves
    // the far side's audio unread.
    auto appHeard = std::make_shared<TourAudioHeard>();
    auto appVoices = std::make_shared<TourVoicesHeard>();
    const bool mediaStarted = forwarder.start();
    if (mediaStarted) {
        backend.setMediaUrl(forwarder.url());
        start.callMedia = tolvik::gstCallMediaMaker([appHeard, appVoices](tolvik::GstLiveKitClient::Options& media) {
            media.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
            media.audioSink = QStringLiteral("fakesink sync=true");
            media.remoteAudioLevel = [appHeard](double peakDb) { appHeard->level(peakDb); };
            media.remoteParticipantAudioLevel = [appVoices](const QString& identity, double peakDb) {
                appVoices->level(identity, peakDb);
            };
        });
    }
#endif
#ifdef TOLVIK_TOUR_HAS_MEETING_RECORDER
    // A journey that records a meeting has the product's recorder, the microphone a test tone.
    if (named && named->meetingRecorder)
        start.meetingNatives = [] {
            tolvik::GstMeetingRecorder::Options recorder;
            recorder.micSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.3");
            recorder.systemSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=660 volume=0.3");
            tolvik::MeetingHostNatives natives;
            natives.recorder = std::make_unique<tolvik::GstMeetingRecorder>(recorder);
            return natives;
        };
#endif
    tolvik::Application application(launch, std::move(start));
    if (!application.start()) {
        tourPrintError(QStringLiteral("the app did not start: ") + application.failureText());
        return 1;
    }
    tolvik::MainWindow* window = application.mainWindow();
    if (options.size.width() < tolvik::MainWindow::kMinimumSize.width()
        || options.size.height() < tolvik::MainWindow::kMinimumSize.height())
        tourPrint(QStringLiteral("note: the window is at least %1x%2")
                      .arg(tolvik::MainWindow::kMinimumSize.width())
                      .arg(tolvik::MainWindow::kMinimumSize.height()));
    window->resize(options.size);

    TourContext context;
    context.options = options;
    context.transport = &transport;
    transport.away = &context.backendAway;
    // The context goes before the transport: requests sent in between read no flag.
    const auto unwireAway = qScopeGuard([&transport] { transport.away = nullptr; });
    context.application = &application;
    context.backend = &backend;
#ifdef TOLVIK_TOUR_HAS_CALL_MEDIA
    context.appHeard = appHeard;
    context.appVoices = appVoices;
    if (mediaStarted) {
        context.holdMedia = [&forwarder](bool held) { forwarder.setHeld(held); };
        context.describeMedia = [&forwarder] { return forwarder.describe(); };
    }
#endif
    context.email = demoUser->email;
    context.password = password;
    context.workspaceId = seed.workspaceId;
    for (const auto& [memberId, role] : backend.store().teamMembers(seed.workspaceId)) {
        if (memberId != seed.demoUserId && context.teammateId.isEmpty())
            context.teammateId = memberId;
    }
    // The contract record spans the run, restarts of the stand-in included.
    context.contract = std::make_shared<tolvik::devbackend::ContractRecord>();
    {
        const QString allowedPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(TOLVIK_TOUR_CONTRACT_ALLOWED));
        QString why;
        context.contractAllowed = tolvik::devbackend::ContractAllowList::read(allowedPath, &why);
        if (!why.isEmpty())
            tourPrint(QStringLiteral("note: %1; every contract gap fails the run").arg(why));
    }
    // What is wired to the stand-in is wired again each time it starts again.
    const QString mediaUrl = backend.settings().mediaUrl;
    const auto wire = [&context, mediaUrl](tolvik::devbackend::DevBackend& started) {
        context.backend = &started;
        started.shareContract(context.contract);
        started.setMediaUrl(mediaUrl);
        QObject::connect(&started, &tolvik::devbackend::DevBackend::requestReceived, &started,
                         [&context](const QByteArray&, const QString&) { ++context.backendRequests; });
    };
    wire(backend);
    standIn.setOnStarted(wire);
    context.stopBackend = [&context, &standIn] {
        context.backend = nullptr;
        context.backendAway = true;
        standIn.stop();
    };
    context.backendDataPath = settings.dataPath;
    context.startBackendAgain = [&context, &standIn](QString* why) {
        const bool started = standIn.startAgain(why);
        context.backendAway = !started;
        return started;
    };
    int exitCode = 1;
    tourWatchWindows();
    QCoro::Task<void> tour = tourMain(context, &exitCode);
    app.exec();
    tourPrint(exitCode == 0 ? QStringLiteral("tour done") : QStringLiteral("tour ended with problems"));
    return exitCode;
}
