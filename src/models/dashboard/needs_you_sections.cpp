#include "models/dashboard/needs_you_sections.h"

#include "models/dashboard/attention_answers.h"
#include "utils/format/chat_time_format.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace tolvik {

namespace {

// The stages below pass the items by address: an item is a large value, copied once into what is
// returned.
using NeedsYouItemRefs = std::vector<const AttentionItem*>;

// Open items whose completion is still recorded are dropped; waiting and later ones stay. An id
// a broken page repeats is kept once, so row keys stay unique. With a kind, only items of it.
NeedsYouItemRefs needsYouStanding(const QList<AttentionItem>& items, const QList<AttentionDoneRecord>& done,
                                  const NeedsYouFilters& filters)
{
    QSet<QString> seen;
    seen.reserve(items.size());
    QSet<QString> doneIds;
    doneIds.reserve(done.size());
    for (const AttentionDoneRecord& record : done)
        doneIds.insert(record.item.id);
    NeedsYouItemRefs out;
    out.reserve(size_t(items.size()));
    for (const AttentionItem& item : items) {
        if (item.state == AttentionState::open && doneIds.contains(item.id))
            continue;
        const qsizetype before = seen.size();
        seen.insert(item.id);
        if (seen.size() == before)
            continue;
        // Filtered after the repeat check, as before: a repeated id of another kind still hides the later one.
        if (filters.kind && item.kind != *filters.kind)
            continue;
        out.push_back(&item);
    }
    return out;
}

struct NeedsYouBucket
{
    std::optional<AttentionPlanningRef> ref;
    NeedsYouItemRefs items;
};

// Buckets in the order of their first items; those without a reference last, only when any.
std::vector<NeedsYouBucket> needsYouGrouped(const NeedsYouItemRefs& items, NeedsYouGroup group)
{
    std::vector<NeedsYouBucket> buckets;
    QHash<QString, std::size_t> byId;
    NeedsYouBucket loose;
    for (const AttentionItem* item : items) {
        const std::optional<AttentionPlanningRef>& ref = group == NeedsYouGroup::project ? item->project : item->goal;
        if (!ref) {
            loose.items.push_back(item);
            continue;
        }
        const auto it = byId.constFind(ref->id);
        if (it != byId.constEnd()) {
            buckets[*it].items.push_back(item);
            continue;
        }
        byId.insert(ref->id, buckets.size());
        buckets.push_back(NeedsYouBucket{ref, {item}});
    }
    if (!loose.items.empty())
        buckets.push_back(std::move(loose));
    return buckets;
}

NeedsYouItemRefs needsYouInState(const NeedsYouItemRefs& items, AttentionState state)
{
    NeedsYouItemRefs out;
    for (const AttentionItem* item : items) {
        if (item->state == state)
            out.push_back(item);
    }
    return out;
}

QString needsYouItemKey(const AttentionItem& item)
{
    return attentionStateWire(item.state) + QLatin1Char(':') + item.id;
}

} // namespace

const QString& needsYouRowKey(const NeedsYouRow& row)
{
    return std::visit([](const auto& value) -> const QString& { return value.key; }, row);
}

QList<AttentionItem> openNeedsYouItems(const QList<AttentionItem>& items, const NeedsYouFilters& filters,
                                       const QList<AttentionDoneRecord>& done)
{
    const NeedsYouItemRefs open = needsYouInState(needsYouStanding(items, done, filters), AttentionState::open);
    QList<AttentionItem> out;
    out.reserve(qsizetype(open.size()));
    if (!filters.group) {
        for (const AttentionItem* item : open)
            out.append(*item);
        return out;
    }
    for (const NeedsYouBucket& bucket : needsYouGrouped(open, *filters.group)) {
        for (const AttentionItem* item : bucket.items)
            out.append(*item);
    }
    return out;
}

