#pragma once

#include <QStringList>

namespace tolvik::test {

// The `id` of every record (messages, rooms, ...), in order: compact expectations on lists.
template<typename Records>
QStringList idsOf(const Records& records)
{
    QStringList ids;
    for (const auto& record : records)
        ids << record.id;
    return ids;
}

} // namespace tolvik::test
