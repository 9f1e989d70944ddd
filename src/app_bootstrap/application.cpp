#include "app_bootstrap/application.h"

#include "app_bootstrap/app_env.h"
#include "app_bootstrap/main_window.h"
#include "app_bootstrap/screen_registry.h"
#include "app_bootstrap/screenshot.h"
#include "app_bootstrap/startup_timing.h"
#include "core/config/app_constants.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "providers/state/state_container.h"
#include "providers/theme/system_brightness.h"
#include "providers/theme/backend_theme_pack_remote.h"
#include "providers/theme/theme_bridge.h"
#include "providers/theme/theme_notifier.h"
#include "services/auth/google_auth_service.h"
#include "services/analytics/posthog_service.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth/secure_local_storage.h"
#include "services/backend/client_identity.h"
#include "services/http/http_transport.h"
#include "services/media/media_cache_cleaner.h"
#include "utils/time/clock.h"
#include "widgets/common/app_theme_applier.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <cstdio>

namespace tolvik {
namespace {

constexpr qint64 kProbeGiveUpMs = 20000;

// A plain window that tells why start-up failed; closing it ends the program.
class StartupFailureWindow final : public QWidget
{
public:
    StartupFailureWindow(const QString& text, std::function<void()> onClosed)
        : _onClosed(std::move(onClosed))
    {
        setObjectName(QStringLiteral("startupFailure"));
        setWindowTitle(QStringLiteral("Tolvik"));
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("startupFailureText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setText(text);
        auto* layout = new QVBoxLayout(this);
        const AppTokens& tokens = currentTokens();
        layout->setContentsMargins(tokens.spacing.xl, tokens.spacing.xl, tokens.spacing.xl, tokens.spacing.xl);
        layout->addWidget(label);
        resize(520, 160);
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        QWidget::closeEvent(event);
        if (_onClosed)
            std::exchange(_onClosed, nullptr)();
    }

private:
    std::function<void()> _onClosed;
};

void applicationPrintLine(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

Application::Application(LaunchOptions options, QObject* parent) : QObject(parent), _options(std::move(options))
{
}

Application::~Application()
{
    delete _mainWindow.data();
    delete _failureWindow.data();
}

MainWindow* Application::mainWindow() const
{
    return qobject_cast<MainWindow*>(_mainWindow.data());
}

QWidget* Application::failureWindow() const
{
    return _failureWindow.data();
}

void Application::applyTheme(bool followState)
{
    ThemeFonts::ensureLoaded();
    // Fusion follows the palette on every desktop; native styles may not.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    ThemeController& theme = ThemeController::instance();
    if (!followState) {
        theme.setBrightness(_options.dark ? Brightness::Dark : Brightness::Light);
    } else if (!_themeBridge) {
        _state = new StateContainer(this);
        ThemeNotifier& notifier = _state->read(themeProvider);
        if (_options.dark)
            notifier.setBrightness(Brightness::Dark);
        _systemBrightness = new PortalSystemBrightness(this);
        _themeBridge = new ThemeBridge(notifier, *_systemBrightness, theme, this);
    }
    if (!_themeApplier)
        _themeApplier = new AppThemeApplier(theme, this);
}

int Application::run()
{
    switch (_options.mode) {
    case LaunchOptions::Mode::Help:
        applicationPrintLine(stdout, LaunchOptions::usage().trimmed());
        return 0;
    case LaunchOptions::Mode::ListScreens:
        return runListScreens();
    case LaunchOptions::Mode::Screenshot:
        return runScreenshot();
    case LaunchOptions::Mode::Run:
        break;
    }
    if (_options.firstFrameProbe)
        return runFirstFrameProbe();
    start();
    return exec();
}

bool Application::start()
{
    try {
        AppEnv::setCurrent(AppEnv::load());
    } catch (const AppEnvError& error) {
        applyTheme();
        showFailure(error.message());
        return false;
    }
    // Before any request: where the backend is, who may get the bearer token,
    // and the identity every request carries.
    AppConstants::loadEnvironment(AppEnv::current().values);
    AppConstants::setBackendUrl(AppEnv::current().backendUrl);
    AppConstants::setStorageUrl(AppEnv::current().supabaseUrl);
    QStringList trustedHosts{AppConstants::backendUrl(), AppEnv::current().supabaseUrl};
    // Workspace servers may be managed through a separate cloud backend.
    if (const std::optional<QString> cloud = AppConstants::cloudBackendUrl())
        trustedHosts << *cloud;
    HttpTransport::setTrustedHosts(trustedHosts);
    ClientIdentity::install();
    // Off for the life of the process without a key.
    PostHogService::instance().initialize(AppEnv::current().posthogApiKey, AppEnv::current().posthogHost);
    installThemePackRemote(std::make_shared<BackendThemePackRemote>());
    // The one hosted sign-in client; the backend clients read its session's token.
    installHostedSignIn(AppEnv::current().supabaseUrl, AppEnv::current().supabaseAnonKey, this,
                        makeKeychainSessionStore());
    GoogleAuthService::setProcessClientIds(AppEnv::current().googleWebClientId, AppEnv::current().googleIosClientId);
    applyTheme();
    auto* window = new MainWindow();
    _mainWindow = window;
    // Deferred past the first frame; the first sweep itself waits another 30 s.
    connect(window, &MainWindow::firstFramePainted, this, [] { MediaCacheCleaner::instance().startPeriodic(); },
            Qt::SingleShotConnection);
    window->show();
    return true;
}

void Application::showFailure(const QString& text)
{
    _failure = text;
    applicationPrintLine(stderr, text);
    auto* window = new StartupFailureWindow(text, [] { QCoreApplication::exit(1); });
    _failureWindow = window;
    window->show();
}

int Application::exec()
{
    const int code = QApplication::exec();
    return _failure.isEmpty() ? code : 1;
}

int Application::runListScreens()
{
    for (const QString& name : ScreenRegistry::instance().names())
        applicationPrintLine(stdout, name);
    return 0;
}

int Application::runScreenshot()
{
    applyTheme(false);
    QString error;
    if (!saveScreenshot(ScreenRegistry::instance(), _options.screen, QSize(_options.width, _options.height),
                        _options.outputPath, &error)) {
        applicationPrintLine(stderr, QStringLiteral("tolvik: ") + error);
        return 1;
    }
    return 0;
}

int Application::runFirstFrameProbe()
{
    if (!start()) {
        delete _failureWindow.data();
        return 1;
    }
    connect(mainWindow(), &MainWindow::firstFramePainted, this, [] {
        const double sinceMain = startup_timing::millisSinceMainEntered();
        const double sinceStart = startup_timing::millisSinceProcessStart().value_or(sinceMain);
        applicationPrintLine(stdout, QStringLiteral("first-frame-ms=%1 main-ms=%2")
                                         .arg(sinceStart, 0, 'f', 1)
                                         .arg(sinceMain, 0, 'f', 1));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    Scheduler::instance().singleShot(kProbeGiveUpMs, [] {
        applicationPrintLine(stderr, QStringLiteral("tolvik: no frame painted"));
        QCoreApplication::exit(3);
    });
    return QApplication::exec();
}

} // namespace tolvik

#include "moc_application.cpp"
