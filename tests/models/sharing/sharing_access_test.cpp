#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

Share accessGrant(Json extra)
{
    Json grant{{"id", "g1"}, {"resource_type", "task"}, {"resource_id", "t1"}, {"target_type", "user"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        grant[it.key()] = it.value();
    return Share::fromJson(grant);
}

// Runs of the given sizes: each run a top-level candidate and its children.
QList<AccessCandidate> accessRuns(const QList<int>& sizes)
{
    QList<AccessCandidate> out;
    for (int run = 0; run < sizes.size(); ++run) {
        for (int i = 0; i < sizes[run]; ++i) {
            AccessCandidate candidate;
            candidate.id = QStringLiteral("r%1-%2").arg(run).arg(i);
            candidate.depth = i == 0 ? 0 : 1;
            out.append(candidate);
        }
    }
    return out;
}

TEST(AccessLevelTest, LevelsMapByPositionAndLabelsFallBackToTheLevel)
{
    for (int i = 0; i < 4; ++i) {
        const auto level = static_cast<AccessLevel>(i);
        EXPECT_EQ(toAccessLevel(toSharePermission(level)), level);
    }
    EXPECT_EQ(toSharePermission(AccessLevel::Member), SharePermission::Edit);
    EXPECT_EQ(accessLevelName(AccessLevel::Commenter), QStringLiteral("AccessLevel.commenter"));
    const QList<AccessLevelOption> options{{AccessLevel::Viewer, std::nullopt, true, QStringLiteral("Reader"), {}},
                                           {AccessLevel::Member, std::nullopt, true, std::nullopt, {}}};
    EXPECT_EQ(accessLevelLabel(options, AccessLevel::Viewer), QStringLiteral("Reader"));
    EXPECT_EQ(accessLevelLabel(options, AccessLevel::Member), QStringLiteral("Can edit"));
    EXPECT_EQ(accessLevelLabel(options, AccessLevel::Manager), QStringLiteral("Full access"));
}

TEST(AccessLevelTest, TargetsAreEqualByTypeAndIdOnly)
{
    const AccessTarget task{ResourceType::Task, QStringLiteral("x"), QStringLiteral("A"), {}, {}, false};
    const AccessTarget renamed{ResourceType::Task, QStringLiteral("x"), QStringLiteral("B"), QStringLiteral("w"), {}, true};
    const AccessTarget document{ResourceType::Document, QStringLiteral("x"), QStringLiteral("A"), {}, {}, false};
    EXPECT_EQ(task, renamed);
    EXPECT_EQ(task.key(), renamed.key());
    EXPECT_NE(task, document);
}

TEST(ShareSourcesTest, BoundSuggestionsKeepWholeBranches)
{
    struct Case
    {
        QList<int> runs;
        int kept;
    };
    const QList<Case> cases{{{10, 3, 2}, 10}, {{3, 3, 3, 3, 3}, 12}, {{15}, 12}, {{4, 8, 1}, 12}};
    for (const Case& c : cases) {
        const QList<AccessCandidate> all = accessRuns(c.runs);
        const QList<AccessCandidate> kept = boundSuggestions(all);
        ASSERT_EQ(kept.size(), c.kept) << c.runs.size();
        EXPECT_EQ(kept, all.mid(0, c.kept));
    }
    // A leads-only candidate at depth 0 stays in its group's run.
    QList<AccessCandidate> withLeads = accessRuns({11});
    withLeads[1].depth = 0;
    withLeads[1].scopeTeamId = QStringLiteral("r0-0");
    withLeads += accessRuns({2});
    EXPECT_EQ(boundSuggestions(withLeads).size(), 11);
}

TEST(ShareSourcesTest, SuggestionsSkipTakenAndDuplicatesAndEndWithAtMostThreePeople)
{
    QList<AccessCandidate> candidates = accessRuns({1, 1, 1, 1, 1, 1});
    AccessCandidate leads = candidates[0];
    leads.id = QStringLiteral("r0-0:leads");
    leads.scopeTeamId = QStringLiteral("r0-0");
    candidates.append(leads);
    const QList<AccessPerson> people{{QStringLiteral("p1"), QStringLiteral("P1")},
                                        {QStringLiteral("me"), QStringLiteral("Me")},
                                        {QStringLiteral("p2"), QStringLiteral("P2")},
                                        {QStringLiteral("p3"), QStringLiteral("P3")},
                                        {QStringLiteral("p4"), QStringLiteral("P4")}};
    const QList<AccessCandidate> out =
        accessSuggestions({QStringLiteral("r5-0"), QStringLiteral("r0-0:leads")}, people,
                          {QStringLiteral("r1-0"), QStringLiteral("me")}, candidates, QStringLiteral("r5-0"));
    QStringList ids;
    for (const AccessCandidate& c : out)
        ids << c.id;
    EXPECT_EQ(ids, (QStringList{QStringLiteral("r5-0"), QStringLiteral("r0-0"), QStringLiteral("r2-0"),
                                QStringLiteral("r3-0"), QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}));
}

TEST(ShareSourcesTest, LevelOptionsStopAtTheViewersOwnAccess)
{
    const QList<AccessLevelOption> document = shareLevelOptions(ResourceType::Document, SharePermission::Edit);
    ASSERT_EQ(document.size(), 4);
    EXPECT_TRUE(document[2].enabled);
    EXPECT_FALSE(document[3].enabled);
    EXPECT_EQ(document[3].label, std::optional<QString>(QStringLiteral("Full access")));
    EXPECT_EQ(document[3].description,
              std::optional<QString>(QStringLiteral("You can give at most your own access (Can edit).")));

    const QList<AccessLevelOption> viewer = shareLevelOptions(ResourceType::Document, SharePermission::View);
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(viewer[i].enabled);
        EXPECT_EQ(viewer[i].description,
                  std::optional<QString>(QStringLiteral("You can give at most your own access (Can view).")));
    }
    EXPECT_EQ(shareLevelOptions(ResourceType::Task, SharePermission::Manage).size(), 3);
}

TEST(ShareSourcesTest, RowsFromGrants)
{
    ShareRowInput in;
    in.mayManage = true;
    in.myUserId = QStringLiteral("me");
    in.allowsManager = false; // a task
    in.levelOptions = shareResourceOptions(ResourceType::Task);
    in.ownerId = QStringLiteral("ana");
    in.ownerName = QStringLiteral("Ana");
    in.myTeamIds = {QStringLiteral("acme")};
    in.grants = {
        accessGrant({{"id", "o"}, {"target_id", "ana"}, {"permission", "manage"}}),
        accessGrant({{"id", "l"}, {"target_type", "link"}}),
        accessGrant({{"id", "m"}, {"target_id", "bo"}, {"permission", "manage"}, {"shared_by", "cy"},
                     {"sharer_info", {{"id", "cy"}, {"display_name", "Cy"}}}}),
        accessGrant({{"id", "i"}, {"target_id", "dee"}, {"permission", "edit"}, {"inherited_from", "goal-1"},
                     {"inherited_from_title", "Grow"}}),
        accessGrant({{"id", "a1"}, {"target_type", "team"}, {"target_id", "acme"}, {"target_scope", "admins"},
                     {"target_info", {{"id", "acme"}, {"name", "Acme"}}}}),
        accessGrant({{"id", "a2"}, {"target_type", "team"}, {"target_id", "zed"}, {"target_scope", "admins"},
                     {"target_info", {{"id", "zed"}, {"name", "Zed"}}}}),
    };
    const QList<ShareRow> rows = sharesToRows(in);
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].row.id, QStringLiteral("ana"));
    EXPECT_EQ(rows[0].row.level, AccessLevel::Manager);
    EXPECT_FALSE(rows[0].share);

    const AccessRow& manage = rows[1].row;
    EXPECT_EQ(manage.level, AccessLevel::Member);
    EXPECT_EQ(accessLevelLabel(*manage.options, manage.level), QStringLiteral("Can edit"));
    EXPECT_EQ(manage.detail, std::optional<QString>(QStringLiteral("Added by Cy")));
    EXPECT_TRUE(manage.canChangeLevel && manage.canRemove);

    const AccessRow& inherited = rows[2].row;
    EXPECT_FALSE(inherited.canChangeLevel);
    EXPECT_FALSE(inherited.canRemove);
    EXPECT_EQ(inherited.detail, std::optional<QString>(QStringLiteral("Through Grow")));

    EXPECT_EQ(rows[3].row.name, QStringLiteral("Acme admins"));
    EXPECT_EQ(rows[3].row.id, QStringLiteral("acme:leads"));
    EXPECT_EQ(rows[4].row.name, QStringLiteral("Zed leads"));
}

