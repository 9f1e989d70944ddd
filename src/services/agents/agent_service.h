#pragma once

#include "services/backend/backend_json_client.h"
#include "services/http/transport_error.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tolvik {

// A usage request that failed in the HTTP exchange, kept as the client saw it:
// the answer's status and decoded body when there was an answer, else the
// transport's kind of failure.
class AiUsageRequestError : public BackendApiException
{
public:
    // The server answered with a status outside 2xx.
    AiUsageRequestError(int status, Json body);
    // No answer came.
    explicit AiUsageRequestError(const TransportError& failure);

    // Null when there was no answer or it was empty; text when it was not JSON.
    const Json& body() const { return _body; }
    const std::optional<TransportErrorKind>& transportKind() const { return _kind; }
    // message(): the client's own wording of the failure ("" when it has none).

private:
    Json _body;
    std::optional<TransportErrorKind> _kind;
};

// The backend's AI settings and reports for the signed-in user.
class AgentService
{
public:
    static constexpr qint64 kUsageConnectTimeoutMs = 10000;
    static constexpr qint64 kUsageReceiveTimeoutMs = 120000;

    explicit AgentService(AccessTokenSource tokens);
    virtual ~AgentService() = default;

    // GET "/api/v1/ai/usage?days=N": the answer's JSON object. Failures of the
    // exchange throw AiUsageRequestError; a signed-out client throws
    // BackendApiException, a body that is not an object JsonFormatError.
    [[nodiscard]] virtual QCoro::Task<Json> getAIUsage(int days = 30);

    // GET "/api/v1/settings/ai-features": the per-feature effort settings.
    [[nodiscard]] virtual QCoro::Task<Json> getAiFeatures();
    // PUT "/api/v1/settings/ai-features/<key>" with {"tier": tier or null}:
    // the answer's "feature" object, nothing when the answer is not an object.
    // A key that is no single path segment fails before anything is sent.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> setAiFeatureTier(QString key,
                                                                            std::optional<QString> tier);

    // GET "/api/v1/settings/ai-mode".
    [[nodiscard]] virtual QCoro::Task<Json> getAiModeConfig();
    // PUT "/api/v1/settings/ai-mode" with only the parts given; the answer is
    // not read.
    [[nodiscard]] virtual QCoro::Task<void> setAiMode(std::optional<QString> mode,
                                                      std::optional<QString> provider = std::nullopt);

protected:
    // Signed out: for fakes that answer themselves.
    AgentService();

private:
    BackendJsonClient _client;
};

} // namespace tolvik
