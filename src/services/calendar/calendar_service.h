#pragma once

#include "models/calendar/calendar_item.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class Preferences;
struct CalendarCacheWrites;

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
    // Lands the writes still waiting first.
    ~CalendarService();
    CalendarService(const CalendarService&) = delete;
    CalendarService& operator=(const CalendarService&) = delete;
    // The session's (made in the services layer, src/services/session/account_services.cpp).
    static CalendarService& of(AccountSession& session);

    // GET "/calendar/entries" with "from" and "until" (UTC ISO-8601) and "team_id" only when given.
    // The entries are read on the CPU pool: a month of a busy calendar is thousands of them.
    // Throws BackendApiException, or a format error when the body is not an object.
    [[nodiscard]] QCoro::Task<CalendarAnswer> entries(Instant from, Instant until,
                                                      std::optional<QString> teamId = std::nullopt) const;
    // The cache never fails outwards: a broken cache reads as none, a failed write keeps the old.
    std::optional<CalendarEntries> readCache(const QString& scope, const QString& rangeKey) const;
    // Returns at once: the cache is rewritten on the CPU pool (every write merges into the whole
    // cache text), in the order asked for; a later write of the same range replaces one still
    // waiting, which leaves the same cache.
    void writeCache(const QString& scope, const QString& rangeKey, Json body);
    // Completes when every write asked for so far has landed.
    [[nodiscard]] QCoro::Task<void> cacheWritten();
    // Drops the writes still waiting and waits for one under way; none lands afterwards (the
    // leaving account's cache is cleared after this).
    void closeCacheWrites();

    const BackendJsonClient& client() const { return _client; }

private:
    BackendJsonClient _client;
    Preferences& _prefs;
    std::shared_ptr<CalendarCacheWrites> _writes;
};

} // namespace tolvik
