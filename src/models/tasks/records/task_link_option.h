#pragma once

#include "models/tasks/records/new_task.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

struct MenuMark;

// One option of the link picker.
struct TaskLinkOption
{
    QString id;
    QString title;
    QString badge;
    std::optional<QString> vendorMark; // a vendor key ("slack") drawn before the title
    std::optional<QString> detail;     // a second line
    std::optional<QString> section;    // the heading the option is listed under
    char32_t icon = 0;                 // replaces the kind's glyph (0: the kind's)
    std::optional<TaskStatus> status;  // drawn as the task's status icon
    std::shared_ptr<const MenuMark> leading; // replaces the row's icon altogether

    bool operator==(const TaskLinkOption&) const = default;
};

// One element of the tracker's "search_tasks" answer: "id", "title", "badge", "status" (a wire
// value; an unknown one reads as backlog, a non-text as none), "detail", "section".
TaskLinkOption taskLinkOptionFromJson(const Json& json);

// An extra button above the picker's search (such as creating a new item).
struct TaskLinkAction
{
    static inline const QString kBusyLabel = QStringLiteral("Creating\u2026");

    QString label;
    std::optional<QString> detail; // carried, not shown
    char32_t icon = 0;
    bool primary = false;          // drawn in the accent colour
    bool closesPicker = false;     // the picker closes before the action runs
    std::function<QCoro::Task<void>()> run; // completes when the action is done
};

// One page of options; no cursor on the last page.
struct TaskLinkPage
{
    QList<TaskLinkOption> options;
    std::optional<QString> nextCursor;
};

} // namespace tolvik
