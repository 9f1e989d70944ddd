#pragma once

#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "providers/state/provider.h"
#include "providers/state/team_load_state.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class FailedReadRetry;
class Scheduler;
class StateContainer;
class TeamEventFeed;
class TeamService;
class TeamsListNotifier;
class TeamsUserSource;
struct TeamLoadAccount;

// One team with its members.
struct TeamDetail
{
    std::optional<Team> team; // none: the backend does not know it (or not for this user)
    QList<TeamMember> members;

    bool operator==(const TeamDetail&) const = default;
};

// What the team and invitation holders are built from: the account's service and feed, none
// while no account is signed in (the holder then stays parked).
struct TeamLoadDeps
{
    TeamService* service = nullptr;
    TeamEventFeed* events = nullptr;
    // The signed-in account's teams list, read when another account signs in:
    // a team's holder loads again only once that account's list has the team.
    // None: it loads again at once.
    std::function<TeamsListNotifier*()> teams;
    // The window's scheduler, for the detail's read again after a failure; none: only Retry and
    // reconnects read it again.
    Scheduler* retries = nullptr;
};

// One team and its members, fetched one after the other, each within 10 s.
// Loads again on "team.member" events of this team, on every gateway
// reconnect and when the signed-in user changes; nothing while signed out.
// A load that failed in a way that may pass (no answer, a time limit, a 5xx)
// is made again by itself while something watches it and it still shows the failure.
class TeamDetailNotifier final : public TeamLoadNotifier<TeamDetail>
{
public:
    static constexpr qint64 kFetchLimitMs = 10'000;
    static QString teamTimeoutText() { return QStringLiteral("Loading team timed out — check connection or sign in again"); }
    static QString membersTimeoutText()
    {
        return QStringLiteral("Loading members timed out — check connection or sign in again");
    }

    TeamDetailNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps = {});
    ~TeamDetailNotifier() override;

    const QString& teamId() const { return _teamId; }

protected:
    [[nodiscard]] QCoro::Task<TeamDetail> load() override;
    void loadEnded(const std::exception_ptr& failure) override;
    void onDispose() override;

private:
    QString _teamId;
    TeamService* _service;
    std::shared_ptr<TeamLoadAccount> _account;
    std::function<void()> _removeEvents;
    std::function<void()> _removeReconnect;
    std::unique_ptr<FailedReadRetry> _retry;
};

// A team's members, the cached list first (TeamService::getTeamMembersCacheFirst).
class TeamMembersNotifier final : public TeamLoadNotifier<QList<TeamMember>>
{
public:
    TeamMembersNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps = {});

protected:
    [[nodiscard]] QCoro::Task<QList<TeamMember>> load() override;

private:
    QString _teamId;
    TeamService* _service;
    std::shared_ptr<TeamLoadAccount> _account;
};

// The signed-in user's invitations (plain records as the backend sends them).
// Loads again on every "team.invite" event and every gateway reconnect.
class MyInvitesNotifier final : public TeamLoadNotifier<QList<Json>>
{
public:
    explicit MyInvitesNotifier(TeamsUserSource& user, TeamLoadDeps deps = {});
    ~MyInvitesNotifier() override;

protected:
    [[nodiscard]] QCoro::Task<QList<Json>> load() override;
    void onDispose() override;

private:
    TeamService* _service;
    std::shared_ptr<TeamLoadAccount> _account;
    std::function<void()> _removeEvents;
    std::function<void()> _removeReconnect;
};

// The "server_token" of a workspace's own server, or none.
class TeamServerTokenNotifier final : public TeamLoadNotifier<std::optional<QString>>
{
public:
    TeamServerTokenNotifier(TeamsUserSource& user, QString teamId, TeamLoadDeps deps = {});

protected:
    [[nodiscard]] QCoro::Task<std::optional<QString>> load() override;

private:
    QString _teamId;
    TeamService* _service;
    std::shared_ptr<TeamLoadAccount> _account;
};

// Kept once created.
extern const FamilyProvider<TeamDetailNotifier, QString> teamDetailProvider;
extern const FamilyProvider<TeamMembersNotifier, QString> teamMembersProvider;
extern const Provider<MyInvitesNotifier> myInvitesProvider;
// Dropped when nothing watches it.
extern const FamilyProvider<TeamServerTokenNotifier, QString> teamServerTokenProvider;

// Loads that team's detail again when something holds it; creates nothing.
void invalidateTeamDetail(StateContainer& container, const QString& teamId);

} // namespace tolvik
