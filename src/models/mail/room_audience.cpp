#include "models/mail/room_audience.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace room_audience_read {

template<typename T>
QList<T> objectList(const Json& json, std::string_view key)
{
    QList<T> out;
    if (const Json* list = record_json::optionalList(json, key)) {
        for (const Json& element : *list)
            out.append(T::fromJson(element));
    }
    return out;
}

// A boolean that must be a JSON boolean when present.
std::optional<bool> optionalBoolean(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        record_json::throwWrongKind("boolean", key);
    return value->get<bool>();
}

} // namespace room_audience_read

AddressManager AddressManager::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AddressManager manager;
    manager.actorId = record_json::textOr(json, "actor_id", {});
    manager.userId = record_json::optionalText(json, "user_id");
    manager.displayName = record_json::textOr(json, "display_name", QStringLiteral("Unknown"));
    manager.isActiveHuman = record_json::trueOnly(json, "is_active_human");
    manager.actorKind = record_json::optionalText(json, "actor_kind");
    return manager;
}

AudienceMember AudienceMember::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceMember member;
    member.userId = record_json::textOr(json, "user_id", {});
    member.displayName = record_json::textOr(json, "display_name", QStringLiteral("Unknown"));
    member.avatarUrl = record_json::optionalText(json, "avatar_url");
    member.isExternal = record_json::optionalText(json, "membership_class") == QLatin1String("external");
    member.isBot = record_json::trueOnly(json, "is_bot");
    member.accessLevel = record_json::optionalText(json, "access_level");
    member.alsoEmail = record_json::trueOnly(json, "also_email");
    return member;
}

AudienceIdentity AudienceIdentity::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceIdentity identity;
    identity.identityId = record_json::textOr(json, "identity_id", {});
    identity.address = record_json::textOr(json, "address", {});
    identity.displayName = record_json::optionalText(json, "display_name");
    identity.claimedUserId = record_json::optionalText(json, "claimed_user_id");
    return identity;
}

AudienceAddress AudienceAddress::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceAddress address;
    address.addressId = record_json::optionalText(json, "address_id");
    address.address = record_json::textOr(json, "address", {});
    address.displayName = record_json::optionalText(json, "display_name");
    address.roomCount = record_json::optionalWholeNumber(json, "room_count");
    address.managers = room_audience_read::objectList<AddressManager>(json, "managers");
    address.canSend = record_json::trueOnly(json, "can_send");
    address.isTeamOwned = record_json::trueOnly(json, "is_team_owned");
    return address;
}

RoomAudience RoomAudience::fromJson(const Json& json)
{
    record_json::requireObject(json);
    RoomAudience audience;
    audience.roomId = record_json::optionalText(json, "room_id");
    audience.hasExternalParticipants = record_json::trueOnly(json, "has_external_participants");
    audience.canAdminister = record_json::trueOnly(json, "can_administer");
    audience.botSessions = record_json::trueOnly(json, "bot_sessions");
    audience.members = room_audience_read::objectList<AudienceMember>(json, "members");
    audience.identities = room_audience_read::objectList<AudienceIdentity>(json, "identities");
    audience.addresses = room_audience_read::objectList<AudienceAddress>(json, "addresses");
    return audience;
}

QString EligibleAddress::label() const
{
    if (displayName && !displayName->isEmpty())
        return *displayName + QStringLiteral(" <") + address + QLatin1Char('>');
    return address;
}

EligibleAddress EligibleAddress::fromJson(const Json& json)
{
    record_json::requireObject(json);
    EligibleAddress address;
    address.addressId = record_json::requiredText(json, "address_id");
    address.address = record_json::requiredText(json, "address");
    address.displayName = record_json::optionalText(json, "display_name");
    address.provider = record_json::optionalText(json, "provider");
    address.ownerActorKind = record_json::optionalText(json, "owner_actor_kind");
    return address;
}

ExternalRecipient ExternalRecipient::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ExternalRecipient recipient;
    recipient.transport = record_json::optionalText(json, "transport");
    recipient.address = record_json::optionalText(json, "address");
    recipient.displayName = record_json::optionalText(json, "display_name");
    recipient.recipientId = record_json::optionalText(json, "recipient_id");
    recipient.canExclude = room_audience_read::optionalBoolean(json, "can_exclude");
    return recipient;
}

QString toString(FromAddressOutcome outcome)
{
    switch (outcome) {
    case FromAddressOutcome::notRequired:
        return QStringLiteral("FromAddressOutcome.notRequired");
    case FromAddressOutcome::resolved:
        return QStringLiteral("FromAddressOutcome.resolved");
    case FromAddressOutcome::choiceRequired:
        return QStringLiteral("FromAddressOutcome.choiceRequired");
    case FromAddressOutcome::noneEligible:
        break;
    }
    return QStringLiteral("FromAddressOutcome.noneEligible");
}

SendAddressResolution SendAddressResolution::fromJson(const Json& json)
{
    record_json::requireObject(json);
    SendAddressResolution resolution;
    const std::optional<QString> outcome = record_json::optionalText(json, "outcome");
    if (outcome == QLatin1String("not_required"))
        resolution.outcome = FromAddressOutcome::notRequired;
    else if (outcome == QLatin1String("resolved"))
        resolution.outcome = FromAddressOutcome::resolved;
    else if (outcome == QLatin1String("address_choice_required"))
        resolution.outcome = FromAddressOutcome::choiceRequired;
    resolution.eligible = room_audience_read::objectList<EligibleAddress>(json, "eligible");
    if (const Json* chosen = JsonRead::field(json, "chosen"))
        resolution.chosen = EligibleAddress::fromJson(*chosen);
    resolution.to = room_audience_read::objectList<ExternalRecipient>(json, "to");
    resolution.requiresEmail = room_audience_read::optionalBoolean(json, "requires_email").value_or(false);
    return resolution;
}

Json ExternalAttachment::toJson() const
{
    Json json = Json::object();
    json["file_url"] = fileUrl.toStdString();
    json["file_name"] = fileName.toStdString();
    if (fileSize)
        json["file_size"] = *fileSize;
    json["message_type"] = messageType.toStdString();
    if (caption && !caption->isEmpty())
        json["caption"] = caption->toStdString();
    return json;
}

ExternalPublishResult ExternalPublishResult::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ExternalPublishResult result;
    result.messageId = record_json::requiredText(json, "message_id");
    if (const Json* ids = record_json::optionalList(json, "message_ids"))
        result.messageIds = JsonRead::stringList(*ids);
    if (const Json* seq = JsonRead::field(json, "server_seq_id")) {
        const std::optional<qint64> value = JsonRead::integer(*seq);
        if (!value)
            record_json::throwWrongKind("integer", "server_seq_id");
        result.serverSeqId = value;
    }
    result.fromAddressId = record_json::optionalText(json, "from_address_id");
    result.recipients = room_audience_read::objectList<ExternalRecipient>(json, "recipients");
    return result;
}

bool canSendExternally(std::optional<FromAddressOutcome> outcome, const std::optional<QString>& addressId)
{
    if (!outcome || *outcome == FromAddressOutcome::noneEligible)
        return false;
    if (*outcome == FromAddressOutcome::notRequired)
        return true;
    return addressId.has_value();
}

} // namespace tolvik
