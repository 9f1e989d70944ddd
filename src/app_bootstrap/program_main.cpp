#include "app_bootstrap/program_main.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/framework_errors.h"
#include "app_bootstrap/instance_links.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/screen_registry.h"
#include "app_bootstrap/startup/single_instance_guard.h"
#include "app_bootstrap/startup/launch_options.h"
#include "app_bootstrap/startup/startup_timing.h"
#include "platform/host_channels.h"
#include "utils/files/private_folder.h"
#include "utils/logging/logging.h"
#include "services/backend/client_identity.h"
#include "services/notifications/entry_trace.h"
#include "widgets/web/web_editor_hosting.h"

#include <QApplication>

#include <unistd.h>

#include <cstdio>

namespace {

int programUsageError(const QString& error)
{
    std::fprintf(stderr, "tolvik: %s\n%s", qPrintable(error), qPrintable(tolvik::LaunchOptions::usage()));
    return 2;
}

bool programHasQtOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '-' && argv[i][1] != '\0')
            return true;
    }
    return false;
}

} // namespace

namespace tolvik {

int runProgram(int argc, char** argv, const ExtraScreens& extraScreens)
{
    return runProgram(argc, argv, extraScreens, {});
}

int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia)
{
    return runProgram(argc, argv, extraScreens, std::move(callMedia), {});
}

int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia,
               SpeechRecognizerMaker speech)
{
    return runProgram(argc, argv, extraScreens, std::move(callMedia), std::move(speech), {}, {});
}

int runProgram(int argc, char** argv, const ExtraScreens& extraScreens, CallMediaClientMaker callMedia,
               SpeechRecognizerMaker speech, MeetingHostNativesMaker meetingNatives, HostInstaller installHosts)
{
    tolvik::EntryTrace::markLaunch();
    tolvik::startup_timing::markMainEntered();
    // Before any folder or file is made, the web engine's included.
    tolvik::keepNewFilesPrivate();

    // Bad arguments are reported before any display is needed; only Qt's own
    // single-dash options must wait for QApplication to take them out.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    QString error;
    std::optional<tolvik::LaunchOptions> options = tolvik::LaunchOptions::parse(raw, &error);
    if (!options && !programHasQtOption(argc, argv))
        return programUsageError(error);
    if (options && options->mode == tolvik::LaunchOptions::Mode::Help) {
        std::fputs(qPrintable(tolvik::LaunchOptions::usage()), stdout);
        return 0;
    }

    // Screenshots render without a display, and without the editor's web engine (its placeholder
    // stands in, the same in every picture).
    if (tolvik::LaunchOptions::wantsOffscreen(argc, argv)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!qEnvironmentVariableIsSet("TOLVIK_WEB_EDITOR"))
            qputenv("TOLVIK_WEB_EDITOR", "off");
    }
    // No GL here: the window and the shell paint in software, and the editor's web engine makes
    // its own GL share context when its library is first opened (WebEditorHosting). As root its
    // sandbox cannot start, so it runs without (only then).
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    tolvik::addWebEngineProcessFlags();

    tolvik::GuardedApplication app(argc, argv);
    // Release builds stay quiet; development builds show tolvik.* debug output.
    tolvik::configureLogging();
    // Qt's own errors and anything thrown to the top go to analytics and the crash writer.
    tolvik::framework_errors::install();
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    // Crash reports carry it; the fatal signal handler copies it when it is armed.
    QApplication::setApplicationVersion(tolvik::ClientIdentity::buildVersion());
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));

    if (!options) {
        options = tolvik::LaunchOptions::parse(QApplication::arguments().mid(1), &error);
        if (!options)
            return programUsageError(error);
    }
    // The product knows the app's own windows; the screens program adds its galleries.
    if (extraScreens
        && (options->mode == tolvik::LaunchOptions::Mode::Screenshot
            || options->mode == tolvik::LaunchOptions::Mode::ListScreens))
        extraScreens(tolvik::ScreenRegistry::instance());
    if (installHosts)
        installHosts(tolvik::HostChannels::instance());
    tolvik::Application::StartOptions start;
    start.callMedia = std::move(callMedia);
    start.speechRecognizer = std::move(speech);
    start.meetingNatives = std::move(meetingNatives);
    tolvik::Application application(*options, std::move(start));
    if (options->mode == tolvik::LaunchOptions::Mode::SubWindow)
        return application.run();
    // A second start hands its links to the running app and ends.
    bool forwarded = false;
    const auto instance = tolvik::installSingleInstance(
        *options, [&application]() -> QWidget* { return application.mainWindow(); }, &forwarded);
    if (forwarded)
        return 0;
    return application.run();
}

} // namespace tolvik
