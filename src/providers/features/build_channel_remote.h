#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>

namespace tolvik {

// Sends a workspace's build channel to the backend.
class BuildChannelRemote
{
public:
    virtual ~BuildChannelRemote() = default;
    // True when the backend accepted it; never throws.
    [[nodiscard]] virtual QCoro::Task<bool> setBuildChannel(QString teamId, QString channel) = 0;
};

// PATCH "/api/v1/teams/{id}/build-channel" with {"channel": ...} and the
// signed-in user's token; any 2xx is true.
class BackendBuildChannelRemote final : public BuildChannelRemote
{
public:
    [[nodiscard]] QCoro::Task<bool> setBuildChannel(QString teamId, QString channel) override;
};

} // namespace tolvik
