// Call messages' metadata and ai_context through the call facts and the card state. The readers
// never throw; whatever they read keeps its rules (no empty ids, counts not negative, a settled
// meeting only by its flag).
#include "support/fuzz_support.h"

#include "models/chat/agents/call_facts.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/transcript_rows.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const std::optional<Json> input = fuzz::json(data, size);
    if (!input)
        return 0;
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.senderId = QStringLiteral("u1");
    message.messageType = MessageType::call;
    message.content = QStringLiteral("Weekly sync - notes");
    if (input->is_object()) {
        if (input->contains("metadata"))
            message.metadata = (*input)["metadata"];
        if (input->contains("ai_context"))
            message.aiContext = (*input)["ai_context"];
    } else {
        message.metadata = *input;
    }
    const CallFacts facts = callFactsOf(message);
    for (const QString& id : facts.inviteeIds + facts.joinedIds)
        if (id.isEmpty())
            fuzz::fail("an id list keeps only non-empty ids", id);
    if (facts.unnamedSpeakers < 0)
        fuzz::fail("a count is never negative", QString::number(facts.unnamedSpeakers));
    for (auto it = facts.speakerGuesses.cbegin(); it != facts.speakerGuesses.cend(); ++it)
        if (it.key().isEmpty() || it.value().isEmpty() || it.key() != it.key().trimmed())
            fuzz::fail("speaker guesses are trimmed and non-empty", it.key());
    if (facts.callerId.isEmpty())
        fuzz::fail("the caller falls back to the sender", facts.callerId);
    if (facts.meeting && facts.meeting->title.isEmpty())
        fuzz::fail("a meeting always has a title", facts.meeting->title);
    for (const QString& viewer : {QStringLiteral("u1"), QStringLiteral("u2"), QString()}) {
        (void)callRowState(facts, false, std::nullopt, true, Instant::fromSeconds(1767225600), viewer);
        (void)callRowState(facts, false, CallLiveView{{viewer}, std::nullopt, QStringLiteral("ringing")}, false,
                           Instant::fromSeconds(1767225600), viewer);
    }
    (void)draftSpeakers(facts, Instant::fromSeconds(1767225600));
    (void)isNotStartedMeetingRow(message);
    ChatMessage twin = message;
    twin.id = QStringLiteral("m2");
    const QSet<QString> hidden = duplicateCallRowIds({message, twin}, {});
    if (hidden.size() > 1)
        fuzz::fail("of two rows at most one is hidden", QString::number(hidden.size()));
    return 0;
}
