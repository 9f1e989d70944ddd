#pragma once

#include <QString>

namespace tolvik {

// A goal as other features read it: its task and whether it is still a draft.
struct Goal
{
    QString taskId;
    QString title;
    bool isDraft = false;
    bool operator==(const Goal&) const = default;
};

} // namespace tolvik
