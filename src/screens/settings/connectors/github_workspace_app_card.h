#pragma once

#include "core/theme/apple_typography.h"
#include "models/connectors/github_installations.h"
#include "models/connectors/github_workflow_grants.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class AppSearchField;
class AppSpinner;
class GitHubPullRequestRules;
class GitHubWorkspaceAppNotifier;
class KeyedList;
class SettingsSwitchRow;
class StateContainer;
class ThemedLabel;
struct GitHubRepositoriesState;
struct GitHubWorkflowGrantsState;
struct GitHubWorkspaceAppState;

// The small body style at 10 points that the card's hints use (drawn in the
// muted secondary colour).
TextStyle githubWorkspaceHintStyle();
// An error's text as the card shows it: its first "Exception: " taken out.
QString githubWorkspaceErrorText(const std::exception& error);

// A guest of the workspace sees only who manages its GitHub access.
class GitHubGuestNote : public QWidget
{
public:
    explicit GitHubGuestNote(const QString& header, QWidget* parent = nullptr);
};

// One linked installation: its account, kind and reach, "Suspended", and for
// managers "Unlink" (a spinner while it goes).
class GitHubInstallationRow : public QWidget
{
public:
    GitHubInstallationRow(const GitHubInstallation& installation, bool canManage, bool unlinking, TextStyle hintStyle,
                          QWidget* parent = nullptr);

    const GitHubInstallation& installation() const { return _installation; }
    // Null without canManage.
    AppButton* unlinkButton() const { return _unlink; }
    QString detailText() const;
    bool canManage() const { return _canManage; }
    bool isUnlinking() const { return _unlinking; }

private:
    GitHubInstallation _installation;
    bool _canManage = false;
    bool _unlinking = false;
    AppButton* _unlink = nullptr;
};

// The searchable, paged list of the repositories a workspace's installations
// expose. Its holder lives as long as the list.
class GitHubRepositoryList : public QWidget
{
public:
    static constexpr int kRowHeight = 40;
    static constexpr int kRowsInView = 8;

    GitHubRepositoryList(StateContainer& state, QString teamId, TextStyle hintStyle, QWidget* parent = nullptr);
    ~GitHubRepositoryList() override;

    AppSearchField* searchField() const { return _search; }
    KeyedList* list() const { return _list; }
    // The line shown when nothing is listed, empty otherwise.
    QString messageText() const;
    bool showsSpinner() const;
    // The retry row of an empty or a failed tail, when shown.
    AppButton* retryButton() const;

private:
    class Rows;
    void render();
    void askForMore();

    QPointer<StateContainer> _state;
    QString _teamId;
    TextStyle _hintStyle;
    AppSearchField* _search = nullptr;
    QWidget* _spinnerRow = nullptr;
    ThemedLabel* _message = nullptr;
    QWidget* _retryRow = nullptr;
    ThemedLabel* _retryText = nullptr;
    AppButton* _retry = nullptr;
    KeyedList* _list = nullptr;
    Rows* _rows = nullptr;
    bool _moreAsked = false;
};

// The form that lets Wendo start one more workflow; closes its panel with true
// once the grant is stored.
class GitHubAddWorkflowGrantPanel : public QWidget
{
public:
    static constexpr int kWidth = 360;

    GitHubAddWorkflowGrantPanel(StateContainer& state, QString teamId, QWidget* parent = nullptr);

    AppInput* repoField() const { return _repo; }
    AppInput* workflowField() const { return _workflow; }
    SettingsSwitchRow* unattendedSwitch() const { return _unattendedRow; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* allowButton() const { return _allow; }
    const std::optional<QString>& repoError() const { return _repoError; }
    const std::optional<QString>& workflowError() const { return _workflowError; }
    const std::optional<QString>& saveError() const { return _saveError; }
    bool isSaving() const { return _saving; }
    [[nodiscard]] QCoro::Task<void> save();

private:
    void render();

    QPointer<StateContainer> _state;
    QString _teamId;
    AppInput* _repo = nullptr;
    AppInput* _workflow = nullptr;
    SettingsSwitchRow* _unattendedRow = nullptr;
    ThemedLabel* _saveErrorLine = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _allow = nullptr;
    bool _unattended = false;
    bool _saving = false;
    std::optional<QString> _repoError;
    std::optional<QString> _workflowError;
    std::optional<QString> _saveError;
};

// The workflows Wendo may start in a workspace's repositories; managers add,
// switch and remove them.
class GitHubWorkflowGrantsSection : public QWidget
{
public:
    GitHubWorkflowGrantsSection(StateContainer& state, QString teamId, TextStyle hintStyle, QWidget* parent = nullptr);

