#pragma once

#include "database/cache/cache_database_helper.h"
#include "models/teams/group_records.h"
#include "models/teams/my_teams.h"
#include "models/teams/team_member.h"

#include <QList>

#include <optional>

namespace tolvik {

// "brisko_team_cache.db": the user's teams with roles, each team's members,
// and per workspace its groups as teams and as summaries. Records are stored
// as their JSON form in "json_data" and read back through the same parsers as
// backend answers; a row that no longer parses fails the whole read.
class TeamCacheHelper final : public CacheDatabaseHelper
{
public:
    static constexpr int kVersion = 5;
    static constexpr const char* kFileName = "brisko_team_cache.db";

    // Each account session makes its own; so does a test.
    explicit TeamCacheHelper(CacheBinding binding) : CacheDatabaseHelper(std::move(binding)) {}

    // Replaces every team row of the bound user in one transaction, in list order.
    [[nodiscard]] QCoro::Task<void> saveTeams(QList<Team> teams, QMap<QString, QString> rolesByTeamId);
    [[nodiscard]] QCoro::Task<TeamsWithRoles> getTeamsWithRoles();

    // Replaces the team's members in one transaction (a reader never sees the
    // team without members in between). A membership id saved for another
    // team moves to this one.
    [[nodiscard]] QCoro::Task<void> saveTeamMembers(QString teamId, QList<TeamMember> members);
    [[nodiscard]] QCoro::Task<QList<TeamMember>> getTeamMembers(QString teamId);

    [[nodiscard]] QCoro::Task<void> saveSubTeams(QString workspaceId, QList<Team> teams);
    // None when never saved for that user and workspace.
    [[nodiscard]] QCoro::Task<std::optional<QList<Team>>> getSubTeams(QString workspaceId);
    [[nodiscard]] QCoro::Task<void> saveGroupSummaries(QString workspaceId, QList<GroupSummary> groups);
    [[nodiscard]]
    QCoro::Task<std::optional<QList<GroupSummary>>> getGroupSummaries(QString workspaceId);

    static QStringList allTables();

protected:
    QString dbFileName() const override;
    int dbVersion() const override { return kVersion; }
    void onCreateDb(SqliteConnection& db, int version) const override;
    void onUpgradeDb(SqliteConnection& db, int oldVersion, int newVersion) const override;
    QStringList tableNames() const override { return allTables(); }
};

} // namespace tolvik
