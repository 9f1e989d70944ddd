#pragma once

#include "core/features/build_channel.h"
#include "core/features/workspace_module.h"
#include "core/features/workspace_team.h"
#include "models/teams/team.h"
#include "utils/async/next_turn_call.h"
#include "widgets/ui/focus_carry.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// "XP, currency, Wallet, ..." under a module's label.
QString workspaceModuleDescription(WorkspaceModule module);
// "Appears only on the Alpha build channel." when the module does not reach
// `channel`; none when it does or reaches no channel at all.
std::optional<QString> workspaceModuleChannelNote(WorkspaceModule module, BuildChannel channel);

// What the modules page shows, and where its switches report.
struct WorkspaceModulesView
{
    std::optional<Team> team; // none while the active workspace is not listed
    bool admin = false;       // owner or admin of the active workspace
    WorkspaceModuleState modules;
    BuildChannel channel = BuildChannel::production;
    bool historyAllowed = false;
    std::optional<WorkspaceModule> savingModule;
    bool savingHistory = false;
    std::function<void(WorkspaceModule, bool)> setModule;
    std::function<void(bool)> setShareHistory;
};
QWidget* buildWorkspaceModulesPage(const WorkspaceModulesView& view, int bottomInset, QWidget* parent);

struct WorkspaceModulesOptions
{
    // Empty: the window's account's, read at each call.
    std::function<QCoro::Task<bool>(QString teamId, bool enabled)> setShareHistoryWithNewMembers;
};

// The modules page of the active workspace: one switch per module for its
// owner and admins, and the workspace's default of whether people who join
// later see its history. Both changes show at once and go back when refused.
class WorkspaceModulesSection : public QWidget
{
public:
    using Options = WorkspaceModulesOptions;

    explicit WorkspaceModulesSection(StateContainer& state, Options options = {}, QWidget* parent = nullptr);
    ~WorkspaceModulesSection() override;

    const std::optional<WorkspaceModule>& savingModule() const { return _savingModule; }
    bool savingHistory() const { return _savingHistory; }

    // Ignored without an active workspace, while another change is saved, or
    // for a module the viewer may not configure.
    [[nodiscard]] QCoro::Task<void> setModule(WorkspaceModule module, bool on);
    // Ignored while one is saved.
    [[nodiscard]] QCoro::Task<void> setShareHistory(bool on);

private:
    void scheduleBuild();
    void build();

    StateContainer* _state;
    Options _options;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    NextTurnCall _buildLater{this, [this] { build(); }};
    std::optional<WorkspaceModule> _savingModule;
    FocusSpot _focusToRestore; // where the focus goes back once the control takes it again
    bool _savingHistory = false;
};

} // namespace tolvik
