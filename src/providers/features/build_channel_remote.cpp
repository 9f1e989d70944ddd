#include "providers/features/build_channel_remote.h"
#include "providers/features/workspace_source.h"

#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

namespace tolvik {

void WorkspaceSource::updateTeamBuildChannel(const QString& teamId, const QString& channel)
{
    if (isDisposed())
        return;
    WorkspaceSnapshot next = state();
    bool found = false;
    for (WorkspaceTeam& team : next.teams) {
        if (team.id == teamId) {
            team.buildChannel = channel;
            found = true;
        }
    }
    if (found)
        setState(std::move(next));
}

namespace {

void buildChannelRemoteLogFailure(const char* why)
{
    qCDebug(logCategory("features.channel")) << "setBuildChannel failed:" << why;
}

} // namespace

QCoro::Task<bool> BackendBuildChannelRemote::setBuildChannel(QString teamId, QString channel)
{
    try {
        const BackendJsonClient client(_tokens);
        const QString path = QStringLiteral("/teams/") + BackendJsonClient::pathPart(teamId) + QStringLiteral("/build-channel");
        Json body = Json::object();
        body["channel"] = channel.toStdString();
        auto patching = client.patch(path, std::move(body));
        co_await std::move(patching);
        co_return true;
    } catch (const std::exception& error) {
        buildChannelRemoteLogFailure(error.what());
    } catch (...) {
        buildChannelRemoteLogFailure("unknown error");
    }
    co_return false;
}

} // namespace tolvik

namespace tolvik {

std::optional<BuildChannel> workspaceBuildChannelOf(const WorkspaceSnapshot& snapshot)
{
    if (!snapshot.activeWorkspaceId)
        return std::nullopt;
    for (const WorkspaceTeam& team : snapshot.teams) {
        if (team.id == *snapshot.activeWorkspaceId)
            return team.buildChannel ? tryParseBuildChannel(*team.buildChannel) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvik
