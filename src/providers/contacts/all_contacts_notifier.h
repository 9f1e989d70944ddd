#pragma once

#include "models/contacts/contact_request.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppCacheDatabase;
class ContactService;
class SyncRegistry;

// The signed-in user's incoming contact requests.
struct ContactCacheState
{
    QList<ContactRequest> incomingRequests;
    qint64 pendingCount = 0;
    bool isLoading = true;
    std::optional<QString> answeringId;

    // `answeringId` is a function so it can also be set back to none.
    ContactCacheState copyWith(std::optional<QList<ContactRequest>> requests, std::optional<qint64> count,
                               std::optional<bool> loading,
                               std::function<std::optional<QString>()> answering = nullptr) const;
    bool operator==(const ContactCacheState&) const = default;
};

// What answering a request ended in: the direct room after an accept, or the
// refusal's sentence; neither for a success without a room.
struct ContactAnswerOutcome
{
    std::optional<QString> roomId;
    std::optional<QString> refusal;
    bool operator==(const ContactAnswerOutcome&) const = default;
};

// Incoming contact requests: the cached list first (only those addressed to
// the signed-in user), then the backend's; refreshed on every
// "contact.request_changed" event and every gateway opening; one answer at a
// time, a decline removed at once and put back when the backend refuses.
class AllContactsNotifier final : public StateNotifier<ContactCacheState>
{
public:
    static constexpr const char* kDomain = "contact";
    static constexpr const char* kAlreadyAnswered = "This request is already answered.";

    struct Deps
    {
        ContactService* service = nullptr; // none: one of its own, over `tokens`
        std::function<std::optional<QString>()> tokens; // its account's; none: nobody's
        AppCacheDatabase* cache = nullptr; // none: AppCacheDatabase::instance()
        SyncRegistry* registry = nullptr;  // none (signed out): not synced
        // Subscribes to "contact.request_changed"; none: no events.
        GatewayCatchUp<int>::EventSource events;
        GatewayConnectHook onConnect;      // none: no gateway openings (signed out)
    };

    // `userId` answers the signed-in user's id at the time of asking.
    explicit AllContactsNotifier(std::function<std::optional<QString>()> userId);
    AllContactsNotifier(std::function<std::optional<QString>()> userId, Deps deps);
    ~AllContactsNotifier() override;

    // Fetches and caches the list; true when both worked. (StateNotifierBase
    // owns the name refresh.)
    [[nodiscard]] QCoro::Task<bool> refreshRequests();
    [[nodiscard]] QCoro::Task<ContactAnswerOutcome> answer(QString requestId, bool accept);
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();
    // Signed out: back to the initial state.
    void signedOut();

private:
    void registerWithSyncRegistry();
    void drop(const QString& requestId);
    void onDispose() override;

    std::function<std::optional<QString>()> _userId;
    std::unique_ptr<ContactService> _own;
    ContactService* _service;
    AppCacheDatabase* _cache;
    SyncRegistry* _registry;
    std::unique_ptr<GatewayCatchUp<int>> _live;
    bool _fetched = false; // a backend list has been shown since sign-in
};

extern const Provider<AllContactsNotifier> allContactsProvider;
// None while the first list is loading and nothing is shown yet.
extern const Computed<std::optional<QList<ContactRequest>>> incomingContactsProvider;
// Never fewer than the listed requests.
extern const Computed<qint64> pendingContactCountProvider;

} // namespace tolvik
