#pragma once

#include "models/user/chosen_status.h"
#include "services/backend/backend_api_exception.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class AccountSession;
class HttpTransport;

// A refused or impossible status change; the text is the user-facing one.
class PresenceApiException : public BackendApiException
{
public:
    // The answer's status; none when nothing was sent.
    PresenceApiException(const QString& message, std::optional<int> status = std::nullopt);
};

// The own presence on the backend.
class PresenceApi
{
public:
    using AccessToken = std::function<std::optional<QString>()>;

    PresenceApi(AccessToken accessToken, HttpTransport& transport);
    virtual ~PresenceApi() = default;
    // The account's, speaking with its token.
    static PresenceApi& of(AccountSession& session);

    // PUT "/api/v1/presence/status" {"status": "busy" | "DND" | "in_meeting" | "away" | null}.
    // Throws PresenceApiException: "Not signed in." without an access token,
    // "presence status update failed (<status>): <body>" for an answer outside 2xx.
    [[nodiscard]] virtual QCoro::Task<void> setChosenStatus(std::optional<ChosenStatus> status);

private:
    AccessToken _accessToken;
    HttpTransport& _transport;
};

} // namespace tolvik
