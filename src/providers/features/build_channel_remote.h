#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
// account's token; any 2xx is true.
class BackendBuildChannelRemote final : public BuildChannelRemote
{
public:
    explicit BackendBuildChannelRemote(std::function<std::optional<QString>()> tokens) : _tokens(std::move(tokens)) {}
    [[nodiscard]] QCoro::Task<bool> setBuildChannel(QString teamId, QString channel) override;

private:
    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
