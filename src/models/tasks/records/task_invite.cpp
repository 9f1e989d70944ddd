#include "models/tasks/records/task_invite.h"

#include "core/text/email_address.h"
#include "models/teams/team_member.h"
#include "models/user/people_search_rules.h"

#include <QSet>

namespace tolvik {

namespace {

bool isAssignee(const QList<TaskAssignment>& assignments, const QString& userId)
{
    for (const TaskAssignment& assignment : assignments)
        if (assignment.actorId == userId)
            return true;
    return false;
}

bool contains(const QList<User>& users, const QString& id)
{
    for (const User& user : users)
        if (user.id == id)
            return true;
    return false;
}

} // namespace

TaskInviteMembers taskInviteMembers(const QList<TeamMember>& members, const std::optional<QString>& signedInId,
                                    const QList<TaskAssignment>& assignments)
{
    TaskInviteMembers out;
    for (const TeamMember& member : members) {
        out.skills.insert(member.userId, member.skills);
        if ((signedInId && member.userId == *signedInId) || isAssignee(assignments, member.userId))
            continue;
        User user;
        user.id = member.userId;
        user.displayName = member.displayName.value_or(QString());
        user.avatarUrl = member.avatarUrl;
        out.users.append(user);
    }
    return out;
}

void TaskInviteSelection::toggle(const User& user)
{
    if (isSelected(user.id)) {
        _selected.removeIf([&](const User& chosen) { return chosen.id == user.id; });
        _roles.remove(user.id);
        return;
    }
    _selected.append(user);
    if (!_roles.contains(user.id))
        _roles.insert(user.id, std::nullopt);
}

void TaskInviteSelection::tapRole(const QString& userId, const QString& skill)
{
    const std::optional<QString> current = _roles.value(userId);
    _roles.insert(userId, current == skill ? std::nullopt : std::optional<QString>(skill));
}

bool TaskInviteSelection::isSelected(const QString& userId) const
{
    return contains(_selected, userId);
}

QList<User> taskInviteShownUsers(const QList<User>& users, const QString& query, const QList<User>& found)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return users;
    QList<User> shown;
    for (const User& user : users)
        if (user.displayName.toLower().contains(q))
            shown.append(user);
    for (const User& person : visibleRoster(found))
        if (contains(users, person.id) && !contains(shown, person.id))
            shown.append(person);
    return shown;
}

TaskInviteEmailStatus taskInviteEmailStatus(const QString& query, bool searching, const QList<User>& found,
                                            const std::optional<QString>& signedInId,
                                            const QList<TaskAssignment>& assignments, const QList<User>& users)
{
    const QString e = query.trimmed().toLower();
    if (!isEmailAddress(e) || searching)
        return TaskInviteEmailStatus::none;
    const User* match = nullptr;
    for (const User& person : found)
        if (person.email.trimmed().toLower() == e) {
            match = &person;
            break;
        }
    if (!match)
        return TaskInviteEmailStatus::notFound;
    if (signedInId && match->id == *signedInId)
        return TaskInviteEmailStatus::self;
    if (isAssignee(assignments, match->id))
        return TaskInviteEmailStatus::assigned;
    return contains(users, match->id) ? TaskInviteEmailStatus::none : TaskInviteEmailStatus::notFound;
}

QString taskInviteNotice(TaskInviteEmailStatus status, const QString& query)
{
    switch (status) {
    case TaskInviteEmailStatus::self:
        return QStringLiteral("That's you!");
    case TaskInviteEmailStatus::assigned:
        return QStringLiteral("Already added to this task");
    default:
        break;
    }
    return query.trimmed().isEmpty() ? QStringLiteral("No users available") : QStringLiteral("No users found");
}

QString taskInviteSkillLabel(const QString& skill)
{
    QStringList words = skill.split(QLatin1Char('_'));
    for (QString& word : words)
        if (!word.isEmpty())
            word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString taskInviteContactLine(const QList<TaskAssignment>& assignments)
{
    if (assignments.isEmpty())
        return QStringLiteral("Contact the task creator to get access.");
    QStringList names;
    for (const TaskAssignment& assignment : assignments)
        names.append(assignment.userName && !assignment.userName->isEmpty() ? *assignment.userName
                                                                             : QStringLiteral("Unknown"));
    return QStringLiteral("Contact ") + names.join(QStringLiteral(", ")) + QStringLiteral(" to get access.");
}

} // namespace tolvik
