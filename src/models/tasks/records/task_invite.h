#pragma once

#include "models/tasks/records/task.h"
#include "models/user/user.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct TeamMember;

// The team members one may put on a task (neither the signed-in user nor its assignees), and the
// skills of every member by user id.
struct TaskInviteMembers
{
    QList<User> users;
    QHash<QString, QStringList> skills;
};
TaskInviteMembers taskInviteMembers(const QList<TeamMember>& members, const std::optional<QString>& signedInId,
                                    const QList<TaskAssignment>& assignments);

// The people chosen in the invite dialog, in the order chosen, each with at most one role.
class TaskInviteSelection
{
public:
    // Chooses the user, or drops them and their role when chosen already.
    void toggle(const User& user);
    // Chooses the skill as the user's role, or clears it when it was the role.
    void tapRole(const QString& userId, const QString& skill);

    const QList<User>& selected() const { return _selected; }
    bool isSelected(const QString& userId) const;
    std::optional<QString> roleOf(const QString& userId) const { return _roles.value(userId); }
    const QHash<QString, std::optional<QString>>& roles() const { return _roles; }

private:
    QList<User> _selected;
    QHash<QString, std::optional<QString>> _roles;
};

// The members shown for a search text: all when it is blank, else those whose name holds it, then
// the search's own records of choosable members not listed yet (agents left out).
QList<User> taskInviteShownUsers(const QList<User>& users, const QString& query, const QList<User>& found);

enum class TaskInviteEmailStatus { none, self, assigned, notFound };
TaskInviteEmailStatus taskInviteEmailStatus(const QString& query, bool searching, const QList<User>& found,
                                            const std::optional<QString>& signedInId,
                                            const QList<TaskAssignment>& assignments, const QList<User>& users);
// The notice under an empty member list.
QString taskInviteNotice(TaskInviteEmailStatus status, const QString& query);

// "frontend_dev" reads "Frontend Dev".
QString taskInviteSkillLabel(const QString& skill);
// The refusal's second line, naming the assignees to ask.
QString taskInviteContactLine(const QList<TaskAssignment>& assignments);

} // namespace tolvik
