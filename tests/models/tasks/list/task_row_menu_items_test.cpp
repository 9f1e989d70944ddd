#include "models/tasks/list/task_row_menu_items.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Task rowMenuTask(TaskStatus status)
{
    TaskData data;
    data.id = "t";
    data.title = "T";
    data.status = status;
    return Task(std::move(data));
}

TaskMirrorAccess rowMenuMirror(QSet<QString> writable)
{
    TaskMirrorAccess access;
    access.isMirrored = true;
    access.writableFields = std::move(writable);
    return access;
}

QString rowMenuLabels(const QList<TaskRowMenuItem>& items)
{
    QStringList labels;
    for (const TaskRowMenuItem& item : items)
        labels << (item.separatorBefore ? QStringLiteral("| ") : QString()) + item.label;
    return labels.join(QStringLiteral(", "));
}

TEST(TaskRowMenuItems, RowsFollowTheTaskItsPlaceAndTheUsersRights)
{
    const struct
    {
        const char* name;
        TaskStatus status;
        bool underParent;
        bool canEdit;
        TaskMirrorAccess access;
        const char* rows;
    } cases[] = {
        {"top level, editor", TaskStatus::todo, false, true, TaskMirrorAccess::unmirrored(),
         "Open, Rename, Add child, Add to parent…, Mark done, Copy link, | Delete"},
        {"nested occurrence", TaskStatus::todo, true, true, TaskMirrorAccess::unmirrored(),
         "Open, Rename, Add child, Add to parent…, Move to top level, Mark done, Copy link, | Delete"},
        {"done reopens", TaskStatus::done, false, true, TaskMirrorAccess::unmirrored(),
         "Open, Rename, Add child, Add to parent…, Reopen, Copy link, | Delete"},
        {"cancelled is marked done", TaskStatus::cancelled, false, true, TaskMirrorAccess::unmirrored(),
         "Open, Rename, Add child, Add to parent…, Mark done, Copy link, | Delete"},
        {"no edit rights", TaskStatus::done, true, false, TaskMirrorAccess::unmirrored(), "Open, Copy link"},
        {"mirror syncs the title only", TaskStatus::todo, false, true, rowMenuMirror({"title"}),
         "Open, Rename, Add child, Add to parent…, Copy link, | Delete"},
        {"mirror syncs nothing", TaskStatus::todo, true, true, rowMenuMirror({}),
         "Open, Add child, Add to parent…, Move to top level, Copy link"},
        {"mirror syncs the status", TaskStatus::done, false, true, rowMenuMirror({"status"}),
         "Open, Add child, Add to parent…, Reopen, Copy link, | Delete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rowMenuLabels(taskRowMenuItems(rowMenuTask(c.status), c.underParent, c.canEdit, c.access)),
                  QString::fromUtf8(c.rows));
    }
    const QList<TaskRowMenuItem> items =
        taskRowMenuItems(rowMenuTask(TaskStatus::todo), false, true, TaskMirrorAccess::unmirrored());
    EXPECT_TRUE(items.last().destructive);
    EXPECT_EQ(items.last().glyph, 0xE18E);
}

TEST(TaskRowMenuItems, TheWebLinkEncodesTheId)
{
    EXPECT_EQ(taskWebUrl("https://app.example.com", "abc-1"), "https://app.example.com/app/tasks/abc-1");
    EXPECT_EQ(taskWebUrl("https://app.example.com", "a/b c?"), "https://app.example.com/app/tasks/a%2Fb%20c%3F");
}

} // namespace
} // namespace tolvik
