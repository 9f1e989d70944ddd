#pragma once

#include "core/meetings/schedule_meeting_logic.h"
#include "models/teams/team.h"
#include "models/user/user.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "providers/search/people_search_controller.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// A roster search: (query, workspace team id) to the people found.
using RosterSearchFunction = std::function<QCoro::Task<QList<User>>(QString, std::optional<QString>)>;

// A search function as a state value (equal only to itself).
struct RosterSearch
{
    std::shared_ptr<const RosterSearchFunction> function;
    bool operator==(const RosterSearch&) const = default;
};
using RosterSearchHolder = ValueNotifier<RosterSearch>;

// The workspace roster search of the user service, and its conversation form
// (people that may be added to a conversation, contacts included).
extern const Provider<RosterSearchHolder> workspaceRosterSearchProvider;
extern const Provider<RosterSearchHolder> conversationRosterSearchProvider;

using OptionalTextNotifier = ComputedNotifier<std::optional<QString>>;
// "people-search:<user id>:<team id or empty>"; none while nobody is signed in.
extern const FamilyProvider<OptionalTextNotifier, std::optional<QString>> peopleSearchScopeProvider;
// The name of the signed-in user's team with that id; none for no id or no such team.
extern const FamilyProvider<OptionalTextNotifier, std::optional<QString>> workspaceNameProvider;

std::optional<QString> peopleSearchScopeFor(const std::optional<QString>& userId, const std::optional<QString>& teamId);
std::optional<QString> workspaceNameIn(const QList<Team>& teams, const std::optional<QString>& teamId);

// The codec of found users: rosterRowToJson and User::fromJson.
const PeopleSearchCodec<User>& rosterPeopleCodec();

// The people search of workspace fields, over the roster search.
class WorkspacePeopleSearch : public PeopleSearchController<User>
{
public:
    explicit WorkspacePeopleSearch(QObject* parent = nullptr) : PeopleSearchController<User>(rosterPeopleCodec(), parent) {}

    // Searches the team's roster under the scope of the signed-in user and the
    // team; a search for a conversation uses its own function and ":to" scope.
    void searchWorkspace(StateContainer& container, const QString& query, const std::optional<QString>& teamId,
                         bool forConversation = false);
};

// Runs a people search for the typed text; `activeWorkspaceSearch` gives the window's own.
using PeopleSearchPort = std::function<void(WorkspacePeopleSearch& search, const QString& query)>;

// The people found offered for inviting: agents left out, the e-mail standing in for an empty name.
QList<InvitePerson> invitePeopleFound(const QList<User>& found);

// Searches the active workspace's roster of the window's container; nothing once it is gone.
PeopleSearchPort activeWorkspaceSearch(StateContainer& container);

} // namespace tolvik
