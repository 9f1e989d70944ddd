#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// One item of an entity's timeline: a saved version, a restore, a merge or a file replacement,
// with a snapshot of the entity at that point.
struct HistoryEntry
{
    QString id;
    QString type = QStringLiteral("version");
    QString changeType = QStringLiteral("edit"); // for non-versions, the type itself
    std::optional<qint64> versionNumber;
    std::optional<QString> summary; // "change_summary", else "merged_title"
    Json snapshot = Json::object(); // "title", "content" or "description", "file" {"file_name"}
    Instant timestamp;
    std::optional<QString> changedBy;
    std::optional<QString> fieldChanged; // "file": a document's file was replaced

    // None without a text "id" or a "timestamp" that reads as a date-time.
    static std::optional<HistoryEntry> fromTimeline(const Json& item);
    // Whether a text or number member holds another JSON type (the answer is then malformed).
    static bool isMalformed(const Json& item);

    // Only a version with a number can be restored.
    bool isVersion() const { return type == QLatin1String("version") && versionNumber.has_value(); }
    bool isFileChange() const { return fieldChanged == QLatin1String("file"); }
    std::optional<QString> snapshotTitle() const;
    std::optional<QString> snapshotBody() const; // "content", else "description"
    std::optional<QString> snapshotFileName() const;
    // "just now", "59m ago", "1h ago", "1d ago", fractions dropped.
    QString timeAgo(Instant now) const;

    bool operator==(const HistoryEntry&) const = default;
};

} // namespace tolvik
