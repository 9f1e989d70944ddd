#include "models/admin/server_admin_records.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json serverRecordsParse(const char* text)
{
    return *parseJson(QString::fromUtf8(text));
}

TEST(ServerAdminRecords, StandingTakesOnlyTheLiteralTrue)
{
    EXPECT_EQ(ServerStanding::fromJson(serverRecordsParse(R"({"is_server_admin":true,"is_server_owner":"true"})")),
              (ServerStanding{true, false}));
    EXPECT_EQ(ServerStanding::fromJson(serverRecordsParse(R"({"is_server_admin":1})")), (ServerStanding{false, false}));
    const ServerStanding owner{true, true};
    EXPECT_EQ(ServerStanding::fromJson(owner.toJson()), owner);
}

TEST(ServerAdminRecords, AdminsListReadsStrictlyAndWithoutKeepsTheRest)
{
    const ServerAdminsList list = ServerAdminsList::fromJson(serverRecordsParse(R"({
        "admins": [{"id":"a","name":"Ana","is_owner":true},{"id":7},{"id":"b","email":"b@x.io"},{"id":"a"}],
        "unclaimed_owner_emails": ["o@x.io", 5]})"));
    ASSERT_EQ(list.admins.size(), 4);
    EXPECT_EQ(list.admins[1].id, QStringLiteral("7"));
    EXPECT_EQ(list.unclaimedOwnerEmails, (QStringList{QStringLiteral("o@x.io"), QStringLiteral("5")}));
    EXPECT_EQ(ServerAdminsList::fromJson(list.toJson()), list);

    const ServerAdminsList withoutA = list.without(QStringLiteral("a"));
    ASSERT_EQ(withoutA.admins.size(), 2) << "every admin of the id goes";
    EXPECT_EQ(withoutA.admins[0].id, QStringLiteral("7"));
    EXPECT_EQ(withoutA.admins[1].id, QStringLiteral("b"));
    EXPECT_EQ(withoutA.unclaimedOwnerEmails, list.unclaimedOwnerEmails);
    EXPECT_EQ(list.without(QStringLiteral("nobody")), list);

    EXPECT_EQ(ServerAdminsList::fromJson(serverRecordsParse(R"({"admins":null})")), ServerAdminsList{});
    EXPECT_THROW(ServerAdminsList::fromJson(serverRecordsParse(R"({"admins":[{"id":"a"},3]})")), RecordFormatError);
    EXPECT_THROW(ServerAdminsList::fromJson(serverRecordsParse(R"({"admins":{"id":"a"}})")), RecordFormatError);
}

TEST(ServerAdminRecords, WorkspacesPageFillsInItsMonth)
{
    const ServerWorkspacesPage page = ServerWorkspacesPage::fromJson(serverRecordsParse(R"({
        "month": "2026-12",
        "workspaces": [{"workspace_id":"w1","spent_inr":10}, 4, {"id":"w2","month":"2026-11","name":"Two"}],
        "next_cursor": "30"})"));
    ASSERT_EQ(page.workspaces.size(), 2) << "the number is skipped";
    EXPECT_EQ(page.workspaces[0].month, QStringLiteral("2026-12"));
    EXPECT_EQ(page.workspaces[1].month, QStringLiteral("2026-11")) << "its own month wins";
    EXPECT_EQ(page.workspaces[1].workspaceId, QStringLiteral("w2"));
    EXPECT_EQ(page.workspaces[1].name, QStringLiteral("Two"));
    EXPECT_EQ(page.nextCursor, QStringLiteral("30"));

    const ServerWorkspacesPage back = ServerWorkspacesPage::fromJson(page.toJson());
    ASSERT_EQ(back.workspaces.size(), 2);
    EXPECT_EQ(back.workspaces[0].toJson(), page.workspaces[0].toJson());
    EXPECT_EQ(back.workspaces[1].toJson(), page.workspaces[1].toJson());
    EXPECT_EQ(back.nextCursor, page.nextCursor);

    const ServerWorkspacesPage monthless = ServerWorkspacesPage::fromJson(serverRecordsParse(R"({"workspaces":[{"id":"w"}]})"));
    EXPECT_EQ(monthless.workspaces[0].month, QString());
    EXPECT_FALSE(monthless.nextCursor);
    EXPECT_THROW(ServerWorkspacesPage::fromJson(serverRecordsParse(R"({"next_cursor":30})")), RecordFormatError);
}