    // Null without canManage.
    AppButton* allowButton() const { return _allow; }
    QList<QWidget*> grantRows() const;
    QString statusText() const;
    [[nodiscard]] QCoro::Task<void> openAddPanel();
    [[nodiscard]] QCoro::Task<void> toggle(GitHubWorkflowGrant grant, bool unattended);
    [[nodiscard]] QCoro::Task<void> remove(GitHubWorkflowGrant grant);

private:
    void render();
    void snack(const QString& text);

    QPointer<StateContainer> _state;
    QString _teamId;
    TextStyle _hintStyle;
    QVBoxLayout* _headerSlot = nullptr;
    AppButton* _allow = nullptr;
    QVBoxLayout* _content = nullptr;
    ThemedLabel* _status = nullptr;
    QList<QWidget*> _rows;
};

// One workspace's linked GitHub accounts, how to link more, and (once one is
// linked) its repositories, pull-request rules and workflows. Takes no room
// until the backend says the app is configured.
class GitHubWorkspaceAppBody : public QWidget
{
public:
    GitHubWorkspaceAppBody(StateContainer& state, QString teamId, QString header, QWidget* parent = nullptr);

    const QString& teamId() const { return _teamId; }
    QList<GitHubInstallationRow*> installationRows() const { return _installationRows; }
    // Null while the app is not shown or the viewer does not manage it.
    AppButton* installButton() const { return _install; }
    AppButton* linkButton() const { return _link; }
    AppButton* refreshRetry() const { return _retry; }
    // False while the backend has not said the app is configured.
    bool showsCard() const;
    bool showsRefreshFailed() const;
    bool showsNoAccounts() const;
    bool showsAskAnAdmin() const;
    // Null until an installation is linked.
    QWidget* repositoriesHeader() const { return _repositoriesHeader; }
    GitHubPullRequestRules* pullRequestRules() const { return _rules; }
    GitHubWorkflowGrantsSection* grantsSection() const { return _grants; }
    // Null while the repository list is closed.
    GitHubRepositoryList* repositoryList() const { return _repositoryList; }
    bool repositoriesOpen() const { return _repositoriesOpen; }
    void setRepositoriesOpen(bool open);

    [[nodiscard]] QCoro::Task<void> install();
    [[nodiscard]] QCoro::Task<void> linkExisting();
    [[nodiscard]] QCoro::Task<void> unlink(GitHubInstallation installation);
    // What returning to the foreground does.
    [[nodiscard]] QCoro::Task<void> refreshOnReturn();

private:
    void render();
    void renderLinked(bool linked);
    void showError(const QString& prefix, const QString& error);
    [[nodiscard]] QCoro::Task<void> openOnGitHub(std::function<QCoro::Task<QString>()> source, QString prefix);
    GitHubWorkspaceAppNotifier* holder() const;

    QPointer<StateContainer> _state;
    QString _teamId;
    QString _header;
    TextStyle _hintStyle;
    bool _repositoriesOpen = false;
    QWidget* _shown = nullptr;
    QWidget* _refreshFailedRow = nullptr;
    AppButton* _retry = nullptr;
    ThemedLabel* _noAccounts = nullptr;
    QVBoxLayout* _installationsColumn = nullptr;
    QList<GitHubInstallationRow*> _installationRows;
    QWidget* _manage = nullptr;
    AppButton* _install = nullptr;
    AppButton* _link = nullptr;
    ThemedLabel* _askAnAdmin = nullptr;
    QWidget* _linked = nullptr;
    QVBoxLayout* _linkedColumn = nullptr;
    QWidget* _repositoriesHeader = nullptr;
    GitHubRepositoryList* _repositoryList = nullptr;
    GitHubPullRequestRules* _rules = nullptr;
    GitHubWorkflowGrantsSection* _grants = nullptr;
};

// "GitHub for this workspace" on the GitHub connector page: nothing for the
// personal space or while the feature is not available, the guest note for a
// guest, else the active workspace's body, made anew for every workspace.
class GitHubWorkspaceAppCard : public QWidget
{
public:
    GitHubWorkspaceAppCard(StateContainer& state, QString header, QWidget* parent = nullptr);

    GitHubGuestNote* guestNote() const { return _guest; }
    GitHubWorkspaceAppBody* body() const { return _body; }

private:
    void decide();

    StateContainer& _state;
    QString _header;
    QVBoxLayout* _column = nullptr;
    QPointer<GitHubGuestNote> _guest;
    QPointer<GitHubWorkspaceAppBody> _body;
};

} // namespace tolvik
