#include "models/chat/messages/poll.h"

#include "core/chat/chat_wire_readers.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(Poll, FromJsonSortsAndTruncates)
{
    const Poll poll = Poll::fromJson(Json{
        {"id", "p1"},
        {"question", "Lunch?"},
        {"total_votes", 3.0},
        {"voter_count", 2.7},
        {"my_votes", Json::array({"o1", 5})},
        {"created_at", "2025-03-01T10:00:00"},
        {"options", Json::array({{{"id", "o2"}, {"position", 2}, {"vote_count", 5}},
                                 {{"id", "o0"}, {"position", 0}, {"text", "Pizza"}, {"vote_count", 2}},
                                 "junk",
                                 {{"id", "o1"}, {"position", 1.9}, {"vote_count", 5}, {"voters", Json::array({"u", 9})}}})},
    });
    EXPECT_EQ(poll.totalVotes, 3);
    EXPECT_EQ(poll.voterCount, 2);
    EXPECT_EQ(poll.myVotes, QStringList({"o1", "5"}));
    ASSERT_EQ(poll.options.size(), 3);
    EXPECT_EQ(poll.options[0].id, QStringLiteral("o0"));
    EXPECT_EQ(poll.options[1].id, QStringLiteral("o1"));
    EXPECT_EQ(poll.options[2].id, QStringLiteral("o2"));
    EXPECT_EQ(poll.options[1].voters, QStringList({"u", "9"}));
    EXPECT_EQ(poll.options[2].text, QString());
    EXPECT_EQ(poll.maxVoteCount(), 5);
    EXPECT_TRUE(poll.isSelected(QStringLiteral("o1")));
    EXPECT_TRUE(poll.createdAt);
    EXPECT_EQ(Poll::fromJson(Json{{"id", "p"}}).maxVoteCount(), 0);
    EXPECT_EQ(Poll::fromJson(Json{{"id", "p"}, {"created_at", "nope"}}).createdAt, std::nullopt);

    EXPECT_THROW(Poll::fromJson(Json{{"id", 1}}), ChatFormatError);
    EXPECT_THROW(Poll::fromJson(Json{{"id", "p"}, {"created_at", 5}}), ChatFormatError);
    EXPECT_THROW(Poll::fromJson(Json{{"id", "p"}, {"options", Json::array({{{"text", "no id"}}})}}), ChatFormatError);
}

TEST(Poll, EqualityIgnoresCreationAndCopyWith)
{
    const Poll a = Poll::fromJson(Json{{"id", "p"}, {"created_at", "2025-03-01T10:00:00Z"}, {"room_id", "r"}});
    const Poll b = Poll::fromJson(Json{{"id", "p"}, {"created_at", "2025-04-01T10:00:00Z"}});
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    const Poll voted = a.copyWith({.myVotes = QStringList({"o"}), .totalVotes = 1});
    EXPECT_NE(voted, a);
    EXPECT_EQ(voted.roomId, QStringLiteral("r"));
    const PollOption option = PollOption::fromJson(Json{{"id", "o"}, {"vote_count", 1}});
    EXPECT_EQ(option.copyWith(2, std::nullopt).voteCount, 2);
}

TEST(Poll, FromMetadata)
{
    const Json metadata = {{"poll_id", "p9"},
                           {"poll", {{"question", "Q"}, {"allow_multiple", true},
                                     {"options", Json::array({{{"id", "b"}, {"position", 1}, {"vote_count", 4}},
                                                              {{"id", "a"}}})}}}};
    const auto poll = Poll::fromMetadata(&metadata);
    ASSERT_TRUE(poll);
    EXPECT_EQ(poll->id, QStringLiteral("p9"));
    EXPECT_TRUE(poll->allowMultiple);
    ASSERT_EQ(poll->options.size(), 2);
    EXPECT_EQ(poll->options[0].id, QStringLiteral("a"));
    EXPECT_EQ(poll->options[1].voteCount, 0);

    const Json numericId = {{"poll_id", 9}, {"poll", Json::object()}};
    EXPECT_FALSE(Poll::fromMetadata(&numericId));
    const Json noPoll = {{"poll_id", "p"}, {"poll", "x"}};
    EXPECT_FALSE(Poll::fromMetadata(&noPoll));
    EXPECT_FALSE(Poll::fromMetadata(nullptr));
}

TEST(PollVoters, Reads)
{
    const PollVoters voters = PollVoters::fromJson(Json{
        {"poll_id", "p"},
        {"member_count", 4.0},
        {"options", Json::array({{{"id", "o"}, {"voters", Json::array({{{"user_id", "u"}, {"voted_at", "bad"}},
                                                                       {{"user_id", "v"}, {"name", "Vi"},
                                                                        {"voted_at", "2025-03-01T10:00:00Z"}},
                                                                       7})}},
                                 1})},
    });
    EXPECT_EQ(voters.memberCount, 4);
    ASSERT_EQ(voters.options.size(), 1);
    ASSERT_EQ(voters.options[0].voters.size(), 2);
    EXPECT_EQ(voters.options[0].voters[0].name, QStringLiteral("Unknown"));
    EXPECT_EQ(voters.options[0].voters[0].votedAt, std::nullopt);
    EXPECT_TRUE(voters.options[0].voters[1].votedAt);
    EXPECT_THROW(PollVoters::fromJson(Json{{"options", Json::array()}}), ChatFormatError);
    EXPECT_THROW(PollVoter::fromJson(Json{{"name", "x"}}), ChatFormatError);
}

} // namespace tolvik
