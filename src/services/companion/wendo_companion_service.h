#pragma once

#include "models/companion/wendo_companion.h"
#include "models/marketplace/marketplace_pack.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class MarketplaceService;

// Reads the signed-in user's companion and the avatar skins they own.
class WendoCompanionService
{
public:
    struct Deps
    {
        std::function<std::optional<QString>()> signedInUserId; // none: nobody
        MarketplaceService* marketplace = nullptr;              // none: the skins fail as not signed in
        AccessTokenSource tokens;                               // empty: nothing is sent (signed out)
    };

    WendoCompanionService();
    explicit WendoCompanionService(Deps deps);
    virtual ~WendoCompanionService() = default;

    // GET "/companion"; none without a request while nobody is signed in.
    [[nodiscard]] virtual QCoro::Task<std::optional<WendoCompanionState>> getCompanionState();
    // The purchases' avatar skins, in reply order.
    [[nodiscard]] virtual QCoro::Task<QList<MarketplacePack>> getOwnedAvatarSkins();

private:
    Deps _deps;
    BackendJsonClient _client;
};

} // namespace tolvik
