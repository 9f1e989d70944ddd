#pragma once

#include "core/computers/terminal_recording.h"
#include "models/computers/terminal_answers.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

// A backend refusal as a pane shows it.
struct TerminalPaneFailure
{
    QString message;      // shown unchanged
    bool expired = false; // it ran out or was removed for good: the pane says so and offers nothing
};

// A downloaded file of a session's computer.
struct TerminalPaneFile
{
    QString name;
    QByteArray bytes;
};

// Where a download was written.
struct TerminalPaneSaved
{
    std::optional<QString> path; // none: nothing was written
    QString location;            // "Downloads" or "App Documents folder"
    QString name;
};

// What the viewer's side panes and the recording player read from a session. The account's
// terminal endpoints fill it in the app; tests and galleries give their own. Each read may fail;
// `backendFailure` tells a backend refusal (its message, its status) from any other failure.
struct TerminalPaneSource
{
    std::function<QCoro::Task<TerminalFolder>(QString executionId, QString path)> listFiles;
    std::function<QCoro::Task<TerminalFileText>(QString executionId, QString path)> readText;
    std::function<QCoro::Task<TerminalPaneFile>(QString executionId, QString path)> readFile;
    // Throws when nothing could be written.
    std::function<TerminalPaneSaved(const QByteArray& bytes, const QString& name)> save;
    std::function<QCoro::Task<TerminalDiff>(QString executionId)> diff;
    std::function<QCoro::Task<Recording>(QString executionId)> recording;
    std::function<std::optional<TerminalPaneFailure>(const std::exception_ptr&)> backendFailure;

    std::optional<TerminalPaneFailure> refusal(const std::exception_ptr& failure) const
    {
        return backendFailure ? backendFailure(failure) : std::nullopt;
    }
};

// One pane read's answer, or the sentence the pane shows for its failure.
template<typename T>
struct TerminalPaneRead
{
    std::optional<T> value;
    QString error; // set when `value` is not
};

// Starts and awaits one read (none: the pane has no source for it); a failure reads as the
// backend's refusal, else as `otherwise`. Everything is taken by value: the pane may be gone
// when the read ends.
template<typename T>
QCoro::Task<TerminalPaneRead<T>> terminalPaneRead(std::function<QCoro::Task<T>()> start,
                                                  std::function<std::optional<TerminalPaneFailure>(const std::exception_ptr&)> refusal,
                                                  QString otherwise)
{
    TerminalPaneRead<T> read;
    std::exception_ptr failure;
    try {
        if (!start)
            throw std::runtime_error("no source for this read");
        QCoro::Task<T> reading = start();
        read.value = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const std::optional<TerminalPaneFailure> refused = refusal ? refusal(failure) : std::nullopt;
        read.error = refused ? refused->message : std::move(otherwise);
    }
    co_return read;
}

} // namespace tolvik
