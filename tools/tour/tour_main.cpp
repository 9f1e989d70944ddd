// tolvik-tour: the real app, signed in through its own sign-in screen against the
// in-process stand-in with the demo workspace, captured page by page as a new user
// meets it. Everything it writes lives in a temporary home that goes away at the end.
#include "app_bootstrap/application.h"
#include "app_bootstrap/framework_errors.h"
#include "app_bootstrap/launch_options.h"
#include "app_bootstrap/main_window.h"
#include "app_bootstrap/startup_timing.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "dev_backend.h"
#include "platform/secure_store.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "utils/logging/logging.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kTourStartCapMs = 30000;   // splash, critical start, the sign-in screen
constexpr int kTourSignInCapMs = 30000;  // the sign-in request and the leave for the sync
constexpr int kTourSyncCapMs = 60000;    // the post-login sync until the shell
constexpr int kTourQuietMs = 400;        // no request in flight for this long = settled
constexpr int kTourMotionMs = 800;       // eased transitions (rail, panels) end within this

void tourPrint(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void tourPrintError(const QString& line)
{
    std::fputs(("tolvik-tour: " + line).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Everything the app logs goes to the log file; warnings and worse are also kept
// for the step in progress. Messages come from worker threads too.
struct TourLogState
{
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QStringList warnings;
    QElapsedTimer clock;
};

TourLogState& tourLog()
{
    static TourLogState state;
    return state;
}

void tourMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* level = "debug";
    bool keep = false;
    switch (type) {
    case QtDebugMsg: level = "debug"; break;
    case QtInfoMsg: level = "info"; break;
    case QtWarningMsg: level = "warning"; keep = true; break;
    case QtCriticalMsg: level = "critical"; keep = true; break;
    case QtFatalMsg: level = "fatal"; keep = true; break;
    }
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    const QString tagged = (category.isEmpty() || category == QLatin1String("default") ? QString() : "[" + category + "] ")
                           + message;
    TourLogState& log = tourLog();
    {
        QMutexLocker lock(&log.mutex);
        if (log.file) {
            const QString line = QStringLiteral("%1 %2 %3\n").arg(log.clock.elapsed(), 7).arg(QLatin1String(level), tagged);
            log.file->write(line.toUtf8());
            log.file->flush();
        }
        if (keep)
            log.warnings.append(QLatin1String(level) + ": " + tagged);
    }
    if (type == QtFatalMsg) {
        std::fputs(("fatal: " + tagged + "\n").toLocal8Bit().constData(), stderr);
        std::abort();
    }
}

// A line of the tour's own in the log, beside the app's messages.
void tourLogLine(const QString& text)
{
    TourLogState& log = tourLog();
    QMutexLocker lock(&log.mutex);
    if (log.file) {
        log.file->write(QStringLiteral("%1 tour %2\n").arg(log.clock.elapsed(), 7).arg(text).toUtf8());
        log.file->flush();
    }
}

QStringList tourTakeWarnings()
{
    TourLogState& log = tourLog();
    QMutexLocker lock(&log.mutex);
    QStringList taken;
    taken.swap(log.warnings);
    return taken;
}

// Secrets stay in memory: the developer's own keychain is never touched.
class TourSecureStore final : public tolvik::SecureStore
{
public:
    TourSecureStore() { tolvik::SecureStore::setInstanceForTesting(this); }
    ~TourSecureStore() override { tolvik::SecureStore::setInstanceForTesting(nullptr); }

    QCoro::Task<tolvik::SecureStoreRead> read(QString key) override
    {
        const auto it = _secrets.constFind(key);
        if (it == _secrets.constEnd())
            co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::NotFound, {}, {}};
        co_return tolvik::SecureStoreRead{tolvik::SecureStoreStatus::Ok, it.value(), {}};
    }
    QCoro::Task<tolvik::SecureStoreStatus> write(QString key, QString secret) override
    {
        _secrets.insert(key, secret);
        co_return tolvik::SecureStoreStatus::Ok;
    }
    QCoro::Task<tolvik::SecureStoreStatus> remove(QString key) override
    {
        _secrets.remove(key);
        co_return tolvik::SecureStoreStatus::Ok;
    }

private:
    QHash<QString, QString> _secrets;
};

// The process transport, watched: what is in flight (to tell when a page has
// settled) and which answers failed (to show per step).
class TourTransport final : public tolvik::HttpTransport
{
public:
    TourTransport()
    {
        _clock.start();
        tolvik::HttpTransport::setInstanceForTesting(this);
    }
    ~TourTransport() override { tolvik::HttpTransport::setInstanceForTesting(nullptr); }

    QCoro::Task<tolvik::HttpResponse> send(tolvik::HttpRequest request) override
    {
        const QString what = QString::fromLatin1(request.method) + u' ' + request.url.path();
        const quint64 id = ++_nextId;
        _inFlight.insert(id, what);
        ++_started;
        touch();
        try {
            auto reply = tolvik::HttpTransport::send(std::move(request));
            tolvik::HttpResponse response = co_await std::move(reply);
            finish(id);
            tourLogLine(QStringLiteral("http %1 -> %2").arg(what).arg(response.status));
            if (response.status >= 400)
                _problems.append(what + QStringLiteral(" -> ") + QString::number(response.status));
            co_return response;
        } catch (const std::exception& error) {
            finish(id);
            tourLogLine(QStringLiteral("http %1 -> %2").arg(what, QString::fromUtf8(error.what())));
            _problems.append(what + QStringLiteral(" -> ") + QString::fromUtf8(error.what()));
            throw;
        }
    }

    // Counts from now, as if a request had just ended.
    void touch() { _lastActivityMs = _clock.elapsed(); }
    qint64 idleMs() const { return _inFlight.isEmpty() ? _clock.elapsed() - _lastActivityMs : 0; }
    int started() const { return _started; }
    QStringList inFlight() const { return _inFlight.values(); }
    QStringList takeProblems()
    {
        QStringList taken;
        taken.swap(_problems);
        return taken;
    }

private:
    void finish(quint64 id)
    {
        _inFlight.remove(id);
        touch();
    }

    QElapsedTimer _clock;
    QMap<quint64, QString> _inFlight;
    QStringList _problems;
    quint64 _nextId = 0;
    qint64 _lastActivityMs = 0;
    int _started = 0;
};

struct TourOptions
{
    QString outDir;
    QSize size{1440, 900};
    bool dark = false;
    bool keep = false;
    int settleMs = 3000;
    QStringList routes{QStringLiteral("/chats"), QStringLiteral("/settings"), QStringLiteral("/settings/workspace"),
                       QStringLiteral("/tasks"), QStringLiteral("/calendar")};
};

struct TourContext
{
    TourOptions options;
    TourTransport* transport = nullptr;
    tolvik::Application* application = nullptr;
    QString email;
    QString password;
    int step = 0;
    int requestsSeen = 0;
    int backendRequests = 0; // answered by the stand-in, gateway upgrades included
    int backendSeen = 0;
    bool failed = false;
};

// "/settings/workspace" -> "settings-workspace"; "/" -> "root".
QString tourSlug(const QString& route)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    QString slug = route;
    slug.replace(unsafe, QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("root") : slug.toLower();
}

QCoro::Task<bool> tourWaitUntil(std::function<bool()> done, int capMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > capMs)
            co_return false;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(25));
        co_await std::move(pause);
    }
    co_return true;
}

