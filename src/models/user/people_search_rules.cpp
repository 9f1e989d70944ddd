#include "models/user/people_search_rules.h"

#include "utils/json/json.h"

namespace tolvik {

namespace {

Json peopleSearchOptionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

QList<User> visibleRoster(const QList<User>& users, const QSet<QString>& excludeIds, bool showAgents, bool showExternal)
{
    QList<User> visible;
    for (const User& user : users) {
        if (excludeIds.contains(user.id))
            continue;
        if (!showAgents && user.isAgent())
            continue;
        if (!showExternal && user.standing == QStringLiteral("outside"))
            continue;
        visible.append(user);
    }
    return visible;
}

std::optional<QString> personSearchDetail(const std::optional<QString>& standing,
                                          const std::optional<QString>& workspaceName,
                                          const std::optional<QString>& detail)
{
    const std::optional<QString> line = detail && !detail->isEmpty() ? detail : std::nullopt;
    if (!standing || !workspaceName)
        return line;
    const QString first = *standing == QStringLiteral("outside") ? QStringLiteral("Not in ") + *workspaceName
                                                                 : *workspaceName;
    if (!line)
        return first;
    return first + QStringLiteral(" · ") + *line;
}

Json rosterRowToJson(const User& user)
{
    Json row = Json::object();
    row["id"] = user.id.toStdString();
    // An empty name is left out so that reading it back falls back to the address.
    row["display_name"] = user.displayName.isEmpty() ? Json() : Json(user.displayName.toStdString());
    row["email"] = user.email.toStdString();
    row["avatar_url"] = peopleSearchOptionalText(user.avatarUrl);
    row["actor_kind"] = peopleSearchOptionalText(user.actorKind);
    row["standing"] = peopleSearchOptionalText(user.standing);
    if (user.isAgent() && user.isPurposeBuilt)
        row["is_default"] = false;
    return row;
}

} // namespace tolvik
