#include "providers/teams/team_notifier.h"

#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/teams/team_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

std::shared_ptr<MissionDocumentCreator>& teamCommandsDocumentCreator()
{
    static std::shared_ptr<MissionDocumentCreator> creator;
    return creator;
}

ChatRoomsReloader& teamCommandsChatReloader()
{
    static ChatRoomsReloader reloader;
    return reloader;
}

void teamCommandsNote(const QString& line)
{
    qCDebug(logCategory("teams.commands")).noquote() << line;
}

bool teamCommandsSucceeded(const Json& answer)
{
    return JsonRead::boolean(answer, "success").value_or(false);
}

} // namespace

void installMissionDocumentCreator(std::shared_ptr<MissionDocumentCreator> creator)
{
    teamCommandsDocumentCreator() = std::move(creator);
}

std::shared_ptr<MissionDocumentCreator> installedMissionDocumentCreator()
{
    return teamCommandsDocumentCreator();
}

void installChatRoomsReloader(ChatRoomsReloader reloader)
{
    teamCommandsChatReloader() = std::move(reloader);
}

TeamNotifier::TeamNotifier(StateContainer& container, TeamService* service)
    : StateNotifier(TeamCommandStatus::idle)
    , _container(&container)
    , _service(service)
{
}

TeamService& TeamNotifier::service() const
{
    if (!_service)
        throw NotSignedInException();
    return *_service;
}

void TeamNotifier::startRefresh()
{
    if (isDisposed())
        return;
    spawn(_container->read(myTeamsProvider).refreshTeams(), "teams.commands.refresh");
}

void TeamNotifier::afterTeamChange(const QString& teamId)
{
    if (isDisposed())
        return;
    invalidateTeamDetail(*_container, teamId);
    startRefresh();
}

template <typename T>
QCoro::Task<T> TeamNotifier::thenReread(QString teamId, QCoro::Task<T> command)
{
    QPointer<TeamNotifier> self(this);
    T answer = co_await std::move(command);
    if (self)
        self->afterTeamChange(teamId);
    co_return answer;
}

QCoro::Task<std::optional<QString>> TeamNotifier::createTeam(std::optional<QString> description, QString name,
                                                             QString projectName, TeamType teamType)
{
    QPointer<TeamNotifier> self(this);
    setState(TeamCommandStatus::loading);
    TeamService& teams = service();
    const Json answer = co_await teams.createTeam(name, description, projectName, teamType);
    if (self && !self->isDisposed()) {
        self->setState(TeamCommandStatus::idle);
        self->startRefresh();
    }
    if (!teamCommandsSucceeded(answer))
        co_return std::nullopt;
    co_return JsonRead::text(answer, "team_id");
}

QCoro::Task<bool> TeamNotifier::createMissionDocument(QString content, QString teamId, QString title)
{
    QPointer<TeamNotifier> self(this);
    const std::shared_ptr<MissionDocumentCreator> creator = installedMissionDocumentCreator();
    if (!creator)
        co_return false;
    TeamService& teams = service();
    bool saved = false;
    try {
        const QString documentId = co_await creator->createDocument(content, teamId, title);
        saved = co_await teams.setTeamMissionDoc(teamId, documentId);
    } catch (const std::exception& error) {
        teamCommandsNote(QStringLiteral("mission document failed: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    if (saved && self && !self->isDisposed())
        invalidateTeamDetail(*self->_container, teamId);
    co_return saved;
}

QCoro::Task<bool> TeamNotifier::inviteMember(QString teamId, QString inviteeUserId)
{
    CreateInviteOptions options;
    options.inviteeId = inviteeUserId;
    options.role = QStringLiteral("member");
    TeamService& teams = service();
    const Json answer = co_await teams.createInvite(teamId, options);
    co_return teamCommandsSucceeded(answer);
}

QCoro::Task<std::optional<BackendError>> TeamNotifier::leaveTeam(QString teamId)
{
    return thenReread(teamId, service().leaveTeam(teamId));
}

QCoro::Task<bool> TeamNotifier::removeMember(QString teamId, QString userId)
{
    QPointer<TeamNotifier> self(this);
    TeamService& teams = service();
    const bool removed = co_await teams.removeMember(teamId, userId);
    if (!self || self->isDisposed())
        co_return removed;
    invalidateTeamDetail(*self->_container, teamId);
    // The removed member's rooms of this team leave the list.
    if (removed) {
        if (const ChatRoomsReloader reloader = teamCommandsChatReloader()) {
            try {
                reloader(*self->_container);
            } catch (const std::exception& error) {
                teamCommandsNote(QStringLiteral("room list reload failed: ") + QString::fromUtf8(error.what()));
            }
        }
    }
    co_return removed;
}

QCoro::Task<bool> TeamNotifier::deleteTeam(QString teamId)
{
    QPointer<TeamNotifier> self(this);
    TeamService& teams = service();
    const Json answer = co_await teams.deleteTeam(teamId);
    const bool deleted = teamCommandsSucceeded(answer);
    if (deleted && self)
        self->startRefresh();
    co_return deleted;
}

QCoro::Task<bool> TeamNotifier::provisionServer(QString teamId)
{
    QCoro::Task<Json> command = thenReread(teamId, service().provisionServer(teamId));
    const Json answer = co_await std::move(command);
    co_return JsonRead::text(answer, "server_url").has_value();
}

QCoro::Task<bool> TeamNotifier::startServer(QString teamId)
{
    QCoro::Task<Json> command = thenReread(teamId, service().startServer(teamId));
    const Json answer = co_await std::move(command);
    co_return teamCommandsSucceeded(answer);
}

QCoro::Task<bool> TeamNotifier::stopServer(QString teamId)
{
    QCoro::Task<Json> command = thenReread(teamId, service().stopServer(teamId));
    const Json answer = co_await std::move(command);
    co_return teamCommandsSucceeded(answer);
}

QCoro::Task<bool> TeamNotifier::destroyServer(QString teamId)
{
    QCoro::Task<Json> command = thenReread(teamId, service().destroyServer(teamId));
    const Json answer = co_await std::move(command);
    co_return teamCommandsSucceeded(answer);
}

QCoro::Task<bool> TeamNotifier::updateServerConfig(QString teamId, ServerConfigChanges changes)
{
    return thenReread(teamId, service().updateServerConfig(teamId, changes));
}

const Provider<TeamNotifier> teamNotifierProvider{
    "teamNotifierProvider", [](StateContainer& container) {
        return std::make_unique<TeamNotifier>(container, teamsAccountOf(container).service);
    }};

} // namespace tolvik
