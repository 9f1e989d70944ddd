#include "models/sharing/share.h"
#include "models/sharing/share_summary.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Json sharingGrant(Json extra = Json::object())
{
    Json grant{{"id", "g1"}, {"resource_type", "task"}, {"resource_id", "t1"}, {"target_type", "team"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        grant[it.key()] = it.value();
    return grant;
}

Instant sharingAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

TEST(ShareGrantTest, EnumerationsReadTheirWireValuesExactly)
{
    EXPECT_EQ(sharePermissionFromString(QStringLiteral("admin")), SharePermission::Manage);
    EXPECT_EQ(sharePermissionFromString(QStringLiteral("edit")), SharePermission::Edit);
    EXPECT_EQ(sharePermissionFromString(QStringLiteral("Edit")), SharePermission::View);
    EXPECT_EQ(sharePermissionFromString(std::nullopt), SharePermission::View);
    EXPECT_EQ(teamScopeFromString(QStringLiteral("owners")), TeamScope::Owners);
    EXPECT_EQ(teamScopeFromString(QStringLiteral("all")), TeamScope::Members);
    EXPECT_EQ(targetTypeFromString(QStringLiteral("embed")), TargetType::Embed);
    EXPECT_EQ(targetTypeFromString(QStringLiteral("group")), TargetType::User);
    EXPECT_EQ(resourceTypeFromString(QStringLiteral("entity")), ResourceType::Entity);
    EXPECT_EQ(resourceTypeFromString(QStringLiteral("goal")), ResourceType::Document);
    EXPECT_EQ(wireValue(SharePermission::Manage), QStringLiteral("manage"));
}

TEST(ShareGrantTest, DefaultsOfAnAbsentOrUnknownValue)
{
    const Share plain = Share::fromJson(sharingGrant());
    EXPECT_EQ(plain.permission, SharePermission::View);
    EXPECT_EQ(plain.targetScope, TeamScope::Members);
    EXPECT_TRUE(plain.linkRequiresAuth);
    EXPECT_EQ(plain.grantedVia, QStringLiteral("manual"));
    EXPECT_EQ(plain.sharedBy, QString());
    EXPECT_EQ(plain.createdAt, Instant());
    EXPECT_EQ(plain.toJson()["target_scope"], "members");
    EXPECT_EQ(plain.toJson()["created_at"], "1970-01-01T00:00:00.000Z");

    EXPECT_EQ(Share::fromJson(sharingGrant({{"permission", "admin"}})).permission, SharePermission::Manage);
    EXPECT_EQ(Share::fromJson(sharingGrant({{"permission", "owner"}})).permission, SharePermission::View);
    EXPECT_EQ(Share::fromJson(sharingGrant({{"created_at", "yesterday"}})).createdAt, Instant());
    EXPECT_EQ(Share::fromJson(sharingGrant({{"created_at", 12}})).createdAt, Instant());
}

TEST(ShareGrantTest, MissingOrMistypedRequiredValuesFailTheParse)
{
    const std::vector<Json> bad{
        Json::array(),
        Json{{"resource_type", "task"}, {"resource_id", "t1"}, {"target_type", "team"}}, // no id
        sharingGrant({{"resource_id", 7}}),
        sharingGrant({{"target_id", 3}}),
        sharingGrant({{"permission", true}}),
        sharingGrant({{"expires_at", "soon"}}),
        sharingGrant({{"target_info", "Ann"}}),
        sharingGrant({{"target_info", Json::object()}}), // its id is required
        sharingGrant({{"sharer_info", Json::array()}}),
        sharingGrant({{"resource_info", "t1"}}),
        sharingGrant({{"link_requires_auth", "yes"}}),
    };
    for (const Json& json : bad)
        EXPECT_THROW(Share::fromJson(json), ShareFormatError) << json.dump();
}

TEST(ShareGrantTest, ToJsonWritesTheFourteenStoredKeysAndDropsTheDisplayExtras)
{
    const Share full = Share::fromJson(sharingGrant({{"target_id", "team-1"},
                                                     {"target_scope", "admins"},
                                                     {"permission", "edit"},
                                                     {"link_token", nullptr},
                                                     {"link_requires_auth", false},
                                                     {"shared_by", "u1"},
                                                     {"granted_via", "chat"},
                                                     {"message", "for the launch"},
                                                     {"expires_at", "2024-05-02T10:00:00Z"},
                                                     {"created_at", "2024-05-01T10:00:00.250Z"},
                                                     {"target_info", {{"id", "team-1"}, {"name", "Design"}}},
                                                     {"sharer_info", {{"id", "u1"}}},
                                                     {"invite_token", "inv"},
                                                     {"resource_info", {{"title", "Plan"}}},
                                                     {"inherited_from", "t0"},
                                                     {"inherited_from_title", "Parent"}}));
    ASSERT_TRUE(full.sharerInfo);
    EXPECT_EQ(full.sharerInfo->displayName, QStringLiteral("Unknown"));
    EXPECT_EQ(full.targetInfo->name, std::optional<QString>(QStringLiteral("Design")));

    const Json json = full.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "resource_type", "target_type", "resource_id", "target_id",
                                              "target_scope", "permission", "link_token", "link_requires_auth",
                                              "shared_by", "granted_via", "message", "expires_at", "created_at"}));
    EXPECT_EQ(json["expires_at"], "2024-05-02T10:00:00.000Z");

    const Share back = Share::fromJson(json);
    Share expected = full;
    expected.targetInfo.reset();
    expected.sharerInfo.reset();
    expected.inviteToken.reset();
    expected.resourceInfo.reset();
    expected.inheritedFrom.reset();
    expected.inheritedFromTitle.reset();
    EXPECT_EQ(back, expected);
}

