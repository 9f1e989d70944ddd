#pragma once

#include "models/teams/group_records.h"
#include "models/teams/my_teams.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "models/teams/team_writes.h"
#include "models/teams/workspace_settings_records.h"
#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvik {

class HttpTransport;
class TeamCacheHelper;
struct HttpResponse;

// A direct GET to the backend answered with a status it does not accept:
// "GET <path> failed: <status>".
class TeamClientError : public BackendApiException
{
public:
    TeamClientError(const QString& path, int status);
    int status() const { return BackendApiException::status().value_or(0); }
};

// The answer of addTranscriptWord.
struct TranscriptWordAdded
{
    bool added = true;
    QString word;
};

// Everything the service speaks through; the constructor refuses a missing one.
struct TeamServiceOptions
{
    HttpTransport* transport = nullptr;
    TeamCacheHelper* cache = nullptr;
    std::function<std::optional<QString>()> currentUserId;  // none while signed out
    // A valid access token for the signed-in session; none: the request goes without one.
    std::function<QCoro::Task<std::optional<QString>>()> accessToken;
    // The session's token as it is, for the JSON calls; none: they send nothing.
    std::function<std::optional<QString>()> currentToken;
};

// The one client of the backend's team endpoints: teams, members, groups,
// invitations, modules, settings, and the workspace's own server. Most calls
// answer a value that screens can show (a boolean, a result map with
// "success" and "error", an empty list) instead of throwing; those that throw
// say so. Every request has a time limit: 30 s, provisioning its own.
class TeamService
{
public:
    static constexpr qint64 kRequestTimeoutMs = 30'000;
    static constexpr qint64 kProvisionRequestTimeoutMs = 90'000;
    static constexpr qint64 kProvisionPollIntervalMs = 5'000;
    static constexpr qint64 kProvisionPollTimeoutMs = 15'000;
    static constexpr qint64 kProvisionDeadlineMs = 600'000;
    static constexpr int kMembersChunkSize = 200;
    static constexpr int kGroupPageSize = 100;
    static constexpr int kGroupPageLimit = 20;
    static constexpr const char* kHostingProviderName = kTeamHostingProviderName;


    // std::invalid_argument without a transport, a cache or a user source.
    explicit TeamService(TeamServiceOptions options);
    ~TeamService();
    TeamService(const TeamService&) = delete;
    TeamService& operator=(const TeamService&) = delete;

    std::optional<QString> currentUserId() const;

    // Teams. getMyTeams, getTeamById and getSubTeams throw on failure.
    [[nodiscard]] QCoro::Task<TeamsWithRoles> getMyTeams();
    [[nodiscard]] QCoro::Task<std::optional<Team>> getTeamById(QString teamId);
    [[nodiscard]] QCoro::Task<QList<Team>> getSubTeams(QString workspaceId);
    [[nodiscard]] QCoro::Task<Json> createTeam(QString name, std::optional<QString> description, QString projectName,
                                               TeamType teamType);
    [[nodiscard]] QCoro::Task<bool> updateTeamName(QString teamId, QString name);
    [[nodiscard]] QCoro::Task<bool> setTeamMissionDoc(QString teamId, std::optional<QString> documentId);
    [[nodiscard]] QCoro::Task<Json> deleteTeam(QString teamId);
    [[nodiscard]] QCoro::Task<bool> setBuildChannel(QString teamId, QString channel);
    // Throws refusals.
    [[nodiscard]] QCoro::Task<QStringList> setModule(QString teamId, QString moduleId, bool enabled);
    [[nodiscard]] QCoro::Task<bool> setShareHistoryWithNewMembers(QString teamId, bool enabled);
    [[nodiscard]] QCoro::Task<WorkspaceAiLimit> getWorkspaceAiLimit(QString teamId);
    [[nodiscard]] QCoro::Task<WorkspaceAiLimit> setWorkspaceAiLimit(QString teamId, std::optional<double> limitInr);
    [[nodiscard]] QCoro::Task<TranscriptWords> getTranscriptWords(QString teamId);
    [[nodiscard]] QCoro::Task<TranscriptWordAdded> addTranscriptWord(QString teamId, QString word);
    [[nodiscard]] QCoro::Task<void> removeTranscriptWord(QString teamId, QString word);

    // Members.
    [[nodiscard]] QCoro::Task<QList<TeamMember>> getTeamMembers(QString teamId);
    [[nodiscard]] QCoro::Task<QMap<QString, QList<TeamMember>>> getMembersForTeams(QStringList teamIds);
    [[nodiscard]] QCoro::Task<QList<TeamMember>> getTeamMembersCacheFirst(QString teamId);
    [[nodiscard]] QCoro::Task<bool> removeMember(QString teamId, QString userId);
    // None when the signed-in user left; else why not (an answered refusal keeps the backend's words).
    [[nodiscard]] QCoro::Task<std::optional<BackendError>> leaveTeam(QString teamId);
    [[nodiscard]] QCoro::Task<Json> updateMemberRole(QString teamId, QString userId, QString role);
    [[nodiscard]] QCoro::Task<Json> shareFullHistory(QString teamId, QString userId);