QWidget* tourVisibleChild(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<QWidget*>(name);
    for (QWidget* widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

QLineEdit* tourEditorIn(QWidget* field)
{
    if (!field)
        return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line;
    return field->findChild<QLineEdit*>();
}

QString tourLabelTexts(QWidget* root)
{
    QStringList texts;
    if (root) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                texts << label->text().trimmed();
        }
    }
    return texts.join(QStringLiteral(" / "));
}

// The named widgets on show, to say where a wait got stuck.
QString tourShownWidgets(QWidget* root)
{
    QStringList names;
    if (root) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->isVisible() && !widget->objectName().isEmpty())
                names << widget->objectName();
        }
    }
    return QStringLiteral("on show: ") + (names.isEmpty() ? QStringLiteral("nothing named") : names.join(QStringLiteral(", ")));
}

tolvik::TolvikApp* tourRootView(TourContext& context)
{
    tolvik::MainWindow* window = context.application->mainWindow();
    return window ? window->findChild<tolvik::TolvikApp*>() : nullptr;
}

QString tourLocation()
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    return router ? router->currentLocation() : QString();
}

// Captures the window as NN-<name>.png and reports the step: the file, where the
// router stands, the warnings logged and the failed requests since the last step.
void tourCapture(TourContext& context, const QString& name, const QString& note)
{
    const int number = ++context.step;
    tourLogLine(QStringLiteral("capture %1 %2 at %3").arg(number).arg(name, tourLocation()));
    const QString file = QDir(context.options.outDir)
                             .filePath(QStringLiteral("%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name));
    tolvik::MainWindow* window = context.application->mainWindow();
    QString saved;
    if (window) {
        QCoreApplication::sendPostedEvents();
        const QPixmap shot = window->grab();
        if (shot.save(file, "PNG"))
            saved = file;
    }
    const int requests = context.transport->started() - context.requestsSeen;
    context.requestsSeen = context.transport->started();
    const int served = context.backendRequests - context.backendSeen;
    context.backendSeen = context.backendRequests;
    tourPrint(QStringLiteral("%1 %2  at %3  %4  (%5 requests, %6 served)")
                  .arg(number, 2, 10, QLatin1Char('0'))
                  .arg(name, tourLocation().isEmpty() ? QStringLiteral("(no router)") : tourLocation(),
                       saved.isEmpty() ? QStringLiteral("(capture failed)") : saved)
                  .arg(requests)
                  .arg(served));
    if (saved.isEmpty()) {
        tourPrintError(QStringLiteral("could not write %1").arg(file));
        context.failed = true;
    }
    if (!note.isEmpty())
        tourPrint(QStringLiteral("   note: ") + note);
    QStringList warnings = tourTakeWarnings();
    warnings.removeDuplicates();
    for (const QString& warning : warnings)
        tourPrint(QStringLiteral("   ") + warning);
    QStringList problems = context.transport->takeProblems();
    problems.removeDuplicates();
    for (const QString& problem : problems)
        tourPrint(QStringLiteral("   http: ") + problem);
}

// Waits until no request has been in flight for a moment, at most settleMs.
// Returns a note when the page did not settle in time.
QCoro::Task<QString> tourSettle(TourContext& context)
{
    TourTransport* transport = context.transport;
    const int cap = context.options.settleMs;
    QElapsedTimer since;
    since.start();
    auto quiet = tourWaitUntil([transport] { return transport->idleMs() >= kTourQuietMs; }, cap);
    const bool settled = co_await std::move(quiet);
    if (settled) {
        // A quiet network can come before the page's own transitions have ended.
        const qint64 rest = kTourMotionMs - since.elapsed();
        if (rest > 0) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(rest));
            co_await std::move(pause);
        }
        co_return QString();
    }
    co_return QStringLiteral("did not settle within %1 ms; in flight: %2")
        .arg(cap)
        .arg(transport->inFlight().join(QStringLiteral(", ")));
}

