#include "core/chat/thread_reference.h"

#include "utils/json/json_read.h"

namespace tolvik {

std::optional<ThreadReference> ThreadReference::fromMetadata(const Json* metadata)
{
    if (!metadata)
        return std::nullopt;
    const Json* reference = JsonRead::object(*metadata, "thread_reference");
    if (!reference || JsonRead::number(*reference, "v") != 1.0)
        return std::nullopt;
    const auto roomId = JsonRead::text(*reference, "thread_room_id");
    if (!roomId || roomId->isEmpty())
        return std::nullopt;
    ThreadReference out;
    out.threadRoomId = *roomId;
    out.title = JsonRead::text(*reference, "title").value_or(QString());
    if (out.title.isEmpty())
        out.title = QStringLiteral("a conversation");
    out.kind = JsonRead::has(*metadata, "thread_share") ? ThreadReferenceKind::share : ThreadReferenceKind::pointer;
    out.preview = JsonRead::text(*reference, "preview").value_or(QString());
    // A floating count (3.0) counts as absent.
    out.messageCount = JsonRead::integer(*reference, "message_count").value_or(0);
    return out;
}

} // namespace tolvik
