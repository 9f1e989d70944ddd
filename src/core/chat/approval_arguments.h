#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

namespace tolvik {

// The raw arguments of a waiting tool call as labelled lines of plain text:
// a "before"/"after" pair reads old → new, nested maps give one line per leaf,
// and lists that lose entries get a "… removed" line naming them. Pure.
struct ArgumentRow
{
    QString label;
    bool removed = false; // the value names things taken away
    QString value;

    bool operator==(const ArgumentRow&) const = default;
};

// The rows of one top-level argument.
QList<ArgumentRow> argumentRows(const QString& key, const Json& value);
// The rows of every entry of an argument map, in order.
QList<ArgumentRow> argumentRowsOf(const Json& arguments);

// How one argument value reads: "none" for nothing, lists joined by ", ",
// a change as old → new, other maps as their JSON text.
QString argumentValueText(const Json& value);

} // namespace tolvik
