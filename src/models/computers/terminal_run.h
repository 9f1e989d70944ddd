#pragma once

#include "models/computers/terminal_workspace.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One terminal session (or other run) on one computer. Read from the backend's object: "id" is
// required (no record without it), the plain fields strictly (a wrong type throws
// RecordFormatError), "provenance", "title" and "error" leniently.
struct TerminalExecution
{
    QString id;
    QString executionRunId;
    QString kind; // "terminal" for an interactive session
    QString status = QStringLiteral("queued");
    qint64 attempt = 0;
    // Who holds the keyboard after taking it over.
    std::optional<QString> controllerUserId;
    std::optional<QString> controllerViewerId;
    std::optional<QString> controllerDeviceId;
    std::optional<QString> controllerPlatform;
    std::optional<QString> location; // "provenance"."location"
    bool native = false;             // "provenance"."native"
    std::optional<QString> title;
    std::optional<QString> computerId;
    std::optional<QString> reason; // "error"."reason"
    std::optional<TerminalWorkspace> workspace;

    static std::optional<TerminalExecution> fromJson(const Json& value);
    Json toJson() const;

    // "completed", "failed" or "cancelled".
    bool finished() const;
    // Merges the data of a live status change: controller keys missing from it clear the field.
    TerminalExecution withChange(const Json& data) const;
    // A reported workspace; its pull request is kept from the old one only while the head stays.
    TerminalExecution withWorkspace(const TerminalWorkspace& next) const;
    bool operator==(const TerminalExecution&) const = default;
};

// The attempts of one terminal job, possibly kept with a task.
struct TerminalRun
{
    QString id;
    std::optional<QString> owningTaskId;
    QList<TerminalExecution> executions; // in the backend's order
    std::optional<Instant> createdAt;
    std::optional<QString> prompt; // the first open request's; never cached

    static std::optional<TerminalRun> fromJson(const Json& value);
    // The cache form; carries no prompt.
    Json toJson() const;

    // The execution of the greatest attempt (the first on ties); none without executions.
    std::optional<TerminalExecution> latest() const;
    // The latest titled execution's title, else the location of a native latest one, else "Terminal".
    QString label() const;
    // Some execution is an interactive terminal session.
    bool isTerminal() const;
    // Every execution with that id replaced in place; one not in the run is not added.
    TerminalRun withExecution(const TerminalExecution& execution) const;
    bool operator==(const TerminalRun&) const = default;
};

// "Working", "Needs you", "Done", ... for the status; none for a status this build does not know.
std::optional<QString> executionStatusLabel(const TerminalExecution& execution,
                                            const std::optional<QString>& viewingUserId);
// "your Mac", "your iPhone", ... "another device".
QString controllerDeviceLabel(const std::optional<QString>& platform);

} // namespace tolvik
