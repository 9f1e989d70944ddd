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

using record_json::optionalText;
using record_json::textOr;
using record_json::trueOnly;

AddressManager AddressManager::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AddressManager manager;
    manager.actorId = textOr(json, "actor_id", {});
    manager.userId = optionalText(json, "user_id");
    manager.displayName = textOr(json, "display_name", QStringLiteral("Unknown"));
    manager.isActiveHuman = trueOnly(json, "is_active_human");
    manager.actorKind = optionalText(json, "actor_kind");
    return manager;
}

AudienceMember AudienceMember::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceMember member;
    member.userId = textOr(json, "user_id", {});
    member.displayName = textOr(json, "display_name", QStringLiteral("Unknown"));
    member.avatarUrl = optionalText(json, "avatar_url");
    member.isExternal = optionalText(json, "membership_class") == QLatin1String("external");
    member.isBot = trueOnly(json, "is_bot");
    member.accessLevel = optionalText(json, "access_level");
    member.alsoEmail = trueOnly(json, "also_email");
    return member;
}

AudienceIdentity AudienceIdentity::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceIdentity identity;
    identity.identityId = textOr(json, "identity_id", {});
    identity.address = textOr(json, "address", {});
    identity.displayName = optionalText(json, "display_name");
    identity.claimedUserId = optionalText(json, "claimed_user_id");
    return identity;
}

AudienceAddress AudienceAddress::fromJson(const Json& json)
{
    record_json::requireObject(json);
    AudienceAddress address;
    address.addressId = optionalText(json, "address_id");
    address.address = textOr(json, "address", {});
    address.displayName = optionalText(json, "display_name");
    address.roomCount = record_json::optionalWholeNumber(json, "room_count");
    address.managers = room_audience_read::objectList<AddressManager>(json, "managers");
    address.canSend = trueOnly(json, "can_send");
    address.isTeamOwned = trueOnly(json, "is_team_owned");
    return address;
}

RoomAudience RoomAudience::fromJson(const Json& json)
{
    record_json::requireObject(json);
    RoomAudience audience;
    audience.roomId = optionalText(json, "room_id");
    audience.hasExternalParticipants = trueOnly(json, "has_external_participants");
    audience.canAdminister = trueOnly(json, "can_administer");
    audience.botSessions = trueOnly(json, "bot_sessions");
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
    address.displayName = optionalText(json, "display_name");
    address.provider = optionalText(json, "provider");
    address.ownerActorKind = optionalText(json, "owner_actor_kind");
    return address;
}

ExternalRecipient ExternalRecipient::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ExternalRecipient recipient;
    recipient.transport = optionalText(json, "transport");
    recipient.address = optionalText(json, "address");
    recipient.displayName = optionalText(json, "display_name");
    recipient.recipientId = optionalText(json, "recipient_id");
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
    const std::optional<QString> outcome = optionalText(json, "outcome");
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
    result.fromAddressId = optionalText(json, "from_address_id");
    result.recipients = room_audience_read::objectList<ExternalRecipient>(json, "recipients");
    return result;
}

} // namespace tolvik
