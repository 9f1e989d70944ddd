#include "models/chat/messages/poll_rules.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

PollOption pollRulesOption(const char* id, QStringList voters)
{
    PollOption option;
    option.id = QString::fromLatin1(id);
    option.text = option.id.toUpper();
    option.voteCount = voters.size();
    option.voters = std::move(voters);
    return option;
}

// Me on A; "u2" on A and B.
Poll pollRulesPoll(bool multiple)
{
    Poll poll;
    poll.id = QStringLiteral("p");
    poll.allowMultiple = multiple;
    poll.options = {pollRulesOption("a", {"me", "u2"}), pollRulesOption("b", {"u2"}), pollRulesOption("c", {})};
    poll.myVotes = {QStringLiteral("a")};
    poll.totalVotes = 3;
    poll.voterCount = 2;
    return poll;
}

} // namespace

TEST(PollRules, SingleChoiceMovesTheVoteAndASecondTapWithdrawsIt)
{
    const std::optional<QString> me = QStringLiteral("me");
    const Poll moved = applyOptimisticVote(pollRulesPoll(false), QStringLiteral("b"), true, me);
    EXPECT_EQ(moved.options[0].voteCount, 1);
    EXPECT_EQ(moved.options[0].voters, QStringList{"u2"});
    EXPECT_EQ(moved.options[1].voteCount, 2);
    EXPECT_EQ(moved.options[1].voters, (QStringList{"u2", "me"}));
    EXPECT_EQ(moved.myVotes, QStringList{"b"});
    EXPECT_EQ(moved.totalVotes, 3);
    EXPECT_EQ(moved.voterCount, 2);

    const Poll withdrawn = applyOptimisticVote(moved, QStringLiteral("b"), false, me);
    EXPECT_TRUE(withdrawn.myVotes.isEmpty());
    EXPECT_EQ(withdrawn.options[1].voteCount, 1);
    EXPECT_EQ(withdrawn.totalVotes, 2);
    EXPECT_EQ(withdrawn.voterCount, 1);
}

TEST(PollRules, MultipleChoiceKeepsEveryVoteUntilOneIsTakenBack)
{
    const std::optional<QString> me = QStringLiteral("me");
    const Poll both = applyOptimisticVote(pollRulesPoll(true), QStringLiteral("b"), true, me);
    EXPECT_EQ(both.myVotes, (QStringList{"a", "b"}));
    EXPECT_EQ(both.options[0].voteCount, 2);
    EXPECT_EQ(both.options[1].voteCount, 2);
    EXPECT_EQ(both.totalVotes, 4);

    const Poll onlyB = applyOptimisticVote(both, QStringLiteral("a"), false, me);
    EXPECT_EQ(onlyB.myVotes, QStringList{"b"});
    EXPECT_EQ(onlyB.options[0].voters, QStringList{"u2"});
    EXPECT_EQ(onlyB.options[1].voters, (QStringList{"u2", "me"}));

    // A repeated cast does not count the viewer twice.
    const Poll again = applyOptimisticVote(onlyB, QStringLiteral("b"), true, me);
    EXPECT_EQ(again.options[1].voteCount, 2);
}

TEST(PollRules, SignedOutTapsChangeOwnVotesButNoVoterList)
{
    const Poll poll = applyOptimisticVote(pollRulesPoll(false), QStringLiteral("c"), true, std::nullopt);
    EXPECT_EQ(poll.myVotes, QStringList{"c"});
    EXPECT_EQ(poll.options[0].voters, (QStringList{"me", "u2"}));
    EXPECT_EQ(poll.options[2].voteCount, 0);
}

TEST(PollRules, BarsAreSharesOfTheLeadingOption)
{
    const struct
    {
        QList<qint64> counts;
        QList<double> fractions;
    } cases[] = {
        {{0, 2, 4}, {0.0, 0.5, 1.0}},
        {{3, 6}, {0.5, 1.0}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}},
    };
    for (const auto& c : cases) {
        Poll poll;
        for (qint64 count : c.counts) {
            PollOption option;
            option.voteCount = count;
            poll.options.append(option);
        }
        for (int i = 0; i < poll.options.size(); ++i)
            EXPECT_DOUBLE_EQ(pollOptionFraction(poll, poll.options[i]), c.fractions[i]) << i;
    }
}

TEST(PollRules, RetriesWaitLongerEachTime)
{
    EXPECT_EQ(pollRetryDelayMs(0), 400);
    EXPECT_EQ(pollRetryDelayMs(1), 800);
    EXPECT_EQ(pollRetryDelayMs(2), 1600);
    EXPECT_EQ(pollRetryDelayMs(3), 3200);
}

TEST(PollRules, VoteTimesReadAsHowLongAgo)
{
    const Instant now = Instant::fromSeconds(1'000'000'000);
    const struct
    {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {-30, "just now"}, {59, "just now"},  {60, "1m ago"},        {61 * 60, "1h ago"},
        {23 * 3600, "23h ago"}, {6 * 86400, "6d ago"}, {7 * 86400, "1w ago"}, {13 * 86400, "1w ago"},
        {14 * 86400, "2w ago"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pollVoteAgo(now, Instant::fromSeconds(now.seconds() - c.secondsAgo)), QString::fromLatin1(c.text))
            << c.secondsAgo;
    EXPECT_EQ(pollVoteAgo(now, std::nullopt), QString());
    EXPECT_EQ(pollVotesHeader(3, 7), QStringLiteral("3 of 7 members voted"));
}

TEST(PollRules, OptionFieldsKeepFilledTextsAndGrowUpToTwelve)
{
    EXPECT_EQ(filledPollOptions({QStringLiteral(" Pizza "), QStringLiteral("  "), QStringLiteral("Soup")}),
              (QStringList{"Pizza", "Soup"}));
    EXPECT_TRUE(pollOptionFieldsShouldGrow(2, QStringLiteral("x")));
    EXPECT_FALSE(pollOptionFieldsShouldGrow(2, QStringLiteral("  ")));
    EXPECT_TRUE(pollOptionFieldsShouldGrow(11, QStringLiteral("x")));
    EXPECT_FALSE(pollOptionFieldsShouldGrow(12, QStringLiteral("x")));
    // Dragging the first field below the second lands it at index 1.
    EXPECT_EQ(pollReorderTarget(0, 2), 1);
    EXPECT_EQ(pollReorderTarget(2, 0), 0);
}

} // namespace tolvik
