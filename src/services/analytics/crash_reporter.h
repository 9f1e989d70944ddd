#pragma once

#include "utils/time/instant.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QString>

#include <memory>

namespace tolvik {

struct CrashReport
{
    QString id; // also the file name without ".json"
    QString path;
    Instant time;
    bool fatal = false;
    QString error;
    QString stack;
    QString appVersion;
    QString platform;
    QString userId;          // empty when none was set
    QStringList logLines;    // oldest first
    QList<QPair<QString, QString>> customKeys;
};

// Keeps one JSON file per error in a local folder, newest N only, so a crash
// can be looked at (or sent) after the next start.
class CrashReporter
{
public:
    static constexpr int kDefaultMaxReports = 20;

    // folder: empty means defaultFolder().
    explicit CrashReporter(QString folder = QString(), int maxReports = kDefaultMaxReports);
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // <app data>/crash_reports
    static QString defaultFolder();
    const QString& folder() const;
    // Defaults to QCoreApplication::applicationVersion().
    void setAppVersion(const QString& version);

    // What the next reports carry besides the error: the user, the last
    // kMaxLogLines log lines and custom keys (a key set again is replaced).
    static constexpr int kMaxLogLines = 64;
    void setUserIdentifier(const QString& userId);
    void log(const QString& message);
    void setCustomKey(const QString& key, const QString& value);

    // Writes a report and drops the oldest beyond the limit. Returns the new
    // report's id, or an empty string when it could not be written.
    QString write(const QString& error, const QString& stack, bool fatal);
    // The same, but one error text writes at most once a minute (Clock): a burst of
    // one error is one report. Empty when held back.
    static constexpr int kRepeatWindowMs = 60'000;
    QString writeLimited(const QString& error, const QString& stack, bool fatal);
    // For an error the process aborts on at once (qFatal, an uncaught exception):
    // with fatal signals reported, the abort's report gives this error (one report
    // per crash); else a fatal report is written now.
    void writeBeforeAbort(const QString& error, const QString& stack);
    // Newest first; files that cannot be read are left out.
    QList<CrashReport> reports() const;
    // Only ids of this folder's reports are accepted, never a path.
    bool remove(const QString& id);
    void removeAll();

    // Makes this reporter write a fatal report for uncaught exceptions
    // (std::terminate) and qFatal, and a non-fatal one for qCritical; the
    // handlers that were there before still run afterwards.
    static void installHandlers(CrashReporter& reporter);
    static void uninstallHandlers();

    // Makes a fatal signal (a crash, or one sent by another process) write one fatal
    // report into this folder, with the crashing thread's stack and what the next
    // reports carry, before the process dies of it. Only one reporter does at a time;
    // false in sanitizer builds (their own report is better).
    bool reportFatalSignals();
    // At start: the reports a crash wrote get their stack demangled, what it left
    // half-written goes and the oldest beyond the limit too. Returns the ids of
    // those crashes' reports.
    QStringList completeFatalReports();

    // The current thread's call stack, one frame a line (best effort).
    static QString captureStack(int skipFrames = 0);

private:
    struct Private;
    std::unique_ptr<Private> _d;
};

} // namespace tolvik
