#include "core/calls/call_badges.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

TEST(PersonBadges, FollowThePersonsStateInDisplayOrder)
{
    const auto person = [](CallPresence presence, bool muted, bool speaking) {
        CallPerson p;
        p.presence = presence;
        p.muted = muted;
        p.speaking = speaking;
        return p;
    };
    struct Case
    {
        const char* name;
        CallPerson person;
        bool mutedForMe;
        bool sharing;
        QStringList labels;
    };
    const Case cases[] = {
        {"connected, nothing to report", person(CallPresence::connected, false, false), false, false, {}},
        {"connecting and muted: the spinner first",
         person(CallPresence::connecting, true, false),
         false,
         false,
         {"Connecting", "Muted"}},
        {"everything at once",
         person(CallPresence::onHold, true, true),
         true,
         true,
         {"On hold", "Muted", "Speaking", "Sharing screen", "Muted for you"}},
        {"failed", person(CallPresence::failed, false, false), false, false, {"Didn't connect"}},
        {"reconnecting", person(CallPresence::reconnecting, false, true), false, false, {"Reconnecting", "Speaking"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(callBadgeLabels(personBadges(c.person, c.mutedForMe, c.sharing)), c.labels) << c.name;
}

TEST(PersonBadges, CarryTheirToneAndOnlyConnectingSpins)
{
    CallPerson person;
    person.presence = CallPresence::connecting;
    person.muted = true;
    person.speaking = true;
    const QList<CallBadge> badges = personBadges(person, true, true);
    ASSERT_EQ(badges.size(), 5);
    EXPECT_TRUE(badges.at(0).spinning);
    EXPECT_EQ(badges.at(0).tone, CallBadgeTone::neutral);
    EXPECT_EQ(badges.at(1).tone, CallBadgeTone::destructive);
    EXPECT_EQ(badges.at(2).tone, CallBadgeTone::success);
    for (qsizetype i = 1; i < badges.size(); ++i) {
        EXPECT_FALSE(badges.at(i).spinning) << i;
        EXPECT_NE(badges.at(i).icon, 0u) << i;
    }
}

} // namespace
} // namespace tolvik
