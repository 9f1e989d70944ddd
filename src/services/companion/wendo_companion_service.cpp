#include "services/companion/wendo_companion_service.h"

#include "services/auth/hosted_auth_client.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/marketplace/marketplace_service.h"
#include "utils/json/json.h"

namespace tolvik {

WendoCompanionService::WendoCompanionService() : WendoCompanionService(Deps{}) {}

WendoCompanionService::WendoCompanionService(Deps deps) : _deps(std::move(deps)), _client(_deps.tokens) {}

QCoro::Task<std::optional<WendoCompanionState>> WendoCompanionService::getCompanionState()
{
    const std::optional<QString> userId = _deps.signedInUserId ? _deps.signedInUserId() : std::nullopt;
    if (!userId)
        co_return std::nullopt;
    const QString route = QStringLiteral("/companion");
    const Json reply = co_await _client.get(route);
    co_return WendoCompanionState::fromApi(jsonObject(reply), *userId);
}

QCoro::Task<QList<MarketplacePack>> WendoCompanionService::getOwnedAvatarSkins()
{
    if (!_deps.marketplace)
        throw NotSignedInException();
    const MarketplacePage page = co_await _deps.marketplace->getPurchases();
    QList<MarketplacePack> skins;
    for (const MarketplacePack& pack : page.packs)
        if (pack.packType == PackType::avatarSkin)
            skins.append(pack);
    co_return skins;
}

} // namespace tolvik
