#pragma once

#include "services/backend/backend_api_exception.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <stdexcept>
#include <string>

namespace tolvik {

// The server refused a preferences request (400..499 other than 429).
class PreferenceRefused : public BackendApiException
{
public:
    explicit PreferenceRefused(int status);
    int status() const { return BackendApiException::status().value_or(0); }
};

// Any other failure of a preferences request (no token, transport, 429, 5xx):
// worth trying again later.
class PreferencesRequestFailed : public std::runtime_error
{
public:
    explicit PreferencesRequestFailed(const QString& message);
};

// The small client of the user's synced preferences map:
// GET and PATCH "<backend>/api/v1/users/me/preferences", 10 s each.
// Virtual so tests can script answers without a server.
class UserPreferencesService
{
public:
    static constexpr qint64 kTimeoutMs = 10000;

    // Nobody's: every request fails as not signed in (scripted subclasses answer themselves).
    UserPreferencesService() = default;
    // Asks with `tokens`, its account's.
    explicit UserPreferencesService(std::function<std::optional<QString>()> tokens);
    virtual ~UserPreferencesService() = default;
    UserPreferencesService(const UserPreferencesService&) = delete;
    UserPreferencesService& operator=(const UserPreferencesService&) = delete;

    // The user's whole map.
    [[nodiscard]] virtual QCoro::Task<Json> fetch();
    // Sends {"preferences": changes} (null asks the server to delete a key);
    // the user's whole map after the change.
    [[nodiscard]] virtual QCoro::Task<Json> patch(Json changes);

    static QString endpoint();
    // 200: the "preferences" object of the body (an empty map for any other
    // shape); 400..499 but 429: PreferenceRefused; anything else:
    // PreferencesRequestFailed "Preferences request failed (<status>).".
    static Json unwrap(int status, const QByteArray& body);

private:
    [[nodiscard]] QCoro::Task<Json> send(QByteArray method, QByteArray body);

    std::function<std::optional<QString>()> _tokens;
};

} // namespace tolvik
