#include "models/dashboard/attention_replies.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

AttentionHome attentionReplyHome(Json fields)
{
    fields["room_id"] = "r1";
    return *AttentionHome::tryParse(fields);
}

TEST(AttentionReplies, TargetsAndTheSentenceUnderTheReplyBox)
{
    const struct
    {
        const char* name;
        Json home;
        ReplyTarget target;
        const char* destination;
    } cases[] = {
        {"thread wins over message", {{"thread_id", "t1"}, {"message_id", "m1"}, {"room_name", "Design"}, {"reader_count", 3}},
         {ReplyTargetKind::thread, "t1", std::nullopt}, "Posts as you in a thread in Design \u00B7 3 people can see it"},
        {"a room that is a thread", {{"in_thread", true}, {"reader_count", 1}},
         {ReplyTargetKind::thread, "r1", std::nullopt}, "Posts as you in this thread \u00B7 only you can see it"},
        {"under a message", {{"message_id", "m1"}, {"room_name", "Design"}, {"reader_count", 4}},
         {ReplyTargetKind::underMessage, "r1", QStringLiteral("m1")},
         "Posts as you in a thread in Design \u00B7 4 people can see it"},
        {"the room itself", Json::object(), {ReplyTargetKind::room, "r1", std::nullopt}, "Posts as you in this conversation"},
        {"direct without a name", {{"is_direct", true}, {"reader_count", 9}}, {ReplyTargetKind::room, "r1", std::nullopt},
         "Posts as you in this direct message \u00B7 only the two of you"},
        {"direct with a name", {{"is_direct", true}, {"room_name", "Noor"}}, {ReplyTargetKind::room, "r1", std::nullopt},
         "Posts as you to Noor \u00B7 only the two of you"},
    };
    for (const auto& c : cases) {
        const AttentionHome home = attentionReplyHome(c.home);
        EXPECT_EQ(replyTarget(home), c.target) << c.name;
        EXPECT_EQ(replyDestination(home), QString::fromUtf8(c.destination)) << c.name;
    }
}

TEST(AttentionReplies, ConversationNames)
{
    const std::optional<QString> noor = QStringLiteral("Noor");
    EXPECT_EQ(conversationName(attentionReplyHome({{"room_name", "Design"}, {"is_direct", true}}), noor), QStringLiteral("Design"));
    EXPECT_EQ(conversationName(attentionReplyHome({{"is_direct", true}}), noor), QStringLiteral("Direct message"));
    EXPECT_EQ(conversationName(attentionReplyHome(Json::object()), noor), QStringLiteral("Conversation"));
    EXPECT_EQ(conversationName(attentionReplyHome({{"in_thread", true}}), std::nullopt), QStringLiteral("Thread"));
    EXPECT_EQ(conversationName(attentionReplyHome({{"in_thread", true}, {"reader_count", 2}}), noor), QStringLiteral("Thread"));
    EXPECT_EQ(conversationName(attentionReplyHome({{"in_thread", true}, {"reader_count", 1}}), noor),
              QStringLiteral("Private thread with Noor"));
    EXPECT_EQ(replyDraftKey(QStringLiteral("a1")), QStringLiteral("attention:a1"));
}

TEST(AttentionReplies, LinesHoldTheExcerptThenTheRepliesItLacks)
{
    const AttentionItem item = *AttentionItem::tryParse(Json{
        {"id", "a1"}, {"source", "approval"}, {"kind", "decide"},
        {"excerpt", Json::array({{{"id", "m1"}, {"actor", {{"id", "u1"}, {"name", "Noor"}}}, {"text", "  **see** this "}},
                                 {{"id", "m2"}, {"text", ""}, {"images", Json::array({{{"file_url", "https://x.example/a.png"}}})}},
                                 {{"id", "m3"}, {"text", "  "}},
                                 {{"id", "c1"}, {"text", "my reply, now in the excerpt"}}})}});
    const Instant at = *parseIsoStrict(QStringLiteral("2026-03-01T10:00:00Z"));
    const QList<CardReply> replies{{QStringLiteral("c1"), QStringLiteral("dup"), at, false, QStringLiteral("r1")},
                                   {QStringLiteral("c2"), QStringLiteral("sent"), at, false, QStringLiteral("r1")},
                                   {QStringLiteral("c3"), QStringLiteral("lost"), at, false, QStringLiteral("r1")},
                                   {QStringLiteral("c4"), QStringLiteral("going"), at, true, std::nullopt}};
    const auto status = [](const CardReply& reply) -> std::optional<MessageStatus> {
        if (reply.id == QLatin1String("c3"))
            return MessageStatus::failed;
        if (reply.id == QLatin1String("c2"))
            return MessageStatus::delivered;
        return std::nullopt;
    };
    const QList<ConversationLine> lines =
        conversationLines(item, replies, ConversationMe{QStringLiteral("me"), QString(), std::nullopt}, status);
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0].text, QStringLiteral("see this"));
    EXPECT_EQ(lines[0].name, QStringLiteral("Noor"));
    EXPECT_EQ(lines[1].text, QStringLiteral("Sent an image."));
    EXPECT_TRUE(lines[1].imageOnly);
    EXPECT_EQ(lines[2].id, QStringLiteral("c1"));
    EXPECT_EQ(lines[2].text, QStringLiteral("my reply, now in the excerpt"));
    EXPECT_EQ(lines[3].name, QStringLiteral("You"));
    EXPECT_EQ(lines[3].actorId, QStringLiteral("me"));
    EXPECT_FALSE(lines[3].pending || lines[3].failed);
    EXPECT_TRUE(lines[4].failed);
    EXPECT_FALSE(lines[4].pending);
    EXPECT_TRUE(lines[5].pending);
}

} // namespace
} // namespace tolvik