TEST(ShareGrantTest, AGrantIsActiveUntilItsExpiry)
{
    const Share forever = Share::fromJson(sharingGrant());
    EXPECT_TRUE(forever.isActiveAt(sharingAt("2999-01-01T00:00:00Z")));
    const Share expiring = Share::fromJson(sharingGrant({{"expires_at", "2024-05-01T12:00:00+02:00"}}));
    EXPECT_FALSE(expiring.isActiveAt(sharingAt("2024-05-01T10:00:00Z")));
    EXPECT_TRUE(expiring.isActiveAt(sharingAt("2024-05-01T09:59:59Z")));
}

TEST(ShareGrantTest, GroupSharesSkipWhatTheyCannotRead)
{
    EXPECT_TRUE(parseGroupShares(Json::object()).isEmpty());
    EXPECT_TRUE(parseGroupShares(Json("g1")).isEmpty());
    EXPECT_TRUE(parseGroupShares(Json()).isEmpty());
    const Json list = Json::array({Json{{"share_id", "s1"}, {"team_id", "t1"}}, Json("junk"),
                                   Json{{"share_id", "s2"}, {"team_id", 5}},
                                   Json{{"share_id", "s3"}, {"team_id", "t3"}, {"name", "Ops"}}});
    EXPECT_EQ(parseGroupShares(list),
              (QList<GroupShare>{{QStringLiteral("s1"), QStringLiteral("t1"), QString()},
                                 {QStringLiteral("s3"), QStringLiteral("t3"), QStringLiteral("Ops")}}));
}

