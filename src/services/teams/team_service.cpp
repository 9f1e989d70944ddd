#include "services/teams/team_service.h"

#include <QSet>
#include "services/teams/team_service_impl.h"

#include "models/common/optional_map_values.h"
#include "core/config/app_constants.h"
#include "database/teams/team_cache_helper.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/token_refresh.h"
#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_response.h"
#include "services/http/http_transport.h"
#include "services/http/transport_error.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/logging/logging.h"
#include "utils/time/iso_time.h"

#include <QSet>
#include <QUrl>

namespace tolvik {

namespace {

// Diagnostic lines (silent in release builds); a plain function so no
// logging object lives in a coroutine frame.
void teamServiceNote(const QString& line)
{
    qCDebug(logCategory("teams.service")).noquote() << line;
}

QString teamSeg(const QString& value)
{
    return BackendJsonClient::pathPart(value);
}

QString teamQueryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// A large answer is parsed on the CPU pool.
QCoro::Task<std::optional<Json>> teamBodyJson(const HttpResponse& response)
{
    return parseLargeJson(response.body);
}

// Reads an answer's object (empty when the body is not JSON or not an object) with `read`,
// parsing, reading and freeing it all on the CPU pool: a long list costs the main thread only
// the hand-over of what was read. `read` may throw; the failure reaches the caller.
template<typename Read>
[[nodiscard]] QCoro::Task<std::invoke_result_t<Read&, const Json&>> teamReadOnPool(const HttpResponse& response,
                                                                                  Read read)
{
    auto reading = runOnPool([body = response.body, read = std::move(read)]() mutable {
        const Json answer = jsonObject(parseJson(QByteArrayView(body)).value_or(Json()));
        return read(answer);
    });
    co_return co_await std::move(reading);
}

// A result map {"success": false, "error": text}.
Json teamFailure(const QString& error)
{
    return Json{{"success", false}, {"error", error.toStdString()}};
}

QString teamErrorText(const std::exception& error)
{
    if (const auto* api = plainBackendApiException(error))
        return api->message();
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transport->message();
    return QString::fromUtf8(error.what());
}

QString teamDetailOr(const HttpResponse& response, const char* fallback)
{
    return TeamService::extractDetail(response.body).value_or(QString::fromLatin1(fallback));
}

} // namespace

namespace team_service_detail {

// `alive` is the service's: the session that owns it (and the cache) may end while the read is out.
[[nodiscard]] QCoro::Task<void> refreshCachedMembers(TeamService* service, AliveGuard alive, TeamCacheHelper* cache,
                                                     QString teamId)
{
    const std::optional<QString> userId = service->currentUserId();
    // Signed out meanwhile: nothing is asked in nobody's name.
    if (!userId)
        co_return;
    const QList<TeamMember> fresh = co_await service->getTeamMembers(teamId);
    // An answer for an account that has since signed out stays out of the next one's cache.
    if (alive && service->currentUserId() == userId)
        co_await cache->saveTeamMembers(teamId, fresh);
}

} // namespace team_service_detail

TeamClientError::TeamClientError(const QString& path, int status)
    : BackendApiException(BackendError::fromAnswer(status, Json()),
                          QStringLiteral("GET %1 failed: %2").arg(path).arg(status).toStdString())
{
}

namespace {

TeamServiceOptions checkedTeamServiceOptions(TeamServiceOptions options)
{
    if (!options.transport || !options.cache || !options.currentUserId)
        throw std::invalid_argument("TeamService needs a transport, a team cache and a user source");
    return options;
}

} // namespace

TeamService::TeamService(TeamServiceOptions options)
    : _d(std::make_unique<Impl>(checkedTeamServiceOptions(std::move(options))))
{
}

TeamService::~TeamService() = default;

std::optional<QString> TeamService::currentUserId() const
{
    return _d->options.currentUserId();
}

QCoro::Task<HttpResponse> TeamService::request(QByteArray method, QString url, std::optional<Json> body,
                                               qint64 timeoutMs)
{
    HttpRequest req;
    req.method = method;
    req.url = QUrl(url);
    req.setHeader("Content-Type", "application/json");
    if (body)
        req.body = toJsonString(*body).toUtf8();
    req.timeoutMs = timeoutMs;
    // The transport sends the token only to the backend's hosts, over https
    // or to a loopback host.
    // The token may wait on a refresh and the answer on the network: the session (and this
    // service) can end meanwhile, and then nothing more of it is read.
    const AliveGuard alive = _d->alive.guard();
    std::optional<QString> token;
    if (_d->options.accessToken)
        token = co_await _d->options.accessToken();
    if (!alive)
        throw BackendApiException::notAuthenticated();
    if (token)
        req.bearerToken = *token;
    HttpResponse response = co_await _d->options.transport->send(std::move(req));
    if (!alive)
        throw BackendApiException::notAuthenticated();
    co_return response;
}

QCoro::Task<HttpResponse> TeamService::apiRequest(QByteArray method, QString pathAfterApi, std::optional<Json> body)
{
    const QString url = AppConstants::backendUrl() + QStringLiteral("/api/v1") + pathAfterApi;
    co_return co_await request(method, url, std::move(body), kRequestTimeoutMs);
}

QCoro::Task<HttpResponse> TeamService::getChecked(QString pathAfterApi, bool allowNotFound)
{
    HttpResponse response = co_await apiRequest("GET", pathAfterApi);
    if (response.status == 200 || (allowNotFound && response.status == 404))
        co_return response;
    throw TeamClientError(pathAfterApi, response.status);
}

// ---- answer readers ----

TeamsWithRoles TeamService::teamsWithRoles(const Json& body)
{
    TeamsWithRoles out;
    const Json* teams = JsonRead::field(body, "teams");
    if (!teams)
        return out;
    if (!teams->is_array())
        throw TeamFormatError("teams: expected a list");
    for (const Json& element : *teams) {
        if (!element.is_object())
            throw TeamFormatError("teams: expected objects");
        Team team = Team::fromJson(element);
        if (const std::optional<QString> role = JsonRead::text(element, "my_role"))
            out.rolesByTeamId.insert(team.id, *role);
        out.teams.append(std::move(team));
    }
    return out;
}

TeamsWithRoles TeamService::myTeamsFromBody(const Json& body)
{
    TeamsWithRoles all = teamsWithRoles(body);
    QSet<QString> groupIds;
    if (const Json* teams = JsonRead::field(body, "teams")) {
        for (const Json& element : *teams) {
            if (JsonRead::has(element, "parent_team_id"))
                groupIds.insert(JsonRead::text(element, "id").value_or(QString()));
        }
    }
    all.teams.removeIf([&](const Team& team) { return groupIds.contains(team.id); });
    return all;
}

QList<TeamMember> TeamService::membersFromBody(const Json& body)
{
    QList<TeamMember> out;
    const Json* members = JsonRead::field(body, "members");
    if (!members)
        return out;
    if (!members->is_array())
        throw TeamFormatError("members: expected a list");
    for (const Json& element : *members)
        out.append(TeamMember::fromJson(element));
    return out;
}

std::optional<QString> TeamService::extractDetail(const QByteArray& body)
{
    const std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json || !json->is_object())
        return std::nullopt;
    const Json* detail = JsonRead::field(*json, "detail");
    if (!detail)
        return std::nullopt;
    if (detail->is_object()) {
        if (const std::optional<QString> message = JsonRead::text(*detail, "message"))
            return message;
    }
    if (detail->is_string())
        return qStringFromUtf8(detail->get_ref<const std::string&>());
    return toJsonString(*detail);
}

