#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The e-mail side of a room as the backend describes it. Every record is read
// strictly: a value of the wrong JSON type throws RecordFormatError, a flag is
// true only for the JSON true, a nested list's elements must be objects.

// One manager of a managed mail address (a person's or an agent's actor).
struct AddressManager
{
    QString actorId;
    std::optional<QString> userId;
    QString displayName = QStringLiteral("Unknown");
    bool isActiveHuman = false;
    std::optional<QString> actorKind;

    bool isAgent() const { return actorKind == QLatin1String("agent"); }
    static AddressManager fromJson(const Json& json);
};

struct AudienceMember
{
    QString userId;
    QString displayName = QStringLiteral("Unknown");
    std::optional<QString> avatarUrl;
    bool isExternal = false; // "membership_class" is "external"
    bool isBot = false;
    std::optional<QString> accessLevel;
    bool alsoEmail = false;

    static AudienceMember fromJson(const Json& json);
};

struct AudienceIdentity
{
    QString identityId;
    QString address;
    std::optional<QString> displayName;
    std::optional<QString> claimedUserId;

    static AudienceIdentity fromJson(const Json& json);
};

struct AudienceAddress
{
    std::optional<QString> addressId;
    QString address;
    std::optional<QString> displayName;
    std::optional<qint64> roomCount;
    QList<AddressManager> managers;
    bool canSend = false;
    bool isTeamOwned = false;

    static AudienceAddress fromJson(const Json& json);
};

struct RoomAudience
{
    std::optional<QString> roomId;
    bool hasExternalParticipants = false;
    bool canAdminister = false;
    bool botSessions = false;
    QList<AudienceMember> members;
    QList<AudienceIdentity> identities;
    QList<AudienceAddress> addresses;

    static RoomAudience fromJson(const Json& json);
};

// An address the user may send from.
struct EligibleAddress
{
    QString addressId;
    QString address;
    std::optional<QString> displayName;
    std::optional<QString> provider;
    std::optional<QString> ownerActorKind;

    // "Name <address>", or the address alone without a name.
    QString label() const;
    static EligibleAddress fromJson(const Json& json);
};

struct ExternalRecipient
{
    std::optional<QString> transport;
    std::optional<QString> address;
    std::optional<QString> displayName;
    std::optional<QString> recipientId;
    std::optional<bool> canExclude;

    static ExternalRecipient fromJson(const Json& json);
};

enum class FromAddressOutcome { notRequired, resolved, choiceRequired, noneEligible };

// "FromAddressOutcome.resolved"
QString toString(FromAddressOutcome outcome);

struct SendAddressResolution
{
    FromAddressOutcome outcome = FromAddressOutcome::noneEligible;
    QList<EligibleAddress> eligible;
    std::optional<EligibleAddress> chosen;
    QList<ExternalRecipient> to;
    bool requiresEmail = false;

    static SendAddressResolution fromJson(const Json& json);
};

// Whether an external send may go with this outcome and chosen address: never
// without an outcome or with none eligible; always when no e-mail is needed;
// otherwise only with an address chosen.
bool canSendExternally(std::optional<FromAddressOutcome> outcome, const std::optional<QString>& addressId);

// One file of an external send.
struct ExternalAttachment
{
    QString fileUrl;
    QString fileName;
    std::optional<qint64> fileSize;
    QString messageType; // "image", "video", "audio" or "file"
    std::optional<QString> caption;

    Json toJson() const;
};

struct ExternalPublishResult
{
    QString messageId;
    QStringList messageIds;
    std::optional<qint64> serverSeqId;
    std::optional<QString> fromAddressId;
    QList<ExternalRecipient> recipients;

    static ExternalPublishResult fromJson(const Json& json);
};

} // namespace tolvik
