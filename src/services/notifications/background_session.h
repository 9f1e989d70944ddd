#pragma once

#include "services/auth/auth_session.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// What work done without the window uses to reach the backend.
// The backend's address: the start-up mirror "brisko_backend_url", else the configured one.
QString backgroundBackendUrl(Preferences* prefs = nullptr);
// The sign-in that work without the window speaks through, as start-up hands it over: its stored
// session now, and its one shared refresh (a second refresh beside it would spend the refresh
// token it rotates). Empty members: signed out.
struct BackgroundSignIn
{
    std::function<std::optional<AuthSession>()> session;
    std::function<QCoro::Task<std::optional<AuthResponse>>()> refresh;
};
// That session's access token (refreshed within 5 s when expired), or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> backgroundAccessToken(BackgroundSignIn signIn);

} // namespace tolvik
