#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class KeyedList;
class SearchStatus;
class WalletCaption;
struct TeamMember;
struct User;

// The members one may send to or award: no guests, no one without a display name; of the rest,
// in member order, those whose name holds the trimmed query in any case (everyone for an empty
// query), as accepted internal participants who may take part, offline.
QList<ChatParticipant> workspaceRecipients(const QList<TeamMember>& members, const QString& query);

// The picker's candidates: the people search's finds that are not the wallet's user, not agents,
// not outside the workspace and members by standing; when none, workspaceRecipients without the
// wallet's user.
QList<ChatParticipant> walletPickerCandidates(const QList<User>& found, const QList<TeamMember>& members,
                                              const std::optional<QString>& walletUserId, const QString& query);

// One workspace member as the recipient of a transfer or an award. With a person chosen: the
// person's row and "Change". Without: a search field, the search's status, and a row per
// candidate with "Choose". The view that places it runs the search: it hears `queryEdited` and
// hands back candidates; only the rows on screen exist.
class WalletPersonPicker : public QWidget
{
    Q_OBJECT

public:
    explicit WalletPersonPicker(QWidget* parent = nullptr);
    ~WalletPersonPicker() override;

    void setChosen(const std::optional<ChatParticipant>& person);
    const std::optional<ChatParticipant>& chosen() const { return _chosen; }
    // The field's text, without telling queryEdited.
    void setQuery(const QString& query);
    QString query() const;
    void setCandidates(const QList<ChatParticipant>& candidates);
    const QList<ChatParticipant>& candidates() const { return _candidates; }
    void setSearchState(bool loading, bool failed);
    // Whether the workspace's member list has loaded (the empty note waits for it).
    void setMembersLoaded(bool loaded);
    // The detail line of each candidate; none while not known.
    void setWorkspaceName(const std::optional<QString>& name);

    bool showsNoMembers() const;
    AppInput* searchField() const { return _field; }
    SearchStatus* searchStatus() const { return _status; }
    KeyedList* rows() const { return _list; }
    QWidget* chosenRow() const { return _chosenRow; }

Q_SIGNALS:
    void queryEdited(const QString& query);
    // "Choose": the query should then be cleared by the owner's search.
    void personChosen(const ChatParticipant& person);
    // "Change".
    void choiceCleared();
    void retryRequested();

private:
    class Rows;
    void rebuild();
    void rebuildStatus();
    void updateEmptyNote();

    std::optional<ChatParticipant> _chosen;
    QList<ChatParticipant> _candidates;
    std::optional<QString> _workspaceName;
    bool _loading = false;
    bool _failed = false;
    bool _membersLoaded = false;

    QVBoxLayout* _column;
    QWidget* _chosenRow = nullptr;
    QWidget* _searchPart;
    AppInput* _field;
    QVBoxLayout* _statusSlot;
    SearchStatus* _status = nullptr;
    WalletCaption* _empty;
    KeyedList* _list;
};

} // namespace tolvik
