#include "providers/features/release_card_notifier.h"

#include "models/release/release_card.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/window_owners.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/failure_wording.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <mutex>
#include <utility>

namespace tolvik {

namespace release_card_detail {

struct SharedSources
{
    std::mutex lock;
    std::shared_ptr<ReleaseCardSource> cards;
    std::shared_ptr<DeliveryStatesSource> deliveries;
};

SharedSources& sharedSources()
{
    static SharedSources sources;
    return sources;
}

// A map is a card; anything else is none.
std::optional<Json> cardOf(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return value;
}

// The failure's user-facing text, else the fallback.
QString failureText(const std::exception_ptr& error)
{
    if (isConnectivityError(error))
        return QStringLiteral("Couldn't reach the server. Check your connection and try again.");
    // Any other failure gets the fallback text.
    if (const auto* refused = failureAs<BackendApiException>(error)) {
        if (!refused->message().trimmed().isEmpty())
            return refused->message();
    }
    return ReleaseCardNotifier::fallbackError();
}

// Cards are the same when they read as equal cards (order and "facts" aside),
// or, when they are not cards at all, when their JSON is equal.
bool sameCard(const std::optional<Json>& held, const Json& card)
{
    if (held == std::optional<Json>(card))
        return true;
    if (!held)
        return false;
    const auto heldCard = ReleaseCardData::fromMetadata(Json{{"release_card", *held}});
    const auto newCard = ReleaseCardData::fromMetadata(Json{{"release_card", card}});
    return heldCard && newCard && *heldCard == *newCard;
}

} // namespace release_card_detail

void installReleaseCardSource(std::shared_ptr<ReleaseCardSource> source)
{
    auto& shared = release_card_detail::sharedSources();
    std::lock_guard guard(shared.lock);
    shared.cards = std::move(source);
}

std::shared_ptr<ReleaseCardSource> installedReleaseCardSource()
{
    auto& shared = release_card_detail::sharedSources();
    std::lock_guard guard(shared.lock);
    return shared.cards;
}

void installDeliveryStatesSource(std::shared_ptr<DeliveryStatesSource> source)
{
    auto& shared = release_card_detail::sharedSources();
    std::lock_guard guard(shared.lock);
    shared.deliveries = std::move(source);
}

std::shared_ptr<DeliveryStatesSource> installedDeliveryStatesSource()
{
    auto& shared = release_card_detail::sharedSources();
    std::lock_guard guard(shared.lock);
    return shared.deliveries;
}

ReleaseCardNotifier::ReleaseCardNotifier(std::shared_ptr<ReleaseCardSource> source, QString taskId,
                                         Scheduler* retries, GatewayConnectHook onReconnect)
    : StateNotifier(ReleaseCardState{}), _source(std::move(source)), _taskId(std::move(taskId))
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString&) { spawn(load(), "release card read again"); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error; });
    }
    if (onReconnect) {
        QPointer<ReleaseCardNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed() && self->state().error)
                spawn(self->load(), "release card read on reconnect");
        });
    }
}

ReleaseCardNotifier::~ReleaseCardNotifier()
{
    _alive.invalidate();
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
}

void ReleaseCardNotifier::onDispose()
{
    _alive.invalidate();
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
}

QCoro::Task<void> ReleaseCardNotifier::load()
{
    std::shared_ptr<ReleaseCardSource> source = _source;
    const AliveGuard alive = _alive.guard();
    const std::optional<QString> owner = source ? source->ownerId() : std::nullopt;
    if (!owner || isDisposed() || state().loading)
        co_return;
    const QString ownerId = *owner;
    const QString taskId = _taskId;
    setState(ReleaseCardState{state().card, true, std::nullopt});
    bool fetched = false;
    try {
        if (!_cacheRead) {
            _cacheRead = true;
            auto reading = source->readCache(ownerId, taskId);
            const std::optional<Json> cached = co_await std::move(reading);
            if (!alive)
                co_return;
            if (cached && !state().card) {
                const Json* card = cached->is_object() && cached->contains("card") ? &(*cached)["card"] : nullptr;
                if (card)
                    setState(ReleaseCardState{release_card_detail::cardOf(*card), true, std::nullopt});
            }
        }
        auto fetching = source->fetch(taskId);
        const Json answer = co_await std::move(fetching);
        if (!alive)
            co_return;
        fetched = true;
        if (_retry)
            _retry->readSucceeded(QString());
        const std::optional<Json> card = release_card_detail::cardOf(answer);
        setState(ReleaseCardState{card, false, std::nullopt});
        auto writing = source->writeCache(ownerId, taskId, card ? *card : Json());
        co_await std::move(writing);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (alive && !isDisposed()) {
            // A cache that could not be written leaves the fetched card as it is.
            if (_retry && !fetched)
                _retry->readFailed(QString(), error);
            setState(ReleaseCardState{state().card, false, release_card_detail::failureText(error)});
        }
    }
}

void ReleaseCardNotifier::seed(const Json& card)
{
    if (isDisposed() || release_card_detail::sameCard(state().card, card))
        return;
    setState(ReleaseCardState{card, state().loading, state().error});
    const std::optional<QString> owner = _source ? _source->ownerId() : std::nullopt;
    if (owner)
        spawn(_source->writeCache(*owner, _taskId, card), "release card cache write");
}

ExternalDeliveryNotifier::ExternalDeliveryNotifier(std::shared_ptr<DeliveryStatesSource> source, QString roomId)
    : StateNotifier(std::map<QString, QString>{}), _source(std::move(source)), _roomId(std::move(roomId))
{
}

ExternalDeliveryNotifier::~ExternalDeliveryNotifier()
{
    _alive.invalidate();
}

void ExternalDeliveryNotifier::onDispose()
{
    _alive.invalidate();
}

QCoro::Task<void> ExternalDeliveryNotifier::refreshStates()
{
    std::shared_ptr<DeliveryStatesSource> source = _source;
    const AliveGuard alive = _alive.guard();
    if (_refreshing || !source || isDisposed())
        co_return;
    _refreshing = true;
    const QString roomId = _roomId;
    try {
        auto asking = source->deliveryStates(roomId);
        std::map<QString, QString> states = co_await std::move(asking);
        if (alive && !isDisposed())
            setState(std::move(states));
    } catch (...) {
        // The last known states stay.
        logCaughtFailure(logCategory("features"), "refreshing the delivery states", QtDebugMsg);
    }
    if (alive)
        _refreshing = false;
}

const FamilyProvider<ReleaseCardNotifier, QString> releaseCardProvider{
    "releaseCardProvider", [](StateContainer& container, const QString& taskId) {
        AccountSession* session = sessionOrNoAccount(container);
        return std::make_unique<ReleaseCardNotifier>(installedReleaseCardSource(), taskId,
                                                     windowProcessScheduler(container),
                                                     session ? gatewayReconnects(session->gateway())
                                                             : GatewayConnectHook());
    }};

const FamilyProvider<ExternalDeliveryNotifier, QString> externalDeliveryProvider{
    "externalDeliveryProvider", [](StateContainer&, const QString& roomId) {
        return std::make_unique<ExternalDeliveryNotifier>(installedDeliveryStatesSource(), roomId);
    }};

bool ReleaseCardState::operator==(const ReleaseCardState&) const = default;

} // namespace tolvik
