#include "models/connectors/github_workflow_grants.h"

#include "models/common/record_json.h"
#include "models/common/record_json_lists.h"
#include "models/connectors/github_records_json.h"

namespace tolvik {

GitHubWorkflowGrant GitHubWorkflowGrant::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubWorkflowGrant grant;
    grant.id = record_json::textForm(json, "id");
    grant.repo = record_json::textOr(json, "repo", QString());
    grant.workflow = record_json::textOr(json, "workflow", QString());
    grant.unattended = record_json::trueOnly(json, "unattended");
    return grant;
}

Json GitHubWorkflowGrant::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["repo"] = repo.toStdString();
    json["workflow"] = workflow.toStdString();
    json["unattended"] = unattended;
    return json;
}

bool GitHubWorkflowGrant::samePermissionAs(const GitHubWorkflowGrant& other) const
{
    return id == other.id || (repo.compare(other.repo, Qt::CaseInsensitive) == 0 && workflow == other.workflow);
}

GitHubWorkflowGrants GitHubWorkflowGrants::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GitHubWorkflowGrants result;
    result.canManage = record_json::trueOnly(json, "can_manage");
    result.grants = github_json::objectList<GitHubWorkflowGrant>(json, "grants");
    return result;
}

Json GitHubWorkflowGrants::toJson() const
{
    Json json = Json::object();
    json["can_manage"] = canManage;
    json["grants"] = record_json::listJson(grants);
    return json;
}

GitHubWorkflowGrants GitHubWorkflowGrants::copyWith(QList<GitHubWorkflowGrant> nextGrants) const
{
    GitHubWorkflowGrants next = *this;
    next.grants = std::move(nextGrants);
    return next;
}

} // namespace tolvik
