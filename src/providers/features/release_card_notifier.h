#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;

// What the release card needs of the stages feature: its device cache and
// the backend's card. The stages service implements it once it exists.
class ReleaseCardSource
{
public:
    virtual ~ReleaseCardSource() = default;
    // The signed-in user's id, which owns the cache entries; none signed out.
    virtual std::optional<QString> ownerId() const = 0;
    // The cached entry ({"card": ...}) or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<Json>> readCache(QString ownerId, QString taskId) = 0;
    // `card` null removes the entry.
    [[nodiscard]] virtual QCoro::Task<void> writeCache(QString ownerId, QString taskId, Json card) = 0;
    // The card of a task as the backend answers it; throws on failure.
    [[nodiscard]] virtual QCoro::Task<Json> fetch(QString taskId) = 0;
};

// One task's release card: the card (a JSON object), or none.
struct ReleaseCardState
{
    std::optional<Json> card;
    bool loading = false;
    std::optional<QString> error;
    // Defaulted in the .cpp: comparing Json members is slow to compile in every includer.
    bool operator==(const ReleaseCardState&) const;
};

// Shows the cached card first, then the backend's; a failed fetch keeps the
// card and sets the error. Never throws. With `retries`, a fetch that failed in a way that may
// pass is made again by itself while shown; `onReconnect` makes it again after a reconnect.
class ReleaseCardNotifier final : public StateNotifier<ReleaseCardState>
{
public:
    static QString fallbackError() { return QStringLiteral("Couldn't load the release card."); }

    ReleaseCardNotifier(std::shared_ptr<ReleaseCardSource> source, QString taskId, Scheduler* retries = nullptr,
                        GatewayConnectHook onReconnect = {});
    ~ReleaseCardNotifier() override;

    [[nodiscard]] QCoro::Task<void> load();
    // A card a chat message already carries.
    void seed(const Json& card);

protected:
    void onDispose() override;

private:
    std::shared_ptr<ReleaseCardSource> _source;
    QString _taskId;
    bool _cacheRead = false;
    AliveToken _alive;
    std::unique_ptr<FailedReadRetry> _retry;
    std::function<void()> _stopReconnects;
};

// Installed by the stages feature; until then nothing loads.
void installReleaseCardSource(std::shared_ptr<ReleaseCardSource> source);
std::shared_ptr<ReleaseCardSource> installedReleaseCardSource();

extern const FamilyProvider<ReleaseCardNotifier, QString> releaseCardProvider;

// The e-mail delivery states of one room's messages (message id -> state).
class DeliveryStatesSource
{
public:
    virtual ~DeliveryStatesSource() = default;
    [[nodiscard]] virtual QCoro::Task<std::map<QString, QString>> deliveryStates(QString roomId) = 0;
};

// One refresh at a time; a failure keeps the last states. A message whose
// state is "failed" shows as failed in group chats.
class ExternalDeliveryNotifier final : public StateNotifier<std::map<QString, QString>>
{
public:
    ExternalDeliveryNotifier(std::shared_ptr<DeliveryStatesSource> source, QString roomId);
    ~ExternalDeliveryNotifier() override;

    // The room's "refresh" (StateNotifierBase::refresh is taken by the state framework).
    [[nodiscard]] QCoro::Task<void> refreshStates();

protected:
    void onDispose() override;

private:
    std::shared_ptr<DeliveryStatesSource> _source;
    QString _roomId;
    bool _refreshing = false;
    AliveToken _alive;
};

void installDeliveryStatesSource(std::shared_ptr<DeliveryStatesSource> source);
std::shared_ptr<DeliveryStatesSource> installedDeliveryStatesSource();

extern const FamilyProvider<ExternalDeliveryNotifier, QString> externalDeliveryProvider;

} // namespace tolvik
