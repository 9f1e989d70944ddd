#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The mail intake of a room: the addresses whose mail lands in it. Read
// strictly (RecordFormatError on a value of the wrong type).
struct IntakeAddress
{
    QString addressId;
    QString address;
    std::optional<QString> displayName;

    static IntakeAddress fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const IntakeAddress&) const = default;
};

struct RoomIntake
{
    QString roomId;
    QList<IntakeAddress> addresses; // empty: the room has no intake address

    static RoomIntake fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const RoomIntake&) const = default;
};

// A new address on the hosted-mail tool, made and bound in one request.
struct HostedIntakeAddress
{
    QString installationId;
    QString localPart;
    QString domain;

    Json toJson() const;
    bool operator==(const HostedIntakeAddress&) const = default;
};

// The workspace's hosted-mail tool can make new addresses on these domains.
struct HostedMailOffer
{
    QString installationId;
    QStringList domains;

    bool operator==(const HostedMailOffer&) const = default;
};

} // namespace tolvik
