#include "screens/wallet/wallet_recipient_search.h"

#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_providers.h"
#include "providers/wallet/currency_notifier.h"
#include "widgets/wallet/wallet_person_picker.h"

namespace tolvik {

WalletRecipientSearch::WalletRecipientSearch(StateContainer& state, WalletPersonPicker* picker, QString teamId)
    : QObject(picker), _state(state), _picker(picker), _teamId(std::move(teamId))
{
    connect(&_search, &PeopleSearchControllerBase::stateChanged, this, &WalletRecipientSearch::refresh);
    connect(picker, &WalletPersonPicker::queryEdited, this, &WalletRecipientSearch::searchFor);
    connect(picker, &WalletPersonPicker::retryRequested, this, [this] { _search.retry(); });
    connect(picker, &WalletPersonPicker::personChosen, this, [this](const ChatParticipant&) { searchFor(QString()); });

    TeamMembersNotifier& members = _state.read(teamMembersProvider(_teamId));
    listen(members, this, [this](const auto&) { refresh(); });
    listen(_state.read(workspaceNameProvider(std::optional<QString>(_teamId))), this,
           [this](const std::optional<QString>& name) {
               if (_picker)
                   _picker->setWorkspaceName(name);
           },
           true);
    if (!members.state().hasValue())
        members.reload();
    refresh();
}

WalletRecipientSearch::~WalletRecipientSearch()
{
    _search.dispose();
}

void WalletRecipientSearch::searchFor(const QString& query)
{
    _query = query;
    if (_picker)
        _picker->setQuery(query);
    _search.searchWorkspace(_state, query, _teamId);
    refresh();
}

void WalletRecipientSearch::refresh()
{
    if (!_picker)
        return;
    const auto& members = _state.read(teamMembersProvider(_teamId)).state();
    const QList<TeamMember> list = members.value.value_or(QList<TeamMember>());
    const std::optional<QString> me = _state.read(walletUserIdProvider).state();
    _picker->setSearchState(_search.state().loading, _search.state().failed);
    _picker->setMembersLoaded(members.hasValue());
    _picker->setCandidates(walletPickerCandidates(_search.state().results, list, me, _query));
}

} // namespace tolvik
