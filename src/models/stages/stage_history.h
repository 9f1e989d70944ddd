#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One recorded stage change of a subject.
struct StageHistoryItem
{
    QString id;
    QString groupId;
    std::optional<QString> fromStage;
    QString toStage;
    std::optional<Instant> changedAt;
    std::optional<QString> reason;

    // Never fails; a wrong type reads as the default.
    static StageHistoryItem fromJson(const Json& value);
    // "id", "group_id", "from_stage", "to_stage", "changed_at", "reason".
    Json toJson() const;
    bool operator==(const StageHistoryItem&) const = default;
};

// One page of a subject's stage history, in the backend's order.
struct StageHistoryPage
{
    QList<StageHistoryItem> items;
    std::optional<QString> nextCursor; // none: no further page

    // "items" (objects only) and "next_cursor"; a "next_cursor" that is neither a text nor null
    // throws RecordFormatError.
    static StageHistoryPage fromJson(const Json& value);
    bool operator==(const StageHistoryPage&) const = default;
};

} // namespace tolvik
