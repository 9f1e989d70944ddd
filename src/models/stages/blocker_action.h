#pragma once

#include "models/stages/blocker.h"
#include "models/work/work_ref.h"

#include <QString>

#include <optional>

namespace tolvik {

// The pieces of a blocker's line.
struct BlockerParts
{
    QString lead;                // the reason; empty when it only repeats the waited-on task's title
    std::optional<QString> name; // what is waited on
    bool prefixed = true;        // the name follows "waiting on "

    bool operator==(const BlockerParts&) const = default;
};

// What a blocker offers to do.
enum class BlockerActionKind { openTask, openRef, openLink, remindPerson, remindOwner, makeTask, openBlocked };

// "BlockerActionKind." followed by the member's name.
QString blockerActionKindText(BlockerActionKind kind);

struct BlockerAction
{
    BlockerActionKind kind = BlockerActionKind::openBlocked;
    QString label;

    bool operator==(const BlockerAction&) const = default;
};

// The one piece of work the blocker is shown as waiting on: a task, else nothing when it waits on
// a task the reader cannot see, else a person, a contact, or the first reference.
std::optional<WorkRef> waitedOnRef(const Blocker& blocker);
BlockerParts blockerParts(const Blocker& blocker);
// One line: the lead, else "Blocked" or "waiting on <name>" (the name alone when not prefixed).
QString blockerSummary(const Blocker& blocker);
// `mayEdit`: whether the reader may edit (the task page's right, or the blocker's own "can_edit").
BlockerAction blockerAction(const Blocker& blocker, bool mayEdit);
// The text handed to the assistant when the user asks for a reminder.
QString remindPrompt(const Blocker& blocker);

} // namespace tolvik
