#include "services/calls/call_people_client.h"

#include "core/meetings/schedule_meeting_logic.h"
#include "models/chat/rooms/chat_participant.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

InvitePerson person(const char* id, const char* name, const char* email = nullptr)
{
    InvitePerson p;
    p.userId = QLatin1String(id);
    p.name = QLatin1String(name);
    if (email)
        p.email = QLatin1String(email);
    return p;
}

QStringList idsOf(const QList<ChatParticipant>& people)
{
    QStringList ids;
    for (const ChatParticipant& p : people)
        ids.append(p.id);
    return ids;
}

// Matching members first (a member the search found comes as its search entry), then the other
// people found; an empty query lists every member and nobody from the search.
TEST(CallPeopleCandidates, MembersFirstThenTheOthersFound)
{
    const QList<InvitePerson> members = {person("m1", "Ada Lovelace"), person("m2", "Grace Hopper"),
                                         person("m3", "Alan Turing")};
    InvitePerson searchedGrace = person("m2", "Grace H.", "grace@example.com");
    const QList<InvitePerson> found = {person("x1", "Ada Byron"), searchedGrace, person("m1", "Ada Lovelace")};

    struct Case
    {
        const char* query;
        QStringList ids;
    };
    const Case cases[] = {
        {"", {"m1", "m2", "m3"}},
        {"  ADA ", {"m1", "m2", "x1"}},
        {"turing", {"m1", "m2", "m3", "x1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(callPeopleCandidates(found, QLatin1String(c.query), members)), c.ids) << c.query;

    // The searched entry stands for the member, and every candidate is a plain internal member.
    const QList<ChatParticipant> ada = callPeopleCandidates(found, QStringLiteral("ada"), members);
    ASSERT_EQ(ada.size(), 3);
    EXPECT_EQ(ada[1].name, QStringLiteral("Grace H."));
    EXPECT_EQ(ada[0].membershipClass, QStringLiteral("internal"));
    EXPECT_EQ(ada[0].accessLevel, QStringLiteral("participate"));
    EXPECT_EQ(ada[0].isOnline, std::optional<bool>(false));
    EXPECT_EQ(ada[0].isPinned, std::optional<bool>(false));
}

} // namespace
} // namespace tolvik
