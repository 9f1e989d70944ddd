// The "Needs you" list's pages and answer replies, as the backend or the local copy gives them. No
// JSON makes a reader throw; a page keeps at most its rows, each with an id, and reads back the same.
#include "support/fuzz_support.h"

#include "models/dashboard/attention_answers.h"
#include "models/dashboard/needs_you_sections.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    const tolvik::Json& value = *json;
    const tolvik::AttentionPage page = tolvik::AttentionPage::fromJson(value);
    const tolvik::Json* items = value.is_object() && value.contains("items") ? &value["items"] : nullptr;
    const qsizetype listed = items && items->is_array() ? qsizetype(items->size()) : 0;
    if (page.items.size() > listed)
        tolvik::fuzz::fail("a page with more items than its rows", QString::number(page.items.size()));
    for (const tolvik::AttentionItem& item : page.items) {
        if (item.id.isEmpty())
            tolvik::fuzz::fail("an item without an id", item.id);
    }
    if (page.counts.open < 0)
        tolvik::fuzz::fail("a negative open count", QString::number(page.counts.open));
    if (!(tolvik::AttentionPage::fromJson(page.toJson()) == page))
        tolvik::fuzz::fail("a page that reads back differently", QString::number(page.items.size()));
    (void)page.counts.shifted(tolvik::AttentionKind::look, -1);
    (void)tolvik::AttentionItem::tryParse(value);
    (void)tolvik::AnswerResult::fromJson(value);

    // The list's filters as another device stored them: what reads back is what was read.
    const std::optional<tolvik::NeedsYouFilters> filters = tolvik::NeedsYouFilters::tryParse(value);
    if (filters && tolvik::NeedsYouFilters::tryParse(filters->toJson()) != filters)
        tolvik::fuzz::fail("filters that read back differently", QString::number(filters->activeCount()));
    // The rows of any page have unique keys, grouped or not.
    for (const tolvik::NeedsYouFilters grouping :
         {tolvik::NeedsYouFilters{}, tolvik::NeedsYouFilters{tolvik::NeedsYouGroup::goal, std::nullopt},
          filters.value_or(tolvik::NeedsYouFilters{})}) {
        QSet<QString> keys;
        const QList<tolvik::NeedsYouRow> rows = tolvik::needsYouRows(page.items, grouping, {}, true);
        for (const tolvik::NeedsYouRow& row : rows)
            keys.insert(tolvik::needsYouRowKey(row));
        if (keys.size() != rows.size())
            tolvik::fuzz::fail("rows with a repeated key", QString::number(rows.size()));
    }
    return 0;
}