QCoro::Task<bool> tourSignIn(TourContext& context)
{
    tolvik::MainWindow* window = context.application->mainWindow();
    QWidget* screen = tourVisibleChild(window, QStringLiteral("authScreen"));
    QLineEdit* email = tourEditorIn(tourVisibleChild(screen, QStringLiteral("authEmailField")));
    QLineEdit* password = tourEditorIn(tourVisibleChild(screen, QStringLiteral("authPasswordField")));
    QWidget* submit = tourVisibleChild(screen, QStringLiteral("authSubmitButton"));
    if (!email || !password || !submit) {
        tourPrintError(QStringLiteral("the sign-in screen lacks %1")
                           .arg(!email      ? QStringLiteral("authEmailField")
                                : !password ? QStringLiteral("authPasswordField")
                                            : QStringLiteral("authSubmitButton")));
        co_return false;
    }
    // Typed key by key and clicked, as a person would.
    email->setFocus();
    QTest::keyClicks(email, context.email);
    password->setFocus();
    QTest::keyClicks(password, context.password);
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

    QPointer<QWidget> authScreen(screen);
    auto left = tourWaitUntil(
        [authScreen] {
            const QString location = tourLocation();
            if (!location.isEmpty() && location != QLatin1String("/auth"))
                return true;
            return tourVisibleChild(authScreen, QStringLiteral("authErrorBanner")) != nullptr;
        },
        kTourSignInCapMs);
    const bool moved = co_await std::move(left);
    if (QWidget* banner = tourVisibleChild(authScreen, QStringLiteral("authErrorBanner"))) {
        tourCapture(context, QStringLiteral("sign-in-failed"), tourLabelTexts(banner));
        tourPrintError(QStringLiteral("sign-in failed: ") + tourLabelTexts(banner));
        co_return false;
    }
    if (!moved) {
        tourCapture(context, QStringLiteral("sign-in-timeout"), {});
        tourPrintError(QStringLiteral("sign-in did not finish within %1 s").arg(kTourSignInCapMs / 1000));
        co_return false;
    }

    auto shell = tourWaitUntil(
        [] {
            const QString location = tourLocation();
            return !location.isEmpty() && location != QLatin1String("/auth")
                   && location != QLatin1String("/post-login-sync");
        },
        kTourSyncCapMs);
    const bool arrived = co_await std::move(shell);
    if (!arrived) {
        tourCapture(context, QStringLiteral("post-login-sync-timeout"), {});
        tourPrintError(QStringLiteral("the post-login sync did not reach the app within %1 s").arg(kTourSyncCapMs / 1000));
        co_return false;
    }
    co_return true;
}

