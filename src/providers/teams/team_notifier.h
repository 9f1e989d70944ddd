#pragma once

#include "models/teams/team_enums.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/backend/backend_error.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class TeamService;
struct ServerConfigChanges;

// Creates a team's mission document. The documents service implements it
// once it exists; until one is installed no mission document can be made.
class MissionDocumentCreator
{
public:
    virtual ~MissionDocumentCreator() = default;
    // The new document's id; throws on failure.
    [[nodiscard]] virtual QCoro::Task<QString> createDocument(QString content, QString teamId, QString title) = 0;
};

void installMissionDocumentCreator(std::shared_ptr<MissionDocumentCreator> creator);
std::shared_ptr<MissionDocumentCreator> installedMissionDocumentCreator();

// Reloads a window's chat room list. The chat state installs it; until then
// removing a member reloads no room list.
using ChatRoomsReloader = std::function<void(StateContainer&)>;
void installChatRoomsReloader(ChatRoomsReloader reloader);

enum class TeamCommandStatus { idle, loading };

// The team and workspace-server commands screens run. Each is a thin step
// over TeamService that then refreshes my teams and loads the team's detail
// again where the change shows there. Loading only while createTeam runs.
class TeamNotifier final : public StateNotifier<TeamCommandStatus>
{
public:
    explicit TeamNotifier(StateContainer& container, TeamService* service = nullptr);

    // The new team's id, or none when the backend refused.
    [[nodiscard]] QCoro::Task<std::optional<QString>> createTeam(std::optional<QString> description, QString name,
                                                                 QString projectName, TeamType teamType);
    // False on any failure (also without a document creator).
    [[nodiscard]] QCoro::Task<bool> createMissionDocument(QString content, QString teamId, QString title);
    [[nodiscard]] QCoro::Task<bool> inviteMember(QString teamId, QString inviteeUserId);
    // None when left; else why not (see TeamService::leaveTeam).
    [[nodiscard]] QCoro::Task<std::optional<BackendError>> leaveTeam(QString teamId);
    [[nodiscard]] QCoro::Task<bool> removeMember(QString teamId, QString userId);
    [[nodiscard]] QCoro::Task<bool> deleteTeam(QString teamId);
    // True when the answer names the server's address.
    [[nodiscard]] QCoro::Task<bool> provisionServer(QString teamId);
    [[nodiscard]] QCoro::Task<bool> startServer(QString teamId);
    [[nodiscard]] QCoro::Task<bool> stopServer(QString teamId);
    [[nodiscard]] QCoro::Task<bool> destroyServer(QString teamId);
    [[nodiscard]] QCoro::Task<bool> updateServerConfig(QString teamId, ServerConfigChanges changes);

private:
    TeamService& service() const;
    void startRefresh();
    void afterTeamChange(const QString& teamId);
    // Awaits a command on the team, then re-reads the team whatever it answered.
    template <typename T>
    [[nodiscard]] QCoro::Task<T> thenReread(QString teamId, QCoro::Task<T> command);

    StateContainer* _container;
    TeamService* _service;
};

extern const Provider<TeamNotifier> teamNotifierProvider;

} // namespace tolvik
