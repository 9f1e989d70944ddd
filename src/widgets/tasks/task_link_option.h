#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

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

    bool operator==(const TaskLinkOption&) const = default;
};

// One page of options; no cursor on the last page.
struct TaskLinkPage
{
    QList<TaskLinkOption> options;
    std::optional<QString> nextCursor;
};

} // namespace tolvik
