#pragma once

#include <QApplication>
#include <QString>

#include <exception>

namespace tolvik {

class Analytics;
class CrashReporter;

// Errors the process did not handle itself: Qt's own warnings and errors, and
// exceptions that reach the top of an event or a coroutine. All go to product
// analytics; once start-up installed a crash reporter, errors and uncaught
// exceptions are also written as reports (one a minute per text), while
// warnings only become the reports' log lines. A fixed list of benign
// keyboard, pointer and hit-test texts is dropped.
namespace framework_errors {

// Whether the text contains one of the six benign texts.
bool isBenign(const QString& text);

// Where reports go; nullptr analytics: Analytics::instance(); nullptr crash
// reporter: none yet (analytics only).
void setReporters(Analytics* analytics, CrashReporter* crashReporter);
CrashReporter* crashReporter();

// A framework warning: analytics as an exception; no crash report (the message
// handler keeps it among the reports' log lines). Dropped when benign.
void reportFrameworkWarning(const QString& text);
// A framework error (qCritical, failed spawned work): analytics as an exception
// and the crash writer as non-fatal, one report a minute per text. Dropped when
// benign.
void reportFrameworkError(const QString& text);
// An error nothing caught: " [Main] Unhandled zone error: " to analytics,
// and fatal to the crash writer (one report a minute per text).
void reportUncaught(const QString& text, const QString& stack = {});
void reportUncaught(const std::exception_ptr& error);
// Spawned work that ended in an exception: spawn caught and logged it and the
// process runs on, so it is no crash. A transport failure (no network, the
// server away) is expected and only logged; anything else goes to analytics
// and the crash writer as non-fatal.
void reportHandled(const std::exception_ptr& error);

// Takes Qt's warnings and errors through the filter (the handler that was
// there before still prints them); qFatal's text becomes the error of the
// report its abort writes. Spawned work that fails is reported as handled.
void install();
void uninstall();

} // namespace framework_errors

// The QApplication of the main window: an exception thrown out of an event
// handler is reported as uncaught instead of ending the process.
class GuardedApplication : public QApplication
{
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tolvik
