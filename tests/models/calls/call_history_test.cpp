#include "models/calls/call_history.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json callHistoryTestRow(Json extra = Json::object())
{
    Json row = {{"id", "pk-1"}, {"created_at", "2026-12-30T09:15:00Z"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return row;
}

TEST(CallHistoryRow, AbsentFieldsTakeTheirDefaults)
{
    const std::optional<CallHistory> entry = CallHistory::fromSessionRow(callHistoryTestRow());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->id, "pk-1");
    EXPECT_EQ(entry->callerName, "Unknown");
    EXPECT_EQ(entry->callType, "voice");
    EXPECT_EQ(entry->status, "ended");
    EXPECT_EQ(entry->createdAt, parseIsoStrict(u"2026-12-30T09:15:00Z"));
    EXPECT_FALSE(entry->durationSeconds);
    EXPECT_FALSE(entry->meeting);
    EXPECT_FALSE(entry->isActive);
}

TEST(CallHistoryRow, LenientAndRefusedValues)
{
    struct Case
    {
        const char* what;
        Json extra;
        bool kept;
    };
    const Case cases[] = {
        {"a missing created_at", Json{{"created_at", nullptr}}, false},
        {"a created_at that is no time", Json{{"created_at", "yesterday"}}, false},
        {"a number where text belongs", Json{{"caller_name", 7}}, false},
        {"a description that is not text", Json{{"description", Json::array()}}, false},
        {"a duration that is not a number", Json{{"duration_seconds", "61"}}, false},
        {"participant ids that are no list", Json{{"participant_ids", "u1"}}, false},
        {"a started_at that is no time", Json{{"started_at", 12}}, true},
        {"flags that are not exactly true", Json{{"is_active", 1}, {"analysis_started", "true"}}, true},
        {"a null text", Json{{"title", nullptr}}, true},
    };
    for (const Case& c : cases) {
        QString why;
        const std::optional<CallHistory> entry = CallHistory::fromSessionRow(callHistoryTestRow(c.extra), &why);
        EXPECT_EQ(entry.has_value(), c.kept) << c.what;
        if (!c.kept)
            EXPECT_FALSE(why.isEmpty()) << c.what;
        if (entry) {
            EXPECT_FALSE(entry->startedAt) << c.what;
            EXPECT_FALSE(entry->isActive || entry->analysisStarted) << c.what;
        }
    }
}

TEST(CallHistoryRow, ParticipantIdsOfMixedTypesKeepTheTextsAndDurationsTruncate)
{
    const std::optional<CallHistory> entry = CallHistory::fromSessionRow(
        callHistoryTestRow({{"participant_ids", Json::array({"u1", 2, nullptr, "u3", Json::object()})},
                            {"duration_seconds", 61.9}}));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->participantIds, (QStringList{"u1", "u3"}));
    EXPECT_EQ(entry->durationSeconds, 61);
}

TEST(CallHistoryRow, MeetingFactsNeedTheKindAndTheScheduledCall)
{
    const std::optional<CallHistory> withoutSchedule
        = CallHistory::fromSessionRow(callHistoryTestRow({{"kind", "meeting"}, {"title", "Standup"}}));
    ASSERT_TRUE(withoutSchedule);
    EXPECT_FALSE(withoutSchedule->meeting) << "a meeting row without a scheduled call is a call";

    const std::optional<CallHistory> meeting = CallHistory::fromSessionRow(
        callHistoryTestRow({{"kind", "meeting"},
                            {"scheduled_call_id", "sc-1"},
                            {"title", ""},
                            {"scheduled_start_at", "2026-12-30T09:00:00Z"},
                            {"scheduled_end_at", "not a time"}}));
    ASSERT_TRUE(meeting && meeting->meeting);
    EXPECT_EQ(meeting->meeting->scheduledCallId, "sc-1");
    EXPECT_EQ(meeting->meeting->title, "Meeting");
    EXPECT_EQ(meeting->meeting->meetingStatus, "scheduled");
    EXPECT_TRUE(meeting->meeting->scheduledStart);
    EXPECT_FALSE(meeting->meeting->scheduledEndAt);
}

TEST(CallHistoryRow, FactsReadTheEntryAsACallCardDoes)
{
    const std::optional<CallHistory> entry = CallHistory::fromSessionRow(
        callHistoryTestRow({{"session_id", "s-1"},
                            {"caller_id", "u1"},
                            {"call_type", "video"},
                            {"participant_ids", {"u1", "u2", "u3"}},
                            {"duration_seconds", 30},
                            {"is_active", false}}));
    ASSERT_TRUE(entry);
    const CallFacts facts = entry->facts();
    EXPECT_EQ(facts.sessionIds(), (QStringList{"s-1", "pk-1"}));
    EXPECT_EQ(facts.callType, CallType::video);
    EXPECT_EQ(facts.inviteeIds, (QStringList{"u2", "u3"}));
    EXPECT_EQ(facts.joinedIds, (QStringList{"u1", "u2", "u3"}));
    EXPECT_TRUE(facts.settled);

    const std::optional<CallHistory> unheld = CallHistory::fromSessionRow(callHistoryTestRow({{"participant_ids", {"u2"}}}));
    ASSERT_TRUE(unheld);
    EXPECT_TRUE(unheld->facts().joinedIds.isEmpty()) << "nobody joined a call without a duration";
}

TEST(CallHistoryRow, APageKeepsItsGoodRowsAroundABadOne)
{
    Json bad = callHistoryTestRow({{"id", "pk-bad"}});
    bad.erase("created_at");
    QStringList dropped;
    const std::vector<CallHistory> entries = callHistoryEntries(
        {callHistoryTestRow({{"id", "pk-a"}}), bad, callHistoryTestRow({{"id", "pk-b"}})},
        [&](const Json& row, const QString&) { dropped.append(QString::fromStdString(row.value("id", std::string()))); });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, "pk-a");
    EXPECT_EQ(entries[1].id, "pk-b");
    EXPECT_EQ(dropped, QStringList{"pk-bad"});
}

TEST(CallHistoryRow, InvolvesTheCallerAndTheParticipants)
{
    const std::optional<CallHistory> entry
        = CallHistory::fromSessionRow(callHistoryTestRow({{"caller_id", "u1"}, {"participant_ids", {"u2"}}}));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(callInvolves(*entry, "u1"));
    EXPECT_TRUE(callInvolves(*entry, "u2"));
    EXPECT_FALSE(callInvolves(*entry, "u3"));
}

} // namespace
} // namespace tolvik
