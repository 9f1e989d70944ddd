#pragma once

#include "models/calendar/availability.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class ChatInboxRouter;
class Clock;

struct AvailabilityState
{
    std::optional<Availability> availability; // none until the first answer
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const AvailabilityState&) const = default;
};

struct AvailabilityCacheEntry
{
    Availability answer;
    Instant at; // when it was stored, on the window's clock
    bool operator==(const AvailabilityCacheEntry&) const = default;
};

struct AvailabilityCacheState
{
    QHash<QString, AvailabilityCacheEntry> entries; // by AvailabilityQuery::cacheKey
    bool operator==(const AvailabilityCacheState&) const = default;
};

// The signed-in user's recent availability answers, in memory only. Any meeting or calendar
// event empties it: someone's busy time may have moved.
class AvailabilityCacheNotifier final : public StateNotifier<AvailabilityCacheState>
{
public:
    static constexpr qint64 kFreshMicros = 60'000'000;

    explicit AvailabilityCacheNotifier(ChatInboxRouter* inbox = nullptr);
    ~AvailabilityCacheNotifier() override;

    std::optional<AvailabilityCacheEntry> entry(const QString& key) const;
    void store(const QString& key, Availability answer, Instant at);
    void clear();

protected:
    void onDispose() override;

private:
    QList<QMetaObject::Connection> _connections;
};

using AvailabilityReader = std::function<QCoro::Task<Availability>(AvailabilityQuery query)>;

// The availability of one query; the last answer stays shown while a refresh runs. An answer the
// cache holds shows at once, and is asked again unless it is under a minute old.
class AvailabilityNotifier final : public StateNotifier<AvailabilityState>
{
public:
    AvailabilityNotifier(AvailabilityQuery query, AvailabilityReader read,
                         AvailabilityCacheNotifier* cache = nullptr, const Clock* clock = nullptr);

    const AvailabilityQuery& query() const { return _query; }
    // Fetches the query again; a failure keeps the last answer and sets the error text.
    [[nodiscard]] QCoro::Task<void> load();
    // `load` without waiting (the calendar card's retry).
    void refresh() override;
    // Whether the state it started with asked for a fetch (no fresh cached answer).
    bool startsLoading() const { return _startsLoading; }

private:
    AvailabilityQuery _query;
    AvailabilityReader _read;
    QPointer<AvailabilityCacheNotifier> _cache;
    const Clock* _clock;
    bool _startsLoading = true;
};

// How availability is read (the session's meetings service); tests replace it.
extern const Provider<ValueNotifier<std::shared_ptr<const AvailabilityReader>>> availabilityReaderProvider;
// The answers of the signed-in user's queries; a new, empty one for another user.
extern const Provider<AvailabilityCacheNotifier> availabilityCacheProvider;
// One holder per query while something watches it; equal queries share it.
extern const FamilyProvider<AvailabilityNotifier, AvailabilityQuery> availabilityProvider;

} // namespace tolvik
