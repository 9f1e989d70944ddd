#include "models/tasks/list/task_shortcuts.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(TaskShortcuts, TaskIdForPathDecodesTheSegmentOfATaskPageOnly)
{
    struct Case
    {
        const char* path;
        std::optional<QString> id;
    };
    const QList<Case> cases{
        {"/tasks/t1", QStringLiteral("t1")},
        {"/tasks/a%20b%2Fc", QStringLiteral("a b/c")},
        // A dot id is written "%252E" so that it stays a segment; one decoding leaves "%2E".
        {"/tasks/%252E", QStringLiteral("%2E")},
        {"/tasks/caf%C3%A9", QString::fromUtf8("café")},
        {"/tasks", std::nullopt},
        {"/tasks/", std::nullopt},
        {"/tasks/templates", std::nullopt},
        {"/tasks/trash", std::nullopt},
        {"/tasks/cycles", std::nullopt},
        {"/tasks/cycles/c1", std::nullopt},
        {"/tasks/boards/release", std::nullopt},
        {"/tasks/goals", std::nullopt},
        {"/tasks/t1/more", std::nullopt},
        {"/chats/t1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(taskIdForPath(QString::fromLatin1(c.path)), c.id);
    }
}

TEST(TaskShortcuts, KeysDecideInOrder)
{
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    using A = TaskShortcutAction;
    struct Case
    {
        const char* name;
        TaskShortcutKey key;
        const char* path;
        bool blocked;
        TaskShortcutDecision decision;
    };
    const QList<Case> cases{
        {"a release does nothing", {Qt::Key_N, none, false}, "/tasks", false, {}},
        {"N creates", {Qt::Key_N, none}, "/tasks", false, {A::createTask}},
        {"Shift does not block", {Qt::Key_N, Qt::ShiftModifier}, "/tasks/templates", false, {A::createTask}},
        {"Ctrl blocks letters", {Qt::Key_N, ctrl}, "/tasks", false, {}},
        {"Meta (Control) blocks letters", {Qt::Key_N, Qt::MetaModifier}, "/tasks", false, {}},
        {"Alt (Option) blocks letters", {Qt::Key_N, Qt::AltModifier}, "/tasks", false, {}},
        {"typing blocks letters", {Qt::Key_N, none}, "/tasks/t1", true, {}},
        {"Escape resets the selection", {Qt::Key_Escape, none}, "/tasks/t1", false, {A::resetSelection}},
        {"slash focuses the search", {Qt::Key_Slash, none}, "/tasks", false, {A::focusSearch}},
        {"1 picks the first view", {Qt::Key_1, none}, "/tasks", false, {A::pickView, 0}},
        {"4 picks the fourth view", {Qt::Key_4, none}, "/tasks", false, {A::pickView, 3}},
        {"the number pad's 3 is no view key", {Qt::Key_3, Qt::KeypadModifier}, "/tasks", false, {}},
        {"5 is no view key", {Qt::Key_5, none}, "/tasks", false, {}},
        {"the trash takes no letter", {Qt::Key_N, none}, "/tasks/trash", false, {}},
        {"a cycle takes no Escape", {Qt::Key_Escape, none}, "/tasks/cycles/c1", false, {}},
        {"a board takes no digit", {Qt::Key_2, none}, "/tasks/boards/release", false, {}},
        {"Ctrl+T asks for a terminal", {Qt::Key_T, ctrl}, "/tasks/t1", false, {A::newTerminal}},
        {"Ctrl+T also while typing", {Qt::Key_T, ctrl}, "/tasks/t1", true, {A::newTerminal}},
        {"Ctrl+T also on the trash (no task: the shell ignores it)", {Qt::Key_T, ctrl}, "/tasks/trash", false,
         {A::newTerminal}},
        {"Ctrl+Shift+T is not the terminal key", {Qt::Key_T, ctrl | Qt::ShiftModifier}, "/tasks/t1", false, {}},
        {"Ctrl+Meta+T is not the terminal key", {Qt::Key_T, ctrl | Qt::MetaModifier}, "/tasks/t1", false, {}},
        {"Ctrl+Alt+T is not the terminal key", {Qt::Key_T, ctrl | Qt::AltModifier}, "/tasks/t1", false, {}},
        {"a repeated Ctrl+T does nothing", {Qt::Key_T, ctrl, false}, "/tasks/t1", false, {}},
        {"plain T does nothing", {Qt::Key_T, none}, "/tasks/t1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(taskShortcutFor(c.key, QString::fromLatin1(c.path), c.blocked), c.decision);
    }
}

} // namespace
} // namespace tolvik