TEST(ServerAdminRecords, AuditEntriesAndPages)
{
    const ServerAuditPage page = ServerAuditPage::fromJson(serverRecordsParse(R"({
        "entries": [
            {"id": 12, "actor_id": "u1", "action": "server_admin.grant", "entity_type": "user", "entity_id": "u2",
             "detail": {"cap_inr": 5}, "created_at": "2026-12-01T10:00:00Z"},
            {"id": "e2", "detail": [1], "created_at": "yesterday"},
            {"id": "e3"}],
        "names": {"u1": "Ana", "u2": null},
        "next_cursor": null})"));
    ASSERT_EQ(page.entries.size(), 3);
    const ServerAuditEntry& first = page.entries[0];
    EXPECT_EQ(first.id, QStringLiteral("12"));
    EXPECT_EQ(first.actorId, QStringLiteral("u1"));
    EXPECT_EQ(first.detail, (Json{{"cap_inr", 5}}));
    EXPECT_EQ(first.createdAt, *parseIsoStrict(QStringLiteral("2026-12-01T10:00:00Z")));
    EXPECT_EQ(page.entries[1].detail, Json::object()) << "a list is no detail";
    EXPECT_EQ(page.entries[1].createdAt, Instant::fromMicros(0)) << "not a date: the epoch";
    EXPECT_EQ(page.entries[2].createdAt, Instant::fromMicros(0));
    EXPECT_EQ(page.entries[2].action, QString());
    EXPECT_FALSE(page.entries[2].actorId);
    ASSERT_TRUE(page.names.contains(QStringLiteral("u2")));
    EXPECT_FALSE(page.names.value(QStringLiteral("u2"))) << "named with null: kept without a name";
    EXPECT_EQ(ServerAuditPage::fromJson(page.toJson()), page);

    for (const char* bad : {R"({"entries":[{"id":"x","actor_id":3}]})", R"({"names":{"u":4}})",
                            R"({"next_cursor":5})", R"({"entries":[1]})"}) {
        EXPECT_THROW(ServerAuditPage::fromJson(serverRecordsParse(bad)), RecordFormatError) << bad;
    }
}

TEST(ServerAdminRecords, WithCeilingHoldsTheOwnLimitUnderIt)
{
    WorkspaceAiLimit base = WorkspaceAiLimit::fromJson(serverRecordsParse(R"({
        "workspace_id":"w","month":"2026-12","spent_inr":12.5,"cap_inr":3000,"ceiling_inr":null,"limit_inr":3000,
        "tripped":true,"name":"Acme","breakdown":{"teams":[]}})"));
    struct Case
    {
        std::optional<double> limit;
        std::optional<double> ceiling;
        std::optional<double> wantLimit;
        std::optional<double> wantCap;
        bool wantBinds;
    };
    const Case cases[] = {
        {3000, 2000, 2000, 2000, false}, // a lower ceiling lowers the own limit
        {3000, 5000, 3000, 3000, false},
        {std::nullopt, 2000, std::nullopt, 2000, true},
        {3000, std::nullopt, std::nullopt, std::nullopt, false}, // no ceiling: no own limit either
    };
    for (const Case& c : cases) {
        WorkspaceAiLimit start = base;
        start.limitInr = c.limit;
        const WorkspaceAiLimit next = start.withCeiling(c.ceiling);
        EXPECT_EQ(next.ceilingInr, c.ceiling);
        EXPECT_EQ(next.limitInr, c.wantLimit);
        EXPECT_EQ(next.capInr, c.wantCap);
        EXPECT_EQ(next.ceilingBinds, c.wantBinds);
        EXPECT_EQ(next.spentInr, 12.5);
        EXPECT_TRUE(next.tripped);
        EXPECT_EQ(next.name, QStringLiteral("Acme"));
        EXPECT_EQ(WorkspaceAiLimit::fromJson(next.toJson()).toJson(), next.toJson()) << "the JSON follows";
    }
    const WorkspaceAiLimit renamed = base.named(std::nullopt);
    EXPECT_FALSE(renamed.name);
    EXPECT_EQ(renamed.toJson()["name"], Json(nullptr));
    // Every key of the breakdown is written back.
    EXPECT_EQ(renamed.toJson()["breakdown"], (Json{{"teams", Json::array()}, {"people", Json::array()},
                                                   {"other_people_inr", 0.0}, {"embeds", Json::array()}}));
    EXPECT_EQ(renamed.capInr, base.capInr);
}

} // namespace
} // namespace tolvik
