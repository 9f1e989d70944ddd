#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;

// Opens a task's discussion room: makes sure it exists (the backend creates it when needed) and
// gives its id; throws on failure. The least form of the task-room opener: it creates the room
// and answers its id; listing the room is the caller's.
struct OpenTaskRoom
{
    std::function<QCoro::Task<QString>(QString taskId)> open;

    [[nodiscard]] QCoro::Task<QString> operator()(QString taskId) const { return open(std::move(taskId)); }
    // Two functions cannot be compared: every new one is news.
    bool operator==(const OpenTaskRoom&) const { return false; }
};

// The room opener of the window's account, looked up at each call (signed out: the call throws
// BackendApiException "not_authenticated"); tests put their own in.
extern const Provider<ValueNotifier<OpenTaskRoom>> openTaskRoomProvider;

[[nodiscard]] QCoro::Task<QString> openTaskRoomIn(StateContainer& state, QString taskId);

} // namespace tolvik
