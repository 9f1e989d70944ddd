#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Who hosts a workspace's own server, as its set-up texts name it.
inline constexpr char kTeamHostingProviderName[] = "Fly.io";

// An invitation to a team: the invitee (an existing user or an e-mail address), the role, and
// what the invitation says and shares.
struct CreateInviteOptions
{
    std::optional<QString> inviteeId;
    std::optional<QString> inviteeEmail;
    QString role = QStringLiteral("member");
    std::optional<QString> message;
    std::optional<bool> shareHistory;
    QStringList groupIds;
};

// The AI settings a workspace server takes; only the given ones are sent.
struct ServerConfigChanges
{
    std::optional<QString> aiCharacterName;
    std::optional<QString> aiCharacterPrompt;
    std::optional<QString> aiModelName;
    std::optional<QString> aiModelProvider;
};

} // namespace tolvik
