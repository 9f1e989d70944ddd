#include "database/teams/team_cache_helper.h"

#include "database/sqlite_db.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <stdexcept>

namespace tolvik {

namespace {

const char* const kTeamCacheTeamsDdl = "CREATE TABLE teams (id TEXT NOT NULL, user_id TEXT NOT NULL, json_data TEXT "
                                       "NOT NULL, updated_at TEXT NOT NULL, PRIMARY KEY (id, user_id))";
const char* const kTeamCacheMembersDdl =
    "CREATE TABLE team_members (id TEXT PRIMARY KEY, team_id TEXT NOT NULL, json_data TEXT NOT NULL)";
const char* const kTeamCacheMembersIndexDdl = "CREATE INDEX idx_team_members_team ON team_members(team_id)";
const char* const kTeamCacheSubTeamsDdl = "CREATE TABLE IF NOT EXISTS sub_teams (user_id TEXT NOT NULL, workspace_id "
                                          "TEXT NOT NULL, json_data TEXT NOT NULL, PRIMARY KEY (user_id, workspace_id))";
const char* const kTeamCacheGroupsDdl =
    "CREATE TABLE IF NOT EXISTS group_summaries (user_id TEXT NOT NULL, workspace_id TEXT NOT NULL, json_data TEXT "
    "NOT NULL, PRIMARY KEY (user_id, workspace_id))";

Json teamCacheJson(const SqlValue& value)
{
    const std::optional<Json> json = parseJson(value.asText().value_or(QString()));
    if (!json)
        throw std::runtime_error("cached team row is not JSON");
    return *json;
}

// Local time of the write, ISO-8601 without a zone.
QString teamCacheNowText()
{
    return toLocalDateTime(Clock::instance().now()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

template<typename Record>
QString teamCacheArrayText(const QList<Record>& records)
{
    Json array = Json::array();
    for (const Record& record : records)
        array.push_back(record.toJson());
    return toJsonString(array);
}

template<typename Record>
QList<Record> teamCacheReadArray(const SqlValue& value)
{
    const Json array = teamCacheJson(value);
    if (!array.is_array())
        throw std::runtime_error("cached list is not a JSON array");
    QList<Record> out;
    for (const Json& element : array)
        out.append(Record::fromJson(element));
    return out;
}

} // namespace

QStringList TeamCacheHelper::allTables()
{
    return {QStringLiteral("teams"), QStringLiteral("team_members"), QStringLiteral("sub_teams"),
            QStringLiteral("group_summaries")};
}

QString TeamCacheHelper::dbFileName() const
{
    return QString::fromLatin1(kFileName);
}

void TeamCacheHelper::onCreateDb(SqliteConnection& db, int) const
{
    db.execute(QString::fromLatin1(kTeamCacheTeamsDdl));
    db.execute(QString::fromLatin1(kTeamCacheMembersDdl));
    db.execute(QString::fromLatin1(kTeamCacheMembersIndexDdl));
    db.execute(QString::fromLatin1(kTeamCacheSubTeamsDdl));
    db.execute(QString::fromLatin1(kTeamCacheGroupsDdl));
}

void TeamCacheHelper::onUpgradeDb(SqliteConnection& db, int oldVersion, int) const
{
    if (oldVersion < 2) {
        db.execute(QStringLiteral("DROP TABLE IF EXISTS teams"));
        db.execute(QString::fromLatin1(kTeamCacheTeamsDdl));
    }
    if (oldVersion < 3)
        db.execute(QStringLiteral("DELETE FROM teams"));
    if (oldVersion < 4)
        db.execute(QString::fromLatin1(kTeamCacheSubTeamsDdl));
    if (oldVersion < 5)
        db.execute(QString::fromLatin1(kTeamCacheGroupsDdl));
}

QCoro::Task<void> TeamCacheHelper::saveTeams(QList<Team> teams, QMap<QString, QString> rolesByTeamId)
{
    const QString userId = CacheDatabaseHelper::userId();
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM teams WHERE user_id = ?"), {userId}});
    const QString now = teamCacheNowText();
    for (const Team& team : teams) {
        Json json = team.toJson();
        if (const auto role = rolesByTeamId.constFind(team.id); role != rolesByTeamId.constEnd())
            json["_membership_role"] = role->toStdString();
        statements.append({QStringLiteral("INSERT OR REPLACE INTO teams (id, user_id, json_data, updated_at) "
                                          "VALUES (?, ?, ?, ?)"),
                           {team.id, userId, toJsonString(json), now}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<TeamsWithRoles> TeamCacheHelper::getTeamsWithRoles()
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT json_data FROM teams WHERE user_id = ? ORDER BY rowid"), params);
    TeamsWithRoles out;
    for (const SqlRow& row : rows.rows) {
        const Json json = teamCacheJson(row.at(0));
        Team team = Team::fromJson(json);
        if (const auto role = json.find("_membership_role"); role != json.end() && role->is_string())
            out.rolesByTeamId.insert(team.id, qStringFromUtf8(role->get_ref<const std::string&>()));
        out.teams.append(std::move(team));
    }
    co_return out;
}

QCoro::Task<void> TeamCacheHelper::saveTeamMembers(QString teamId, QList<TeamMember> members)
{
    QList<SqlStatement> statements;
    statements.append({QStringLiteral("DELETE FROM team_members WHERE team_id = ?"), {teamId}});
    for (const TeamMember& member : members) {
        statements.append({QStringLiteral("INSERT OR REPLACE INTO team_members (id, team_id, json_data) VALUES (?, ?, ?)"),
                           {member.id, teamId, toJsonString(member.toJson())}});
    }
    SqliteDb* db = co_await database();
    co_await db->batch(std::move(statements));
}

QCoro::Task<QList<TeamMember>> TeamCacheHelper::getTeamMembers(QString teamId)
{
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{teamId};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT json_data FROM team_members WHERE team_id = ? ORDER BY rowid"), params);
    QList<TeamMember> out;
    for (const SqlRow& row : rows.rows)
        out.append(TeamMember::fromJson(teamCacheJson(row.at(0))));
    co_return out;
}

QCoro::Task<void> TeamCacheHelper::saveSubTeams(QString workspaceId, QList<Team> teams)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, workspaceId, teamCacheArrayText(teams)};
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO sub_teams (user_id, workspace_id, json_data) VALUES (?, ?, ?)"), params);
}

QCoro::Task<std::optional<QList<Team>>> TeamCacheHelper::getSubTeams(QString workspaceId)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, workspaceId};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT json_data FROM sub_teams WHERE user_id = ? AND workspace_id = ?"), params);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return teamCacheReadArray<Team>(rows.rows.first().at(0));
}

QCoro::Task<void> TeamCacheHelper::saveGroupSummaries(QString workspaceId, QList<GroupSummary> groups)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, workspaceId, teamCacheArrayText(groups)};
    co_await db->execute(QStringLiteral("INSERT OR REPLACE INTO group_summaries (user_id, workspace_id, json_data) VALUES (?, ?, ?)"), params);
}

QCoro::Task<std::optional<QList<GroupSummary>>> TeamCacheHelper::getGroupSummaries(QString workspaceId)
{
    const QString userId = CacheDatabaseHelper::userId();
    SqliteDb* db = co_await database();
    const QList<SqlValue> params{userId, workspaceId};
    const SqlRows rows = co_await db->query(QStringLiteral("SELECT json_data FROM group_summaries WHERE user_id = ? AND workspace_id = ?"), params);
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return teamCacheReadArray<GroupSummary>(rows.rows.first().at(0));
}

} // namespace tolvik
