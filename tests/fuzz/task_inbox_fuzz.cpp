// The task notification inbox's answer body. Any bytes give an inbox or none without a fault; an
// inbox holds only object rows, at most as many as the "data" list has, and never counts below 0.
#include "support/fuzz_support.h"

#include "services/tasks/task_notification_service.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = tolvik::fuzz::bytes(data, size);
    const std::optional<tolvik::TaskInbox> inbox = tolvik::taskInboxFromBody(body);
    if (!inbox)
        return 0;
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json || !json->is_object() || !json->contains("data") || !(*json)["data"].is_array())
        tolvik::fuzz::fail("an inbox from a body without a data list", QString::fromUtf8(body.left(200)));
    if (inbox->rows.size() > qsizetype((*json)["data"].size()))
        tolvik::fuzz::fail("more rows than the data list", QString::number(inbox->rows.size()));
    for (const tolvik::Json& row : inbox->rows) {
        if (!row.is_object())
            tolvik::fuzz::fail("a row that is not an object", QString::fromStdString(row.dump()));
    }
    if (inbox->unreadCount < 0)
        tolvik::fuzz::fail("a negative unread count", QString::number(inbox->unreadCount));
    return 0;
}