bool TeamService::isPendingInviteStatus(const QString& status)
{
    return status == QLatin1String("pending") || status == QLatin1String("pending_in_app");
}

// ---- teams ----

QCoro::Task<TeamsWithRoles> TeamService::getMyTeams()
{
    if (!currentUserId())
        co_return TeamsWithRoles{};
    const HttpResponse response = co_await getChecked(QStringLiteral("/teams/mine"));
    std::optional<Json> body = co_await teamBodyJson(response);
    if (!body)
        throw TeamFormatError("/teams/mine: the answer is not JSON");
    if (!body->is_object())
        throw JsonFormatError("expected a JSON object");
    TeamsWithRoles mine = myTeamsFromBody(*body);
    // A long answer is freed off the main thread too.
    destroyOnPool(std::move(*body));
    co_return mine;
}

QCoro::Task<std::optional<Team>> TeamService::getTeamById(QString teamId)
{
    const QString path = QStringLiteral("/teams/") + teamSeg(teamId);
    const HttpResponse response = co_await getChecked(path, true);
    if (response.status == 404)
        co_return std::nullopt;
    co_return co_await teamReadOnPool(response, [](const Json& body) { return Team::fromJson(body); });
}

QCoro::Task<QList<Team>> TeamService::getSubTeams(QString workspaceId)
{
    const QString path = QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/sub-teams");
    const HttpResponse response = co_await getChecked(path);
    co_return co_await teamReadOnPool(response, [](const Json& body) { return teamsWithRoles(body).teams; });
}

