// Configured agents, skill imports and the model list:
//
//   GET   /chat/agents?limit=&team_id=       {"items": [...]}: the scope's default agent ("is_default": true)
//                                            then its agents, oldest first. No team id, or the caller's
//                                            personal team, is the caller's own agents; a workspace's id
//                                            lists its agents to its members (403 otherwise).
//   POST  /chat/agents                       {"display_name", "kind", "team_id"}: a new agent.
//   PATCH /chat/agents/{actor}               "display_name", "seat_team_ids", "model" ("" = default),
//                                            "skill_tags", and "brief" with "brief_base_content_sha256":
//                                            a base other than the stored hash is refused 409
//                                            {"error": {"code": "document_modified"}}.
//   POST  /chat/agents/{actor}/archive, /restore (409 when already so)
//   POST  /skills/import?dry_run=true|false  "files" ([{"path", "content"}]) or a seeded "source_url";
//                                            each "<name>/" folder is one skill, importable when it
//                                            holds a Markdown file. A commit publishes the chosen skills
//                                            under "tag" and, with "agent_id", gives the agent the tag
//                                            (and a brief when it had none).
//   GET   /skills/published?team_id=         {"skills": [{"key", "tags"}]}
//   GET   /agent/available-models            {"providers": [{"provider", "models": [{"id", "label"}]}]}
//
// Agents live under the store's meta key "configured_agents" (actor id -> record), published skills
// under "published_skills", seeded repositories under "skill_repo:<address>". A seat change answers
// "more_rooms": true while "configured_agents_more_rooms" counts down (standInAnswerMoreRooms).
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QCryptographicHash>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

const QString kAgentsMetaKey = QStringLiteral("configured_agents");
const QString kPublishedSkillsKey = QStringLiteral("published_skills");
const QString kMoreRoomsKey = QStringLiteral("configured_agents_more_rooms");

Json agentRoutesMeta(Store& store, const QString& key, Json fallback)
{
    const std::optional<QString> stored = store.meta(key);
    if (!stored)
        return fallback;
    Json value = Json::parse(stored->toStdString(), nullptr, false);
    return value.is_discarded() ? fallback : value;
}

void agentRoutesPutMeta(Store& store, const QString& key, const Json& value)
{
    store.setMeta(key, QString::fromStdString(value.dump()));
}

QString agentRoutesSha256(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

std::optional<QString> agentRoutesRole(Store& store, const QString& teamId, const QString& userId)
{
    return store.teamRole(teamId, userId);
}

bool agentRoutesIsPersonalTeam(Store& store, const QString& teamId, const QString& userId)
{
    const std::optional<TeamRecord> team = store.team(teamId);
    return team && team->teamType == QLatin1String("personal") && team->createdBy == userId;
}

bool agentRoutesCanEdit(Store& store, const Json& agent, const QString& userId)
{
    if (jsonString(agent, "kind") == QLatin1String("workspace")) {
        const std::optional<QString> role = agentRoutesRole(store, jsonString(agent, "team_id"), userId);
        return jsonString(agent, "owner_id") == userId
               || (role && (*role == QLatin1String("owner") || *role == QLatin1String("admin")));
    }
    return jsonString(agent, "owner_id") == userId;
}

bool agentRoutesCanSee(Store& store, const Json& agent, const QString& userId)
{
    if (jsonString(agent, "kind") == QLatin1String("workspace"))
        return agentRoutesRole(store, jsonString(agent, "team_id"), userId).has_value();
    return jsonString(agent, "owner_id") == userId;
}

// The list item and reply form of one stored agent.
Json agentRoutesWire(Store& store, const Json& agent, const QString& userId)
{
    const bool canEdit = agentRoutesCanEdit(store, agent, userId);
    Json wire{{"actor_id", agent.value("actor_id", "")},
              {"display_name", agent.value("display_name", "")},
              {"kind", agent.value("kind", "personal")},
              {"team_id", agent.contains("team_id") ? agent["team_id"] : Json(nullptr)},
              {"brief_document_id", agent.value("brief_document_id", "")},
              {"brief_title", agent.value("display_name", "") + " brief"},
              {"brief", agent.value("brief", "")},
              {"brief_content_sha256", agent.contains("brief_content_sha256") ? agent["brief_content_sha256"] : Json(nullptr)},
              {"brief_trashed", false},
              {"brief_can_edit", canEdit},
              {"can_edit", canEdit},
              {"seat_team_ids", agent.value("seat_team_ids", Json::array())},
              {"model", agent.contains("model") ? agent["model"] : Json(nullptr)},
              {"skill_tags", agent.value("skill_tags", Json::array())}};
    return wire;
}

std::optional<Json> agentRoutesStringList(const RequestBody& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_array())
        return std::nullopt;
    for (const Json& element : *it) {
        if (!element.is_string())
            return std::nullopt;
    }
    return *it;
}

