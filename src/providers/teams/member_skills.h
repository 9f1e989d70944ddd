#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

namespace tolvik {

class StateContainer;

// Saves a member's skills through the window's account; once saved, the workspace's team
// detail and the person's profile read again. True when saved.
[[nodiscard]] QCoro::Task<bool> saveMemberSkills(StateContainer& state, QString workspaceId, QString userId,
                                                 QStringList skills);

} // namespace tolvik
