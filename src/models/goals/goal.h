#pragma once

#include "models/tasks/task.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// A goal as other features read it: its task and whether it is still a draft. The least form of
// the goal record: its id is its task's id; `questTeam` is its own task's assignees, and
// `following`/`followLockedBy` its follow state.
struct Goal
{
    QString taskId;
    QString title;
    bool isDraft = false;
    QList<TaskAssignment> questTeam;
    std::optional<bool> following;
    std::optional<FollowLock> followLockedBy;

    Goal withFollowing(bool value) const
    {
        Goal out = *this;
        out.following = value;
        return out;
    }
    bool operator==(const Goal&) const = default;
};

} // namespace tolvik
