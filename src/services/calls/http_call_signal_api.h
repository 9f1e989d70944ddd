#pragma once

#include "services/calls/call_signal_api.h"

#include <functional>

namespace tolvik {

class HttpTransport;
struct HttpResponse;

// The backend's call state and pending invitations over plain HTTP, for the reconciliation
// after a missed or late signal: "<backend>/api/v1/calls/call-state?session=" and
// "/calls/pending-invitations", the bearer only when a token is given.
class HttpCallSignalApi final : public CallSignalApi
{
public:
    struct Options
    {
        HttpTransport& transport;
        // The current access token; none or empty sends no bearer.
        std::function<QCoro::Task<std::optional<QString>>()> accessToken;
        // The configured backend address.
        std::function<QString()> backendUrl;
    };

    explicit HttpCallSignalApi(Options options);

    // Each object of a 200 answer's "invitations" list; empty for anything else.
    [[nodiscard]] QCoro::Task<std::vector<Json>> fetchPendingInvitations() override;
    // A 200 answer's object; none for any other status or body.
    [[nodiscard]] QCoro::Task<std::optional<Json>> fetchCallState(QString sessionId) override;

    // The call state as a call card needs it: a 200 answer's object; gone on 403 and 404 (the
    // session is over or not the viewer's); failed on any other status or body. Transport
    // errors propagate.
    [[nodiscard]] QCoro::Task<CallStateAnswer> readCallState(QString sessionId);

private:
    [[nodiscard]] QCoro::Task<std::optional<Json>> getObject(QString pathAndQuery);
    [[nodiscard]] QCoro::Task<HttpResponse> get(QString pathAndQuery);

    Options _options;
};

} // namespace tolvik
