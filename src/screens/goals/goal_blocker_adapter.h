#pragma once

#include "models/stages/blocker.h"
#include "models/work/work_ref.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class StateContainer;

// The blocker rules and the make-task write the goal screens use. They stand in for the shared
// blocker actions and writes until those exist here; each entry keeps their name and meaning so
// that this file turns into using-declarations.
namespace goal_blockers {

struct BlockerParts
{
    QString lead;                // the reason; empty when it only repeats the waited-on task's title
    std::optional<QString> name; // what is waited on
    bool prefixed = true;        // the name follows "waiting on "

    bool operator==(const BlockerParts&) const = default;
};

enum class BlockerActionKind { openTask, openRef, openLink, remindPerson, remindOwner, makeTask, openBlocked };

struct BlockerAction
{
    BlockerActionKind kind = BlockerActionKind::openBlocked;
    QString label;

    bool operator==(const BlockerAction&) const = default;
};

// Its references except those that cleared it.
QList<WorkRef> waitsOn(const Blocker& blocker);
// A waited-on task, else nothing when it waits on a task the reader cannot see, else a person, a
// contact, or the first reference.
std::optional<WorkRef> waitedOnRef(const Blocker& blocker);
BlockerParts blockerParts(const Blocker& blocker);
BlockerAction blockerAction(const Blocker& blocker, bool mayEdit);
// What the assistant is asked to chase.
QString remindPrompt(const Blocker& blocker);

// Turns the blocker into a task: the new task's id, or none (the user has been told why).
using MakeTask = std::function<QCoro::Task<std::optional<QString>>(Blocker blocker)>;
// Failures are told on the snack bar nearest `context`.
MakeTask makeTaskFor(StateContainer& state, QWidget* context);

} // namespace goal_blockers
} // namespace tolvik