// The window's rail row that leads to `route`, when the rail shows one.
QWidget* tourRailRowFor(const QString& route)
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<tolvik::MainWindow*>(top))
                window = top;
    }
    if (!window)
        return nullptr;
    QString key;
    if (route == QLatin1String("/settings")) {
        key = QStringLiteral("rail_settings");
    } else {
        const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
        for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(labels))
            if (item.route == route)
                key = QStringLiteral("rail_") + item.feature;
    }
    if (key.isEmpty())
        return nullptr;
    for (QWidget* row : window->findChildren<QWidget*>(key))
        if (row->isVisible())
            return row;
    return nullptr;
}

// Takes the pointer off the rail, as a user does after a tap, so it folds back.
void tourRestPointer()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* rail : top->findChildren<QWidget*>(QStringLiteral("primaryRail"))) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(rail, &leave);
        }
    }
}

// Switches sections the way a user does: a tap on the rail's row when the
// rail has one for the route, else the address itself, entered as a link
// enters it (choosing the section the rail would have chosen).
QString tourOpen(tolvik::TolvikApp& root, const QString& route)
{
    if (QWidget* row = tourRailRowFor(route)) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return QStringLiteral("by the rail");
    }
    std::optional<QString> section;
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(tolvik::NavLabels{}))
        if (item.route == route)
            section = item.feature;
    root.enterLocation(route, section);
    return QStringLiteral("by address");
}

QCoro::Task<int> tourRun(TourContext& context)
{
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
    co_return context.failed ? 1 : 0;
}

QCoro::Task<void> tourMain(TourContext& context, int* exitCode)
{
    try {
        auto run = tourRun(context);
        *exitCode = co_await std::move(run);
    } catch (const std::exception& error) {
        tourPrintError(QStringLiteral("stopped: ") + QString::fromUtf8(error.what()));
        *exitCode = 1;
    }
    QCoreApplication::exit(*exitCode);
}

QString tourRandomPassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 16; ++i)
        password.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    return password;
}

// Private HOME and XDG folders and no session bus, set before Qt reads them: the
// developer's settings, caches, keychain and desktop stay out of reach.
void tourIsolate(const QString& root)
{
    const QByteArray home = QFile::encodeName(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root) + "/runtime/no-bus");
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
                                    QStringLiteral("Longest wait for a page's requests (default 3000)."), QStringLiteral("ms"));
    const QCommandLineOption keep(QStringLiteral("keep"), QStringLiteral("Keep the temporary home and stand-in data."));
    parser.addOptions({dark, width, height, routes, settle, keep});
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
    tourIsolate(root.path());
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
    tolvik::devbackend::DevBackend backend(settings);
    if (!backend.start(&error)) {
        tourPrintError(QStringLiteral("the stand-in did not start: ") + error);
        return 1;
    }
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
                                 "SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nBACKEND_URL=%1\nWEB_BASE_URL=%1\n")
                      .arg(url, settings.anonKey)
                      .toUtf8());
    }
    qputenv("TOLVIK_ENV_FILE", QFile::encodeName(envPath));
    tourPrint(QStringLiteral("stand-in at %1, signing in as %2; log: %3")
                  .arg(url, demoUser->email, log.file ? log.file->fileName() : QStringLiteral("(none)")));
    if (options.keep)
        tourPrint(QStringLiteral("keeping %1").arg(root.path()));

    tolvik::LaunchOptions launch;
    launch.dark = options.dark;
    tolvik::Application application(launch);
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
    context.application = &application;
    context.email = demoUser->email;
    context.password = password;
    QObject::connect(&backend, &tolvik::devbackend::DevBackend::requestReceived, &backend,
                     [&context](const QByteArray&, const QString&) { ++context.backendRequests; });
    int exitCode = 1;
    QCoro::Task<void> tour = tourMain(context, &exitCode);
    app.exec();
    tourPrint(exitCode == 0 ? QStringLiteral("tour done") : QStringLiteral("tour ended with problems"));
    return exitCode;
}