    // Groups of a workspace.
    // At most kGroupPageLimit pages; a cursor given twice ends the read.
    [[nodiscard]] QCoro::Task<GroupSummaryList> listGroupSummaries(QString workspaceId);
    [[nodiscard]] QCoro::Task<Json> readGroup(QString workspaceId, QString groupId);
    [[nodiscard]] QCoro::Task<GroupSummary> readGroupSummary(QString workspaceId, QString groupId);
    [[nodiscard]]
    QCoro::Task<std::optional<Team>> createGroup(QString workspaceId, std::optional<QString> parentGroupId);
    [[nodiscard]] QCoro::Task<bool> updateGroup(QString workspaceId, QString groupId, Json changes);
    // None when deleted, else the sentence to show.
    [[nodiscard]] QCoro::Task<std::optional<QString>> deleteGroup(QString workspaceId, QString groupId);
    [[nodiscard]]
    QCoro::Task<std::optional<QList<GroupMemberEffect>>> setGroupMembers(QString workspaceId, QString groupId,
                                                                         QList<GroupMemberAddition> additions,
                                                                         std::optional<QString> moveToGroupId,
                                                                         QStringList removals, bool shareHistory);
    [[nodiscard]] QCoro::Task<QMap<QString, QStringList>> getGroupGuests(QString workspaceId);

    // Invitations (plain key-value records as the backend sends them).
    [[nodiscard]] QCoro::Task<Json> createInvite(QString teamId, CreateInviteOptions options);
    [[nodiscard]] QCoro::Task<QList<Json>> getTeamInvites(QString teamId);
    [[nodiscard]] QCoro::Task<bool> cancelInvite(QString teamId, QString inviteId);
    [[nodiscard]] QCoro::Task<bool> resendInvite(QString teamId, QString inviteId);
    [[nodiscard]] QCoro::Task<QList<Json>> getMyInvites();
    [[nodiscard]] QCoro::Task<std::optional<Json>> resolveInviteToken(QString token);
    [[nodiscard]] QCoro::Task<Json> acceptInvite(QString inviteId);
    [[nodiscard]] QCoro::Task<bool> declineInvite(QString inviteId);
    static bool isPendingInviteStatus(const QString& status);

    // The workspace's own server (workspace_server.cpp). None throws.
    [[nodiscard]] QCoro::Task<Json> provisionServer(QString workspaceId);
    [[nodiscard]] QCoro::Task<Json> startServer(QString workspaceId);
    [[nodiscard]] QCoro::Task<Json> stopServer(QString workspaceId);
    [[nodiscard]] QCoro::Task<Json> destroyServer(QString workspaceId);
    [[nodiscard]] QCoro::Task<std::optional<Json>> getServerConfig(QString workspaceId);
    [[nodiscard]] QCoro::Task<bool> updateServerConfig(QString workspaceId, ServerConfigChanges changes);
    // The one progress listener of provisioning; whoever installs it removes it.
    void setProvisionProgress(std::function<void(const QString&)> listener);
    // "CLOUD_BACKEND_URL", else "BACKEND_URL", else the built-in address;
    // throws EnvNotInitializedError before the environment is loaded.
    static QString serverBaseUrl();

    // Answer readers.
    static TeamsWithRoles teamsWithRoles(const Json& body);
    // Drops the groups inside workspaces; their roles stay.
    static TeamsWithRoles myTeamsFromBody(const Json& body);
    static QList<TeamMember> membersFromBody(const Json& body);
    // The refusal text of an answer body, if it has one.
    static std::optional<QString> extractDetail(const QByteArray& body);

private:
    struct Impl;

    // A request to `url` with the standard headers; throws TransportError when
    // no status came.
    [[nodiscard]]
    QCoro::Task<HttpResponse> request(QByteArray method, QString url, std::optional<Json> body, qint64 timeoutMs);
    [[nodiscard]]
    QCoro::Task<HttpResponse> apiRequest(QByteArray method, QString pathAfterApi, std::optional<Json> body = {});
    // G: the answer for 200 (or 404 when allowed); TeamClientError otherwise.
    [[nodiscard]] QCoro::Task<HttpResponse> getChecked(QString pathAfterApi, bool allowNotFound = false);
    [[nodiscard]] QCoro::Task<bool> patchTeam(QString teamId, Json body);
    [[nodiscard]]
    QCoro::Task<Json> serverCall(QByteArray method, QString workspaceId, QString suffix, bool creditsAware);
    void reportProgress(const QString& text) const;

    std::unique_ptr<Impl> _d;
};

} // namespace tolvik
