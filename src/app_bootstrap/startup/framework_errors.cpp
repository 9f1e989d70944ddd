#include "app_bootstrap/startup/framework_errors.h"

#include "services/analytics/analytics.h"
#include "services/analytics/crash_reporter.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/transport_error.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/format/locale_format.h"
#include "utils/memory/heap_trim.h"

#include <QPointer>

#include <array>
#include <atomic>

namespace tolvik::framework_errors {
namespace {

constexpr std::array<const char*, 6> kBenignFrameworkTexts{
    "_pressedKeys.containsKey",
    "KeyDownEvent is dispatched",
    "hardware_keyboard",
    "mouse_tracker",
    "_debugDuringDeviceUpdate",
    "Cannot hit test a render box with no size",
};

std::atomic<Analytics*> frameworkAnalytics{nullptr};
std::atomic<CrashReporter*> frameworkCrashReporter{nullptr};
QtMessageHandler frameworkPreviousHandler = nullptr;
bool frameworkInstalled = false;
// A report made while reporting (analytics warning about itself) is not reported again.
thread_local bool frameworkReporting = false;

Analytics& frameworkAnalyticsTarget()
{
    Analytics* analytics = frameworkAnalytics.load();
    return analytics ? *analytics : Analytics::instance();
}

QString frameworkErrorText(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("unknown error");
    return exceptionText(error, QStringLiteral("non-standard exception"));
}

// The network is down or the server away: what an offline start expects.
bool frameworkIsTransportFailure(const std::exception_ptr& error)
{
    if (!error)
        return false;
    if (failureAs<TransportError>(error))
        return true;
    // The backend client's form of the same: no answer came.
    if (const auto* refusal = failureAs<BackendApiException>(error))
        return !refusal->status() && refusal->code() == QLatin1String(BackendApiException::kNetworkError);
    if (!failureAs<std::exception>(error))
        logStoredFailure(logCategory("app.errors"), "a spawned failure of no standard type", error, QtDebugMsg);
    return false;
}

bool frameworkMessageIsError(QtMsgType type, const QMessageLogContext& context)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    if (type != QtWarningMsg)
        return false;
    // Our own warnings are diagnostics, not framework errors.
    const char* category = context.category ? context.category : "default";
    return qstrncmp(category, "tolvik.", 7) != 0;
}

// Every warning and error becomes one of the crash reports' log lines, so the report of a
// later crash shows what led to it.
void frameworkLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    CrashReporter* reporter = frameworkCrashReporter.load();
    if (!reporter || frameworkReporting)
        return;
    const char* level = type == QtWarningMsg ? "warning" : type == QtCriticalMsg ? "error" : "fatal";
    const char* category = context.category ? context.category : "default";
    frameworkReporting = true;
    try {
        reporter->log(QStringLiteral("%1 %2: %3").arg(QLatin1String(level), QLatin1String(category), message));
    } catch (...) {
        logCaughtFailure(logCategory("app.errors"), "keeping a log line for the crash reports");
    }
    frameworkReporting = false;
}

// Just before qFatal aborts: the abort's own report gives this error.
void frameworkFatalMessage(const QString& text)
{
    if (frameworkReporting)
        return;
    frameworkReporting = true;
    const QString stack = CrashReporter::captureStack(2);
    try {
        frameworkAnalyticsTarget().captureException(text, stack, true);
    } catch (...) {
        logCaughtFailure(logCategory("app.errors"), "handing an error report to analytics");
    }
    if (CrashReporter* reporter = frameworkCrashReporter.load())
        reporter->writeBeforeAbort(text, stack);
    frameworkReporting = false;
}

void frameworkMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        frameworkLogLine(type, context, message);
    if (frameworkMessageIsError(type, context)) {
        if (isBenign(message))
            return;
        if (type == QtWarningMsg)
            reportFrameworkWarning(message);
        else if (type == QtFatalMsg)
            frameworkFatalMessage(message);
        else
            reportFrameworkError(message);
    }
    if (frameworkPreviousHandler)
        frameworkPreviousHandler(type, context, message);
}

} // namespace

bool isBenign(const QString& text)
{
    for (const char* benign : kBenignFrameworkTexts) {
        if (text.contains(QLatin1String(benign)))
            return true;
    }
    return false;
}

void setReporters(Analytics* analytics, CrashReporter* crashReporter)
{
    frameworkAnalytics.store(analytics);
    frameworkCrashReporter.store(crashReporter);
}

CrashReporter* crashReporter()
{
    return frameworkCrashReporter.load();
}

void reportFrameworkWarning(const QString& text)
{
    if (isBenign(text) || frameworkReporting)
        return;
    frameworkReporting = true;
    try {
        frameworkAnalyticsTarget().captureException(text, CrashReporter::captureStack(1), false);
    } catch (...) {
        logCaughtFailure(logCategory("app.errors"), "handing an error report to analytics");
    }
    frameworkReporting = false;
}

void reportFrameworkError(const QString& text)
{
    if (isBenign(text) || frameworkReporting)
        return;
    frameworkReporting = true;
    const QString stack = CrashReporter::captureStack(1);
    try {
        frameworkAnalyticsTarget().captureException(text, stack, false);
    } catch (...) {
        logCaughtFailure(logCategory("app.errors"), "handing an error report to analytics");
    }
    if (CrashReporter* reporter = frameworkCrashReporter.load()) {
        try {
            reporter->writeLimited(text, stack, false);
        } catch (...) {
            logCaughtFailure(logCategory("app.errors"), "writing a crash report");
        }
    }
    frameworkReporting = false;
}

void reportUncaught(const QString& text, const QString& stack)
{
    if (frameworkReporting)
        return;
    frameworkReporting = true;
    const QString trace = stack.isEmpty() ? CrashReporter::captureStack(1) : stack;
    try {
        frameworkAnalyticsTarget().captureException(text, trace, true);
    } catch (...) {
        logCaughtFailure(logCategory("app.errors"), "handing an error report to analytics");
    }
    if (CrashReporter* reporter = frameworkCrashReporter.load()) {
        try {
            reporter->writeLimited(text, trace, true);
        } catch (...) {
            logCaughtFailure(logCategory("app.errors"), "writing a crash report");
        }
    }
    frameworkReporting = false;
}

void reportUncaught(const std::exception_ptr& error)
{
    reportUncaught(frameworkErrorText(error));
}

void reportHandled(const std::exception_ptr& error)
{
    if (!frameworkIsTransportFailure(error))
        reportFrameworkError(frameworkErrorText(error));
}

void install()
{
    if (frameworkInstalled)
        return;
    frameworkInstalled = true;
    frameworkPreviousHandler = qInstallMessageHandler(&frameworkMessageHandler);
    setSpawnFailureObserver([](const std::exception_ptr& error, const char*) { reportHandled(error); });
}

void uninstall()
{
    if (!frameworkInstalled)
        return;
    frameworkInstalled = false;
    qInstallMessageHandler(frameworkPreviousHandler);
    frameworkPreviousHandler = nullptr;
    setSpawnFailureObserver({});
}

} // namespace tolvik::framework_errors

namespace tolvik {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Before the threads of the app's services and calls start.
    boundHeapArenas();
    // Every date and time of the app is formatted in one locale, set before anything formats one.
    QLocale::setDefault(appLocaleFor(QLocale::system()));
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        framework_errors::reportUncaught(std::current_exception());
        return false;
    }
}

} // namespace tolvik
