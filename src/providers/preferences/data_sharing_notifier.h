#pragma once

#include "providers/state/state_notifier.h"
#include "services/preferences/data_sharing_summary.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DataSharingNotifier;
class DataSharingService;
class StateContainer;

// Makes the summary holder of one user: what the privacy page is given.
using DataSharingSummaries = std::function<std::unique_ptr<DataSharingNotifier>(std::optional<QString> ownerId)>;
// Summaries fetched as whoever is signed in on the window at each fetch, cached on this device.
DataSharingSummaries dataSharingSummariesOf(StateContainer& state);
// Summaries over `service` (not owned: it must outlive them), for galleries and tests.
DataSharingSummaries dataSharingSummariesOver(DataSharingService& service);

// The analytics-sharing summary of the signed-in user: the cached one at once,
// refreshed quietly from the backend; with no cache, fetched (and cached)
// first; none while nobody is signed in or when that first fetch fails.
class DataSharingNotifier final : public StateNotifier<std::optional<DataSharingSummary>>
{
public:
    DataSharingNotifier(std::optional<QString> ownerId, std::shared_ptr<DataSharingService> service);
    ~DataSharingNotifier() override;

    // Shows a switch of sharing at once and rewrites the cache.
    void applySharing(bool sharing);
    bool isLoading() const { return _loading; }

protected:
    // The holder's stale hook stays visible beside the owner's refresh below.
    using StateNotifier<std::optional<DataSharingSummary>>::refresh;

private:
    DataSharingService& service() const;
    [[nodiscard]] QCoro::Task<void> refresh(QString ownerId);

    std::optional<QString> _ownerId;
    std::shared_ptr<DataSharingService> _service;
    bool _loading = false;
};

} // namespace tolvik
