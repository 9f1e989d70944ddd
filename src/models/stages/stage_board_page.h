#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One card of a stage board page.
struct StageBoardItem
{
    QString subjectType;
    QString subjectId;
    QString stage;
    bool isTerminal = false;

    bool isTask() const { return subjectType == QLatin1String("task"); }

    // Never fails; a wrong type reads as the default.
    static StageBoardItem fromJson(const Json& value);
    bool operator==(const StageBoardItem&) const = default;
};

// One page of one board column, in the board's order.
struct StageBoardPage
{
    QList<StageBoardItem> items;
    std::optional<QString> nextCursor; // none: the column has no further page

    // "items" (objects only) and "next_cursor"; a "next_cursor" that is neither a text nor null
    // throws RecordFormatError.
    static StageBoardPage fromJson(const Json& value);
    bool operator==(const StageBoardPage&) const = default;
};

} // namespace tolvik
