#include "models/agent_turns/agent_budget_notice.h"

#include "core/text/display_names.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tolvik {

namespace {

QString budgetText(const Json& data, const char* key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

bool budgetFlag(const Json& data, const char* key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_boolean() && it->get<bool>();
}

std::optional<PersonalBudgetNotice> personalBudgetFrom(const Json& data)
{
    const std::optional<Instant> resetsAt = parseIsoLenient(budgetText(data, "resets_at"));
    const auto used = data.find("used_percent");
    if (!resetsAt || used == data.end() || !used->is_number())
        return std::nullopt;
    const double percent = std::trunc(used->get<double>());
    if (!std::isfinite(percent))
        return std::nullopt;
    // A server rounding slip must not overflow the integer.
    const double clamped = std::clamp(percent, double(std::numeric_limits<int>::min()),
                                      double(std::numeric_limits<int>::max()));
    return PersonalBudgetNotice{budgetFlag(data, "blocked"), static_cast<int>(clamped), *resetsAt};
}

std::optional<WorkspaceBudgetNotice> workspaceBudgetFrom(const Json& data)
{
    WorkspaceBudgetNotice notice;
    notice.workspaceId = budgetText(data, "workspace_id");
    if (notice.workspaceId.isEmpty())
        return std::nullopt;
    const auto admins = data.find("admins");
    if (admins != data.end() && admins->is_array()) {
        for (const Json& name : *admins) {
            if (name.is_string() && !name.get<std::string>().empty())
                notice.admins.append(QString::fromStdString(name.get<std::string>()));
        }
    }
    notice.canRaise = budgetFlag(data, "can_raise");
    notice.ceilingBinds = budgetFlag(data, "ceiling_binds");
    return notice;
}

} // namespace

std::optional<QString> PersonalBudgetNotice::text(Instant now) const
{
    if (resetsAt <= now)
        return std::nullopt;
    // The reset is a calendar date of the server's month, the same in every zone.
    const QString date = formatDate(resetsAt, QStringLiteral("MMMd"), {}, QStringLiteral("UTC"));
    if (blocked)
        return QStringLiteral("Your message wasn't answered: you've used this month's AI budget. It resets on ") + date
            + QLatin1Char('.');
    return QStringLiteral("You've used ") + QString::number(usedPercent)
        + QStringLiteral("% of this month's AI budget. It resets on ") + date + QLatin1Char('.');
}

QString WorkspaceBudgetNotice::text() const
{
    QString sentence =
        ceilingBinds
            ? QStringLiteral("Your message wasn't answered: this workspace has reached the most AI this server allows it this month.")
            : QStringLiteral("Your message wasn't answered: this workspace has reached its monthly AI limit.");
    if (!canRaise && !admins.isEmpty()) {
        const QString names = joinNames(admins);
        if (ceilingBinds)
            sentence += QStringLiteral(" Its admins are ") + names + QLatin1Char('.');
        else
            sentence += QStringLiteral(" Ask ") + names + QStringLiteral(" to raise it.");
    }
    return sentence;
}

std::optional<AgentBudgetNotice> AgentBudgetNotice::fromEvent(const Json& data)
{
    if (!data.is_object())
        return std::nullopt;
    const auto scope = data.find("scope");
    const bool scopeMissing = scope == data.end() || scope->is_null();
    const QString scopeText = budgetText(data, "scope");
    if (scopeText == u"workspace") {
        if (auto notice = workspaceBudgetFrom(data))
            return AgentBudgetNotice{*notice};
        return std::nullopt;
    }
    if (scopeMissing || scopeText == u"personal") {
        if (auto notice = personalBudgetFrom(data))
            return AgentBudgetNotice{*notice};
    }
    return std::nullopt;
}

std::optional<QString> AgentBudgetNotice::text(Instant now) const
{
    if (const auto* p = personal())
        return p->text(now);
    return workspace()->text();
}

bool AgentBudgetNotice::blocked() const
{
    if (const auto* p = personal())
        return p->blocked;
    return true;
}

} // namespace tolvik
