#pragma once

#include "models/connectors/connector_accounts.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

// The answer to a mirror change: the server's "effect" sentence, if any.
struct ChannelMirrorAnswer
{
    std::optional<QString> effect;
};

// A workspace's links to outside messengers (Slack): the connection, its
// channels and which room each channel mirrors into. Failures reach the
// caller as the backend client's errors.
class WorkspaceChannelsService
{
public:
    virtual ~WorkspaceChannelsService() = default;

    static WorkspaceChannelsService& instance();

    // GET "/teams/<team>/connections/<vendor>".
    [[nodiscard]] virtual QCoro::Task<WorkspaceConnection> fetchConnection(QString teamId, QString vendor);
    // GET "/teams/<team>/connections/<vendor>/channels".
    [[nodiscard]] virtual QCoro::Task<WorkspaceVendorChannels> fetchChannels(QString teamId, QString vendor);
    // PUT "/teams/<team>/connections/<vendor>/channels/<channel>/mirror" with
    // "room_id" (null stops the mirroring).
    [[nodiscard]] virtual QCoro::Task<ChannelMirrorAnswer> mirrorChannel(QString teamId, QString vendor,
                                                                       QString channelId,
                                                                       std::optional<QString> roomId);
};

} // namespace tolvik