// A stored agent the caller may change; the refusal otherwise.
std::optional<Json> agentRoutesEditable(Store& store, const QString& actorId, const QString& userId,
                                        HttpResponse* refusal)
{
    const Json agents = agentRoutesMeta(store, kAgentsMetaKey, Json::object());
    const auto it = agents.find(toStd(actorId));
    if (it == agents.end() || !agentRoutesCanSee(store, *it, userId)) {
        *refusal = HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("Agent not found"), {});
        return std::nullopt;
    }
    if (!agentRoutesCanEdit(store, *it, userId)) {
        *refusal = HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                           QStringLiteral("You cannot change this agent"), {});
        return std::nullopt;
    }
    return *it;
}

void agentRoutesStore(Store& store, const Json& agent)
{
    Json agents = agentRoutesMeta(store, kAgentsMetaKey, Json::object());
    agents[agent.value("actor_id", "")] = agent;
    agentRoutesPutMeta(store, kAgentsMetaKey, agents);
}

// One skill folder of an import: its files under "<name>/".
struct AgentRoutesSkill
{
    QString path;
    Json files = Json::array();
    Json skippedFiles = Json::array();
    QString markdown;
};

QString agentRoutesDescription(const QString& markdown)
{
    for (const QString& raw : markdown.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line == QLatin1String("---"))
            continue;
        if (line.startsWith(QLatin1String("description:")))
            return line.mid(12).trimmed();
        return line;
    }
    return {};
}

