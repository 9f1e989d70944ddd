// The workspace GitHub App and the user's GitHub username, under "/api/v1":
//   GET|PUT /github/me                          {"login", "connected_login"}; PUT {"login": text or null}
//   GET     /github/installations?team_id=       {"configured", "can_manage", "installations"}
//   POST    /github/installations/install-url    {"team_id"} -> {"url"}: the stand-in's own
//           "/stand-in/github/install?state=" page, which links the installation once
//   POST    /github/installations/link-url       {"team_id", "account"} -> {"url"}
//   DELETE  /github/installations/{id}?team_id=  unlinks one installation
//   GET     /github/repositories?team_id=&q=&after=&limit=   pages of at most 100 with "next"
//   GET|PUT /github/workflow-grants              PUT merges the same permission (repo ignoring case, file)
//   DELETE  /github/workflow-grants/{id}?team_id=
//   GET|PUT /repositories/pr-settings            the repositories' pull-request rules
// Members read; owners and admins ("can_manage") change. Kept under the meta keys
// "github_identity:<user>", "github_installations:<team>", "github_repositories:<team>",
// "github_workflow_grants:<team>" and "repository_pr_settings:<team>".
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

QString githubRole(Store& store, const QString& teamId, const QString& userId)
{
    return store.teamRole(teamId, userId).value_or(QString());
}

bool githubManages(Store& store, const QString& teamId, const QString& userId)
{
    const QString role = githubRole(store, teamId, userId);
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

HttpResponse githubNotMember()
{
    return HttpResponse::detailText(403, QStringLiteral("Not a member of this workspace."));
}

HttpResponse githubNotManager()
{
    return HttpResponse::detailText(403, QStringLiteral("Only workspace admins can change the GitHub app."));
}

bool githubLoginValid(const QString& login)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9]|-(?=[A-Za-z0-9])){0,38}")));
    return pattern.match(login).hasMatch();
}

bool githubRepoValid(const QString& repo)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9._-]*/[A-Za-z0-9][A-Za-z0-9._-]*")));
    return pattern.match(repo).hasMatch();
}

bool githubWorkflowValid(const QString& workflow)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+\\.ya?ml")));
    return pattern.match(workflow).hasMatch();
}

QString githubOrigin(const HttpRequest& request)
{
    const QByteArray host = request.header("Host");
    return QStringLiteral("http://") + (host.isEmpty() ? QStringLiteral("127.0.0.1") : QString::fromLatin1(host));
}

// Takes the entries with that "id" out of the list; false when there were none.
bool githubEraseById(Json& list, const std::string& id)
{
    const auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&id](const Json& entry) { return entry.is_object() && entry.value("id", "") == id; }),
               list.end());
    return list.size() != before;
}

Json githubStoredList(Store& store, const QString& key)
{
    Json list = store.metaJson(key, Json::array());
    return list.is_array() ? list : Json::array();
}

Json githubInstallationsOf(Store& store, const QString& teamId)
{
    Json app = store.metaJson(QStringLiteral("github_installations:") + teamId,
                              Json{{"configured", true}, {"installations", Json::array()}});
    if (!app.is_object())
        app = Json{{"configured", true}, {"installations", Json::array()}};
    if (!app.contains("installations") || !app["installations"].is_array())
        app["installations"] = Json::array();
    return app;
}

// The team of a body or query, and the caller's right to it.
std::optional<HttpResponse> githubAccess(ApiContext& context, const QString& teamId, const QString& userId, bool change)
{
    if (teamId.isEmpty() || githubRole(context.store, teamId, userId).isEmpty())
        return githubNotMember();
    if (change && !githubManages(context.store, teamId, userId))
        return githubNotManager();
    return std::nullopt;
}

