#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One terminal session (or other run) on one computer. The least of the record: the fields the
// task terminals read, every one read leniently.
struct TerminalExecution
{
    QString id;
    QString executionRunId;
    QString kind;
    QString status = QStringLiteral("queued");
    qint64 attempt = 0;
    std::optional<QString> title;
    std::optional<QString> location; // "provenance"."location"
    bool native = false;             // "provenance"."native"
    std::optional<QString> computerId;

    // None unless an object with a text "id".
    static std::optional<TerminalExecution> fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const TerminalExecution&) const = default;
};

// The attempts of one terminal job, possibly kept with a task.
struct TerminalRun
{
    QString id;
    std::optional<QString> owningTaskId;
    QList<TerminalExecution> executions; // in the backend's order

    // None unless an object with a text "id"; executions that are not records are skipped.
    static std::optional<TerminalRun> fromJson(const Json& value);
    Json toJson() const;

    // The execution of the greatest attempt (the first on ties); none without executions.
    std::optional<TerminalExecution> latest() const;
    // The latest titled execution's title, else the location of a native latest one, else "Terminal".
    QString label() const;
    // Some execution is an interactive terminal session.
    bool isTerminal() const;
    bool operator==(const TerminalRun&) const = default;
};

} // namespace tolvik