HttpResponse agentRoutesImport(ApiContext& context, const HttpRequest& request, const AuthContext& user)
{
    HttpResponse refusal;
    const std::optional<RequestBody> body = requestObject(request, &refusal);
    if (!body)
        return refusal;
    const QString tag = jsonString(*body, "tag");
    if (tag.isEmpty())
        return HttpResponse::fieldIssue(422, QStringLiteral("tag"), QStringLiteral("Field required"), QStringLiteral("missing"));
    const bool dryRun = request.queryValue(QStringLiteral("dry_run")) != QLatin1String("false");

    Json files;
    QString commit;
    if (hasString(*body, "source_url")) {
        const Json repo = agentRoutesMeta(context.store, QStringLiteral("skill_repo:") + jsonString(*body, "source_url"), Json());
        if (!repo.is_object())
            return HttpResponse::detailText(404, QStringLiteral("Repository not found"));
        files = repo.value("files", Json::array());
        commit = QString::fromStdString(repo.value("commit", ""));
    } else {
        files = body->value("files", Json::array());
        if (!files.is_array() || files.empty())
            return HttpResponse::detailText(422, QStringLiteral("Give files or a source_url"));
    }

    QList<AgentRoutesSkill> skills;
    QString digest;
    for (const Json& file : files) {
        const QString path = jsonString(file, "path");
        const QString content = jsonString(file, "content");
        digest += path + QLatin1Char('\n') + content;
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        if (slash <= 0 || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        const QString folder = path.left(slash);
        auto it = std::find_if(skills.begin(), skills.end(), [&](const AgentRoutesSkill& s) { return s.path == folder; });
        if (it == skills.end()) {
            skills.append(AgentRoutesSkill{folder});
            it = skills.end() - 1;
        }
        if (content.size() > 100000) {
            it->skippedFiles.push_back(Json{{"path", toStd(path)}, {"reason", "too_large"}});
            continue;
        }
        it->files.push_back(Json{{"path", toStd(path)}, {"chars", content.size()}});
        if (path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive) && it->markdown.isEmpty())
            it->markdown = content;
    }
    if (commit.isEmpty())
        commit = agentRoutesSha256(digest).left(12);
    const std::optional<Json> chosen = agentRoutesStringList(*body, "paths");

    Json skillRows = Json::array();
    QStringList imported;
    int skipped = 0;
    for (const AgentRoutesSkill& skill : skills) {
        QString description = agentRoutesDescription(skill.markdown);
        const bool shortened = description.size() > 160;
        if (shortened)
            description = description.left(160);
        Json row{{"path", toStd(skill.path)}, {"key", toStd(skill.path.toLower())}, {"description", toStd(description)},
                 {"description_shortened", shortened}, {"files", skill.files}, {"skipped_files", skill.skippedFiles}};
        const bool wanted = !chosen || std::find(chosen->begin(), chosen->end(), Json(toStd(skill.path))) != chosen->end();
        if (skill.markdown.isEmpty()) {
            row["status"] = "skipped";
            row["reason"] = "no Markdown file";
            ++skipped;
        } else if (!wanted) {
            row["status"] = "skipped";
            row["reason"] = "not chosen";
            ++skipped;
        } else {
            row["status"] = dryRun ? "importable" : "imported";
            imported.append(skill.path.toLower());
        }
        if (dryRun && !skill.markdown.isEmpty())
            row["status"] = "importable";
        skillRows.push_back(row);
    }

    Json reply{{"tag", toStd(tag)}, {"commit", toStd(commit)}, {"skills", skillRows},
               {"imported", dryRun ? 0 : imported.size()}, {"skipped", skipped}};
    if (dryRun) {
        reply["effect"] = toStd(QStringLiteral("%1 of %2 skills can be imported as \"%3\".")
                                    .arg(imported.size()).arg(skills.size()).arg(tag));
        return HttpResponse::json(200, reply);
    }

    const QString teamId = jsonString(*body, "team_id");
    Json published = agentRoutesMeta(context.store, kPublishedSkillsKey, Json::array());
    for (const QString& key : imported)
        published.push_back(Json{{"key", toStd(key)}, {"tags", Json::array({toStd(tag)})}, {"team_id", toStd(teamId)},
                                 {"owner_id", toStd(user.userId)}});
    agentRoutesPutMeta(context.store, kPublishedSkillsKey, published);
    reply["effect"] = toStd(QStringLiteral("Imported %1 skills as \"%2\".").arg(imported.size()).arg(tag));

    if (hasString(*body, "agent_id")) {
        HttpResponse denied;
        std::optional<Json> agent = agentRoutesEditable(context.store, jsonString(*body, "agent_id"), user.userId, &denied);
        if (!agent)
            return denied;
        Json tags = agent->value("skill_tags", Json::array());
        if (std::find(tags.begin(), tags.end(), Json(toStd(tag))) == tags.end())
            tags.push_back(toStd(tag));
        (*agent)["skill_tags"] = tags;
        bool briefWritten = false;
        if (agent->value("brief", "").empty() && !imported.isEmpty()) {
            const QString brief = QStringLiteral("Use the \"%1\" skills: %2.").arg(tag, imported.join(QStringLiteral(", ")));
            (*agent)["brief"] = toStd(brief);
            (*agent)["brief_content_sha256"] = toStd(agentRoutesSha256(brief));
            briefWritten = true;
        }
        agentRoutesStore(context.store, *agent);
        reply["agent"] = Json{{"id", agent->value("actor_id", "")}, {"skill_tags", tags},
                              {"brief", agent->value("brief", "")}, {"brief_written", briefWritten}};
    }
    return HttpResponse::json(200, reply);
}

} // namespace

void standInPutConfiguredAgent(Store& store, const Json& agent)
{
    agentRoutesStore(store, agent);
}

void standInAnswerMoreRooms(Store& store, int times)
{
    store.setMeta(kMoreRoomsKey, QString::number(std::max(0, times)));
}

