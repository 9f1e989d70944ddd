#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QDate>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace tolvik {

// Where a person's busy time comes from: a connected Google calendar, the product's own meetings
// ("brisko" on the wire), or nothing known.
enum class AvailabilitySource { google, brisko, none };

struct AvailabilityPerson
{
    QString key; // slots name people by it
    std::optional<QString> userId;
    std::optional<QString> email;
    std::optional<QString> name; // none when blank
    AvailabilitySource source = AvailabilitySource::none;
    bool isOrganizer = false;

    static AvailabilityPerson fromJson(const Json& json);
    Json toJson() const;
    // The trimmed name, else the trimmed fallback, else "Someone".
    QString nameOr(const QString& fallback) const;
    bool operator==(const AvailabilityPerson&) const = default;
};

enum class SlotState { open, partlyOpen, organizerBusy, unknown };

struct AvailabilitySlot
{
    Instant start;
    Instant end;
    SlotState state = SlotState::unknown;
    QStringList busy;
    QStringList outsideHours;
    bool past = false;

    // Throws std::invalid_argument without a readable "start" and "end".
    static AvailabilitySlot fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AvailabilitySlot&) const = default;
};

struct AvailabilityDay
{
    QString date; // year-month-day
    bool working = true;
    std::optional<Instant> workStart;
    std::optional<Instant> workEnd;
    QList<AvailabilitySlot> slots;

    // Throws std::invalid_argument when a slot has no readable "start" and "end".
    static AvailabilityDay fromJson(const Json& json);
    Json toJson() const;
    // The date's three numbers as a calendar date (a part that is not a number: 1970, 1, 1);
    // 1 January 1970 when the text is not three parts.
    QDate calendarDate() const;
    bool operator==(const AvailabilityDay&) const = default;
};

// The answer of "/meetings/availability". Reading throws std::invalid_argument when any slot lacks
// its times; the reader reports that as a failed load.
struct Availability
{
    QString timezone = QStringLiteral("UTC");
    int durationMinutes = 30;
    int slotMinutes = 30;
    QList<AvailabilityPerson> people;
    QList<AvailabilityDay> days;
    QList<AvailabilitySlot> best;
    QList<AvailabilitySlot> otherTimes;

    static Availability fromJson(const Json& json);
    Json toJson() const;
    std::optional<AvailabilityPerson> organizer() const;
    // The person of `key`, or none.
    const AvailabilityPerson* personByKey(const QString& key) const;
    bool operator==(const Availability&) const = default;
};

// What availability to fetch; queries with the same cache key are equal and share one answer.
struct AvailabilityQuery
{
    AvailabilityQuery() = default;
    // Ids are de-duplicated and sorted; e-mails lower-cased, de-duplicated and sorted.
    AvailabilityQuery(Instant weekStart, QStringList userIds, QStringList emails, int durationMinutes = 30,
                      int days = 7, std::optional<QString> excludeMeetingId = std::nullopt,
                      std::optional<Instant> windowStart = std::nullopt, std::optional<Instant> windowEnd = std::nullopt);

    QStringList userIds;
    QStringList emails;
    int durationMinutes = 30;
    Instant weekStart;
    int days = 7;
    std::optional<QString> excludeMeetingId;
    std::optional<Instant> windowStart;
    std::optional<Instant> windowEnd;

    // The week start's local calendar date, "YYYY-MM-DD".
    QString startDateParam() const;
    QString cacheKey() const;
    // The request's query parameters; a list repeats its key once per value.
    Json queryParameters() const;

    bool operator==(const AvailabilityQuery& other) const { return cacheKey() == other.cacheKey(); }
    std::strong_ordering operator<=>(const AvailabilityQuery& other) const
    {
        return cacheKey().compare(other.cacheKey()) <=> 0;
    }
};

inline size_t qHash(const AvailabilityQuery& query, size_t seed = 0)
{
    return ::qHash(query.cacheKey(), seed);
}

} // namespace tolvik
