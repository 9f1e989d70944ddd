#pragma once

#include "models/companion/wendo_companion.h"
#include "models/marketplace/marketplace_pack.h"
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

class AccountSlots;
class CompanionCacheHelper;
class SyncRegistry;
class WendoCompanionService;

struct CompanionCacheState
{
    std::optional<WendoCompanionState> companionState;
    QList<MarketplacePack> ownedSkins;
    bool isLoading = true;

    // Keeps what is not given (so it cannot clear the companion) and ends loading.
    CompanionCacheState copyWith(std::optional<std::optional<WendoCompanionState>> companion = std::nullopt,
                                 std::optional<QList<MarketplacePack>> skins = std::nullopt) const;
    bool operator==(const CompanionCacheState&) const = default;
};

// The signed-in user's companion: the cached one first, then the backend's;
// refreshed on "companion.changed", on every gateway opening, by the sync
// registry and by the features that change XP. Refreshes run one at a time,
// and a cache read that ends after a refresh never puts older data back.
class AllCompanionNotifier final : public StateNotifier<CompanionCacheState>
{
public:
    static constexpr const char* kDomain = "companion";

    struct Deps
    {
        WendoCompanionService* service = nullptr; // none (signed out): a refresh fails
        CompanionCacheHelper* cache = nullptr;    // none (signed out): nothing is read or stored
        SyncRegistry* registry = nullptr;         // none: SyncRegistry::instance()
        GatewayCatchUp<int>::EventSource events;  // none: the inbox router's companion stream
        GatewayConnectHook onConnect;             // none: every opening of the chat gateway
    };

    // `userId` answers the signed-in user's id at the time of asking.
    explicit AllCompanionNotifier(std::function<std::optional<QString>()> userId);
    AllCompanionNotifier(std::function<std::optional<QString>()> userId, Deps deps);
    ~AllCompanionNotifier() override;

    // True when the fetch and the cache write worked. A call made while one
    // runs waits for a single further run after it. (The holder base owns the
    // name refresh.)
    [[nodiscard]] QCoro::Task<bool> refreshCompanion();
    [[nodiscard]] QCoro::Task<void> hydrateFromCache();
    // Another account, or none: back to the initial state.
    void resetForAccount();

    // Empties the account's companion cache at sign-out and account switch.
    static std::function<void()> registerAccountSlot(AccountSlots& slots, CompanionCacheHelper& cache);

private:
    struct RefreshLine;
    [[nodiscard]] static QCoro::Task<bool> refreshOnce(QPointer<AllCompanionNotifier> self);
    void onDispose() override;

    std::function<std::optional<QString>()> _userId;
    WendoCompanionService* _service;
    CompanionCacheHelper* _cache;
    SyncRegistry* _registry;
    std::unique_ptr<GatewayCatchUp<int>> _live;
    std::shared_ptr<RefreshLine> _line;
    bool _refreshFinished = false; // since creation or the last account change
};

extern const Provider<AllCompanionNotifier> allCompanionProvider;

// Loading while the holder loads; else the companion, which may be none.
struct CompanionView
{
    bool loading = true;
    std::optional<WendoCompanionState> companion;
    bool operator==(const CompanionView&) const = default;
};

// Loading while the holder loads; else the skin to wear.
struct EquippedSkinView
{
    bool loading = true;
    WendoSkin skin;
    bool operator==(const EquippedSkinView&) const = default;
};

extern const Computed<CompanionView> companionStateProvider;
extern const Computed<EquippedSkinView> equippedSkinProvider;

} // namespace tolvik
