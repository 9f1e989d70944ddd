#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace tolvik {

struct PersonalBudgetNotice
{
    bool blocked = false;
    int usedPercent = 0;
    Instant resetsAt;

    // None once the reset time has come: the notice has expired.
    std::optional<QString> text(Instant now) const;
    bool operator==(const PersonalBudgetNotice&) const = default;
};

// Only sent for a message that was not answered, so always blocking.
struct WorkspaceBudgetNotice
{
    QString workspaceId;
    QStringList admins;
    bool canRaise = false;
    bool ceilingBinds = false;

    QString text() const;
    bool operator==(const WorkspaceBudgetNotice&) const = default;
};

// The latest AI budget notice of a room, from a "chat.agent.budget" event.
struct AgentBudgetNotice
{
    std::variant<PersonalBudgetNotice, WorkspaceBudgetNotice> notice;

    // None for an unknown scope or a notice missing what it needs.
    static std::optional<AgentBudgetNotice> fromEvent(const Json& data);

    std::optional<QString> text(Instant now) const;
    bool blocked() const;
    const PersonalBudgetNotice* personal() const { return std::get_if<PersonalBudgetNotice>(&notice); }
    const WorkspaceBudgetNotice* workspace() const { return std::get_if<WorkspaceBudgetNotice>(&notice); }

    bool operator==(const AgentBudgetNotice&) const = default;
};

} // namespace tolvik
