#pragma once

#include <QAnyStringView>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <string_view>

// Every component logs under "tolvik.<component>", e.g. "tolvik.chat.send", so
// one filter rule can silence or enable the whole application or one corner of it.
//
// A component that logs often declares its category once in its .cpp:
//     TOLVIK_LOGGING_CATEGORY(lcChatSend, "chat.send")
//     ...
//     qCDebug(lcChatSend) << "sending" << id;
// (the function name must be unique in the program: unity builds merge files).
// Code that logs rarely can use tolvik::logCategory("chat.send") instead.
#define TOLVIK_LOGGING_CATEGORY(name, component) Q_LOGGING_CATEGORY(name, "tolvik." component)

namespace tolvik {

// The category "tolvik.<component>", created on first use and kept for the life
// of the process (Qt keeps a pointer to every live category).
const QLoggingCategory& logCategory(std::string_view component);

// One line under "tolvik.<component>". For coroutines: their frames cannot
// hold the helpers the qC* macros declare.
void logWarning(std::string_view component, const QString& text);
void logInfo(std::string_view component, const QString& text);

// Release builds keep warnings and errors of "tolvik.*" and drop debug and info
// output; development builds show everything. QT_LOGGING_RULES still wins.
void configureLogging(bool release);
// The same, decided by how this code was built (NDEBUG / QT_NO_DEBUG).
void configureLogging();

// A debug line "[tag] message" under "tolvik.debug", for quick tagged traces
// that release builds must not print.
void debugTagged(QStringView tag, const QString& message);

// Inside a catch block: logs "<what> failed: <the caught error's text>" under
// `category`. A plain function, so coroutines can call it (the logging macros'
// locals must not live in a coroutine frame). Never put secrets in `what`.
void logCaughtFailure(const QLoggingCategory& category, QAnyStringView what, QtMsgType type = QtWarningMsg);
// The same line for a failure held in an exception_ptr, outside any catch block.
void logStoredFailure(const QLoggingCategory& category, QAnyStringView what, const std::exception_ptr& failure,
                      QtMsgType type = QtWarningMsg);

} // namespace tolvik
