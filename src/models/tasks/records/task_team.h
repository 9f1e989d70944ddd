#pragma once

#include "models/tasks/records/task.h"

#include <QString>

#include <optional>

namespace tolvik {

struct User;

// The name the task page gives a person: the signed-in user's own name (else e-mail), then the
// cached profile's name, then the name stored on the person's assignment; none when nothing names
// them or the id is empty.
std::optional<QString> taskPersonName(const QString& userId, const Task& task, const std::optional<User>& cached,
                                      const std::optional<User>& signedIn);

// "5 Mar 2025": the day, the English month abbreviation and the year, in UTC as the task holds it.
QString taskCreatedDate(Instant createdAt);

} // namespace tolvik
