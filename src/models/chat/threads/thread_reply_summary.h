#pragma once

#include <QString>

namespace tolvik {

// The latest reply of a thread as a row shows it, with the thread's counts.
struct ThreadReplySummary
{
    QString sender;
    QString text;
    qint64 unread = 0;
    qint64 replies = 0;
    QString senderId; // for the sender's avatar; empty when unknown

    bool operator==(const ThreadReplySummary&) const = default;
};

} // namespace tolvik
