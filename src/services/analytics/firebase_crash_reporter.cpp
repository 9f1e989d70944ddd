#include "services/analytics/firebase_crash_reporter.h"

#include "services/analytics/crash_reporter.h"
#include "utils/logging/logging.h"

#include <atomic>

namespace tolvik {

namespace {

std::atomic<CrashReporter*>& firebaseCrashReporterSlot()
{
    static std::atomic<CrashReporter*> slot{nullptr};
    return slot;
}

template <typename F>
void firebaseCrashReporterRun(F&& work)
{
    CrashReporter* reporter = firebaseCrashReporterSlot().load();
    if (!reporter)
        return;
    try {
        work(*reporter);
    } catch (...) {
        // Diagnostics never fail their caller.
        logCaughtFailure(logCategory("analytics"), "a crash report call", QtDebugMsg);
    }
}

} // namespace

void FirebaseCrashReporter::install(CrashReporter* reporter)
{
    firebaseCrashReporterSlot().store(reporter);
}

bool FirebaseCrashReporter::crashlyticsReady()
{
    return firebaseCrashReporterSlot().load() != nullptr;
}

void FirebaseCrashReporter::setUserIdentifier(const QString& id)
{
    firebaseCrashReporterRun([&id](CrashReporter& reporter) { reporter.setUserIdentifier(id); });
}

void FirebaseCrashReporter::log(const QString& message)
{
    firebaseCrashReporterRun([&message](CrashReporter& reporter) { reporter.log(message); });
}

void FirebaseCrashReporter::setCustomKey(const QString& key, const QString& value)
{
    firebaseCrashReporterRun([&key, &value](CrashReporter& reporter) { reporter.setCustomKey(key, value); });
}

void identifyCrashUser(const QString& userId)
{
    FirebaseCrashReporter::setUserIdentifier(userId);
}

void clearCrashUser()
{
    FirebaseCrashReporter::setUserIdentifier(QString());
}

} // namespace tolvik