QCoro::Task<Json> TeamService::createTeam(QString name, std::optional<QString> description, QString projectName,
                                          TeamType teamType)
{
    try {
        Json body = Json::object();
        body["name"] = name.toStdString();
        if (description)
            body["description"] = description->toStdString();
        body["team_type"] = teamTypeWire(teamType).toStdString();
        if (!projectName.isEmpty())
            body["project_name"] = projectName.toStdString();
        const HttpResponse response = co_await apiRequest("POST", QStringLiteral("/teams"), body);
        if (response.status == 201) {
            const Json answer = (co_await teamBodyJson(response)).value_or(Json());
            const Json* id = JsonRead::field(answer, "id");
            co_return Json{{"success", true}, {"team_id", id ? *id : Json()}};
        }
        co_return teamFailure(teamDetailOr(response, "Failed to create team"));
    } catch (const std::exception& error) {
        co_return teamFailure(teamErrorText(error));
    }
}

QCoro::Task<bool> TeamService::patchTeam(QString teamId, Json body)
{
    try {
        const HttpResponse response = co_await apiRequest("PATCH", QStringLiteral("/teams/") + teamSeg(teamId), body);
        co_return response.status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> TeamService::updateTeamName(QString teamId, QString name)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    co_return co_await patchTeam(teamId, body);
}

QCoro::Task<bool> TeamService::setTeamMissionDoc(QString teamId, std::optional<QString> documentId)
{
    Json body = Json::object();
    body["mission_doc_id"] = documentId ? Json(documentId->toStdString()) : Json();
    co_return co_await patchTeam(teamId, body);
}

QCoro::Task<Json> TeamService::deleteTeam(QString teamId)
{
    try {
        const HttpResponse response = co_await apiRequest("DELETE", QStringLiteral("/teams/") + teamSeg(teamId));
        if (response.status == 200)
            co_return Json{{"success", true}};
        co_return teamFailure(teamDetailOr(response, "Failed to delete team"));
    } catch (const std::exception& error) {
        co_return teamFailure(teamErrorText(error));
    }
}

QCoro::Task<bool> TeamService::setBuildChannel(QString teamId, QString channel)
{
    try {
        Json body = Json::object();
        body["channel"] = channel.toStdString();
        const HttpResponse response =
            co_await apiRequest("PATCH", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/build-channel"), body);
        if (response.isSuccess())
            co_return true;
        teamServiceNote(QStringLiteral("setBuildChannel failed: %1 %2").arg(response.status).arg(QString::fromUtf8(response.body)));
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("setBuildChannel failed: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

QCoro::Task<QStringList> TeamService::setModule(QString teamId, QString moduleId, bool enabled)
{
    Json body = Json::object();
    body["enabled"] = enabled;
    const QString path = QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/modules/") + teamSeg(moduleId);
    const Json answer = co_await _d->json.patch(path, body);
    co_return JsonRead::stringList(answer, "modules");
}

QCoro::Task<bool> TeamService::setShareHistoryWithNewMembers(QString teamId, bool enabled)
{
    try {
        Json body = Json::object();
        body["enabled"] = enabled;
        const HttpResponse response = co_await apiRequest(
            "PATCH", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/new-member-history"), body);
        if (response.isSuccess())
            co_return true;
        teamServiceNote(QStringLiteral("setShareHistoryWithNewMembers failed: %1 %2").arg(response.status).arg(QString::fromUtf8(response.body)));
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("setShareHistoryWithNewMembers failed: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

QCoro::Task<WorkspaceAiLimit> TeamService::getWorkspaceAiLimit(QString teamId)
{
    // The path is a named local: a temporary inside the awaited call is destroyed twice by GCC 12.
    const QString path = QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/ai-limit");
    const Json answer = co_await _d->json.get(path);
    co_return WorkspaceAiLimit::fromJson(jsonObject(answer));
}

QCoro::Task<WorkspaceAiLimit> TeamService::setWorkspaceAiLimit(QString teamId, std::optional<double> limitInr)
{
    Json body = Json::object();
    body["limit_inr"] = limitInr ? Json(*limitInr) : Json();
    const QString path = QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/ai-limit");
    const Json answer = co_await _d->json.patch(path, body);
    co_return WorkspaceAiLimit::fromJson(jsonObject(answer));
}

QCoro::Task<TranscriptWords> TeamService::getTranscriptWords(QString teamId)
{
    Json answer = co_await _d->json.get(QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/words"));
    // A team's vocabulary grows with its meetings.
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return TranscriptWords::fromJson(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<TranscriptWordAdded> TeamService::addTranscriptWord(QString teamId, QString word)
{
    Json body = Json::object();
    body["word"] = word.toStdString();
    const Json answer =
        co_await _d->json.post(QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/words"), body);
    TranscriptWordAdded added;
    added.added = JsonRead::boolean(answer, "added").value_or(true);
    added.word = JsonRead::text(answer, "word").value_or(word);
    co_return added;
}

QCoro::Task<void> TeamService::removeTranscriptWord(QString teamId, QString word)
{
    Json query = Json::object();
    query["word"] = word.toStdString();
    co_await _d->json.del(QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/words"), query);
}

// ---- members ----

QCoro::Task<QList<TeamMember>> TeamService::getTeamMembers(QString teamId)
{
    const QString path = QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/members");
    const HttpResponse response = co_await getChecked(path, true);
    if (response.status == 404)
        co_return QList<TeamMember>{};
    co_return co_await teamReadOnPool(response, [](const Json& body) { return membersFromBody(body); });
}

QCoro::Task<QMap<QString, QList<TeamMember>>> TeamService::getMembersForTeams(QStringList teamIds)
{
    QMap<QString, QList<TeamMember>> out;
    for (const QString& id : teamIds)
        out.insert(id, {});
    for (qsizetype start = 0; start < teamIds.size(); start += kMembersChunkSize) {
        QStringList parts;
        for (const QString& id : teamIds.mid(start, kMembersChunkSize))
            parts << QStringLiteral("team_ids=") + teamQueryValue(id);
        const HttpResponse response = co_await getChecked(QStringLiteral("/teams/members?") + parts.join(QLatin1Char('&')));
        const QMap<QString, QList<TeamMember>> read = co_await teamReadOnPool(response, [](const Json& body) {
            QMap<QString, QList<TeamMember>> lists;
            if (const Json* members = JsonRead::object(body, "members")) {
                for (auto it = members->begin(); it != members->end(); ++it) {
                    QList<TeamMember> list;
                    if (!it.value().is_array())
                        throw TeamFormatError("members: expected lists");
                    for (const Json& element : it.value())
                        list.append(TeamMember::fromJson(element));
                    lists.insert(qStringFromUtf8(it.key()), list);
                }
            }
            return lists;
        });
        out.insert(read);
    }
    co_return out;
}

QCoro::Task<QList<TeamMember>> TeamService::getTeamMembersCacheFirst(QString teamId)
{
    TeamCacheHelper& cache = *_d->options.cache;
    // Whose call this is: an answer that arrives after another account signed in is dropped.
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return QList<TeamMember>{};
    QList<TeamMember> cached;
    const AliveGuard alive = _d->alive.guard();
    try {
        cached = co_await cache.getTeamMembers(teamId);
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("cached members unreadable: ") + QString::fromUtf8(error.what()));
    }
    if (!alive || currentUserId() != userId)
        co_return QList<TeamMember>{};
    if (!cached.isEmpty()) {
        // The refresh outlives this call; its failures are not the caller's.
        spawn(team_service_detail::refreshCachedMembers(this, alive, &cache, teamId), "teams.members.refresh");
        co_return cached;
    }
    try {
        const QList<TeamMember> fresh = co_await getTeamMembers(teamId);
        if (!alive || currentUserId() != userId)
            co_return QList<TeamMember>{};
        co_await cache.saveTeamMembers(teamId, fresh);
        co_return fresh;
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("members fetch failed: ") + QString::fromUtf8(error.what()));
    }
    co_return cached;
}

QCoro::Task<bool> TeamService::removeMember(QString teamId, QString userId)
{
    try {
        const HttpResponse response = co_await apiRequest(
            "DELETE", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/members/") + teamSeg(userId));
        co_return response.status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<BackendError>> TeamService::leaveTeam(QString teamId)
{
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return BackendError::notAuthenticated();
    try {
        const HttpResponse response = co_await apiRequest(
            "DELETE", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/members/") + teamSeg(*userId));
        if (response.status == 200)
            co_return std::nullopt;
        co_return BackendError::fromResponse(response);
    } catch (const BackendApiException& error) {
        co_return error.error();
    } catch (const TransportError& error) {
        co_return BackendError::fromTransport(error);
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("leaveTeam failed: ") + QString::fromUtf8(error.what()));
        co_return BackendError::of(std::nullopt, QStringLiteral("network_error"), QStringLiteral("Couldn't reach the server"));
    }
}

QCoro::Task<Json> TeamService::updateMemberRole(QString teamId, QString userId, QString role)
{
    try {
        Json body = Json::object();
        body["role"] = role.toStdString();
        const HttpResponse response = co_await apiRequest(
            "PATCH",
            QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/members/") + teamSeg(userId) + QStringLiteral("/role"),
            body);
        if (response.status == 200)
            co_return Json{{"success", true}};
        co_return teamFailure(teamDetailOr(response, "Failed to update role"));
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("updateMemberRole failed: ") + QString::fromUtf8(error.what()));
        co_return teamFailure(QStringLiteral("Failed to update role"));
    }
}

QCoro::Task<Json> TeamService::shareFullHistory(QString teamId, QString userId)
{
    try {
        Json body = Json::object();
        body["visible_from"] = nullptr;
        const HttpResponse response = co_await apiRequest(
            "PATCH",
            QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/members/") + teamSeg(userId) + QStringLiteral("/history"),
            body);
        if (response.status == 200) {
            const Json answer = (co_await teamBodyJson(response)).value_or(Json());
            const Json* from = JsonRead::field(answer, "history_visible_from");
            const std::optional<Instant> at = parseHistoryVisibleFrom(from ? *from : Json());
            Json result{{"success", true}};
            result["history_visible_from"] = at ? Json(formatWireTime(*at).toStdString()) : Json();
            co_return result;
        }
        co_return teamFailure(teamDetailOr(response, "Failed to share history"));
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("shareFullHistory failed: ") + QString::fromUtf8(error.what()));
        co_return teamFailure(QStringLiteral("Failed to share history"));
    }
}

// ---- groups ----

QCoro::Task<GroupSummaryList> TeamService::listGroupSummaries(QString workspaceId)
{
    GroupSummaryList out;
    const QString base = QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups?limit=") +
                         QString::number(kGroupPageSize);
    std::optional<QString> cursor;
    QSet<QString> cursorsSeen;
    for (int page = 0;; ++page) {
        if (page == kGroupPageLimit) {
            out.truncated = true;
            break;
        }
        QString path = base;
        if (cursor)
            path += QStringLiteral("&cursor=") + teamQueryValue(*cursor);
        const HttpResponse response = co_await getChecked(path);
        auto [groups, next] = co_await teamReadOnPool(response, [](const Json& body) {
            std::pair<QList<GroupSummary>, std::optional<QString>> read;
            if (const Json* listed = JsonRead::field(body, "groups")) {
                if (!listed->is_array())
                    throw TeamFormatError("groups: expected a list");
                for (const Json& element : *listed)
                    read.first.append(GroupSummary::fromJson(element));
            }
            read.second = JsonRead::text(body, "next_cursor");
            return read;
        });
        out.groups.append(groups);
        // A backend that hands back a cursor it gave before would loop over the same pages.
        if (!next || next->isEmpty() || cursorsSeen.contains(*next))
            break;
        cursorsSeen.insert(*next);
        cursor = next;
    }
    co_return out;
}

QCoro::Task<Json> TeamService::readGroup(QString workspaceId, QString groupId)
{
    const HttpResponse response = co_await getChecked(QStringLiteral("/teams/") + teamSeg(workspaceId) +
                                                      QStringLiteral("/groups/") + teamSeg(groupId));
    co_return jsonObject((co_await teamBodyJson(response)).value_or(Json()));
}

QCoro::Task<GroupSummary> TeamService::readGroupSummary(QString workspaceId, QString groupId)
{
    const Json group = co_await readGroup(workspaceId, groupId);
    co_return GroupSummary::fromJson(group);
}

QCoro::Task<std::optional<Team>> TeamService::createGroup(QString workspaceId, std::optional<QString> parentGroupId)
{
    try {
        Json body{{"name", "New group"}};
        if (parentGroupId)
            body["parent_group_id"] = parentGroupId->toStdString();
        const HttpResponse response =
            co_await apiRequest("POST", QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups"), body);
        if (response.status != 201)
            co_return std::nullopt;
        Json merged = Json::object();
        merged["parent_team_id"] = parentGroupId.value_or(workspaceId).toStdString();
        const Json answer = jsonObject((co_await teamBodyJson(response)).value_or(Json()));
        for (auto it = answer.begin(); it != answer.end(); ++it)
            merged[it.key()] = it.value();
        co_return Team::fromJson(merged);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> TeamService::updateGroup(QString workspaceId, QString groupId, Json changes)
{
    try {
        const HttpResponse response = co_await apiRequest(
            "PATCH", QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups/") + teamSeg(groupId),
            changes);
        co_return response.isSuccess();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> TeamService::deleteGroup(QString workspaceId, QString groupId)
{
    try {
        const HttpResponse response = co_await apiRequest(
            "DELETE", QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups/") + teamSeg(groupId));
        if (response.isSuccess())
            co_return std::nullopt;
        if (response.status == 409)
            co_return QStringLiteral("It has groups inside it. Delete those first.");
    } catch (const std::exception&) {
    }
    co_return QStringLiteral("Couldn't delete the group");
}

QCoro::Task<std::optional<QList<GroupMemberEffect>>> TeamService::setGroupMembers(
    QString workspaceId, QString groupId, QList<GroupMemberAddition> additions, std::optional<QString> moveToGroupId,
    QStringList removals, bool shareHistory)
{
    try {
        Json add = Json::array();
        for (const GroupMemberAddition& addition : additions)
            add.push_back(Json{{"user_id", addition.userId.toStdString()}, {"role", addition.role.toStdString()}});
        Json body = Json::object();
        body["add"] = add;
        body["remove"] = team_json::textListJson(removals);
        body["share_history"] = shareHistory;
        if (moveToGroupId)
            body["move_to_group_id"] = moveToGroupId->toStdString();
        const HttpResponse response = co_await apiRequest(
            "PUT",
            QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups/") + teamSeg(groupId) + QStringLiteral("/members"),
            body);
        if (!response.isSuccess())
            co_return std::nullopt;
        QList<GroupMemberEffect> effects;
        const std::optional<Json> answer = co_await teamBodyJson(response);
        if (answer) {
            for (const Json& element : JsonRead::objectList(*answer, "effects"))
                effects.append(GroupMemberEffect::fromJson(element));
        }
        co_return effects;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<QMap<QString, QStringList>> TeamService::getGroupGuests(QString workspaceId)
{
    const HttpResponse response =
        co_await getChecked(QStringLiteral("/teams/") + teamSeg(workspaceId) + QStringLiteral("/groups/guests"));
    const Json body = jsonObject((co_await teamBodyJson(response)).value_or(Json()));
    QMap<QString, QStringList> out;
    if (const Json* guests = JsonRead::object(body, "guests")) {
        for (auto it = guests->begin(); it != guests->end(); ++it)
            out.insert(qStringFromUtf8(it.key()), JsonRead::stringList(it.value()));
    }
    co_return out;
}

// ---- invitations ----

QCoro::Task<Json> TeamService::createInvite(QString teamId, CreateInviteOptions options)
{
    try {
        Json body = Json::object();
        if (options.inviteeId)
            body["user_id"] = options.inviteeId->toStdString();
        else
            body["email_or_username"] = optionalTextValue(options.inviteeEmail);
        body["role"] = options.role.toStdString();
        body["message"] = optionalTextValue(options.message);
        if (options.shareHistory)
            body["share_history"] = *options.shareHistory;
        if (!options.groupIds.isEmpty())
            body["group_ids"] = team_json::textListJson(options.groupIds);
        const HttpResponse response =
            co_await apiRequest("POST", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/invites"), body);
        if (response.status == 200 || response.status == 201) {
            std::optional<Json> invite = co_await teamBodyJson(response);
            co_return Json{{"success", true}, {"invite", invite.value_or(Json())}};
        }
        co_return teamFailure(teamDetailOr(response, "Failed to send invite"));
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("createInvite failed: ") + QString::fromUtf8(error.what()));
        co_return teamFailure(QStringLiteral("Failed to send invite"));
    }
}

QCoro::Task<QList<Json>> TeamService::getTeamInvites(QString teamId)
{
    QList<Json> out;
    try {
        const HttpResponse response =
            co_await getChecked(QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/invites"));
        const std::optional<Json> body = co_await teamBodyJson(response);
        // The answer is the list itself, or an object holding "invites".
        const Json* list = body && body->is_array() ? &*body : (body ? JsonRead::field(*body, "invites") : nullptr);
        if (list && list->is_array()) {
            for (const Json& invite : *list) {
                if (invite.is_object() && isPendingInviteStatus(JsonRead::text(invite, "status").value_or(QString())))
                    out.append(invite);
            }
        }
    } catch (const std::exception&) {
        out.clear();
    }
    co_return out;
}

QCoro::Task<bool> TeamService::cancelInvite(QString teamId, QString inviteId)
{
    try {
        const HttpResponse response = co_await apiRequest(
            "DELETE", QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/invites/") + teamSeg(inviteId));
        co_return response.status == 200;
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("cancelInvite failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<bool> TeamService::resendInvite(QString teamId, QString inviteId)
{
    try {
        const HttpResponse response = co_await apiRequest(
            "POST",
            QStringLiteral("/teams/") + teamSeg(teamId) + QStringLiteral("/invites/") + teamSeg(inviteId) + QStringLiteral("/resend"));
        co_return response.status == 200;
    } catch (const std::exception& error) {
        teamServiceNote(QStringLiteral("resendInvite failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
}

QCoro::Task<QList<Json>> TeamService::getMyInvites()
{
    QList<Json> out;
    if (!currentUserId())
        co_return out;
    const HttpResponse response = co_await getChecked(QStringLiteral("/invites/mine"));
    const std::optional<Json> body = co_await teamBodyJson(response);
    const Json* list = body && body->is_array() ? &*body : (body ? JsonRead::field(*body, "invites") : nullptr);
    if (!list || !list->is_array())
        throw TeamFormatError("/invites/mine: expected a list");
    for (const Json& invite : *list)
        out.append(jsonObject(invite));
    co_return out;
}

QCoro::Task<std::optional<Json>> TeamService::resolveInviteToken(QString token)
{
    try {
        const HttpResponse response =
            co_await apiRequest("GET", QStringLiteral("/invites/resolve/") + teamSeg(token));
        if (response.status != 200)
            co_return std::nullopt;
        co_return jsonObject((co_await teamBodyJson(response)).value_or(Json()));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<Json> TeamService::acceptInvite(QString inviteId)
{
    if (!currentUserId())
        co_return teamFailure(QStringLiteral("Not logged in"));
    try {
        const HttpResponse response = co_await apiRequest(
            "POST", QStringLiteral("/invites/") + teamSeg(inviteId) + QStringLiteral("/accept"));
        if (response.status == 200) {
            const Json answer = (co_await teamBodyJson(response)).value_or(Json());
            const Json* teamId = JsonRead::field(answer, "team_id");
            co_return Json{{"success", true}, {"teamId", teamId ? *teamId : Json()}};
        }
        const bool wrongAccount =
            response.status == 403 && response.body.contains("\"invite_for_another_account\"");
        Json result = teamFailure(teamDetailOr(response, "Failed to accept invite"));
        result["wrongAccount"] = wrongAccount;
        co_return result;
    } catch (const std::exception& error) {
        co_return teamFailure(teamErrorText(error));
    }
}

QCoro::Task<bool> TeamService::declineInvite(QString inviteId)
{
    if (!currentUserId())
        co_return false;
    try {
        const HttpResponse response = co_await apiRequest(
            "POST", QStringLiteral("/invites/") + teamSeg(inviteId) + QStringLiteral("/decline"));
        co_return response.status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace tolvik
