// Calendar range answers as the backend and the range cache give them. Reading never throws; every
// entry kept is one parseCalendarItem accepts on its own, with a key of its kind and a sane span.
#include "support/fuzz_support.h"

#include "models/calendar/calendar_entry_rules.h"
#include "models/calendar/calendar_item.h"
#include "models/calendar/calendar_person.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    const tolvik::CalendarEntries entries = tolvik::CalendarEntries::fromJson(*input);
    const tolvik::Instant now = tolvik::Instant::fromSeconds(1'772'000'000);
    for (const tolvik::CalendarItem& item : entries.items) {
        const QString key = tolvik::calendarItemKey(item);
        if (!key.contains(QLatin1Char(':')))
            tolvik::fuzz::fail("an entry's key names its kind", key);
        if (const std::optional<tolvik::CalendarSpan> span = tolvik::entrySpan(item, now); span && span->end < span->start)
            tolvik::fuzz::fail("a span never ends before it starts", key);
        if (tolvik::allDayKeys(item).size() > 366)
            tolvik::fuzz::fail("an entry covers at most 366 whole days", key);
    }
    if (input->is_object() && !entries.items.isEmpty() && !input->contains("items"))
        tolvik::fuzz::fail("entries come only from \"items\"", QString());
    // Each entry alone reads the same.
    if (const auto items = input->find("items"); input->is_object() && items != input->end() && items->is_array()) {
        qsizetype kept = 0;
        for (const Json& one : *items) {
            if (const std::optional<tolvik::CalendarItem> item = tolvik::parseCalendarItem(one)) {
                if (kept >= entries.items.size() || !(*item == entries.items[kept]))
                    tolvik::fuzz::fail("an answer keeps its readable entries in order", tolvik::calendarItemKey(*item));
                ++kept;
            }
        }
        if (kept != entries.items.size())
            tolvik::fuzz::fail("an answer keeps exactly its readable entries", QString::number(kept));
    }
    tolvik::layoutDay(entries.items, tolvik::startOfDay(now), now);
    for (const tolvik::CalendarPerson& person : tolvik::CalendarPerson::listFromJson(*input)) {
        if (person.name.isEmpty())
            tolvik::fuzz::fail("a person always has a name to show", QString::fromStdString(input->dump()));
        if (!(tolvik::CalendarPerson::fromJson(person.toJson()) == person))
            tolvik::fuzz::fail("a person written back reads back the same", person.name);
    }
    return 0;
}
