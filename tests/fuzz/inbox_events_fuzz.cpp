// Inbox events as the gateway hands them over: {"type", "scope", "data",
// "recipient"}. The stream table and every event reader of the inbox.
#include "support/fuzz_support.h"

#include "models/notifications/alert_frame.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "utils/json/json_read.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::JsonRead;
    const std::optional<tolvik::Json> frame = tolvik::fuzz::json(data, size);
    if (!frame)
        return 0;
    tolvik::InboxEvent event;
    event.kind = JsonRead::text(*frame, "type").value_or(QString());
    const QString scope = JsonRead::text(*frame, "scope").value_or(QString());
    if (scope.startsWith(QLatin1String("chat:")))
        event.roomId = scope.mid(5);
    if (const tolvik::Json* body = JsonRead::field(*frame, "data"))
        event.data = *body;
    event.recipientId = JsonRead::text(*frame, "recipient");
    (void)tolvik::ChatInboxRouter::streamFor(event.kind, event.data);

    const QString viewer = event.recipientId.value_or(QStringLiteral("me"));
    if (const auto counts = tolvik::CountsEvent::fromInbox(event)) {
        tolvik::RoomReadWatermarks watermarks;
        (void)watermarks.accept(counts->roomId, counts->readAt);
    }
    if (const auto receipt = tolvik::ReceiptEvent::fromInbox(event, viewer))
        (void)receipt->coversLatestMessage(JsonRead::text(*frame, "latest"), int(JsonRead::count(*frame, "unread").value_or(0)));
    (void)tolvik::ReceiptEvent::ownReadFromInbox(event, viewer);
    (void)tolvik::AlertFrame::fromPush(event.data);
    return 0;
}
