#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// Calls `changed` with the signed-in user's id before and now each time it
// changes, for as long as `context` lives.
void followSignedInUser(StateContainer& container, QObject* context,
                        std::function<void(const std::optional<QString>& before, const std::optional<QString>& now)>
                            changed);

} // namespace tolvik
