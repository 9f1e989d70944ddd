// The server page of the workspace settings: provisioning, start and stop,
// destroying and the AI settings of the workspace's own server.
#include "screens/settings/workspace/workspace_settings_section.h"

#include "models/teams/team.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/team_notifier.h"
#include "providers/teams/team_providers.h"
#include "providers/teams/teams_session.h"
#include "screens/settings/workspace/workspace_server_page.h"
#include "models/teams/team_writes.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"

#include <QPointer>

#include <exception>
#include <memory>

namespace tolvik {

namespace {

void workspaceServerSnack(QWidget* page, const QString& text)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(page))
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace

QWidget* WorkspaceSettingsSection::buildServer(const Team& team, QWidget* parent)
{
    WorkspaceServerPageInputs inputs;
    inputs.provisioning = _provisioning;
    inputs.provisioningStatus = _provisioningStatus;
    inputs.busy = _serverBusy;
    inputs.isOwner = _isOwner;
    // The token is asked for only once the workspace has a server, and only
    // while an admin's server page is open.
    if (team.isServer() && _workspaceWatch) {
        const QString tokenWatchName = QStringLiteral("workspace-server-token-watch");
        if (!_workspaceWatch->findChild<QObject*>(tokenWatchName, Qt::FindDirectChildrenOnly)) {
            auto* tokenWatch = new QObject(_workspaceWatch);
            tokenWatch->setObjectName(tokenWatchName);
            listen(_state->read(teamServerTokenProvider(team.id)), tokenWatch,
                   [this](const TeamLoadState<std::optional<QString>>&) { scheduleBuild(); });
        }
        const auto& token = _state->read(teamServerTokenProvider(team.id)).state();
        if (token.value)
            inputs.token = *token.value;
    }
    QPointer<WorkspaceSettingsSection> self(this);
    inputs.provision = [self] {
        if (self && !self->_provisioning)
            spawn(self->provision(), "settings.workspace provision");
    };
    inputs.startOrStop = [self](bool running) {
        if (self && !self->_serverBusy)
            spawn(self->startOrStopServer(running), "settings.workspace server toggle");
    };
    inputs.editCharacter = [self, team] {
        if (self)
            self->openServerDialog(team, false);
    };
    inputs.editModel = [self, team] {
        if (self)
            self->openServerDialog(team, true);
    };
    inputs.destroy = [self] {
        if (self)
            self->openDestroyServer();
    };
    return buildWorkspaceServerPage(team, inputs, parent);
}

QCoro::Task<void> WorkspaceSettingsSection::provision()
{
    if (_provisioning || _workspaceId.isEmpty())
        co_return;
    QPointer<WorkspaceSettingsSection> self(this);
    const QString teamId = _workspaceId;
    QPointer<TeamNotifier> commands(&_state->read(teamNotifierProvider));
    const std::function<void()> stopWatching = _options.calls.watchProvisioning([self](const QString& text) {
        if (!self)
            return;
        self->_provisioningStatus = text;
        self->scheduleBuild();
    });
    _provisioning = true;
    _provisioningStatus = QStringLiteral("Starting server provisioning...");
    scheduleBuild();
    _provisioningStatus = QStringLiteral("Requesting server creation...");
    bool provisioned = false;
    std::optional<QString> failure;
    try {
        if (commands)
            provisioned = co_await commands->provisionServer(teamId);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    stopWatching();
    if (!self)
        co_return;
    self->_provisioning = false;
    self->_provisioningStatus.clear();
    self->scheduleBuild();
    if (failure) {
        workspaceServerSnack(self, QStringLiteral("Provisioning error: ") + *failure);
        co_return;
    }
    if (provisioned && self->_state->contains(teamServerTokenProvider(teamId)))
        self->_state->read(teamServerTokenProvider(teamId)).reload();
    workspaceServerSnack(self, provisioned ? QStringLiteral("Server provisioned successfully!")
                                           : QStringLiteral("Provisioning failed. Please try again."));
}

QCoro::Task<void> WorkspaceSettingsSection::startOrStopServer(bool running)
{
    if (_serverBusy || _workspaceId.isEmpty())
        co_return;
    QPointer<WorkspaceSettingsSection> self(this);
    const QString teamId = _workspaceId;
    TeamNotifier& commands = _state->read(teamNotifierProvider);
    _serverBusy = true;
    scheduleBuild();
    bool done = false;
    if (running)
        done = co_await commands.stopServer(teamId);
    else
        done = co_await commands.startServer(teamId);
    if (!self)
        co_return;
    self->_serverBusy = false;
    self->scheduleBuild();
    if (!done)
        workspaceServerSnack(self, running ? QStringLiteral("Failed to stop server")
                                           : QStringLiteral("Failed to start server (check credits)"));
}

void WorkspaceSettingsSection::openDestroyServer()
{
    QPointer<WorkspaceSettingsSection> self(this);
    const QString message = QStringLiteral("This will permanently delete the ")
                            + QLatin1String(kTeamHostingProviderName)
                            + QStringLiteral(" container, all data on its volume, and reset the server configuration. "
                                             "This cannot be undone.");
    spawn(
        [](QPointer<WorkspaceSettingsSection> page, QString text) -> QCoro::Task<void> {
            ConfirmAdaptiveOptions options;
            options.destructive = true;
            const bool confirmed =
                co_await confirmAdaptive(page, QStringLiteral("Destroy Server"), text, QStringLiteral("Destroy"),
                                         std::move(options));
            if (page)
                co_await page->destroyServer(confirmed);
        }(self, message),
        "settings.workspace destroy server");
}

QCoro::Task<void> WorkspaceSettingsSection::destroyServer(bool confirmed)
{
    if (!confirmed || _workspaceId.isEmpty())
        co_return;
    QPointer<WorkspaceSettingsSection> self(this);
    const QString teamId = _workspaceId;
    TeamNotifier& commands = _state->read(teamNotifierProvider);
    const bool destroyed = co_await commands.destroyServer(teamId);
    if (!self)
        co_return;
    if (destroyed && self->_state->contains(teamServerTokenProvider(teamId)))
        self->_state->read(teamServerTokenProvider(teamId)).reload();
    workspaceServerSnack(self, destroyed ? QStringLiteral("Server destroyed") : QStringLiteral("Failed to destroy server"));
}

void WorkspaceSettingsSection::openServerDialog(const Team& team, bool model)
{
    // Taken before the dialog, so a page closed meanwhile still sends.
    QPointer<TeamNotifier> commands(&_state->read(teamNotifierProvider));
    std::optional<ServerConfigChanges> changes;
    if (model) {
        WorkspaceServerModelDialog dialog(team, this);
        if (dialog.exec() == QDialog::Accepted)
            changes = dialog.changes();
    } else {
        WorkspaceServerCharacterDialog dialog(team, this);
        if (dialog.exec() == QDialog::Accepted)
            changes = dialog.changes();
    }
    if (changes && commands)
        spawn(commands->updateServerConfig(team.id, *changes), "settings.workspace server config");
}

QCoro::Task<void> WorkspaceSettingsSection::saveServerConfig(ServerConfigChanges changes)
{
    if (_workspaceId.isEmpty())
        co_return;
    // A refusal shows nothing; the refreshed detail shows the stored values.
    (void)co_await _state->read(teamNotifierProvider).updateServerConfig(_workspaceId, changes);
}

} // namespace tolvik
