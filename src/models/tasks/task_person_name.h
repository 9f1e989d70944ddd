#pragma once

#include "models/tasks/task.h"
#include "models/user/user.h"

#include <QString>

#include <optional>

namespace tolvik {

// The name to show for a person a task names: the signed-in user's display name (else e-mail)
// when it is them, else the cached user's name, else the user name of the task's assignment of
// that person; none for an empty id or when nothing names them.
std::optional<QString> taskPersonName(const QString& personId, const Task& task, const std::optional<User>& cached,
                                      const std::optional<User>& signedIn);

} // namespace tolvik
