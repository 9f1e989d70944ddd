#pragma once

#include "models/dashboard/needs_you_filters.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tolvik {

// An item taken out of the list during this run.
struct AttentionDoneRecord
{
    AttentionItem item;
    QString label;
    bool undoable = false;
    std::optional<QString> answerId;
    bool operator==(const AttentionDoneRecord&) const = default;
};

// An item of the list, with its done record for a row under "Done today".
struct NeedsYouItemRow
{
    QString key;
    AttentionItem item;
    std::optional<AttentionDoneRecord> done;
};

// "Waiting on others", "Later", "Done today".
struct NeedsYouSectionRow
{
    QString key;
    QString title;
};

// The head of one project's or goal's items; no reference for those without one.
struct NeedsYouGroupRow
{
    QString key;
    QString title;
    std::optional<AttentionPlanningRef> ref;
};

using NeedsYouRow = std::variant<NeedsYouItemRow, NeedsYouSectionRow, NeedsYouGroupRow>;
// The row's identity in the list, unique within one build.
const QString& needsYouRowKey(const NeedsYouRow& row);

// The open items the cards and the feed step through, in group order when grouped. An open
// item that also has a done record (a refresh came while its completion is still recorded) is left out.
QList<AttentionItem> openNeedsYouItems(const QList<AttentionItem>& items, const NeedsYouFilters& filters,
                                       const QList<AttentionDoneRecord>& done);

// The list's rows: the open part (grouped when asked), then "Waiting on others", "Later" and "Done today".
// Linear in items and done records.
QList<NeedsYouRow> needsYouRows(const QList<AttentionItem>& items, const NeedsYouFilters& filters,
                                const QList<AttentionDoneRecord>& done, bool includeOpen);

// A row's second line: its project or goal (or its room, outside direct messages) unless left
// out or already in the title, who raised it, and what became of it, when it comes back or its age.
QString needsYouRowMeta(const AttentionItem& item, const std::optional<AttentionDoneRecord>& done, bool leaveOutPlanning,
                        Instant now);

} // namespace tolvik
