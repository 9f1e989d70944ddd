#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The ETag the backend last gave for each task: the write chain reads its If-Match from here and
// drops entries when a task is gone or the signed-in scope changes.
class TaskEtagStore
{
public:
    virtual ~TaskEtagStore() = default;
    virtual std::optional<QString> etagFor(const QString& taskId) const = 0;
    // Replaces any earlier entry and gives the ETag back.
    virtual QString writeEtag(const QString& taskId, const QString& etag) = 0;
    // The removed ETag, or none.
    virtual std::optional<QString> forgetEtag(const QString& taskId) = 0;
    virtual void clearEtags() = 0;
};

} // namespace tolvik
