#include "providers/people/people_directory.h"
#include "providers/teams/group_people_providers.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

TeamMember peopleDirectoryMember(const char* userId, TeamMemberRole role, qint64 joinedSeconds)
{
    TeamMember member;
    member.userId = QString::fromLatin1(userId);
    member.role = role;
    member.joinedAt = TeamTime::utc(Instant::fromSeconds(joinedSeconds));
    return member;
}

QStringList peopleDirectoryIds(const QList<TeamMember>& members)
{
    QStringList out;
    for (const TeamMember& member : members)
        out << member.userId;
    return out;
}

} // namespace

TEST(PeopleDirectory, FiltersPickTheirMembers)
{
    const qint64 now = 100 * kNewMemberSeconds;
    const QList<TeamMember> members = {
        peopleDirectoryMember("owner", TeamMemberRole::owner, 0),
        peopleDirectoryMember("edge", TeamMemberRole::member, now - kNewMemberSeconds),
        peopleDirectoryMember("old", TeamMemberRole::member, now - kNewMemberSeconds - 1),
        peopleDirectoryMember("guest", TeamMemberRole::guest, now),
        peopleDirectoryMember("admin", TeamMemberRole::admin, now - 5),
    };
    struct Case
    {
        PeopleFilter filter;
        QStringList expected;
    };
    const Case cases[] = {
        {PeopleFilter::admins, {"owner", "admin"}},
        {PeopleFilter::guests, {"guest"}},
        {PeopleFilter::newMembers, {"edge", "guest", "admin"}},
        {PeopleFilter::everyone, {"owner", "edge", "old", "guest", "admin"}},
        {PeopleFilter::invited, {"owner", "edge", "old", "guest", "admin"}},
        {PeopleFilter::requests, {"owner", "edge", "old", "guest", "admin"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peopleDirectoryIds(membersFor(c.filter, members, Instant::fromSeconds(now))), c.expected)
            << int(c.filter);
}

TEST(PeopleDirectory, GroupNamesComeInLowerCasedNameOrder)
{
    Team zeta;
    zeta.id = QStringLiteral("z");
    zeta.name = QStringLiteral("Zeta");
    Team alpha;
    alpha.id = QStringLiteral("a");
    alpha.name = QStringLiteral("alpha");
    Team empty;
    empty.id = QStringLiteral("e");
    empty.name = QStringLiteral("Empty");
    const QMap<QString, QList<TeamMember>> rosters = {
        {QStringLiteral("z"), {peopleDirectoryMember("u1", TeamMemberRole::member, 0)}},
        {QStringLiteral("a"), {peopleDirectoryMember("u1", TeamMemberRole::member, 0),
                               peopleDirectoryMember("u2", TeamMemberRole::admin, 0)}},
    };
    const QHash<QString, QStringList> names = groupNamesByPerson({zeta, empty, alpha}, rosters);
    EXPECT_EQ(names.value(QStringLiteral("u1")), (QStringList{"alpha", "Zeta"}));
    EXPECT_EQ(names.value(QStringLiteral("u2")), QStringList{"alpha"});
    EXPECT_EQ(names.size(), 2);
}

TEST(PeopleDirectory, GroupGuestsJoinTheGroupsPeopleOnce)
{
    const TeamMember ann = peopleDirectoryMember("ann", TeamMemberRole::member, 0);
    const TeamMember guest = peopleDirectoryMember("guest", TeamMemberRole::guest, 0);
    const TeamMember other = peopleDirectoryMember("other", TeamMemberRole::guest, 0);
    const TeamMember plain = peopleDirectoryMember("plain", TeamMemberRole::member, 0);
    const QList<TeamMember> workspace = {ann, plain, other, guest};
    struct Case
    {
        const char* what;
        QList<TeamMember> members;
        std::optional<QStringList> guestIds;
        QStringList expected;
    };
    const Case cases[] = {
        {"no guests listed", {ann}, std::nullopt, {"ann"}},
        {"listed guests come after the members, in workspace order", {ann}, QStringList{"guest", "other"},
         {"ann", "other", "guest"}},
        {"one listed but no workspace guest is left out", {ann}, QStringList{"plain"}, {"ann"}},
        {"a guest already a member is there once", {guest, ann}, QStringList{"guest"}, {"guest", "ann"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peopleDirectoryIds(withGroupGuests(c.members, c.guestIds, workspace)), c.expected) << c.what;
}

TEST(PeopleDirectory, SearchFooterAndJoinedLabels)
{
    TeamMember ana = peopleDirectoryMember("ana", TeamMemberRole::member, 0);
    ana.displayName = QStringLiteral("Ana Lee");
    ana.title = QStringLiteral("Engineer");
    ana.skills = {QStringLiteral("product_designer")};
    struct Case
    {
        const char* query;
        QStringList groups;
        bool matches;
    };
    for (const Case& c : {Case{"   ", {}, true}, Case{"design", {}, true}, Case{"DESIGN OPS", {QStringLiteral("Design Ops")}, true},
                          Case{"ana l", {}, true}, Case{"engineer", {}, true}, Case{"sales", {QStringLiteral("Design Ops")}, false}})
        EXPECT_EQ(peopleMatches(ana, QString::fromLatin1(c.query), c.groups), c.matches) << c.query;

    QList<TeamMember> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append(peopleDirectoryMember("p", i == 0 ? TeamMemberRole::guest : TeamMemberRole::member, 0));
    EXPECT_EQ(peopleFooter(twelve, 3), QStringLiteral("12 people · 1 guest · 3 shown"));
    EXPECT_EQ(peopleFooter({ana}, 1), QStringLiteral("1 person"));

    const Instant now = Instant::fromSeconds(1714557600); // 2024-05-01T10:00:00Z
    TeamMember recent = ana;
    recent.joinedAt = TeamTime::utc(Instant::fromSeconds(1714557600 - 3 * 3600));
    EXPECT_EQ(joinedLabel(recent, now), QStringLiteral("3h ago"));
    TeamMember older = ana;
    older.joinedAt = TeamTime::utc(Instant::fromSeconds(1714557600 - 40LL * 24 * 3600));
    EXPECT_EQ(joinedLabel(older, now), QStringLiteral("Mar 2024"));
}

} // namespace tolvik
