#pragma once

#include "models/mail/room_audience.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// An e-mail address the workspace hosts for a person or an agent. Read
// strictly, as the room audience records are.
struct ManagedMailAddress
{
    QString addressId;
    QString address;
    std::optional<QString> displayName;
    QString ownerActorKind = QStringLiteral("human");
    std::optional<QString> ownerTeamId;
    bool isManaged = false; // "origin" is "managed"
    bool canSend = false;

    static ManagedMailAddress fromJson(const Json& json);
};

// Who manages one address, and how many conversations it already has.
struct AddressManagement
{
    QList<AddressManager> managers;
    qint64 existingConversations = 0;

    // The sentence shown before a manager is added.
    QString consequence(const QString& address) const;
    static AddressManagement fromJson(const Json& json);
};

// May the user change who manages the address (an agent's never)?
bool mayChangeManagers(const ManagedMailAddress& address);
// As above, and never the last active person among the managers.
bool mayRemoveManager(const ManagedMailAddress& address, const QList<AddressManager>& managers,
                      const AddressManager& manager);

// The hosted mail configuration of the deployment.
struct HostedMailConfig
{
    bool available = false;
    QStringList domains;

    bool usable() const { return available && !domains.isEmpty(); }
    static HostedMailConfig fromJson(const Json& json);
};

} // namespace tolvik
