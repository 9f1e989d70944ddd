#include "widgets/call_log/calls_with_person_section.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CallHistory withPersonEntry(const QString& id, Json extra = Json::object())
{
    Json row = {{"id", id.toStdString()}, {"caller_id", "bob"}, {"participant_ids", {"bob", "ada"}},
                {"created_at", "2026-03-05T09:15:00Z"}};
    for (const auto& [key, value] : extra.items())
        row[key] = value;
    return *CallHistory::fromSessionRow(row);
}

TEST(CallsWithPerson, LinesSayMissedForDeclinedCallsAndRoundMinutes)
{
    const CallWithPersonLine declined = callWithPersonLine(withPersonEntry("c1", {{"status", "declined"}}));
    EXPECT_EQ(declined.title, "Missed call");
    EXPECT_TRUE(declined.missed) << "drawn in the danger colour";
    EXPECT_EQ(callWithPersonLine(withPersonEntry("c2", {{"status", "ended"}})).title, "Call");
    const CallWithPersonLine untitled
        = callWithPersonLine(withPersonEntry("m1", {{"kind", "meeting"}, {"scheduled_call_id", "sc"}}));
    EXPECT_EQ(untitled.title, "Call") << "a meeting without a title";
    EXPECT_EQ(callWithPersonLine(withPersonEntry("m2", {{"kind", "meeting"}, {"scheduled_call_id", "sc"}, {"title", "Retro"}}))
                  .title,
              "Retro");

    const struct
    {
        qint64 seconds;
        const char* text;
    } durations[] = {{20, "0m"}, {30, "1m"}, {179, "3m"}, {3900, "1h 05m"}};
    for (const auto& d : durations)
        EXPECT_EQ(calendarShortDuration(d.seconds), d.text) << d.seconds;
    EXPECT_TRUE(callWithPersonLine(withPersonEntry("c3", {{"duration_seconds", 30}})).detail.endsWith(" · 1m"));
    EXPECT_FALSE(callWithPersonLine(withPersonEntry("c4", {{"duration_seconds", 0}})).detail.contains("·"));
}

TEST(CallsWithPerson, ShowsTheFirstTenWithThePersonOrSaysThereAreNone)
{
    QStringList opened;
    CallsWithPersonSection section(QStringLiteral("ada"), [&](const QString& room) { opened.append(room); });
    EXPECT_TRUE(section.stateText().isEmpty()) << "a spinner until the read answers";

    QList<CallHistory> entries;
    entries.append(withPersonEntry("other", {{"caller_id", "carol"}, {"participant_ids", {"carol"}}}));
    for (int i = 0; i < 12; ++i)
        entries.append(withPersonEntry(QStringLiteral("c%1").arg(i), {{"chat_room_id", "room-1"}}));
    section.setEntries(entries);
    ASSERT_EQ(section.shown().size(), CallsWithPersonSection::kShown);
    EXPECT_EQ(section.shown().first().id, "c0");
    EXPECT_EQ(section.rows().size(), CallsWithPersonSection::kShown);

    // Only in older history: nothing on the first page involves the person.
    section.setEntries({entries.first()});
    EXPECT_EQ(section.stateText(), "No calls or meetings yet.");
    section.setFailed();
    EXPECT_EQ(section.stateText(), "Couldn't load calls.");
}

} // namespace
} // namespace tolvik
