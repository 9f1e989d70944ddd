#include "core/calendar/meeting_proposal.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json proposalMetadata()
{
    return Json{{"system_event", "meeting_proposal"},
                {"proposal_id", "p1"},
                {"window_start", "2024-05-01T09:00:00Z"},
                {"window_end", "2024-05-03T17:00:00Z"}};
}

TEST(MeetingProposalCardDataTest, AMinimalProposalTakesItsDefaults)
{
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMetadata(proposalMetadata());
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->proposalId, QStringLiteral("p1"));
    EXPECT_EQ(card->title, QStringLiteral("Meeting"));
    EXPECT_EQ(card->durationMinutes, 30);
    EXPECT_EQ(card->inviteEmailCount, 0);
    EXPECT_EQ(card->status, ProposalStatus::open);
    EXPECT_EQ(card->windowStart, *parseIsoStrict(u"2024-05-01T09:00:00Z"));
    EXPECT_FALSE(card->spotted);
    EXPECT_FALSE(card->replaced);
    EXPECT_FALSE(card->guestsPick);
}

TEST(MeetingProposalCardDataTest, EveryFieldIsReadByItsRule)
{
    Json meta = proposalMetadata();
    meta.update(Json{{"title", "  Roadmap  "},
                     {"participant_ids", {"u1", 7, "u2"}},
                     {"invite_email_count", 2},
                     {"duration_minutes", 45},
                     {"spotted", true},
                     {"reschedule_meeting_id", "m9"},
                     {"picker", "guests"},
                     {"status", "booked"},
                     {"booked_start_at", "2024-05-02T10:00:00Z"},
                     {"booked_end_at", "2024-05-02T10:45:00Z"},
                     {"booked_by", "u1"},
                     {"booked_by_name", "Ada"},
                     {"close_reason", "replaced"},
                     {"closed_by_name", "Noor"}});
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMetadata(meta);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->title, QStringLiteral("  Roadmap  ")) << "kept as written";
    EXPECT_EQ(card->participantIds, (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(card->inviteEmailCount, 2);
    EXPECT_EQ(card->durationMinutes, 45);
    EXPECT_TRUE(card->spotted);
    EXPECT_EQ(card->rescheduleMeetingId, QStringLiteral("m9"));
    EXPECT_TRUE(card->guestsPick);
    EXPECT_EQ(card->status, ProposalStatus::booked);
    EXPECT_EQ(card->bookedStart, parseIsoStrict(u"2024-05-02T10:00:00Z"));
    EXPECT_EQ(card->bookedByName, QStringLiteral("Ada"));
    EXPECT_TRUE(card->replaced);
    EXPECT_EQ(card->closedByName, QStringLiteral("Noor"));
    EXPECT_EQ(card->editBasis(), QStringLiteral("  Roadmap  |u1,u2|2|45"));
}

TEST(MeetingProposalCardDataTest, LooseValuesReadAsTheirDefaults)
{
    Json meta = proposalMetadata();
    meta.update(Json{{"spotted", "true"}, {"status", "weird"}, {"duration_minutes", -5}, {"picker", "host"},
                     {"reschedule_meeting_id", " "}});
    const std::optional<MeetingProposalCardData> card = MeetingProposalCardData::fromMetadata(meta);
    ASSERT_TRUE(card.has_value());
    EXPECT_FALSE(card->spotted);
    EXPECT_EQ(card->status, ProposalStatus::open);
    EXPECT_EQ(card->durationMinutes, 30);
    EXPECT_FALSE(card->guestsPick);
    EXPECT_FALSE(card->rescheduleMeetingId.has_value());
}

TEST(MeetingProposalCardDataTest, OtherMessagesAndUnreadableProposalsGiveNoCard)
{
    const QList<std::pair<const char*, Json>> spoilt{
        {"system_event", "call_started"}, {"proposal_id", ""},        {"proposal_id", 12},
        {"window_start", "soon"},         {"window_end", nullptr},    {"booked_start_at", "tomorrow"},
        {"booked_end_at", 5},
    };
    for (const auto& [key, value] : spoilt) {
        Json meta = proposalMetadata();
        meta[key] = value;
        EXPECT_FALSE(MeetingProposalCardData::fromMetadata(meta).has_value()) << key;
    }
    Json missing = proposalMetadata();
    missing.erase("window_end");
    EXPECT_FALSE(MeetingProposalCardData::fromMetadata(missing).has_value());
    EXPECT_FALSE(MeetingProposalCardData::fromMetadata(proposalMetadata(), true).has_value());
    EXPECT_FALSE(MeetingProposalCardData::fromMetadata(Json::array()).has_value());
}

} // namespace
} // namespace tolvik