TEST(ShareGrantTest, SmallRecordsReadTheirDefaults)
{
    const AboveItem above = AboveItem::fromJson(Json::object());
    EXPECT_EQ(above.resourceType, ResourceType::Task);
    EXPECT_EQ(above.role, QStringLiteral("task"));
    EXPECT_FALSE(above.hasDiscussion);

    EXPECT_EQ(AccessSuggestionResult::fromJson(Json::object()), AccessSuggestionResult{});
    const auto asked = AccessSuggestionResult::fromJson(
        Json{{"status", "already_asked"}, {"asked", Json::array({"Ana", 3, "Bo"})}});
    EXPECT_EQ(asked.status, AccessSuggestionStatus::AlreadyAsked);
    EXPECT_EQ(asked.asked, (QStringList{QStringLiteral("Ana"), QStringLiteral("Bo")}));
    EXPECT_EQ(AccessSuggestionResult::fromJson(Json{{"status", "weird"}}).status, AccessSuggestionStatus::Asked);

    EXPECT_EQ(LinkShareState::fromJson(Json::object()), LinkShareState::disabled());
    const auto link = LinkShareState::fromJson(Json{{"enabled", true}, {"link_token", "tok"}, {"permission", "admin"}});
    EXPECT_EQ(link.permission, std::optional<SharePermission>(SharePermission::Manage));
    EXPECT_FALSE(link.requiresAuth.has_value());
    EXPECT_THROW(LinkShareState::fromJson(Json{{"permission", 2}}), ShareFormatError);
}

ShareAudience sharingAudience(const char* name, qint64 people = 0, bool workspace = false,
                              TeamScope scope = TeamScope::Members, const char* shareId = "")
{
    ShareAudience audience;
    audience.shareId = QString::fromLatin1(shareId);
    audience.id = QString::fromLatin1(name).toLower();
    audience.name = QString::fromLatin1(name);
    audience.people = people;
    audience.isWorkspace = workspace;
    audience.scope = scope;
    return audience;
}

ShareSummary sharingSummary(ShareReach state, QList<ShareAudience> audiences = {}, qint64 people = 0)
{
    ShareSummary summary;
    summary.state = state;
    summary.audiences = std::move(audiences);
    summary.people = people;
    summary.ownerId = QStringLiteral("u-ana");
    summary.ownerName = QStringLiteral("Ana");
    return summary;
}

TEST(ShareSummaryTest, ChipLabelTakesTheFirstRuleThatApplies)
{
    ShareSummary draft = sharingSummary(ShareReach::Public);
    draft.locked = QStringLiteral("draft");
    ShareSummary proposal = sharingSummary(ShareReach::Workspace);
    proposal.locked = QStringLiteral("proposal");
    ShareSummary mine = sharingSummary(ShareReach::OnlyOwner);
    mine.ownerIsViewer = true;
    ShareSummary following = sharingSummary(ShareReach::OnlyOwner);
    following.follows = ShareFollows{QStringLiteral("task"), QStringLiteral("t0"), QStringLiteral("goal"), std::nullopt};
    ShareSummary named = sharingSummary(ShareReach::Workspace);
    named.workspaceName = QStringLiteral("Acme");
    ShareSummary mineWithPeople = sharingSummary(ShareReach::Shared, {}, 3);
    mineWithPeople.ownerIsViewer = true;

    const std::vector<std::pair<ShareSummary, QString>> cases{
        {draft, QStringLiteral("Private until published")},
        {proposal, QStringLiteral("Private until approved")},
        {sharingSummary(ShareReach::Public, {sharingAudience("Acme", 9, true)}), QStringLiteral("Anyone with the link")},
        {sharingSummary(ShareReach::Workspace), QStringLiteral("Everyone in the workspace")},
        {named, QStringLiteral("Everyone at Acme")},
        // A workspace audience opens the workspace whatever the state says, and its name wins.
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design"), sharingAudience("Acme", 9, true)}),
         QStringLiteral("Everyone at Acme")},
        {sharingSummary(ShareReach::OnlyOwner), QStringLiteral("Only Ana")},
        {mine, QStringLiteral("Only you")},
        {following, QStringLiteral("Follows its goal")},
        {sharingSummary(ShareReach::Shared, {}, 1), QStringLiteral("Ana and 1 person")},
        {mineWithPeople, QStringLiteral("You and 3 people")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design", 1)}), QStringLiteral("Design · 1 person")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design", 4)}, 2), QStringLiteral("Design and 2 people")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design"), sharingAudience("Ops")}),
         QStringLiteral("Design and Ops")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design"), sharingAudience("Ops")}, 1),
         QStringLiteral("Design and 2 more")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Design"), sharingAudience("Ops"), sharingAudience("QA")}, 2),
         QStringLiteral("Design and 4 more")},
        // Leads of the workspace do not open it: rule 7 with the audience's own name.
        {sharingSummary(ShareReach::Shared, {sharingAudience("Acme", 3, true, TeamScope::Admins)}),
         QStringLiteral("Everyone at Acme · 3 people")},
        {sharingSummary(ShareReach::Shared, {sharingAudience("Ops", 2, false, TeamScope::Admins)}),
         QStringLiteral("Ops, leads only · 2 people")},
    };
    for (const auto& [summary, label] : cases)
        EXPECT_EQ(shareChipLabel(summary), label);
}

