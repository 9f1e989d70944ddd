#pragma once

#include "core/computers/terminal_recording.h"
#include "models/computers/terminal_answers.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

// A backend refusal as a pane shows it.
struct TerminalPaneFailure
{
    QString message; // shown unchanged
    std::optional<int> status;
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

} // namespace tolvik
