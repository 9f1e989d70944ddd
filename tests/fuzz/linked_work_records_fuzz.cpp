// The two linked-work answers, a room's and a page's, and the views drawn from them. Only a
// "via" that is not a list refuses an answer (LinkedWorkDecodeError, nothing else); a view of a
// read answer has a row per item, never an empty title, and call records before the other pages,
// which keep the server's order.
#include "support/fuzz_support.h"

#include "models/linked_work/linked_work.h"
#include "models/linked_work_views/linked_work_view.h"

namespace {

bool isCallRecord(const tolvik::LinkedWorkItem& item)
{
    return item.callRole
           && (*item.callRole == QLatin1String("notes") || *item.callRole == QLatin1String("transcript")
               || *item.callRole == QLatin1String("notepad"));
}

void checkLinkedRows(const tolvik::LinkedWorkView& view)
{
    for (const tolvik::LinkedTaskRow& row : view.tasks)
        if (row.title.isEmpty())
            tolvik::fuzz::fail("a task row without a title", row.id);
    for (const tolvik::LinkedPageRow& row : view.pages)
        if (row.title.isEmpty())
            tolvik::fuzz::fail("a page row without a title", row.id);
}

// Call records first, under their labels; then the other pages in the server's order.
void checkRoomPages(const QList<tolvik::LinkedWorkItem>& documents, const QList<tolvik::LinkedPageRow>& rows)
{
    QList<const tolvik::LinkedWorkItem*> others;
    qsizetype records = 0;
    for (const tolvik::LinkedWorkItem& item : documents) {
        if (isCallRecord(item))
            ++records;
        else
            others.append(&item);
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const tolvik::LinkedPageRow& row = rows.at(i);
        if (i < records) {
            if (row.title != QLatin1String("Full notes") && row.title != QLatin1String("Full transcript")
                && row.title != QLatin1String("Notepad"))
                tolvik::fuzz::fail("a call record without its label", row.title);
        } else if (row.id != others.at(i - records)->id || row.meta) {
            tolvik::fuzz::fail("another page out of the server's order or dated", row.id);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    try {
        const tolvik::RoomLinkedWork room = tolvik::RoomLinkedWork::fromJson(*json);
        if (room.documents().size() + room.tasks().size() != room.items.size())
            tolvik::fuzz::fail("items that are neither documents nor tasks", QString::number(room.items.size()));
        const tolvik::LinkedWorkView view = tolvik::roomLinkedWorkView({}, QStringLiteral("r"), {&room, false}, {&room, false});
        if (view.tasks.size() != room.tasks().size() || view.pages.size() != room.documents().size())
            tolvik::fuzz::fail("a room view that lost rows", QString::number(view.tasks.size()));
        checkLinkedRows(view);
        checkRoomPages(room.documents(), view.pages);
    } catch (const tolvik::LinkedWorkDecodeError&) {
        // A "via" that is not a list: the whole answer is refused.
    }
    try {
        const tolvik::DocumentLinkedWork page = tolvik::DocumentLinkedWork::fromJson(*json);
        const tolvik::LinkedWorkView view = tolvik::documentLinkedWorkView(
            {}, QStringLiteral("d"), QStringLiteral("Page"), {&page, false}, true);
        if (view.tasks.size() != page.tasks.size() || view.pages.size() != page.pages.size()
            || view.goals.size() != page.goals.size())
            tolvik::fuzz::fail("a page view that lost rows", QString::number(view.tasks.size()));
        checkLinkedRows(view);
    } catch (const tolvik::LinkedWorkDecodeError&) {
    }
    return 0;
}
