#include "models/teams/group_member_changes.h"
#include "models/teams/ordered_groups.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

GroupMemberEffect groupChangesEffect(const char* userId, const char* groupId, const char* groupName,
                                     GroupMemberChangeKind change, QList<GroupRef> through = {})
{
    return GroupMemberEffect{QString::fromLatin1(userId), QString::fromLatin1(groupId), QString::fromLatin1(groupName),
                             change, std::move(through)};
}

GroupMemberSubject groupChangesAnn(const char* groupId, const char* groupName)
{
    return {QStringLiteral("ann"), QStringLiteral("Ann"), QString::fromLatin1(groupId), QString::fromLatin1(groupName)};
}

} // namespace

TEST(GroupMemberChanges, SentencesExplainTheEffectsAcrossTheTree)
{
    using K = GroupMemberChangeKind;
    const GroupRef designUi{QStringLiteral("ui"), QStringLiteral("Design UI")};
    const GroupRef webTools{QStringLiteral("tools"), QStringLiteral("Web Tools")};
    struct Case
    {
        GroupMemberChange change;
        QList<GroupMemberEffect> effects;
        const char* expected;
    };
    const Case cases[] = {
        {GroupMemberAdded{groupChangesAnn("design", "Design")},
         {groupChangesEffect("ann", "design", "Design", K::joined), groupChangesEffect("ann", "product", "Product", K::joined),
          groupChangesEffect("bo", "sales", "Sales", K::joined)},
         "Ann added. They are in Product too, and open what both groups share."},
        {GroupMemberAdded{groupChangesAnn("design", "Design")},
         {groupChangesEffect("ann", "product", "Product", K::joined), groupChangesEffect("ann", "co", "Company", K::joined),
          groupChangesEffect("ann", "x", "X", K::kept, {designUi})},
         "Ann added. They are in Product and Company too, and open what these groups share."},
        {GroupMemberAdded{groupChangesAnn("design", "Design")},
         {groupChangesEffect("ann", "design", "Design", K::joined)},
         "Ann added to Design."},
        {GroupMemberRemoved{groupChangesAnn("design", "Design")},
         {groupChangesEffect("ann", "design", "Design", K::kept, {designUi})},
         "Ann stays in Design through Design UI. Remove them there."},
        {GroupMemberRemoved{groupChangesAnn("ui", "Design UI")},
         {groupChangesEffect("ann", "ui", "Design UI", K::left), groupChangesEffect("ann", "design", "Design", K::left)},
         "Ann removed from Design UI. They were in Design only through it, so they left Design too."},
        {GroupMemberRemoved{groupChangesAnn("ui", "Design UI")},
         {groupChangesEffect("ann", "co", "Company", K::kept, {webTools, designUi})},
         "Ann removed from Design UI. They stay in Company through Web Tools and Design UI."},
        {GroupMemberMoved{groupChangesAnn("web", "Web"), QStringLiteral("mobile"), QStringLiteral("Mobile")},
         {groupChangesEffect("ann", "web", "Web", K::left), groupChangesEffect("ann", "mobile", "Mobile", K::joined),
          groupChangesEffect("ann", "apps", "Apps", K::kept, {webTools})},
         "Ann moved to Mobile. They stay in Apps through Web Tools."},
        {GroupMemberMoved{groupChangesAnn("web", "Web"), QStringLiteral("mobile"), QStringLiteral("Mobile")},
         {groupChangesEffect("ann", "ops", "Ops", K::joined), groupChangesEffect("ann", "site", "Site", K::left)},
         "Ann moved to Mobile. They are in Ops too. They left Site, which they were in only through Web."},
        {GroupMemberRoleChanged{groupChangesAnn("design", "Design"), true},
         {groupChangesEffect("ann", "x", "X", K::kept, {designUi})},
         "Ann is now a lead of Design."},
        {GroupMemberRoleChanged{groupChangesAnn("design", "Design"), false}, {}, "Ann is now a member of Design, not a lead."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupResultLine(c.change, c.effects), QString::fromLatin1(c.expected));

    EXPECT_EQ(listNames({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}),
              QStringLiteral("A, B, C and D"));
}

TEST(GroupMemberChanges, UndoRestoresTheEarlierStanding)
{
    const QString ann = QStringLiteral("ann");
    const QString g = QStringLiteral("g");
    struct Case
    {
        const char* what;
        DoneGroupChange done;
        QList<GroupMembersWrite> expected;
    };
    const Case cases[] = {
        {"an add is removed", DoneAdd{ann, g}, {{g, {}, {ann}, std::nullopt}}},
        {"a removed lead comes back a lead", DoneRemove{ann, g, {false, true}},
         {{g, {{ann, QStringLiteral("admin")}}, {}, std::nullopt}}},
        {"a removed member comes back directly", DoneRemove{ann, g, {true, false}},
         {{g, {{ann, QStringLiteral("member")}}, {}, std::nullopt}}},
        {"a role given to someone held beneath drops the direct place", DoneRole{ann, g, {true, false}},
         {{g, {}, {ann}, std::nullopt}}},
        {"a role change goes back to the prior role", DoneRole{ann, g, {false, false}},
         {{g, {{ann, QStringLiteral("member")}}, {}, std::nullopt}}},
        {"a move goes back", DoneMove{ann, QStringLiteral("f"), QStringLiteral("t"), {false, false}},
         {{QStringLiteral("t"), {}, {ann}, QStringLiteral("f")}}},
        {"a lead moved goes back and is a lead again", DoneMove{ann, QStringLiteral("f"), QStringLiteral("t"), {false, true}},
         {{QStringLiteral("t"), {}, {ann}, QStringLiteral("f")},
          {QStringLiteral("f"), {{ann, QStringLiteral("admin")}}, {}, std::nullopt}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(undoWrites(c.done), c.expected) << c.what;
}

} // namespace tolvik
