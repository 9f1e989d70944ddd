// Task change entries of the inbox ("tasks.changed" data): the event reader, and the change feed
// that republishes them. An event always names its task and action as the entry wrote them, an
// entry whose task id or action is neither text nor null gives none, and the feed republishes
// exactly what the reader gives, and nothing for entries of another type.
#include "support/fuzz_support.h"

#include "models/tasks/records/task_changed_event.h"
#include "services/tasks/task_events_service.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

bool taskChangesFuzzRefusedType(const tolvik::Json& data, const char* key)
{
    const auto it = data.find(key);
    return it != data.end() && !it->is_null() && !it->is_string();
}

QString taskChangesFuzzText(const tolvik::Json& data, const char* key)
{
    const auto it = data.find(key);
    return it != data.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::optional<tolvik::Json> data = tolvik::fuzz::json(bytes, size);
    if (!data)
        return 0;
    const std::optional<tolvik::TaskChangedEvent> event = tolvik::TaskChangedEvent::fromData(*data);
    const QString dump = QString::fromStdString(data->dump());
    if (event) {
        if (!data->is_object())
            tolvik::fuzz::fail("an event read from something other than an object", dump);
        if (taskChangesFuzzRefusedType(*data, "task_id") || taskChangesFuzzRefusedType(*data, "action"))
            tolvik::fuzz::fail("an event read from a task id or action that is not text", dump);
        if (event->taskId.isEmpty() || event->action.isEmpty())
            tolvik::fuzz::fail("an event without a task id or action", dump);
        if (event->taskId != taskChangesFuzzText(*data, "task_id") || event->action != taskChangesFuzzText(*data, "action"))
            tolvik::fuzz::fail("an event whose task id or action differs from the entry's", dump);
        const auto links = data->find("parent_link_ids");
        const qsizetype listed = links != data->end() && links->is_array() ? qsizetype(links->size()) : 0;
        if (event->parentLinkIds.size() > listed)
            tolvik::fuzz::fail("more parent links than the entry lists", dump);
        if (!(tolvik::TaskChangedEvent::fromData(*data) == *event))
            tolvik::fuzz::fail("one entry read twice gives two events", dump);
    }

    // The feed over a hand-fed inbox: one handler, fed the entry as a task change and as another type.
    tolvik::TaskEventsService::InboxHandler inbox;
    tolvik::TaskEventsService feed([&inbox](const QString&, tolvik::TaskEventsService::InboxHandler handler) {
        inbox = std::move(handler);
        return tolvik::TaskEventsService::Remover([&inbox] { inbox = nullptr; });
    });
    std::vector<tolvik::TaskChangedEvent> heard;
    QObject::connect(&feed, &tolvik::TaskEventsService::taskChanged,
                     [&heard](const tolvik::TaskChangedEvent& e) { heard.push_back(e); });
    auto release = feed.start(QStringLiteral("me"));
    if (!inbox)
        tolvik::fuzz::fail("the feed listens to no inbox", dump);
    inbox(QStringLiteral("tasks.changedx"), QStringLiteral("tasks"), *data);
    inbox(QStringLiteral("tasks.changed"), QStringLiteral("tasks"), *data);
    if (heard.size() != (event ? 1u : 0u) || (event && !(heard.front() == *event)))
        tolvik::fuzz::fail("the feed republishes other than what the reader gives", dump);
    release();
    if (inbox)
        tolvik::fuzz::fail("the last release leaves the inbox handler", dump);
    return 0;
}
