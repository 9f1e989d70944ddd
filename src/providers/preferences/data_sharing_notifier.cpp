#include "providers/preferences/data_sharing_notifier.h"

#include "providers/session/account_session_provider.h"
#include "services/preferences/data_sharing_service.h"
#include "utils/async/spawn.h"

#include <QPointer>

namespace tolvik {

DataSharingSummaries dataSharingSummariesOf(StateContainer& state)
{
    SessionTokenSource tokens = windowTokensAtCall(state);
    return [tokens](std::optional<QString> ownerId) {
        return std::make_unique<DataSharingNotifier>(std::move(ownerId),
                                                     std::make_shared<DataSharingService>(nullptr, tokens));
    };
}

DataSharingSummaries dataSharingSummariesOver(DataSharingService& service)
{
    DataSharingService* over = &service;
    return [over](std::optional<QString> ownerId) {
        return std::make_unique<DataSharingNotifier>(std::move(ownerId),
                                                     std::shared_ptr<DataSharingService>(std::shared_ptr<void>(), over));
    };
}

DataSharingNotifier::DataSharingNotifier(std::optional<QString> ownerId, std::shared_ptr<DataSharingService> service)
    : StateNotifier(std::nullopt), _ownerId(std::move(ownerId)), _service(std::move(service))
{
    if (!_ownerId || _ownerId->isEmpty())
        return;
    setState(this->service().readCache(*_ownerId));
    spawn(refresh(*_ownerId), "data sharing refresh");
}

DataSharingNotifier::~DataSharingNotifier() = default;

DataSharingService& DataSharingNotifier::service() const
{
    return *_service;
}

QCoro::Task<void> DataSharingNotifier::refresh(QString ownerId)
{
    QPointer<DataSharingNotifier> self(this);
    // The fetch keeps its client alive if the holder goes meanwhile.
    const std::shared_ptr<DataSharingService> api = _service;
    _loading = true;
    std::optional<DataSharingSummary> fetched;
    try {
        fetched = co_await api->fetch();
    } catch (const std::exception&) {
        fetched.reset();
    }
    if (!self || self->isDisposed() || self->_ownerId != ownerId)
        co_return;
    self->_loading = false;
    if (!fetched)
        co_return; // quiet: the cached summary (or none) stays
    api->writeCache(ownerId, *fetched);
    self->setState(*fetched);
}

void DataSharingNotifier::applySharing(bool sharing)
{
    if (!_ownerId || !state())
        return;
    const DataSharingSummary next = state()->withSharing(sharing);
    setState(next);
    service().writeCache(*_ownerId, next);
}

} // namespace tolvik
