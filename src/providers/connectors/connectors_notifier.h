#pragma once

#include "models/connectors/connector_accounts.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class WorkspaceChannelsService;

// The active workspace's links to outside messengers, by vendor id ("slack").
struct ConnectorsState
{
    QMap<QString, WorkspaceConnection> workspaceConnections;
    QMap<QString, WorkspaceVendorChannels> workspaceChannels;

    bool operator==(const ConnectorsState&) const = default;
};

// The connectors' state holder, as far as the rooms' channel mirroring uses it.
class ConnectorsNotifier final : public StateNotifier<ConnectorsState>
{
public:
    using ActiveTeamId = std::function<std::optional<QString>()>;

    // Null service: the process-wide one.
    explicit ConnectorsNotifier(ActiveTeamId activeTeamId, WorkspaceChannelsService* service = nullptr);

    // True when the connection was read and stored; false without an active
    // workspace or on failure. Never throws. A workspace switch meanwhile
    // keeps the answer out of the state.
    [[nodiscard]] QCoro::Task<bool> loadWorkspaceConnection(QString vendor);
    // Nothing without an active workspace; a failure leaves the list as it was.
    [[nodiscard]] QCoro::Task<void> loadWorkspaceChannels(QString vendor);
    // Mirrors the channel into the room (none stops it), shown at once and
    // put back on failure; the server's "effect", else "Saved". A channel not
    // in the loaded list fails "not_found" ("This channel is not listed here.").
    [[nodiscard]] QCoro::Task<QString> mirrorWorkspaceChannel(QString vendor, QString channelId,
                                                              std::optional<QString> roomId);
    // Reloads the Slack channels and stops the one mirroring into the room;
    // "not_found" when none does.
    [[nodiscard]] QCoro::Task<QString> stopMirroringRoom(QString roomId);

private:
    WorkspaceChannelsService& service() const;
    std::optional<QString> activeTeam() const;

    ActiveTeamId _activeTeamId;
    WorkspaceChannelsService* _service;
};

extern const Provider<ConnectorsNotifier> connectorsProvider;

} // namespace tolvik
