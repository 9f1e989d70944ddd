#pragma once

#include "models/calendar/availability.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct AvailabilityState
{
    std::optional<Availability> availability; // none until the first answer
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const AvailabilityState&) const = default;
};

using AvailabilityReader = std::function<QCoro::Task<Availability>(AvailabilityQuery query)>;

// The availability of one query; the last answer stays shown while a refresh runs.
class AvailabilityNotifier final : public StateNotifier<AvailabilityState>
{
public:
    AvailabilityNotifier(AvailabilityQuery query, AvailabilityReader read);

    const AvailabilityQuery& query() const { return _query; }
    // Fetches the query again; a failure keeps the last answer and sets the error text.
    [[nodiscard]] QCoro::Task<void> load();
    // `load` without waiting (the calendar card's retry).
    void refresh() override;

private:
    AvailabilityQuery _query;
    AvailabilityReader _read;
};

// How availability is read (the session's meetings service); tests replace it.
extern const Provider<ValueNotifier<std::shared_ptr<const AvailabilityReader>>> availabilityReaderProvider;
// One holder per query while something watches it; creating it starts a read.
extern const FamilyProvider<AvailabilityNotifier, AvailabilityQuery> availabilityProvider;

} // namespace tolvik
