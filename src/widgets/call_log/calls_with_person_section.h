#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// The calls and meetings held with one person, each row opening its room
// through `openRoom`. The call log is not part of this build yet, so there
// are no calls to list: the answer is none, and hosts leave their calls
// section out.
inline QWidget* buildCallsWithPersonSection(StateContainer& state, const QString& userId,
                                            const std::function<void(const QString& roomId)>& openRoom,
                                            QWidget* parent)
{
    (void)state;
    (void)userId;
    (void)openRoom;
    (void)parent;
    return nullptr;
}

} // namespace tolvik
