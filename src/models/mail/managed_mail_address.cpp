#include "models/mail/managed_mail_address.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <algorithm>

namespace tolvik {

ManagedMailAddress ManagedMailAddress::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ManagedMailAddress address;
    address.addressId = record_json::textOr(json, "address_id", {});
    address.address = record_json::textOr(json, "address", {});
    address.displayName = record_json::optionalText(json, "display_name");
    address.ownerActorKind = record_json::textOr(json, "owner_actor_kind", QStringLiteral("human"));
    address.ownerTeamId = record_json::optionalText(json, "owner_team_id");
    address.isManaged = record_json::optionalText(json, "origin") == QLatin1String("managed");
    address.canSend = record_json::trueOnly(json, "can_send");
    return address;
}

QString AddressManagement::consequence(const QString& address) const
{
    return QStringLiteral("This person will gain access to ") + QString::number(existingConversations)
           + QStringLiteral(" existing conversation") + (existingConversations == 1 ? QString() : QStringLiteral("s"))
           + QStringLiteral(" involving ") + address + QStringLiteral(" and all future conversations.");
}

AddressManagement AddressManagement::fromJson(const Json& json)
{
    AddressManagement management;
    if (json.is_null())
        return management;
    record_json::requireObject(json);
    if (const Json* list = record_json::optionalList(json, "managers")) {
        for (const Json& element : *list)
            management.managers.append(AddressManager::fromJson(element));
    }
    management.existingConversations = record_json::wholeNumber(json, "existing_conversations");
    return management;
}

bool mayChangeManagers(const ManagedMailAddress& address)
{
    return address.canSend && address.ownerActorKind != QLatin1String("agent");
}

bool mayRemoveManager(const ManagedMailAddress& address, const QList<AddressManager>& managers,
                      const AddressManager& manager)
{
    if (!mayChangeManagers(address))
        return false;
    const auto activePeople =
        std::count_if(managers.begin(), managers.end(), [](const AddressManager& m) { return m.isActiveHuman; });
    return !(manager.isActiveHuman && activePeople == 1);
}

HostedMailConfig HostedMailConfig::fromJson(const Json& json)
{
    HostedMailConfig config;
    config.available = record_json::trueOnly(json, "available");
    config.domains = JsonRead::stringList(json, "domains");
    return config;
}

} // namespace tolvik
