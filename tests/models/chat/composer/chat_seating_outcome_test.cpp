#include "models/chat/composer/mention_seating_outcome.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(MentionSeatingOutcome, ReadsTheSendAnswer)
{
    EXPECT_TRUE(MentionSeatingOutcome::fromSendResponse(Json::object(), {}, QStringLiteral("r")).isEmpty());

    const QList<MessageMention> mentions = {MessageMention(QStringLiteral("a1"), QString(), 0, 3),
                                            MessageMention(QStringLiteral("a1"), QStringLiteral("Ann"), 5, 9),
                                            MessageMention(QStringLiteral("b2"), QString(), 10, 12)};
    const auto outcome = MentionSeatingOutcome::fromSendResponse(
        Json{{"seated_actor_ids", Json::array({"s1", 4})},
             {"unseated_mentions", Json::array({{{"actor_id", "a1"}, {"reason", "not_in_team"}},
                                                {{"actor_id", "b2"}},
                                                {{"actor_id", 42}, {"reason", nullptr}},
                                                {{"actor_id", ""}},
                                                "junk"})},
             {"share_failures", Json::array({{{"title", "Doc"}}, Json::object(), 1})}},
        mentions, QStringLiteral("r1"));
    EXPECT_EQ(outcome.roomId, QStringLiteral("r1"));
    EXPECT_EQ(outcome.seatedActorIds, QStringList({"s1"}));
    ASSERT_EQ(outcome.unseatedMentions.size(), 3);
    EXPECT_EQ(outcome.unseatedMentions[0], (UnseatedMention{QStringLiteral("Ann"), QStringLiteral("not_in_team")}));
    EXPECT_EQ(outcome.unseatedMentions[0].reasonPhrase(), QStringLiteral("isn't in this workspace"));
    EXPECT_EQ(outcome.unseatedMentions[1].actor, QStringLiteral("b2"));
    EXPECT_EQ(outcome.unseatedMentions[1].reasonPhrase(), QStringLiteral("can't be added to this chat"));
    EXPECT_EQ(outcome.unseatedMentions[2].actor, QStringLiteral("42"));
    EXPECT_EQ(outcome.shareFailures, (QList<std::optional<QString>>{QStringLiteral("Doc"), std::nullopt}));
    EXPECT_FALSE(outcome.isEmpty());

    EXPECT_THROW(MentionSeatingOutcome::fromSendResponse(Json{{"share_failures", "x"}}, {}, QString()),
                 ChatFormatError);
}

} // namespace tolvik
