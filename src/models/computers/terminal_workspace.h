#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A server listening on a session's computer.
struct ListeningPort
{
    qint64 port = 0;
    std::optional<QString> address;
    std::optional<QString> process;
    bool operator==(const ListeningPort&) const = default;
};

// The pull request a session's branch has.
struct SessionPullRequest
{
    qint64 number = 0;
    std::optional<QString> title;
    std::optional<QString> url;
    bool operator==(const SessionPullRequest&) const = default;
};

// The git state of an execution's working folder.
struct TerminalWorkspace
{
    std::optional<QString> branch;
    std::optional<QString> head;
    std::optional<QString> repository;
    qint64 changedFiles = 0;
    qint64 added = 0;
    qint64 removed = 0;
    QList<ListeningPort> ports;
    std::optional<SessionPullRequest> pullRequest;
    std::optional<QString> title;

    // None unless an object. Throws RecordFormatError when a strictly read key has another type.
    static std::optional<TerminalWorkspace> fromJson(const Json& value);
    Json toJson() const;

    // "head:changed:added:removed" ("null" for no head): tells that the workspace changed.
    QString revision() const;
    TerminalWorkspace withPullRequest(std::optional<SessionPullRequest> pr) const;
    bool operator==(const TerminalWorkspace&) const = default;
};

} // namespace tolvik
