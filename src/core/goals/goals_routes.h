#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// Old goal locations: "/tasks/goals[/...]" moved to "/goals[/...]" and
// "/goals/strategies" folded into "/goals". Nothing for any other path.
std::optional<QString> legacyGoalsRedirect(const QString& path);

} // namespace tolvik
