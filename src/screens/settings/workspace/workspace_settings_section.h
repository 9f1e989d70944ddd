#pragma once

#include "models/documents/document.h"
#include "providers/teams/workspace_settings_calls.h"
#include "screens/settings/settings_section.h"
#include "utils/async/next_turn_call.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct ServerConfigChanges;
struct Team;

// "12 members · 1 invite pending".
QString workspaceMembersSummary(int members, int invites);
// The mission document a workspace starts with.
QString workspaceMissionTitle(const QString& workspaceName);
QString workspaceMissionTemplate();
// A workspace server status as its pill reads it ("SUSPENDED").
QString workspaceServerStatusLabel(const QString& status);

struct WorkspaceSettingsOptions
{
    // Replaces the router's location; empty: navigation does nothing.
    std::function<void(const QString& location)> go;
    // Empty: the window's account's, read at each call.
    WorkspaceSettingsCalls calls;
};

// The active workspace's settings pages, open to its owner and admins. Built
// again whenever what it reads changes; commands act on the workspace of the
// last complete build.
class WorkspaceSettingsSection : public QWidget
{
public:
    using Options = WorkspaceSettingsOptions;

    WorkspaceSettingsSection(StateContainer& state, WorkspaceSettingsPart part, Options options = {},
                             QWidget* parent = nullptr);
    ~WorkspaceSettingsSection() override;

    WorkspaceSettingsPart part() const { return _part; }
    // The workspace of the last complete build (empty before one).
    const QString& workspaceId() const { return _workspaceId; }
    const std::optional<QString>& viewerRole() const { return _viewerRole; }
    // Mission document reads started so far.
    int missionReads() const { return _missionReads; }

    // Sends a rename result as the dialog gives it (none: cancelled).
    [[nodiscard]] QCoro::Task<void> applyRename(std::optional<QString> result);
    [[nodiscard]] QCoro::Task<void> createMission();
    // Leaves (non-owner) or deletes (owner) the workspace once confirmed.
    [[nodiscard]] QCoro::Task<void> leaveOrDelete(bool confirmed);

    // The server page (workspace_settings_server.cpp).
    bool serverBusy() const { return _serverBusy; }
    bool provisioning() const { return _provisioning; }
    const QString& provisioningStatus() const { return _provisioningStatus; }
    [[nodiscard]] QCoro::Task<void> provision();
    [[nodiscard]] QCoro::Task<void> startOrStopServer(bool running);
    [[nodiscard]] QCoro::Task<void> destroyServer(bool confirmed);
    [[nodiscard]] QCoro::Task<void> saveServerConfig(ServerConfigChanges changes);

private:
    void scheduleBuild();
    void build();
    void watchWorkspace(const std::optional<QString>& id);
    QWidget* buildGeneral(const Team& team, QWidget* parent);
    QWidget* buildIdentity(const Team& team, QWidget* parent);
    QWidget* buildMission(const Team& team, QWidget* parent);
    QWidget* buildMembersLink(QWidget* parent);
    QWidget* buildDanger(const Team& team, QWidget* parent);
    void fetchMission(const QString& documentId);
    [[nodiscard]] QCoro::Task<void> readMission(QString documentId, int generation);
    void openRename();
    void openDanger();
    QWidget* buildServer(const Team& team, QWidget* parent);
    void openServerDialog(const Team& team, bool model);
    void openDestroyServer();
    void navigate(const QString& location);
    void snack(const QString& text);

    StateContainer* _state;
    WorkspaceSettingsPart _part;
    Options _options;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
    QObject* _workspaceWatch = nullptr;
    std::optional<QString> _watchedId;
    QString _workspaceId;
    QString _workspaceName;
    std::optional<QString> _viewerRole;
    bool _isOwner = false;
    NextTurnCall _buildLater{this, [this] { build(); }};
    bool _detailWasLoading = false;
    // The mission document of this page: asked once per document id, and
    // again after the workspace's detail is loaded anew.
    QString _missionId;
    bool _missionLoading = false;
    bool _missionStale = false;
    std::optional<Document> _mission;
    int _missionGeneration = 0;
    int _missionReads = 0;
    // The server page's flags; closing the page forgets them.
    bool _serverBusy = false;
    bool _provisioning = false;
    QString _provisioningStatus;
};

} // namespace tolvik
