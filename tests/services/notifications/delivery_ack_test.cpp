#include "services/notifications/delivery_ack.h"

#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(DeliveryAckTest, OnlyOthersMessagesAndOwnInboundOnesAreAcknowledged)
{
    struct Case
    {
        const char* what;
        Json data;
        bool acknowledged;
    };
    const QString me = QStringLiteral("u-me");
    const Case cases[] = {
        {"no sender", Json{{"id", "m1"}, {"content", "hi"}}, false},
        {"someone else (flat)", Json{{"sender_id", "u-ann"}}, true},
        {"someone else (snapshot)", Json{{"sender", {{"actor_id", "u-ann"}}}, {"sender_id", "u-me"}}, true},
        {"own message", Json{{"sender_actor_id", "u-me"}}, false},
        {"own outbound messenger copy", Json{{"sender_id", "u-me"}, {"whatsapp_direction", "outbound"}}, false},
        {"own inbound messenger copy", Json{{"sender_id", "u-me"}, {"whatsapp_direction", "inbound"}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(needsDeliveryAck(c.data, me), c.acknowledged) << c.what;
}

} // namespace
} // namespace tolvik