void standInPutSkillRepository(Store& store, const QString& address, const QString& commit, const Json& files)
{
    agentRoutesPutMeta(store, QStringLiteral("skill_repo:") + address, Json{{"commit", toStd(commit)}, {"files", files}});
}

void registerConfiguredAgentRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/chat/agents"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const int limit = queryInt(request, QStringLiteral("limit"), 100, 1, 100);
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        const bool personal = teamId.isEmpty() || agentRoutesIsPersonalTeam(context.store, teamId, user.userId);
        if (!personal && !agentRoutesRole(context.store, teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace"), {});
        Json items = Json::array();
        // The scope's own assistant, which the agent settings do not list.
        items.push_back(Json{{"actor_id", toStd(QStringLiteral("assistant-") + user.userId)},
                             {"display_name", "Assistant"}, {"kind", personal ? "personal" : "workspace"},
                             {"is_default", true}});
        const Json stored = agentRoutesMeta(context.store, kAgentsMetaKey, Json::object());
        for (const auto& [actorId, agent] : stored.items()) {
            if (agent.value("archived", false) || int(items.size()) >= limit)
                continue;
            const bool workspace = jsonString(agent, "kind") == QLatin1String("workspace");
            const bool listed = personal ? !workspace && jsonString(agent, "owner_id") == user.userId
                                         : workspace && jsonString(agent, "team_id") == teamId;
            if (listed)
                items.push_back(agentRoutesWire(context.store, agent, user.userId));
        }
        return HttpResponse::json(200, Json{{"items", items}});
    }));

    router.add("POST", QStringLiteral("/api/v1/chat/agents"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const bool workspace = jsonString(*body, "kind") == QLatin1String("workspace");
        const QString teamId = jsonString(*body, "team_id");
        if (workspace && teamId.isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("team_id"), QStringLiteral("Field required"), QStringLiteral("missing"));
        if (workspace && !agentRoutesRole(context.store, teamId, user.userId))
            return HttpResponse::errorForm(403, QStringLiteral("forbidden"), QStringLiteral("Not a member of this workspace"), {});
        Json agent{{"actor_id", toStd(QStringLiteral("agent-") + newUuid())},
                   {"display_name", body->value("display_name", "")},
                   {"kind", workspace ? "workspace" : "personal"},
                   {"owner_id", toStd(user.userId)},
                   {"brief_document_id", toStd(QStringLiteral("doc-") + newUuid())},
                   {"brief", ""},
                   {"brief_content_sha256", nullptr},
                   {"seat_team_ids", Json::array()},
                   {"skill_tags", Json::array()}};
        if (workspace)
            agent["team_id"] = toStd(teamId);
        agentRoutesStore(context.store, agent);
        Json reply = agentRoutesWire(context.store, agent, user.userId);
        reply["more_rooms"] = false;
        reply["brief_included"] = true;
        return HttpResponse::json(201, reply);
    }));

    router.add("PATCH", QStringLiteral("/api/v1/chat/agents/{actor}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        std::optional<Json> agent = agentRoutesEditable(context.store, request.params.value(QStringLiteral("actor")),
                                                        user.userId, &refusal);
        if (!agent)
            return refusal;
        if (body->contains("display_name")) {
            if (!(*body)["display_name"].is_string())
                return HttpResponse::fieldIssue(422, QStringLiteral("display_name"), QStringLiteral("Input should be a valid string"), QStringLiteral("string_type"));
            (*agent)["display_name"] = toStd(jsonString(*body, "display_name").trimmed());
        }
        bool seatsChanged = false;
        for (const char* key : {"seat_team_ids", "skill_tags"}) {
            if (!body->contains(key))
                continue;
            const std::optional<Json> list = agentRoutesStringList(*body, key);
            if (!list)
                return HttpResponse::fieldIssue(422, QString::fromLatin1(key), QStringLiteral("Input should be a valid list"), QStringLiteral("list_type"));
            (*agent)[key] = *list;
            seatsChanged = seatsChanged || std::string_view(key) == "seat_team_ids";
        }
        if (body->contains("model")) {
            const QString model = jsonString(*body, "model");
            (*agent)["model"] = model.isEmpty() ? Json(nullptr) : Json(toStd(model));
        }
        bool briefIncluded = false;
        if (body->contains("brief")) {
            const Json stored = agent->value("brief_content_sha256", Json(nullptr));
            const Json base = body->value("brief_base_content_sha256", Json(nullptr));
            if (stored != base)
                return HttpResponse::errorForm(409, QStringLiteral("document_modified"),
                                               QStringLiteral("The brief was changed by someone else."), {});
            const QString brief = jsonString(*body, "brief");
            (*agent)["brief"] = toStd(brief);
            (*agent)["brief_content_sha256"] = toStd(agentRoutesSha256(brief));
            briefIncluded = true;
        }
        agentRoutesStore(context.store, *agent);
        bool moreRooms = false;
        if (seatsChanged) {
            const int left = context.store.meta(kMoreRoomsKey).value_or(QStringLiteral("0")).toInt();
            moreRooms = left > 0;
            if (moreRooms)
                standInAnswerMoreRooms(context.store, left - 1);
        }
        Json reply = agentRoutesWire(context.store, *agent, user.userId);
        reply["content_sha256"] = reply["brief_content_sha256"];
        reply["more_rooms"] = moreRooms;
        reply["brief_included"] = briefIncluded;
        return HttpResponse::json(200, reply);
    }));

    for (const bool archiving : {true, false}) {
        const QString path = QStringLiteral("/api/v1/chat/agents/{actor}/") + (archiving ? QStringLiteral("archive") : QStringLiteral("restore"));
        router.add("POST", path, withBearer(context, [&context, archiving](const HttpRequest& request, const AuthContext& user) {
            HttpResponse refusal;
            std::optional<Json> agent = agentRoutesEditable(context.store, request.params.value(QStringLiteral("actor")),
                                                            user.userId, &refusal);
            if (!agent)
                return refusal;
            if (agent->value("archived", false) == archiving)
                return HttpResponse::errorForm(409, archiving ? QStringLiteral("already_archived") : QStringLiteral("not_archived"),
                                               archiving ? QStringLiteral("The agent is archived already.")
                                                         : QStringLiteral("The agent is not archived."), {});
            (*agent)["archived"] = archiving;
            agentRoutesStore(context.store, *agent);
            return HttpResponse::noContent();
        }));
    }

    router.add("POST", QStringLiteral("/api/v1/skills/import"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return agentRoutesImport(context, request, user);
    }));

    router.add("GET", QStringLiteral("/api/v1/skills/published"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString teamId = request.queryValue(QStringLiteral("team_id"));
        Json skills = Json::array();
        for (const Json& skill : agentRoutesMeta(context.store, kPublishedSkillsKey, Json::array())) {
            const QString skillTeam = jsonString(skill, "team_id");
            const bool visible = skillTeam.isEmpty() ? jsonString(skill, "owner_id") == user.userId
                                                     : agentRoutesRole(context.store, skillTeam, user.userId).has_value();
            if (visible && (teamId.isEmpty() || skillTeam == teamId))
                skills.push_back(Json{{"key", skill.value("key", "")}, {"tags", skill.value("tags", Json::array())}});
        }
        return HttpResponse::json(200, Json{{"skills", skills}});
    }));

    router.add("GET", QStringLiteral("/api/v1/agent/available-models"),
               withBearer(context, [](const HttpRequest&, const AuthContext&) {
        const Json providers = Json::array({
            Json{{"provider", "auto"}, {"models", Json::array({Json{{"id", "auto"}, {"label", "Automatic"}}})}},
            Json{{"provider", "anthropic"},
                 {"models", Json::array({Json{{"id", "claude-sonnet"}, {"label", "Claude Sonnet"}},
                                         Json{{"id", "claude-haiku"}, {"label", "Claude Haiku"}}})}},
            Json{{"provider", "openai"},
                 {"models", Json::array({Json{{"id", "gpt-4o"}, {"label", "GPT-4o"}}, Json{{"id", "gpt-4o-mini"}}})}},
        });
        return HttpResponse::json(200, Json{{"providers", providers}});
    }));
}

} // namespace tolvik::devbackend
