// The previews of the app's own links (`InternalLinkPreview::fromJson`: none when a key holds
// another type), a task's attachments and its chat links (only TaskFormatError). What reads writes
// back as itself; a preview's lock is never read from the answer.
#include "support/fuzz_support.h"

#include "models/chat/links/internal_link_preview.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/task_chat_link.h"

namespace {

void readAppLinkValue(const tolvik::Json& value)
{
    using namespace tolvik;
    if (const std::optional<InternalLinkPreview> preview = InternalLinkPreview::fromJson(value)) {
        if (preview->locked)
            fuzz::fail("a preview's lock is never read from the answer", preview->id);
        if (InternalLinkPreview::fromJson(preview->toJson()) != preview)
            fuzz::fail("a preview reads back as itself", QString::fromStdString(preview->toJson().dump()));
    }
    try {
        const TaskAttachment attachment = TaskAttachment::fromJson(value);
        if (!(TaskAttachment::fromJson(attachment.toJson()) == attachment))
            fuzz::fail("an attachment reads back as itself", attachment.url);
    } catch (const TaskFormatError&) {
        // A malformed attachment is left out of the task.
    }
    try {
        const TaskChatLink link = TaskChatLink::fromJson(value);
        if (link.kind && *link.kind != u"call" && *link.kind != u"email")
            fuzz::fail("a link's kind is a call, an e-mail or none", *link.kind);
        if (!(TaskChatLink::fromJson(link.toJson()) == link))
            fuzz::fail("a chat link reads back as itself", link.chatRoomId);
    } catch (const TaskFormatError&) {
        // A malformed link is left out of the task's rooms.
    }
}

} // namespace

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
    readAppLinkValue(*json);
    if (json->is_array())
        for (const tolvik::Json& item : *json)
            readAppLinkValue(item);
    return 0;
}
