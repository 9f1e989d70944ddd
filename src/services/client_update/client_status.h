#pragma once

#include "services/backend/backend_api_exception.h"

#include <qcoro/qcorotask.h>

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

using Json = nlohmann::ordered_json;

class HttpTransport;

// The backend's floor for this client's build.
struct ClientFloor
{
    qint64 minimumBuild = 0;
    std::optional<QString> updateUrl;
    bool operator==(const ClientFloor&) const = default;
};

struct HttpResponse;

// A client-status answer other than 200 (its kind follows the status), or a 200 whose body is not
// a JSON object (a server failure): a BackendApiException with its own what() text.
class ClientStatusError : public BackendApiException
{
public:
    explicit ClientStatusError(const HttpResponse& response);
};

inline constexpr qint64 kClientStatusTimeoutMs = 10000;

// GET <backend>/api/v1/client/status with only "Accept: application/json":
// public, so no token goes with it. "minimum_build" that is not an integer
// reads as 0; "update_url" that is not a text as none. Throws
// ClientStatusError ("client status <code>") or TransportError.
[[nodiscard]] QCoro::Task<ClientFloor> fetchClientStatus(QString backendUrl, HttpTransport* transport = nullptr);

// The floor of a "system:client_floor" event for this platform: none unless
// "platform" equals it and "min_build" is an integer.
std::optional<ClientFloor> clientFloorFromEvent(const Json& data, const QString& platform);

} // namespace tolvik
