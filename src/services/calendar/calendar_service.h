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
class Clock;
class UserKeyValueCache;

// The entries one range answer keeps, the first ones it lists: a range past it is cut there and
// tells how many it left out, so the window never lays out an unbounded month.
inline constexpr qsizetype kCalendarRangeEntryCap = 5000;

// One range answer: its items as received (the rest of the body is not kept), its entries, and
// how many items the cap left out.
struct CalendarAnswer
{
    Json body;
    CalendarEntries entries;
    qsizetype leftOut = 0;
};

// The calendar's backend client and its range cache, for one account.
class CalendarService
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 20000;

    // `client` is expected to carry kReceiveTimeoutMs; of() builds it so.
    // `cache` is the account's snapshot cache (none: nothing is cached); `clock` ages its ranges.
    CalendarService(BackendJsonClient client, UserKeyValueCache* cache, Clock& clock);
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
    // Read off the main thread (the database's thread, then the CPU pool).
    [[nodiscard]] QCoro::Task<std::optional<CalendarEntries>> readCache(QString rangeKey) const;
    // Returns at once: the writes land one after another, in the order asked for; a later write
    // of the same range replaces one still waiting, which leaves the same cache.
    void writeCache(const QString& rangeKey, Json body);
    // Completes when every write asked for so far has landed.
    [[nodiscard]] QCoro::Task<void> cacheWritten();
    // Drops the writes still waiting; none starts afterwards (the leaving account's cache is
    // cleared after this).
    void closeCacheWrites();

    const BackendJsonClient& client() const { return _client; }

private:
    BackendJsonClient _client;
    struct Writes;
    [[nodiscard]] static QCoro::Task<void> drainWrites(std::shared_ptr<Writes> writes, UserKeyValueCache* cache);

    UserKeyValueCache* _cache;
    Clock& _clock;
    std::shared_ptr<Writes> _writes;
};

} // namespace tolvik
