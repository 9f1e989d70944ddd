#pragma once

#include "models/contacts/commendation.h"
#include "providers/state/provider.h"
#include "providers/state/state_container.h"
#include "providers/state/state_notifier.h"
#include "providers/state/team_load_state.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class CommendationService;

// One person's received commendations, in the backend's order.
class CommendationsLoader final : public TeamLoadNotifier<QList<Commendation>>
{
public:
    CommendationsLoader(QString userId, CommendationService& service);
    // Over a service of its own that asks with `tokens`.
    CommendationsLoader(QString userId, std::function<std::optional<QString>()> tokens);
    ~CommendationsLoader() override;

protected:
    [[nodiscard]] QCoro::Task<QList<Commendation>> load() override;

private:
    QString _userId;
    std::unique_ptr<CommendationService> _own;
    CommendationService* _service;
};

// Writes commendations and makes what depends on them load again.
class CommendationNotifier final : public StateNotifier<int>
{
public:
    // `service`: nullptr = one of its own.
    explicit CommendationNotifier(StateContainer& container, CommendationService* service = nullptr);
    ~CommendationNotifier() override;

    // None on success, else the refusal's message; failures other than a
    // backend refusal reach the caller.
    [[nodiscard]] QCoro::Task<std::optional<QString>> createCommendation(int rating, std::optional<QString> review,
                                                                        QString targetUserId);

private:
    [[nodiscard]] QCoro::Task<std::optional<QString>> write(QString userId, std::function<QCoro::Task<void>()> action);

    QPointer<StateContainer> _container;
    std::unique_ptr<CommendationService> _own;
    CommendationService* _service;
};

extern const FamilyProvider<CommendationsLoader, QString> commendationsProvider;
extern const Provider<CommendationNotifier> commendationNotifierProvider;

} // namespace tolvik