TEST(ShareSourcesTest, ManagingNeedsAnActiveManageGrantOfMineOrMyTeams)
{
    const Instant now = *parseIsoStrict(QStringLiteral("2026-03-01T12:00:00Z"));
    const QString me = QStringLiteral("me");
    const Share expired = accessGrant({{"target_id", "me"}, {"permission", "manage"}, {"expires_at", "2026-03-01T11:59:59Z"}});
    const Share active = accessGrant({{"target_id", "me"}, {"permission", "manage"}, {"expires_at", "2026-03-01T12:00:01Z"}});
    const Share teamAdmins = accessGrant({{"target_type", "team"}, {"target_id", "acme"}, {"target_scope", "admins"}, {"permission", "manage"}});
    const Share teamMembers = accessGrant({{"target_type", "team"}, {"target_id", "acme"}, {"target_scope", "members"}, {"permission", "manage"}});
    const QSet<QString> teams{QStringLiteral("acme")};
    EXPECT_FALSE(canManageSharing({expired}, teams, QStringLiteral("ana"), me, now));
    EXPECT_TRUE(canManageSharing({active}, teams, QStringLiteral("ana"), me, now));
    EXPECT_FALSE(canManageSharing({teamAdmins}, teams, QStringLiteral("ana"), me, now));
    EXPECT_TRUE(canManageSharing({teamMembers}, teams, QStringLiteral("ana"), me, now));
    EXPECT_TRUE(canManageSharing({}, teams, me, me, now));
    EXPECT_FALSE(canManageSharing({active}, teams, QStringLiteral("ana"), QString(), now));
}

} // namespace

} // namespace tolvik
