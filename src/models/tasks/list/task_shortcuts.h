#pragma once

#include <Qt>

#include <QString>
#include <QStringView>

#include <optional>

namespace tolvik {

// The task id of a task page's path ("/tasks/<id>"), decoded once as a URI component; none for
// any other path of the workspace.
std::optional<QString> taskIdForPath(QStringView path);

// A key as the task workspace reads it. Linux names: Command is Ctrl, Control is Meta, Option is Alt.
struct TaskShortcutKey
{
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    // A fresh press (not a repeat, not a release).
    bool keyDown = true;
};

enum class TaskShortcutAction {
    ignored,
    newTerminal,    // Ctrl+T: the shell decides whether a terminal starts
    resetSelection, // Escape
    createTask,     // "N", with or without Shift
    focusSearch,    // "/"
    pickView,       // "1" to "4" of the digit row
};

struct TaskShortcutDecision
{
    TaskShortcutAction action = TaskShortcutAction::ignored;
    int viewIndex = -1; // pickView: 0 for "1"

    bool operator==(const TaskShortcutDecision&) const = default;
};

// What a key does in the task workspace at `path`, checked in order: repeats and releases
// nothing; the new-terminal key always reaches its action (also while typing); on board-like
// pages (trash, cycles, boards, goals), with Ctrl, Meta or Alt held, or while `blocked` (a page,
// dialog or sheet covers the workspace, or a text field has the focus) nothing; else Escape, N,
// "/" and the digits. Shift never blocks.
TaskShortcutDecision taskShortcutFor(const TaskShortcutKey& key, QStringView path, bool blocked);

} // namespace tolvik
