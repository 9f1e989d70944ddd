#pragma once

#include "models/stages/blocker.h"
#include "models/stages/blocker_action.h"
#include "models/work/work_ref.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// The blocker rules and the make-task write the goal screens use, from the shared blocker
// actions and writes.
namespace goal_blockers {

using tolvik::BlockerAction;
using tolvik::BlockerActionKind;
using tolvik::BlockerParts;
using tolvik::blockerAction;
using tolvik::blockerParts;
using tolvik::remindPrompt;
using tolvik::waitedOnRef;

// Its references except those that cleared it.
inline QList<WorkRef> waitsOn(const Blocker& blocker)
{
    return blocker.waitsOn();
}

// Turns the blocker into a task: the new task's id, or none (the user has been told why).
using MakeTask = std::function<QCoro::Task<std::optional<QString>>(Blocker blocker)>;
// Through the window's blocker writes, which tell failures themselves; `context` is unused
// and kept for callers that pass the view asking.
MakeTask makeTaskFor(StateContainer& state, QWidget* context);

} // namespace goal_blockers
} // namespace tolvik
