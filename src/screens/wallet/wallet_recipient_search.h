#pragma once

#include "providers/teams/workspace_people_search.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;
class WalletPersonPicker;

// Runs a WalletPersonPicker over one workspace: its own people search (made and disposed with
// it), the workspace's members and name, and the wallet's user left out. Choosing a person
// clears the query by searching for nothing.
class WalletRecipientSearch : public QObject
{
    Q_OBJECT

public:
    WalletRecipientSearch(StateContainer& state, WalletPersonPicker* picker, QString teamId);
    ~WalletRecipientSearch() override;

    const QString& teamId() const { return _teamId; }
    WorkspacePeopleSearch& search() { return _search; }
    // The search step: the query shown and searched for in the workspace.
    void searchFor(const QString& query);

private:
    void refresh();

    StateContainer& _state;
    QPointer<WalletPersonPicker> _picker;
    QString _teamId;
    QString _query;
    WorkspacePeopleSearch _search;
};

} // namespace tolvik
