#pragma once

#include <QString>

namespace tolvik {

class CrashReporter;

// The crash-report helpers every feature calls. They write through the local
// crash reporter once start-up installed one; before that (or after it was
// removed) every call is dropped, never queued. None of them throws.
class FirebaseCrashReporter
{
public:
    FirebaseCrashReporter() = delete;

    // nullptr: no crash reporting configured.
    static void install(CrashReporter* reporter);
    // Asked afresh on every call.
    static bool crashlyticsReady();

    static void setUserIdentifier(const QString& id);
    static void log(const QString& message);
    static void setCustomKey(const QString& key, const QString& value);
};

// Sets the crash reports' user to the id.
void identifyCrashUser(const QString& userId);
// Sets the crash reports' user to the empty text.
void clearCrashUser();

} // namespace tolvik
