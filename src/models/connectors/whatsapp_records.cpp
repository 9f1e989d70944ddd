#include "models/connectors/whatsapp_records.h"

#include "models/common/record_json.h"

namespace tolvik {

Json WhatsAppChatSelection::toJson() const
{
    Json out = Json::object();
    out["jid"] = jid.toStdString();
    out["status"] = status.toStdString();
    if (displayName)
        out["display_name"] = displayName->toStdString();
    out["is_group"] = isGroup;
    return out;
}

WhatsAppChatRow WhatsAppChatRow::copyWith(bool syncedNow) const
{
    WhatsAppChatRow copy = *this;
    copy.synced = syncedNow;
    return copy;
}

const WhatsAppConnectionState& WhatsAppConnectionState::notConnected()
{
    static const WhatsAppConnectionState none{};
    return none;
}

WhatsAppConnectionState WhatsAppConnectionState::fromStatus(const Json& data)
{
    // Both names are read before the status so a wrong-typed one fails whatever the status.
    const std::optional<QString> ownJid = record_json::optionalText(data, "own_jid");
    const std::optional<QString> pushName = record_json::optionalText(data, "push_name");
    const auto status = data.is_object() ? data.find("status") : data.end();
    if (!data.is_object() || status == data.end() || !status->is_string() || status->get<std::string>() != "active")
        return notConnected();
    return WhatsAppConnectionState{true, ownJid, pushName};
}

} // namespace tolvik
