#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// What work done without the window uses to reach the backend.
// The backend's address: the start-up mirror "brisko_backend_url", else the configured one.
QString backgroundBackendUrl(Preferences* prefs = nullptr);
// The stored session's access token (refreshed within 5 s when expired), or none.
[[nodiscard]] QCoro::Task<std::optional<QString>> backgroundAccessToken();

} // namespace tolvik