void registerGitHubIdentityRoutes(Router& router, ApiContext& context)
{
    auto identity = [&context](const QString& userId) {
        const Json stored = context.store.metaJson(QStringLiteral("github_identity:") + userId, Json::object());
        Json connected = nullptr;
        for (const Json& account : context.store.metaJson(QStringLiteral("oauth_accounts:") + userId, Json::array())) {
            if (account.is_object() && account.value("provider", "") == "github" && account.contains("account_label"))
                connected = account["account_label"];
        }
        return Json{{"login", stored.is_object() && stored.contains("login") ? stored["login"] : Json()},
                    {"connected_login", connected}};
    };
    router.add("GET", QStringLiteral("/api/v1/github/me"),
               withBearer(context, [identity](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, identity(user.userId));
    }));
    router.add("PUT", QStringLiteral("/api/v1/github/me"),
               withBearer(context, [&context, identity](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const Json login = body->value("login", Json());
        if (!login.is_null() && (!login.is_string() || !githubLoginValid(fromStd(login.get<std::string>()))))
            return HttpResponse::detailText(422, QStringLiteral("That is not a valid GitHub username."));
        context.store.setMetaJson(QStringLiteral("github_identity:") + user.userId, Json{{"login", login}});
        return HttpResponse::json(200, identity(user.userId));
    }));
}

void registerGitHubInstallationRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/github/installations"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, false))
            return *refusal;
        Json answer = githubInstallationsOf(context.store, teamId);
        const bool configured = answer.value("configured", true) == true;
        answer["configured"] = configured;
        answer["can_manage"] = configured && githubManages(context.store, teamId, user.userId);
        return HttpResponse::json(200, answer);
    }));

    auto urlRoute = [&context](bool link) {
        return withBearer(context, [&context, link](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            const std::optional<RequestBody> body = requestObject(request, &refusal);
            if (!body)
                return refusal;
            const QString teamId = jsonString(*body, "team_id");
            if (auto denied = githubAccess(context, teamId, user.userId, true))
                return *denied;
            if (githubInstallationsOf(context.store, teamId).value("configured", true) != true)
                return HttpResponse::detailText(409, QStringLiteral("The GitHub app is not set up on this server."));
            QString account = QStringLiteral("acme-demo");
            if (link) {
                account = jsonString(*body, "account");
                if (!githubLoginValid(account))
                    return HttpResponse::detailText(422, QStringLiteral("That is not a valid GitHub account name."));
            }
            // The page links only what this answer allowed, once.
            const QString state = QUuid::createUuid().toString(QUuid::Id128);
            context.store.setMetaJson(QStringLiteral("github_install_state:") + state,
                                      Json{{"team_id", toStd(teamId)}, {"account", toStd(account)}});
            const QString url = githubOrigin(request) + QStringLiteral("/stand-in/github/install?state=") + state;
            return HttpResponse::json(200, Json{{"url", toStd(url)}});
        });
    };
    router.add("POST", QStringLiteral("/api/v1/github/installations/install-url"), urlRoute(false));
    router.add("POST", QStringLiteral("/api/v1/github/installations/link-url"), urlRoute(true));

    // The stand-in playing GitHub: the install page links the account it was issued for.
    router.add("GET", QStringLiteral("/stand-in/github/install"), [&context](const HttpRequest& request) {
        const QString key = QStringLiteral("github_install_state:") + request.queryValue(QStringLiteral("state"));
        const Json grant = context.store.metaJson(key, Json());
        if (!grant.is_object())
            return HttpResponse::bytes(404, "This GitHub link has expired.", "text/plain; charset=utf-8");
        context.store.setMetaJson(key, Json());
        const QString teamId = jsonString(grant, "team_id");
        Json app = githubInstallationsOf(context.store, teamId);
        const int number = int(app["installations"].size()) + 1;
        app["installations"].push_back(Json{{"id", toStd(QStringLiteral("gh-link-") + QUuid::createUuid().toString(QUuid::Id128).left(8))},
                                            {"installation_id", 40000 + number},
                                            {"account_login", grant["account"]},
                                            {"account_type", "Organization"},
                                            {"repository_selection", "all"},
                                            {"suspended", false}});
        context.store.setMetaJson(QStringLiteral("github_installations:") + teamId, app);
        return HttpResponse::bytes(200, "Installed. You can close this window and go back to Tolvik.",
                                   "text/plain; charset=utf-8");
    });

    router.add("DELETE", QStringLiteral("/api/v1/github/installations/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, true))
            return *refusal;
        Json app = githubInstallationsOf(context.store, teamId);
        Json& list = app["installations"];
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        if (!githubEraseById(list, id))
            return HttpResponse::detailText(404, QStringLiteral("That installation is not linked to this workspace."));
        context.store.setMetaJson(QStringLiteral("github_installations:") + teamId, app);
        return HttpResponse::noContent();
    }));
}

void registerGitHubRepositoryRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/github/repositories"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, false))
            return *refusal;
        const QString q = request.queryValue(QStringLiteral("q")).trimmed();
        bool limitOk = false;
        int limit = request.queryValue(QStringLiteral("limit")).toInt(&limitOk);
        limit = limitOk && limit > 0 ? std::min(limit, 100) : 100;
        bool afterOk = true;
        const int offset = request.hasQueryValue(QStringLiteral("after"))
                               ? request.queryValue(QStringLiteral("after")).toInt(&afterOk)
                               : 0;
        if (!afterOk || offset < 0)
            return HttpResponse::detailText(400, QStringLiteral("Unknown cursor."));
        Json matching = Json::array();
        for (const Json& repo : githubStoredList(context.store, QStringLiteral("github_repositories:") + teamId)) {
            if (q.isEmpty() || fromStd(repo.value("full_name", "")).contains(q, Qt::CaseInsensitive))
                matching.push_back(repo);
        }
        Json page = Json::array();
        for (int i = offset; i < int(matching.size()) && i < offset + limit; ++i)
            page.push_back(matching[size_t(i)]);
        const int end = offset + limit;
        return HttpResponse::json(200, Json{{"repositories", page},
                                            {"next", end < int(matching.size()) ? Json(std::to_string(end)) : Json()}});
    }));
}

void registerGitHubGrantRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/github/workflow-grants"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, false))
            return *refusal;
        return HttpResponse::json(
            200, Json{{"can_manage", githubManages(context.store, teamId, user.userId)},
                      {"grants", githubStoredList(context.store, QStringLiteral("github_workflow_grants:") + teamId)}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/github/workflow-grants"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (auto denied = githubAccess(context, teamId, user.userId, true))
            return *denied;
        const QString repo = jsonString(*body, "repo");
        const QString workflow = jsonString(*body, "workflow");
        if (!githubRepoValid(repo))
            return HttpResponse::detailText(422, QStringLiteral("That is not a repository name (owner/name)."));
        if (!githubWorkflowValid(workflow))
            return HttpResponse::detailText(422, QStringLiteral("That is not a workflow file name."));
        const bool unattended = body->value("unattended", Json()) == true;
        const QString key = QStringLiteral("github_workflow_grants:") + teamId;
        Json grants = githubStoredList(context.store, key);
        for (Json& grant : grants) {
            if (fromStd(grant.value("repo", "")).compare(repo, Qt::CaseInsensitive) == 0
                && fromStd(grant.value("workflow", "")) == workflow) {
                grant["unattended"] = unattended;
                context.store.setMetaJson(key, grants);
                return HttpResponse::json(200, grant);
            }
        }
        const Json grant{{"id", toStd(QStringLiteral("wg-") + QUuid::createUuid().toString(QUuid::Id128).left(12))},
                         {"repo", toStd(repo)},
                         {"workflow", toStd(workflow)},
                         {"unattended", unattended}};
        grants.push_back(grant);
        context.store.setMetaJson(key, grants);
        return HttpResponse::json(200, grant);
    }));

    router.add("DELETE", QStringLiteral("/api/v1/github/workflow-grants/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, true))
            return *refusal;
        const QString key = QStringLiteral("github_workflow_grants:") + teamId;
        Json grants = githubStoredList(context.store, key);
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        if (!githubEraseById(grants, id))
            return HttpResponse::detailText(404, QStringLiteral("That workflow grant does not exist."));
        context.store.setMetaJson(key, grants);
        return HttpResponse::noContent();
    }));
}

void registerRepositoryPrSettingRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/repositories/pr-settings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        if (auto refusal = githubAccess(context, teamId, user.userId, false))
            return *refusal;
        return HttpResponse::json(
            200, Json{{"repositories", githubStoredList(context.store, QStringLiteral("repository_pr_settings:") + teamId)}});
    }));

    router.add("PUT", QStringLiteral("/api/v1/repositories/pr-settings"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const QString teamId = jsonString(*body, "team_id");
        if (auto denied = githubAccess(context, teamId, user.userId, true))
            return *denied;
        const std::string repository = body->value("repository", "");
        const auto autoStart = body->find("pr_auto_start");
        if (autoStart != body->end() && !autoStart->is_boolean())
            return HttpResponse::detailText(422, QStringLiteral("pr_auto_start must be true or false."));
        const auto room = body->find("pr_results_room_id");
        if (room != body->end() && !room->is_string() && !room->is_null())
            return HttpResponse::detailText(422, QStringLiteral("pr_results_room_id must be a room id."));
        const QString key = QStringLiteral("repository_pr_settings:") + teamId;
        Json rules = githubStoredList(context.store, key);
        for (Json& rule : rules) {
            if (rule.value("repository", "") != repository)
                continue;
            if (room != body->end()) {
                const std::optional<RoomRecord> target =
                    room->is_string() ? context.store.room(fromStd(room->get<std::string>())) : std::nullopt;
                if (room->is_string() && (!target || target->teamId != teamId))
                    return HttpResponse::detailText(422, QStringLiteral("That room is not in this workspace."));
                rule["pr_results_room_id"] = *room;
            }
            if (autoStart != body->end())
                rule["pr_auto_start"] = *autoStart;
            if (rule.value("pr_auto_start", false) == true && rule.value("pr_results_room_id", Json()).is_null())
                return HttpResponse::detailText(422, QStringLiteral("Choose a results room first."));
            context.store.setMetaJson(key, rules);
            return HttpResponse::json(200, rule);
        }
        return HttpResponse::detailText(404, QStringLiteral("That repository has no pull request rules here."));
    }));
}

} // namespace

void standInSetGitHubApp(Store& store, const QString& teamId, const Json& app)
{
    store.setMetaJson(QStringLiteral("github_installations:") + teamId, app);
}

void standInSetGitHubRepositories(Store& store, const QString& teamId, const Json& repositories)
{
    store.setMetaJson(QStringLiteral("github_repositories:") + teamId, repositories);
}

void standInSetRepositoryPrSettings(Store& store, const QString& teamId, const Json& rules)
{
    store.setMetaJson(QStringLiteral("repository_pr_settings:") + teamId, rules);
}

void standInSeedDemoGitHub(Store& store, const QString& teamId)
{
    standInSetGitHubApp(store, teamId, Json::parse(R"({"configured": true, "installations": [
        {"id": "gh-link-demo-1", "installation_id": 40001, "account_login": "acme-labs", "account_type": "Organization",
         "repository_selection": "all", "suspended": false},
        {"id": "gh-link-demo-2", "installation_id": 40002, "account_login": "ada-dev", "account_type": "User",
         "repository_selection": "selected", "suspended": false}]})"));
    standInSetGitHubRepositories(store, teamId, Json::parse(R"([
        {"full_name": "acme-labs/api", "private": true, "default_branch": "main"},
        {"full_name": "acme-labs/web", "private": true, "default_branch": "main"},
        {"full_name": "acme-labs/docs", "private": false, "default_branch": "gh-pages"},
        {"full_name": "ada-dev/dotfiles", "private": false, "default_branch": "master"}])"));
    standInSetRepositoryPrSettings(store, teamId, Json::parse(R"([
        {"repository": "acme-labs/api", "pr_auto_start": false, "pr_results_room_id": null},
        {"repository": "acme-labs/web", "pr_auto_start": false, "pr_results_room_id": null}])"));
    store.setMetaJson(QStringLiteral("github_workflow_grants:") + teamId, Json::parse(R"([
        {"id": "wg-demo-1", "repo": "acme-labs/api", "workflow": "deploy.yml", "unattended": false}])"));
}

void registerGitHubRoutes(Router& router, ApiContext& context)
{
    registerGitHubIdentityRoutes(router, context);
    registerGitHubInstallationRoutes(router, context);
    registerGitHubRepositoryRoutes(router, context);
    registerGitHubGrantRoutes(router, context);
    registerRepositoryPrSettingRoutes(router, context);
}

} // namespace tolvik::devbackend
