// Chat records from the server or the cache: messages (both readings), rooms,
// and a message's agent record.
#include "support/fuzz_support.h"

#include "core/chat/chat_wire_readers.h"
#include "models/agent_turns/agent_presentation.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json_read.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> record = tolvik::fuzz::json(data, size);
    if (!record)
        return 0;
    // ChatFormatError is how both readers refuse a record; anything else escaping is a finding.
    try {
        const tolvik::ChatMessage message = tolvik::ChatMessage::fromMap(*record);
        (void)tolvik::ChatMessage::fromMap(message.toMap());
    } catch (const tolvik::ChatFormatError&) {
    }
    (void)tolvik::ChatMessage::tryFromServer(*record);
    try {
        (void)tolvik::ChatRoom::fromMap(*record);
    } catch (const tolvik::ChatFormatError&) {
    }
    if (const auto presentation = tolvik::AgentPresentation::fromAiContext(tolvik::JsonRead::object(*record, "ai_context")))
        (void)presentation->omittedNote();
    (void)tolvik::AgentPresentation::fromAiContext(&*record);
    return 0;
}
