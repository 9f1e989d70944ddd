#include "providers/people/people_directory.h"

#include "core/text/display_names.h"
#include "core/text/skill_label.h"
#include "utils/format/chat_time_format.h"
#include "utils/format/locale_format.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvik {

bool isNewMember(const TeamMember& member, Instant now)
{
    return member.joinedAt.instant.micros() >= now.micros() - kNewMemberSeconds * 1000000;
}

QList<TeamMember> membersFor(PeopleFilter filter, const QList<TeamMember>& members, Instant now)
{
    QList<TeamMember> out;
    for (const TeamMember& member : members) {
        bool shown = true;
        switch (filter) {
        case PeopleFilter::admins:
            shown = member.role == TeamMemberRole::owner || member.role == TeamMemberRole::admin;
            break;
        case PeopleFilter::guests:
            shown = member.role == TeamMemberRole::guest;
            break;
        case PeopleFilter::newMembers:
            shown = isNewMember(member, now);
            break;
        case PeopleFilter::everyone:
        case PeopleFilter::invited:
        case PeopleFilter::requests:
            break;
        }
        if (shown)
            out.append(member);
    }
    return out;
}

QHash<QString, QStringList> groupNamesByPerson(const QList<Team>& groups,
                                               const QMap<QString, QList<TeamMember>>& rosters)
{
    // The groups in name order without copying them, each name lower-cased once (the order of
    // groupNameLess).
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(std::size_t(groups.size()));
    for (qsizetype i = 0; i < groups.size(); ++i)
        order.emplace_back(groups[i].name.toLower(), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QHash<QString, QStringList> out;
    for (const auto& [name, index] : order) {
        const Team& group = groups[index];
        const auto roster = rosters.constFind(group.id);
        if (roster == rosters.cend())
            continue;
        for (const TeamMember& member : *roster)
            out[member.userId].append(group.name);
    }
    return out;
}

bool peopleMatches(const TeamMember& person, const QString& query, const QStringList& groupNames)
{
    const QString q = query.trimmed();
    if (q.isEmpty())
        return true;
    // Case ignored in place: a keystroke over thousands of people lower-cases nothing.
    const auto has = [&q](const QString& text) { return text.contains(q, Qt::CaseInsensitive); };
    if (has(prettyDisplayName(person.displayName.value_or(QString()))) || (person.title && has(*person.title)))
        return true;
    for (const QString& skill : person.skills) {
        if (has(skillTagLabel(skill)))
            return true;
    }
    return std::any_of(groupNames.begin(), groupNames.end(), has);
}

QString peopleFooter(const QList<TeamMember>& everyone, int shown)
{
    const int all = int(everyone.size());
    int guests = 0;
    for (const TeamMember& person : everyone)
        guests += person.role == TeamMemberRole::guest ? 1 : 0;
    QStringList parts{QString::number(all) + (all == 1 ? QStringLiteral(" person") : QStringLiteral(" people"))};
    if (guests > 0)
        parts << QString::number(guests) + (guests == 1 ? QStringLiteral(" guest") : QStringLiteral(" guests"));
    if (shown != all)
        parts << QString::number(shown) + QStringLiteral(" shown");
    return parts.join(QStringLiteral(" · "));
}

QString joinedLabel(const TeamMember& member, Instant now)
{
    if (isNewMember(member, now))
        return formatRelativeTime(member.joinedAt.instant, now);
    return formatDate(member.joinedAt.instant, QStringLiteral("yMMM"));
}

} // namespace tolvik
