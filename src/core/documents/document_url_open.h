#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// The document id a documents address asks for: its `id` query value, else a second path
// segment beginning "task-" right after "documents"; none otherwise.
std::optional<QString> requestedDocumentIdOf(const QString& location);

// Remembers the id the address last asked for, so one address opens its document once:
// rebuilds, and another page opened while the address still names the first, reopen nothing.
class DocumentUrlOpenTracker
{
public:
    // The id to open now, or none.
    std::optional<QString> next(const std::optional<QString>& activeId, const std::optional<QString>& requested);

private:
    std::optional<QString> _remembered;
};

} // namespace tolvik
