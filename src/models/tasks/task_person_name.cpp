#include "models/tasks/task_person_name.h"

namespace tolvik {

std::optional<QString> taskPersonName(const QString& personId, const Task& task, const std::optional<User>& cached,
                                      const std::optional<User>& signedIn)
{
    if (personId.isEmpty())
        return std::nullopt;
    if (signedIn && signedIn->id == personId)
        return signedIn->displayName.isEmpty() ? signedIn->email : signedIn->displayName;
    if (cached && !cached->displayName.isEmpty())
        return cached->displayName;
    for (const TaskAssignment& assignment : task->questTeam) {
        if (assignment.actorId == personId && assignment.userName && !assignment.userName->isEmpty())
            return *assignment.userName;
    }
    return std::nullopt;
}

} // namespace tolvik
