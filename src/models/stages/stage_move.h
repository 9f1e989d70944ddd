#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

namespace tolvik {

// One stage change that a task write caused, as the write's answer reports it.
struct StageMove
{
    QString taskId;
    QString title;
    QString group;
    QString fromStage;
    QString toStage;

    // Never fails: a non-list is empty; an element lacking any of its four texts is skipped.
    static QList<StageMove> parseList(const Json& value);
    bool operator==(const StageMove&) const = default;
};

} // namespace tolvik
