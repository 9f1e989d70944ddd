#include "providers/teams/workspace_people_search.h"

#include "models/user/people_search_rules.h"
#include "providers/presence/presence_providers.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/session/account_session.h"
#include "services/users/user_service.h"

#include <QPointer>

namespace tolvik {

namespace {

// Searches as the window's account; rebuilt when the account changes.
std::unique_ptr<RosterSearchHolder> workspacePeopleRosterHolder(StateContainer& container, bool forConversation)
{
    AccountSession* session = sessionOf(container);
    UserService* users = session ? &session->users() : nullptr;
    auto function = std::make_shared<const RosterSearchFunction>(
        [users, forConversation](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<User>> {
            if (!users)
                throw NotSignedInException();
            co_return co_await users->searchWorkspaceRoster(std::move(query), std::move(teamId), forConversation);
        });
    return std::make_unique<RosterSearchHolder>(RosterSearch{std::move(function)});
}

} // namespace

const Provider<RosterSearchHolder> workspaceRosterSearchProvider{
    "workspaceRosterSearchProvider", [](StateContainer& c) { return workspacePeopleRosterHolder(c, false); }};

const Provider<RosterSearchHolder> conversationRosterSearchProvider{
    "conversationRosterSearchProvider", [](StateContainer& c) { return workspacePeopleRosterHolder(c, true); }};

std::optional<QString> peopleSearchScopeFor(const std::optional<QString>& userId, const std::optional<QString>& teamId)
{
    if (!userId)
        return std::nullopt;
    return QStringLiteral("people-search:") + *userId + QLatin1Char(':') + teamId.value_or(QString());
}

std::optional<QString> workspaceNameIn(const QList<Team>& teams, const std::optional<QString>& teamId)
{
    if (!teamId)
        return std::nullopt;
    for (const Team& team : teams) {
        if (team.id == *teamId)
            return team.name;
    }
    return std::nullopt;
}

const FamilyProvider<OptionalTextNotifier, std::optional<QString>> peopleSearchScopeProvider{
    "peopleSearchScopeProvider", [](StateContainer& c, const std::optional<QString>& teamId) {
        return OptionalTextNotifier::create(
            c, [teamId](Watch& w) { return peopleSearchScopeFor(w.watch(ownUserIdProvider), teamId); });
    }};

const FamilyProvider<OptionalTextNotifier, std::optional<QString>> workspaceNameProvider{
    "workspaceNameProvider", [](StateContainer& c, const std::optional<QString>& teamId) {
        return OptionalTextNotifier::create(c, [teamId](Watch& w) -> std::optional<QString> {
            if (!teamId)
                return std::nullopt;
            return workspaceNameIn(w.watch(myTeamsProvider).teams, teamId);
        });
    }};

const PeopleSearchCodec<User>& rosterPeopleCodec()
{
    static const PeopleSearchCodec<User> codec{&rosterRowToJson, &User::fromJson};
    return codec;
}

void WorkspacePeopleSearch::searchWorkspace(StateContainer& container, const QString& query,
                                            const std::optional<QString>& teamId, bool forConversation)
{
    const RosterSearch roster = container
                                    .read(forConversation ? conversationRosterSearchProvider
                                                          : workspaceRosterSearchProvider)
                                    .state();
    std::optional<QString> scope = container.read(peopleSearchScopeProvider(teamId)).state();
    if (scope && forConversation)
        scope = *scope + QStringLiteral(":to");
    SearchFunction search;
    if (roster.function) {
        search = [function = roster.function, teamId](QString text) { return (*function)(std::move(text), teamId); };
    }
    this->search(query, std::move(search), std::move(scope));
}

QList<InvitePerson> invitePeopleFound(const QList<User>& found)
{
    QList<InvitePerson> out;
    for (const User& user : found) {
        if (user.isAgent())
            continue;
        out.append(InvitePerson{user.id, user.displayName.isEmpty() ? user.email : user.displayName, user.avatarUrl,
                                user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email)});
    }
    return out;
}

PeopleSearchPort activeWorkspaceSearch(StateContainer& container)
{
    QPointer<StateContainer> window(&container);
    return [window](WorkspacePeopleSearch& search, const QString& query) {
        if (window)
            search.searchWorkspace(*window, query, window->read(activeWorkspaceTeamIdProvider).state());
    };
}

} // namespace tolvik
