#include "providers/contacts/commendation_providers.h"

#include "providers/contacts/player_profile_providers.h"
#include "providers/session/account_session_provider.h"
#include "services/backend/backend_api_exception.h"
#include "services/contacts/commendation_service.h"

#include <memory>

namespace tolvik {

CommendationsLoader::CommendationsLoader(QString userId, CommendationService& service)
    : _userId(std::move(userId)), _service(&service)
{
    reload();
}

CommendationsLoader::CommendationsLoader(QString userId, std::function<std::optional<QString>()> tokens)
    : _userId(std::move(userId)), _own(std::make_unique<CommendationService>(std::move(tokens))), _service(_own.get())
{
    reload();
}

CommendationsLoader::~CommendationsLoader() = default;

QCoro::Task<QList<Commendation>> CommendationsLoader::load()
{
    co_return co_await _service->getCommendationsForUser(_userId);
}

CommendationNotifier::CommendationNotifier(StateContainer& container, CommendationService* service)
    : StateNotifier(0)
    , _container(&container)
    // Made in its provider: the window's account's token makes it again for the next account.
    , _own(service ? nullptr : std::make_unique<CommendationService>(sessionTokensOf(container)))
    , _service(service ? service : _own.get())
{
}

CommendationNotifier::~CommendationNotifier() = default;

QCoro::Task<std::optional<QString>> CommendationNotifier::createCommendation(int rating, std::optional<QString> review,
                                                                            QString targetUserId)
{
    CommendationService* service = _service;
    std::function<QCoro::Task<void>()> action = [service, rating, review, targetUserId]() {
        return service->commend(rating, review, targetUserId);
    };
    return write(targetUserId, std::move(action));
}

QCoro::Task<std::optional<QString>> CommendationNotifier::write(QString userId,
                                                               std::function<QCoro::Task<void>()> action)
{
    QPointer<StateContainer> container = _container;
    try {
        co_await action();
    } catch (const BackendApiException& refused) {
        co_return refused.message();
    }
    // The person's list and counts changed: both load afresh when next read.
    if (container) {
        container->invalidate(commendationsProvider(userId));
        container->invalidate(playerProfileProvider(userId));
    }
    co_return std::nullopt;
}

const FamilyProvider<CommendationsLoader, QString> commendationsProvider{
    "commendationsProvider", [](StateContainer& container, const QString& userId) {
        return std::make_unique<CommendationsLoader>(userId, sessionTokensOf(container));
    }};

const Provider<CommendationNotifier> commendationNotifierProvider{
    "commendationNotifierProvider",
    [](StateContainer& container) { return std::make_unique<CommendationNotifier>(container); }};

} // namespace tolvik
