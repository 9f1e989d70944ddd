#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One key of an outside agent. Only its prefix is ever shown after issue.
struct AgentCredential
{
    QString id;
    QString kind;
    QString name; // may be empty
    QString prefix;
    QStringList scopes; // as the server sends them, older names included
    std::optional<QString> clientId;
    std::optional<QString> device;
    std::optional<Instant> lastUsedAt;
    std::optional<Instant> expiresAt;
    Instant createdAt;

    // Throws RecordFormatError for a missing "id" or a value of the wrong
    // type; an unreadable date reads as absent ("created_at": now).
    static AgentCredential fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AgentCredential&) const = default;
};

// An outside agent acting as an actor of its own, with its keys.
struct ConnectedAgent
{
    QString actorId;
    QString name;
    QList<AgentCredential> credentials; // the server's order

    // Throws RecordFormatError for a missing "actor_id" or a value of the
    // wrong type; credential entries that are not objects are skipped.
    static ConnectedAgent fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const ConnectedAgent&) const = default;
};

// The answer to issuing a key. The secret goes to the caller alone: never
// cached, logged or kept in a state.
struct IssuedAgentKey
{
    QString actorId;
    QString credentialId;
    QString secret;

    // Throws RecordFormatError unless all three are texts.
    static IssuedAgentKey fromJson(const Json& json);
    bool operator==(const IssuedAgentKey&) const = default;
};

inline constexpr const char* kAgentScopeRead = "brisko:read";
inline constexpr const char* kAgentScopeWrite = "brisko:write";
inline constexpr const char* kAgentScopeMessage = "brisko:message";

// Older scope names mapped to the current ones, repeats dropped (first kept).
QStringList normaliseAgentScopes(const QStringList& scopes);

} // namespace tolvik
