#include "models/tasks/list/task_shortcuts.h"

#include "core/computers/terminal_keys.h"
#include "models/tasks/list/task_lens.h"

#include <QUrl>

namespace tolvik {

std::optional<QString> taskIdForPath(QStringView path)
{
    if (!isTaskDetailPath(path))
        return std::nullopt;
    return QUrl::fromPercentEncoding(path.mid(7).toUtf8());
}

TaskShortcutDecision taskShortcutFor(const TaskShortcutKey& key, QStringView path, bool blocked)
{
    if (!key.keyDown)
        return {};
    const Qt::KeyboardModifiers mods = key.modifiers;
    const bool command = mods.testFlag(Qt::ControlModifier);
    const bool control = mods.testFlag(Qt::MetaModifier);
    const bool option = mods.testFlag(Qt::AltModifier);
    if (isNewTerminalKey(key.key, option, true, control, command, mods.testFlag(Qt::ShiftModifier)))
        return {TaskShortcutAction::newTerminal};
    if (isBoardLensPath(path) || command || control || option || blocked)
        return {};
    switch (key.key) {
    case Qt::Key_Escape:
        return {TaskShortcutAction::resetSelection};
    case Qt::Key_N:
        return {TaskShortcutAction::createTask};
    case Qt::Key_Slash:
        return {TaskShortcutAction::focusSearch};
    case Qt::Key_1:
    case Qt::Key_2:
    case Qt::Key_3:
    case Qt::Key_4:
        // The number pad's digits are not the view keys.
        if (mods.testFlag(Qt::KeypadModifier))
            return {};
        return {TaskShortcutAction::pickView, key.key - Qt::Key_1};
    default:
        return {};
    }
}

} // namespace tolvik
