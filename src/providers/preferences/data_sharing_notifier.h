#pragma once

#include "providers/state/state_notifier.h"
#include "services/preferences/data_sharing_summary.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

class DataSharingService;

// The analytics-sharing summary of the signed-in user: the cached one at once,
// refreshed quietly from the backend; with no cache, fetched (and cached)
// first; none while nobody is signed in or when that first fetch fails.
class DataSharingNotifier final : public StateNotifier<std::optional<DataSharingSummary>>
{
public:
    // `service`: nullptr = one of its own over the process preferences.
    DataSharingNotifier(std::optional<QString> ownerId, DataSharingService* service = nullptr);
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
    std::unique_ptr<DataSharingService> _ownService;
    DataSharingService* _service;
    bool _loading = false;
};

} // namespace tolvik
