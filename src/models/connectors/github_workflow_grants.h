#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

namespace tolvik {

// One workflow file of one repository the assistant may start; unattended:
// without asking first.
struct GitHubWorkflowGrant
{
    QString id;
    QString repo;
    QString workflow;
    bool unattended = false;

    static GitHubWorkflowGrant fromJson(const Json& json);
    Json toJson() const;
    // The same permission: the same id, or the same repository ignoring
    // letter case and the same workflow file exactly.
    bool samePermissionAs(const GitHubWorkflowGrant& other) const;
    bool operator==(const GitHubWorkflowGrant&) const = default;
};

struct GitHubWorkflowGrants
{
    bool canManage = false;
    QList<GitHubWorkflowGrant> grants;

    static GitHubWorkflowGrants fromJson(const Json& json);
    Json toJson() const;
    GitHubWorkflowGrants copyWith(QList<GitHubWorkflowGrant> nextGrants) const;
    bool operator==(const GitHubWorkflowGrants&) const = default;
};

} // namespace tolvik
