#pragma once

#include "models/calendar/calendar_item.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;
class Preferences;

// One range answer: the body as received and its entries.
struct CalendarAnswer
{
    Json body;
    CalendarEntries entries;
};

// The calendar's backend client and its range cache, for one account.
class CalendarService
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 20000;

    // `client` is expected to carry kReceiveTimeoutMs; of() builds it so.
    CalendarService(BackendJsonClient client, Preferences& prefs);
    // The session's (made in the services layer, src/services/session/account_services.cpp).
    static CalendarService& of(AccountSession& session);

    // GET "/calendar/entries" with "from" and "until" (UTC ISO-8601) and "team_id" only when given.
    // Throws BackendApiException, or a format error when the body is not an object.
    [[nodiscard]] QCoro::Task<CalendarAnswer> entries(Instant from, Instant until,
                                                      std::optional<QString> teamId = std::nullopt) const;
    // The cache never fails outwards: a broken cache reads as none, a failed write keeps the old.
    std::optional<CalendarEntries> readCache(const QString& scope, const QString& rangeKey) const;
    void writeCache(const QString& scope, const QString& rangeKey, const Json& body) const;

    const BackendJsonClient& client() const { return _client; }

private:
    BackendJsonClient _client;
    Preferences& _prefs;
};

} // namespace tolvik