TEST(ShareSummaryTest, SmallTexts)
{
    EXPECT_EQ(audienceName(sharingAudience("Ops", 0, false, TeamScope::Owners)), QStringLiteral("Ops, owners only"));
    EXPECT_EQ(audienceName(sharingAudience("Acme", 0, true, TeamScope::Owners)), QStringLiteral("Everyone at Acme"));
    EXPECT_EQ(throughParent(std::nullopt), QStringLiteral("Through its page"));
    EXPECT_EQ(throughParent(QStringLiteral("task")), QStringLiteral("Through its task"));

    const std::vector<std::pair<AccessSuggestionResult, QString>> lines{
        {{AccessSuggestionStatus::Asked, {}}, QStringLiteral("Asked")},
        {{AccessSuggestionStatus::Asked, {QStringLiteral("Ana"), QStringLiteral("Bo"), QStringLiteral("Cy")}},
         QStringLiteral("Asked Ana, Bo and Cy")},
        {{AccessSuggestionStatus::AlreadyAsked, {}}, QStringLiteral("Already asked")},
        {{AccessSuggestionStatus::AlreadyAsked, {QStringLiteral("Ana")}}, QStringLiteral("Already asked Ana")},
        {{AccessSuggestionStatus::AlreadyOpen, {QStringLiteral("Ana")}}, QStringLiteral("You can open it now")},
        {{AccessSuggestionStatus::Shared, {}}, QStringLiteral("Shared")},
    };
    for (const auto& [result, line] : lines)
        EXPECT_EQ(askedLine(result), line);
}

TEST(ShareSummaryTest, AudienceEditsMoveTheReach)
{
    const ShareAudience acme = sharingAudience("Acme", 9, true, TeamScope::Members, "s-acme");
    const ShareAudience design = sharingAudience("Design", 3, false, TeamScope::Members, "s-design");

    // Adding a plain group to a workspace-wide item: only the added audience decides.
    const ShareSummary added = withAudience(sharingSummary(ShareReach::Workspace, {acme}), design);
    EXPECT_EQ(added.state, ShareReach::Shared);
    EXPECT_EQ(added.audiences, (QList<ShareAudience>{acme, design}));
    EXPECT_EQ(shareChipLabel(added), QStringLiteral("Everyone at Acme"));

    // The same grant id replaces the older audience and goes last.
    ShareAudience designEdit = design;
    designEdit.permission = SharePermission::Edit;
    const ShareSummary replaced = withAudience(added, designEdit);
    EXPECT_EQ(replaced.audiences, (QList<ShareAudience>{acme, designEdit}));
    EXPECT_EQ(withAudience(sharingSummary(ShareReach::Public), design).state, ShareReach::Public);
    EXPECT_EQ(withAudience(sharingSummary(ShareReach::OnlyOwner), acme).state, ShareReach::Workspace);

    EXPECT_EQ(withoutAudience(sharingSummary(ShareReach::Shared, {design}), QStringLiteral("s-design")).state,
              ShareReach::OnlyOwner);
    EXPECT_EQ(withoutAudience(sharingSummary(ShareReach::Shared, {design}, 2), QStringLiteral("s-design")).state,
              ShareReach::Shared);
    EXPECT_EQ(withoutAudience(sharingSummary(ShareReach::Shared, {design, acme}), QStringLiteral("s-design")).state,
              ShareReach::Workspace);
    EXPECT_EQ(withoutAudience(sharingSummary(ShareReach::Public, {design}), QStringLiteral("s-design")).state,
              ShareReach::Public);

    ShareSummary linked = sharingSummary(ShareReach::Shared, {design}, 4);
    linked.link = true;
    linked.canManage = true;
    const ShareSummary cleared = onlyOwner(linked);
    EXPECT_EQ(cleared.state, ShareReach::OnlyOwner);
    EXPECT_TRUE(cleared.audiences.isEmpty());
    EXPECT_EQ(cleared.people, 0);
    EXPECT_FALSE(cleared.link);
    EXPECT_TRUE(cleared.canManage);

    EXPECT_EQ(findAudience(added, QStringLiteral("design"), TeamScope::Members), std::optional<ShareAudience>(design));
    EXPECT_FALSE(findAudience(added, QStringLiteral("design"), TeamScope::Admins));
}

