#include "models/chat/messages/message_order.h"

#include "models/chat/messages/chat_message.h"
#include "utils/time/iso_time.h"

#include "support/record_ids.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvik {
namespace {

ChatMessage messageOrderMessage(const char* id, const char* createdAt, std::optional<qint64> serverSeq = std::nullopt)
{
    ChatMessage message;
    message.id = QString::fromLatin1(id);
    message.createdAt = *parseIsoStrict(QString::fromLatin1(createdAt));
    message.serverSeqId = serverSeq;
    return message;
}

QStringList messageOrderSorted(QList<ChatMessage> messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return compareBySeq(a, b) < 0; });
    return test::idsOf(messages);
}

TEST(MessageOrder, CompareBySeqOrdersByTimeThenSequenceThenId)
{
    const char* at = "2024-05-01T10:00:00Z";
    ChatMessage placedLate = messageOrderMessage("placed", "2024-05-01T08:00:00Z", 1);
    placedLate.placedAt = *parseIsoStrict(u"2024-05-01T11:00:00Z");
    ChatMessage movedEarly = messageOrderMessage("moved", "2024-05-01T12:00:00Z");
    movedEarly.movedAt = *parseIsoStrict(u"2024-05-01T09:00:00Z");
    ChatMessage placementSeq = messageOrderMessage("pseq", at, 9);
    placementSeq.placementSeqId = 6;

    const struct
    {
        const char* name;
        QList<ChatMessage> input;
        QStringList expected;
    } cases[] = {
        {"lower sequence first", {messageOrderMessage("a", at, 7), messageOrderMessage("b", at, 5)}, {"b", "a"}},
        {"sequenced before none", {messageOrderMessage("a", at), messageOrderMessage("b", at, 5)}, {"b", "a"}},
        {"no sequence: by id", {messageOrderMessage("n2", at), messageOrderMessage("n1", at)}, {"n1", "n2"}},
        {"placement time wins over creation",
         {placedLate, messageOrderMessage("c", "2024-05-01T10:30:00Z", 100)},
         {"c", "placed"}},
        {"move time wins over creation", {messageOrderMessage("d", "2024-05-01T10:00:00Z"), movedEarly}, {"moved", "d"}},
        {"placement sequence wins over server sequence",
         {messageOrderMessage("e", at, 7), placementSeq},
         {"pseq", "e"}},
        {"earlier instant first whatever the sequence",
         {messageOrderMessage("late", "2024-05-01T10:00:01Z", 1), messageOrderMessage("early", at, 99)},
         {"early", "late"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOrderSorted(c.input), c.expected) << c.name;
    EXPECT_EQ(compareBySeq(messageOrderMessage("a", at, 3), messageOrderMessage("a", at, 3)), 0);
}

} // namespace
} // namespace tolvik
