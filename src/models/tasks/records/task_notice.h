#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace tolvik {

// A short message the task store asks its window to show: plain, or with "Undo".
struct TaskNotice
{
    // Undoes what the message announces; answers the refusal's text, or none when it worked
    // (or when there was nothing left to undo).
    using Undo = std::function<QCoro::Task<std::optional<QString>>()>;

    static constexpr qint64 kPlainMs = 3000;
    static constexpr qint64 kLongMs = 10000;

    QString text;
    qint64 durationMs = kPlainMs;
    // None: a plain message.
    Undo undo;
    // A refused undo offers "Retry" (the same undo again).
    bool retryOnRefusal = false;
    // The user's own text of a change that did not land (a queued edit that lost to another
    // person's): offered to copy, so it can be applied again.
    std::optional<QString> keptText;
};

} // namespace tolvik
