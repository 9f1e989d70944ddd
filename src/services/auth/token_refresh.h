#pragma once

#include "core/auth/jwt_claims.h"
#include "services/auth/auth_session.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// The backend's address for the token rules below: AppConstants::backendUrl(),
// read at each call so there is one source.
QUrl authBackendUrl();

// Same scheme, host and port (an absent port as the scheme's default) as the
// backend's address; false while no valid backend address is set.
bool isBackendUri(const QUrl& url);

class HostedAuthClient;

// The one refresh of `client`'s session that all its callers share while it flies. Nothing when
// the refresh failed (reported to analytics, never thrown).
[[nodiscard]] QCoro::Task<std::optional<AuthResponse>> refreshSessionSingleFlight(HostedAuthClient& client);

// An access token of `client`'s session that will not expire within the next 60 s, refreshing the
// session (through its shared refresh) when needed; the old token while it is still valid when the
// refresh fails; nothing without a session.
[[nodiscard]] QCoro::Task<std::optional<QString>> getValidAccessToken(HostedAuthClient& client);

} // namespace tolvik
