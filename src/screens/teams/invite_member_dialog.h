#pragma once

#include "models/teams/team.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AppInput;
class AppSearchField;
class AppSpinner;
class PanelRoute;
class ShareWorkspaceHistorySwitch;
class StateContainer;
class WorkspacePeopleSearch;

struct InviteMemberDialogDeps
{
    std::function<QList<Team>()> groups;      // none: the active workspace's groups (subTeamsProvider)
};

// Whether an invitation may place the invitee in groups: not a guest, the
// invited team is the active workspace, and it is a workspace of mine (no parent).
bool inviteOffersGroups(const std::optional<QString>& activeWorkspaceId, const QString& role, const QString& teamId,
                        const QList<Team>& myTeams);

// What the results area of the invitation shows for the trimmed query.
struct InviteResultsView
{
    enum class Kind { list, hint, noUsers, nothing };
    Kind kind = Kind::nothing;
    bool emailRow = false; // the list ends with the e-mail row

    bool operator==(const InviteResultsView&) const = default;
};
InviteResultsView inviteResultsView(const QString& trimmedQuery, int resultCount, bool searching);

// The groups an invitee joins on the first day: the chosen ones as chips
// (a tap removes one), the groups above them as "+ <name> is included" lines,
// and "Add a group" with the unchosen groups in tree order. Reports the whole
// new list of chosen ids.
class InviteGroupsPicker : public QWidget
{
    Q_OBJECT

public:
    InviteGroupsPicker(QList<Team> groups, QStringList chosenIds, std::function<void(QStringList)> onChanged,
                       QWidget* parent = nullptr);
    ~InviteGroupsPicker() override;

    // The "Add a group" menu; none when every group is chosen.
    AnchoredMenu* addMenu() const;

private:
    QList<Team> _groups;
    QStringList _chosen;
    std::function<void(QStringList)> _onChanged;
    QPointer<AnchoredMenu> _menu;
};

// Invites one person into a team or workspace: role, groups and history
// choices, a people search (or a typed e-mail address) and one tap to send.
class InviteMemberDialog : public QWidget
{
    Q_OBJECT

public:
    InviteMemberDialog(StateContainer& state, QString teamId, std::function<void()> onInvited,
                       QStringList existingMemberIds, PanelRoute* route, InviteMemberDialogDeps deps = {},
                       QWidget* parent = nullptr);
    ~InviteMemberDialog() override;

    // Shows the dialog as an adaptive panel over `context`'s window; completes when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, StateContainer& state, QStringList existingMemberIds,
                                                std::function<void()> onInvited, QString teamId);
    // The panel for a route: title, this dialog as its body, "Cancel".
    static QWidget* buildPanel(PanelRoute& route, StateContainer& state, QString teamId,
                               std::function<void()> onInvited, QStringList existingMemberIds,
                               InviteMemberDialogDeps deps = {});

    QString role() const { return _role; }
    void setRole(const QString& role);
    bool shareHistory() const { return _shareHistory; }
    QStringList chosenGroupIds() const { return _chosenGroups; }
    void setChosenGroupIds(QStringList ids);
    bool isSending() const { return _sending; }
    InviteResultsView resultsView() const { return _view; }

    AppSearchField* searchField() const { return _search; }
    AppInput* messageField() const { return _message; }
    QWidget* cancelButton() const { return _cancel; }
    ShareWorkspaceHistorySwitch* historySwitch() const;
    InviteGroupsPicker* groupsPicker() const { return _groupsPicker; }

    // As the search field's edits do.
    void setSearchText(const QString& text);
    // Sends to a found person (by id) or to the typed address.
    [[nodiscard]] QCoro::Task<void> sendToPerson(QString userId, QString name, QString email);
    [[nodiscard]] QCoro::Task<void> sendToAddress(QString address);

private:
    bool historyApplies() const;
    bool groupsApply() const;
    void rebuildChoices();
    void rebuildResults();
    void setSending(bool sending);
    [[nodiscard]] QCoro::Task<void> send(std::optional<QString> userId, QString email, QString shownName);

    StateContainer* _state;
    QString _teamId;
    std::function<void()> _onInvited;
    QStringList _existing;
    QPointer<PanelRoute> _route;
    std::function<QList<Team>()> _groups;
    QString _role = QStringLiteral("member");
    bool _shareHistory = true;
    QStringList _chosenGroups;
    bool _sending = false;
    InviteResultsView _view;
    WorkspacePeopleSearch* _people;
    QVBoxLayout* _rolesRow = nullptr;
    QWidget* _roles = nullptr;
    QVBoxLayout* _choices = nullptr;
    QPointer<InviteGroupsPicker> _groupsPicker;
    QPointer<ShareWorkspaceHistorySwitch> _historySwitch;
    AppSearchField* _search = nullptr;
    AppSpinner* _searchSpinner = nullptr;
    QWidget* _results = nullptr;
    QVBoxLayout* _resultsLayout = nullptr;
    AppInput* _message = nullptr;
    QWidget* _cancel = nullptr;
};

} // namespace tolvik
