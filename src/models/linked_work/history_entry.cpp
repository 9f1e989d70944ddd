#include "models/linked_work/history_entry.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

bool HistoryEntry::isMalformed(const Json& item)
{
    if (!item.is_object())
        return false;
    for (const char* key : {"type", "change_type", "change_summary", "merged_title", "timestamp", "changed_by",
                            "field_changed"}) {
        const Json* value = JsonRead::field(item, key);
        if (value && !value->is_string())
            return true;
    }
    const Json* number = JsonRead::field(item, "version_number");
    return number && !number->is_number();
}

std::optional<HistoryEntry> HistoryEntry::fromTimeline(const Json& item)
{
    const std::optional<QString> id = JsonRead::text(item, "id");
    const std::optional<QString> stamp = JsonRead::text(item, "timestamp");
    if (!id || !stamp)
        return std::nullopt;
    const std::optional<Instant> at = parseIsoLenient(*stamp);
    if (!at)
        return std::nullopt;
    HistoryEntry entry;
    entry.id = *id;
    entry.timestamp = *at;
    entry.type = JsonRead::text(item, "type").value_or(QStringLiteral("version"));
    entry.changeType = entry.type == QLatin1String("version")
        ? JsonRead::text(item, "change_type").value_or(QStringLiteral("edit"))
        : entry.type;
    entry.versionNumber = JsonRead::truncatedInteger(item, "version_number");
    entry.summary = JsonRead::text(item, "change_summary");
    if (!entry.summary)
        entry.summary = JsonRead::text(item, "merged_title");
    if (const Json* snapshot = JsonRead::object(item, "snapshot"))
        entry.snapshot = *snapshot;
    entry.changedBy = JsonRead::text(item, "changed_by");
    entry.fieldChanged = JsonRead::text(item, "field_changed");
    return entry;
}

std::optional<QString> HistoryEntry::snapshotTitle() const
{
    return JsonRead::text(snapshot, "title");
}

std::optional<QString> HistoryEntry::snapshotBody() const
{
    if (std::optional<QString> content = JsonRead::text(snapshot, "content"))
        return content;
    return JsonRead::text(snapshot, "description");
}

std::optional<QString> HistoryEntry::snapshotFileName() const
{
    const Json* file = JsonRead::object(snapshot, "file");
    const std::optional<QString> name = file ? JsonRead::text(*file, "file_name") : std::nullopt;
    if (!name || name->isEmpty())
        return std::nullopt;
    return name;
}

QString HistoryEntry::timeAgo(Instant now) const
{
    const qint64 minutes = now.microsSince(timestamp) / (60LL * 1000000LL);
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m ago");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("h ago");
    return QString::number(hours / 24) + QStringLiteral("d ago");
}

} // namespace tolvik