QList<NeedsYouRow> needsYouRows(const QList<AttentionItem>& items, const NeedsYouFilters& filters,
                                const QList<AttentionDoneRecord>& done, bool includeOpen)
{
    const NeedsYouItemRefs candidates = needsYouStanding(items, done, filters);
    // The open part's buckets first, so the rows are reserved once with their heads counted (a row
    // is a large value: growing the list moves every one).
    const NeedsYouItemRefs open = includeOpen ? needsYouInState(candidates, AttentionState::open) : NeedsYouItemRefs{};
    const std::vector<NeedsYouBucket> buckets =
        includeOpen && filters.group ? needsYouGrouped(open, *filters.group) : std::vector<NeedsYouBucket>{};
    QList<NeedsYouRow> rows;
    rows.reserve(qsizetype(candidates.size()) + done.size() + qsizetype(buckets.size()) + 4);
    const auto itemRow = [&rows](const AttentionItem& item) {
        rows.append(NeedsYouItemRow{needsYouItemKey(item), item, std::nullopt});
    };

    if (includeOpen) {
        if (!filters.group) {
            for (const AttentionItem* item : open)
                itemRow(*item);
        } else {
            for (const NeedsYouBucket& bucket : buckets) {
                if (bucket.ref) {
                    const QString title = bucket.ref->title.isEmpty() ? QStringLiteral("Untitled") : bucket.ref->title;
                    // A reference named "none" keeps clear of the key of the items without one.
                    const QString key = bucket.ref->id == QLatin1String("none") ? QStringLiteral("group:ref:none")
                                                                                : QStringLiteral("group:") + bucket.ref->id;
                    rows.append(NeedsYouGroupRow{key, title, bucket.ref});
                } else {
                    const QString title = *filters.group == NeedsYouGroup::project ? QStringLiteral("No project")
                                                                                   : QStringLiteral("No goal");
                    rows.append(NeedsYouGroupRow{QStringLiteral("group:none"), title, std::nullopt});
                }
                for (const AttentionItem* item : bucket.items)
                    itemRow(*item);
            }
        }
    }

    const auto section = [&](AttentionState state, const char* key, const char* title) {
        const NeedsYouItemRefs inState = needsYouInState(candidates, state);
        if (inState.empty())
            return;
        rows.append(NeedsYouSectionRow{QString::fromLatin1(key), QString::fromLatin1(title)});
        for (const AttentionItem* item : inState)
            itemRow(*item);
    };
    section(AttentionState::waiting, "section:waiting", "Waiting on others");
    section(AttentionState::later, "section:later", "Later");

    QSet<QString> candidateIds;
    candidateIds.reserve(qsizetype(candidates.size()));
    for (const AttentionItem* item : candidates)
        candidateIds.insert(item->id);
    bool doneCaption = false;
    for (const AttentionDoneRecord& record : done) {
        if (candidateIds.contains(record.item.id))
            continue;
        if (filters.kind && record.item.kind != *filters.kind)
            continue;
        if (!doneCaption) {
            rows.append(NeedsYouSectionRow{QStringLiteral("section:done"), QStringLiteral("Done today")});
            doneCaption = true;
        }
        rows.append(NeedsYouItemRow{QStringLiteral("done:") + record.item.id, record.item, record});
    }
    return rows;
}

QString needsYouRowMeta(const AttentionItem& item, const std::optional<AttentionDoneRecord>& done, bool leaveOutPlanning,
                        Instant now)
{
    QStringList parts;
    std::optional<QString> context;
    if (item.project || item.goal) {
        if (!leaveOutPlanning) {
            const QString& title = item.project ? item.project->title : item.goal->title;
            context = title.isEmpty() ? QStringLiteral("Untitled") : title;
        }
    } else if (item.home && !item.home->isDirect && item.home->roomName && !item.home->roomName->isEmpty()) {
        context = *item.home->roomName;
    }
    const QString title = item.title.isEmpty() ? QStringLiteral("Untitled") : item.title;
    if (context && !title.toLower().contains(context->toLower()))
        parts.append(*context);
    if (item.raisedBy && !item.raisedBy->name.isEmpty())
        parts.append(item.raisedBy->name);
    if (done)
        parts.append(done->label);
    else if (item.state == AttentionState::later && item.notBefore)
        parts.append(QStringLiteral("Back ") + returnsAt(*item.notBefore, now));
    else if (item.createdAt)
        parts.append(formatRelativeTime(*item.createdAt, now));
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace tolvik