TEST(ShareSummaryTest, ReadsDefaultsAndSurvivesItsOwnJson)
{
    const ShareSummary empty = ShareSummary::fromJson(Json::object());
    EXPECT_EQ(empty.resourceType, ResourceType::Task);
    EXPECT_EQ(empty.state, ShareReach::Shared);
    EXPECT_FALSE(empty.workspaceId);
    EXPECT_EQ(ShareSummary::fromJson(empty.toJson()), empty);

    const Json wire{{"resource_type", "document"},
                    {"resource_id", "d1"},
                    {"state", "workspace"},
                    {"locked", "proposal"},
                    {"follows", {{"id", "t0"}, {"title", "Parent"}}},
                    {"owner", {{"id", "u1"}, {"name", "Ana"}, {"you", true}}},
                    {"workspace", {{"id", "w1"}, {"name", "Acme"}}},
                    {"audiences", Json::array({Json{{"share_id", "s1"}, {"id", "w1"}, {"name", "Acme"},
                                                    {"people", 4.7}, {"is_workspace", true},
                                                    {"granted_via", "manual"}, {"inherited", true}},
                                               Json{{"share_id", "s2"}, {"target_type", "room"}, {"id", "r1"},
                                                    {"scope", "owners"}, {"permission", "admin"}}})},
                    {"people", 2.9},
                    {"link", true},
                    {"held", "edit"},
                    {"can_share", true},
                    {"can_manage", false},
                    {"is_memory", true}};
    const ShareSummary full = ShareSummary::fromJson(wire);
    EXPECT_EQ(full.people, 2);
    ASSERT_EQ(full.audiences.size(), 2);
    EXPECT_EQ(full.audiences[0].people, 4);
    EXPECT_EQ(full.audiences[0].targetType, TargetType::Team);
    EXPECT_EQ(full.audiences[1].permission, SharePermission::Manage);
    EXPECT_EQ(full.follows->kind, QStringLiteral("task"));
    EXPECT_EQ(full.follows->role, QStringLiteral("page"));
    EXPECT_EQ(full.held, std::optional<SharePermission>(SharePermission::Edit));
    EXPECT_EQ(ShareSummary::fromJson(full.toJson()), full);

    // A workspace known only by name keeps its name through the local copy.
    const ShareSummary nameOnly = ShareSummary::fromJson(Json{{"workspace", {{"name", "Acme"}}}});
    EXPECT_EQ(ShareSummary::fromJson(nameOnly.toJson()), nameOnly);

    EXPECT_THROW(ShareSummary::fromJson(Json{{"audiences", Json::array({"Design"})}}), ShareFormatError);
    EXPECT_THROW(ShareSummary::fromJson(Json{{"people", "two"}}), ShareFormatError);
    EXPECT_THROW(ShareSummary::fromJson(Json{{"owner", {{"you", "yes"}}}}), ShareFormatError);
}

} // namespace

} // namespace tolvik
