#pragma once

#include "models/tasks/records/task.h"
#include "models/tasks/records/task_invite.h"
#include "models/user/user.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
struct TeamMember;
class AppSearchField;
class AppSpinner;
class PanelRoute;
class StateContainer;
class WorkspacePeopleSearch;

// What the dialog reads besides the window's holders; galleries hand in their own.
struct TaskInviteUserModalDeps
{
    // None: the account the window's session is bound to.
    std::function<std::optional<User>()> signedInUser;
    // None: the team's members holder (teamMembersProvider), read again on each load.
    std::function<QCoro::Task<QList<TeamMember>>(QString teamId)> members;
};

// Puts people on a task: its assignees (each removable), the members of its team found by name
// or through the workspace people search, the "Me" row, one role per chosen person from their
// skills, e-mail invites to the team for an address nobody answers to, and one step that assigns
// everyone chosen. Holds the task it was opened with.
class TaskInviteUserModal : public QWidget
{
    Q_OBJECT

public:
    TaskInviteUserModal(StateContainer& state, Task task, PanelRoute* route, TaskInviteUserModalDeps deps = {},
                        QWidget* parent = nullptr);
    ~TaskInviteUserModal() override;

    // Opens over `context`'s window: this dialog, or "Access Denied" for a user who may not assign.
    static PanelRoute* open(QWidget* context, StateContainer& state, Task task, TaskInviteUserModalDeps deps = {});
    // The panel for a route, chosen as open() does.
    static QWidget* buildPanel(PanelRoute& route, StateContainer& state, Task task, TaskInviteUserModalDeps deps = {});
    // Whether the signed-in user may put people on the task.
    static bool canAssign(StateContainer& state, const Task& task, const TaskInviteUserModalDeps& deps = {});

    // As typing does.
    void setSearchText(const QString& text);
    QString searchText() const;
    bool isLoading() const { return _isLoading; }
    bool isInviting() const { return _isInviting; }
    bool isAssigning() const { return _isAssigning; }
    // The workspace people search is running.
    bool isSearching() const;
    // The members listed for the search text.
    QList<User> shownUsers() const;
    TaskInviteEmailStatus emailStatus() const;
    // The notice that stands for an empty member list; none while members are listed or load.
    std::optional<QString> noticeText() const;
    // Whether the notice offers "Invite <address>".
    bool offersInviteButton() const;
    // The tile under the list: "Invite people via email" or "Invite <address> via email".
    QString inviteTileText() const;
    bool showsMeRow() const;
    QStringList assigneeNames() const;

    const TaskInviteSelection& selection() const { return _selection; }
    QStringList skillsOf(const QString& userId) const { return _memberSkills.value(userId); }
    void toggleUser(const User& user);
    void tapRole(const QString& userId, const QString& skill);
    // The panel's action; the panel holds it once shown.
    AppButton* assignButton() const;
    AppSearchField* searchField() const { return _search; }

    [[nodiscard]] QCoro::Task<void> inviteByEmail(QString address);
    [[nodiscard]] QCoro::Task<void> removeAssignee(TaskAssignment assignment);
    [[nodiscard]] QCoro::Task<void> assignSelected();

private:
    std::optional<User> currentUser() const;
    std::optional<QString> currentUserId() const;
    void startMembersLoad();
    void applyMembers();
    void applyMemberList(const QList<TeamMember>& members);
    void rebuild();
    void rebuildList();
    void rebuildSelected();
    void refreshAssign();
    QWidget* notice();

    StateContainer* _state;
    Task _task;
    TaskInviteUserModalDeps _deps;
    QPointer<PanelRoute> _route;
    WorkspacePeopleSearch* _people;
    QString _searchQuery;
    QList<User> _users;
    TaskInviteSelection _selection;
    QHash<QString, QStringList> _memberSkills;
    bool _isLoading = true;
    bool _isInviting = false;
    bool _isAssigning = false;
    bool _loadWatched = false;

    AppSearchField* _search = nullptr;
    AppSpinner* _searchSpinner = nullptr;
    QVBoxLayout* _list = nullptr;
    QVBoxLayout* _inviteTile = nullptr;
    QWidget* _selectedArea = nullptr;
    QVBoxLayout* _selected = nullptr;
    QPointer<AppButton> _assign;
};

} // namespace tolvik
