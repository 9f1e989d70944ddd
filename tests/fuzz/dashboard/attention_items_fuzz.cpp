// The "Needs you" list's pages and answer replies, as the backend or the local copy gives them. No
// JSON makes a reader throw; a page keeps at most its rows, each with an id, and reads back the same.
#include "support/fuzz_support.h"

#include "models/dashboard/attention_answers.h"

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
    return 0;
}
