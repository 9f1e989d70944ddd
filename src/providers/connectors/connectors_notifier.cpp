#include "providers/connectors/connectors_notifier.h"

#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/connectors/workspace_channels_service.h"

#include <QPointer>

namespace tolvik {

namespace connectors_notifier_detail {

const QString kSlackVendor = QStringLiteral("slack");

std::optional<WorkspaceVendorChannel> listedChannel(const ConnectorsState& state, const QString& vendor,
                                                    const QString& channelId)
{
    const auto channels = state.workspaceChannels.constFind(vendor);
    if (channels == state.workspaceChannels.cend())
        return std::nullopt;
    for (const WorkspaceVendorChannel& channel : channels->channels) {
        if (channel.id == channelId)
            return channel;
    }
    return std::nullopt;
}

} // namespace connectors_notifier_detail

ConnectorsNotifier::ConnectorsNotifier(ActiveTeamId activeTeamId, WorkspaceChannelsService* service)
    : StateNotifier(ConnectorsState{}), _activeTeamId(std::move(activeTeamId)), _service(service)
{
}

std::optional<QString> ConnectorsNotifier::activeTeam() const
{
    return _activeTeamId ? _activeTeamId() : std::nullopt;
}

WorkspaceChannelsService& ConnectorsNotifier::service() const
{
    return _service ? *_service : WorkspaceChannelsService::instance();
}

QCoro::Task<bool> ConnectorsNotifier::loadWorkspaceConnection(QString vendor)
{
    QPointer<ConnectorsNotifier> self(this);
    const std::optional<QString> teamId = activeTeam();
    if (!teamId || teamId->isEmpty())
        co_return false;
    WorkspaceChannelsService& channels = service();
    std::optional<WorkspaceConnection> connection;
    try {
        connection = co_await channels.fetchConnection(*teamId, vendor);
    } catch (const std::exception&) {
        co_return false; // the caller shows what it had
    }
    if (!self || self->isDisposed() || self->activeTeam() != teamId)
        co_return false;
    ConnectorsState next = self->state();
    next.workspaceConnections.insert(vendor, *connection);
    self->setState(std::move(next));
    co_return true;
}

QCoro::Task<void> ConnectorsNotifier::loadWorkspaceChannels(QString vendor)
{
    QPointer<ConnectorsNotifier> self(this);
    const std::optional<QString> teamId = activeTeam();
    if (!teamId || teamId->isEmpty())
        co_return;
    WorkspaceChannelsService& channels = service();
    const WorkspaceVendorChannels listed = co_await channels.fetchChannels(*teamId, vendor);
    if (!self || self->isDisposed() || self->activeTeam() != teamId)
        co_return;
    ConnectorsState next = self->state();
    next.workspaceChannels.insert(vendor, listed);
    self->setState(std::move(next));
}

QCoro::Task<QString> ConnectorsNotifier::mirrorWorkspaceChannel(QString vendor, QString channelId,
                                                                std::optional<QString> roomId)
{
    QPointer<ConnectorsNotifier> self(this);
    const std::optional<WorkspaceVendorChannel> channel =
        connectors_notifier_detail::listedChannel(state(), vendor, channelId);
    if (!channel)
        throw BackendApiException(404, QString::fromLatin1(BackendApiException::kNotFound),
                                  QStringLiteral("This channel is not listed here."));
    const WorkspaceVendorChannels before = state().workspaceChannels.value(vendor);
    {
        ConnectorsState next = state();
        next.workspaceChannels.insert(vendor, before.withChannels({channel->mirroredInto(roomId)}));
        setState(std::move(next));
    }
    const QString teamId = before.teamId.isEmpty() ? activeTeam().value_or(QString()) : before.teamId;
    WorkspaceChannelsService& channels = service();
    std::optional<ChannelMirrorAnswer> answer;
    std::exception_ptr failure;
    try {
        answer = co_await channels.mirrorChannel(teamId, vendor, channelId, roomId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self && !self->isDisposed()) {
            ConnectorsState next = self->state();
            next.workspaceChannels.insert(vendor, before);
            self->setState(std::move(next));
        }
        std::rethrow_exception(failure);
    }
    co_return answer->effect.value_or(QStringLiteral("Saved"));
}

QCoro::Task<QString> ConnectorsNotifier::stopMirroringRoom(QString roomId)
{
    QPointer<ConnectorsNotifier> self(this);
    const QString vendor = connectors_notifier_detail::kSlackVendor;
    co_await loadWorkspaceChannels(vendor);
    if (!self || self->isDisposed())
        co_return QString();
    std::optional<QString> mirroring;
    for (const WorkspaceVendorChannel& channel : self->state().workspaceChannels.value(vendor).channels) {
        if (channel.roomId == roomId)
            mirroring = channel.id;
    }
    if (!mirroring)
        throw BackendApiException(404, QString::fromLatin1(BackendApiException::kNotFound),
                                  QStringLiteral("Slack no longer lists the channel this room mirrors."));
    co_return co_await self->mirrorWorkspaceChannel(vendor, *mirroring, std::nullopt);
}

const Provider<ConnectorsNotifier> connectorsProvider{"connectorsProvider", [](StateContainer& container) {
    QPointer<StateContainer> owner(&container);
    return std::make_unique<ConnectorsNotifier>([owner]() -> std::optional<QString> {
        if (!owner)
            return std::nullopt;
        return owner->read(activeWorkspaceTeamIdProvider).state();
    });
}};

} // namespace tolvik
