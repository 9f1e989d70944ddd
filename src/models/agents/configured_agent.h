#pragma once

#include "models/documents/document_text.h"
#include "utils/json/json_fwd.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// An agent set up by a user: their own (personal) or a workspace's.
enum class ConfiguredAgentKind { personal, workspace };

// "personal" or "workspace".
QString wireValue(ConfiguredAgentKind kind);
// Exactly "workspace" is a workspace agent; anything else, absent included, personal.
ConfiguredAgentKind parseConfiguredAgentKind(const Json& value);

struct ConfiguredAgentPatch;

// One configured agent; `actorId` is its key in every list.
struct ConfiguredAgent
{
    QString actorId;
    QString name;
    ConfiguredAgentKind kind = ConfiguredAgentKind::personal;
    DocumentText brief;
    bool briefCanEdit = false;
    QStringList seatTeamIds;
    // A workspace agent's workspace; never set for a personal agent read from the backend.
    std::optional<QString> workspaceId;
    bool canEdit = false;
    // None means the default model; never empty.
    std::optional<QString> model;
    QStringList skillTags;

    // One element of the list endpoint's "items"; none for an item that is
    // not listed (no actor id, or the default agent). Never throws.
    static std::optional<ConfiguredAgent> fromListItem(const Json& item);
    // The cache form. Throws RecordFormatError when "actor_id", "name",
    // "workspace_id" or a text of "brief" is neither text nor null.
    static ConfiguredAgent fromJson(const Json& json);
    Json toJson() const;

    // Each given field replaced; an empty model clears the model.
    struct Changes
    {
        std::optional<QString> name;
        std::optional<DocumentText> brief;
        std::optional<QString> model;
        std::optional<QStringList> seatTeamIds;
        std::optional<QStringList> skillTags;
    };
    ConfiguredAgent copyWith(const Changes& changes) const;
    // The patch's set fields taken over (its empty model clears the model).
    ConfiguredAgent applying(const ConfiguredAgentPatch& patch) const;

    bool operator==(const ConfiguredAgent&) const = default;

    // Out of line: copying and destroying one was compiled again in every unit that did.
    ConfiguredAgent();
    ConfiguredAgent(const ConfiguredAgent&);
    ConfiguredAgent(ConfiguredAgent&&) noexcept;
    ConfiguredAgent& operator=(const ConfiguredAgent&);
    ConfiguredAgent& operator=(ConfiguredAgent&&) noexcept;
    ~ConfiguredAgent();
};

// A partial change of an agent: each field absent (unchanged) or set.
struct ConfiguredAgentPatch
{
    std::optional<QString> displayName;
    std::optional<QStringList> seatTeamIds; // the whole new list
    std::optional<QString> model;           // the empty text: back to the default model
    std::optional<QStringList> skillTags;   // the whole new list

    // The patch that changes nothing.
    static const ConfiguredAgentPatch& empty();
    bool isEmpty() const;
    // Only the set fields, as "display_name", "seat_team_ids", "model", "skill_tags".
    Json toBody() const;
    // Field by field the later patch's value where it is set, else this one's.
    ConfiguredAgentPatch merge(const std::optional<ConfiguredAgentPatch>& later) const;

    bool operator==(const ConfiguredAgentPatch&) const = default;
};

// The backend's answer to a create or an update.
struct ConfiguredAgentChange
{
    ConfiguredAgent agent;
    // Not yet seated in every room of its seat teams: send the seats again.
    bool moreRooms = false;
    // The reply carries the brief, so `agent.brief` is current.
    bool briefIncluded = true;

    // `workspaceId` becomes the agent's for a workspace agent. A non-object
    // (no body) reads as an empty object. Never throws.
    static ConfiguredAgentChange fromOutput(const Json& reply, const std::optional<QString>& workspaceId);

    bool operator==(const ConfiguredAgentChange&) const = default;
};

} // namespace tolvik
