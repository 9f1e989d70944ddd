#include "screens/settings/workspace/workspace_modules_section.h"

#include "core/features/app_feature.h"
#include "core/features/feature_policy.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/teams/team.h"
#include "models/teams/team_enums.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/teams_session.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/workspace_settings_calls.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/focus_carry.h"
#include "widgets/ui/text/glyph_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kWorkspaceModulesCheckGlyph = 0xE06C;   // check
constexpr char32_t kWorkspaceModulesHistoryGlyph = 0xE1F5; // history
constexpr int kWorkspaceModulesMaxWidth = 640;

char32_t workspaceModuleGlyph(WorkspaceModule module)
{
    switch (module) {
    case WorkspaceModule::gamification:
        return 0xE373; // trophy
    case WorkspaceModule::goals:
        return 0xE180; // target
    case WorkspaceModule::dashboard:
        return 0xE1C1; // layout-dashboard
    case WorkspaceModule::calendar:
        return 0xE063; // calendar
    }
    return 0xE373;
}

SettingsText* workspaceModulesNote(const QString& text, QWidget* parent)
{
    auto* note = new SettingsText(text, SettingsText::Role::caption, {}, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setContentsMargins(16, 6, 16, 0);
    return note;
}

// A heading with the workspace's scope tag.
QWidget* workspaceModulesHeader(const QString& title, const QString& workspaceName, bool adminsOnly, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SectionLabel(title, SectionLabelDensity::panel, std::nullopt, box), 0, Qt::AlignVCenter);
    auto* tag = new ScopeTag(SettingScope::workspace, workspaceName, adminsOnly, box);
    tag->setObjectName(QStringLiteral("workspace-modules-scope"));
    line->addWidget(tag, 0, Qt::AlignVCenter);
    line->addStretch(1);
    return box;
}

} // namespace

QString workspaceModuleDescription(WorkspaceModule module)
{
    switch (module) {
    case WorkspaceModule::gamification:
        return QStringLiteral("XP, currency, Wallet, bounties, tracked time, paid-time rewards, task templates and Enrich");
    case WorkspaceModule::goals:
        return QStringLiteral("Goals, strategies and milestones by period and group");
    case WorkspaceModule::dashboard:
        return QStringLiteral("The Needs-you list: everything waiting on you in one place");
    case WorkspaceModule::calendar:
        return QStringLiteral("Meetings, calls and due tasks on one grid, and tracked time when Rewards and time is on");
    }
    return {};
}

std::optional<QString> workspaceModuleChannelNote(WorkspaceModule module, BuildChannel channel)
{
    if (moduleReachesChannel(module, channel))
        return std::nullopt;
    for (BuildChannel reached : kAllBuildChannels) {
        if (moduleReachesChannel(module, reached))
            return QStringLiteral("Appears only on the ") + buildChannelDisplayName(reached)
                   + QStringLiteral(" build channel.");
    }
    return std::nullopt;
}

WorkspaceModulesSection::WorkspaceModulesSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("workspace-modules"));
    if (!_options.setShareHistoryWithNewMembers)
        _options.setShareHistoryWithNewMembers = WorkspaceSettingsCalls::forWindow(state).setShareHistoryWithNewMembers;
    _column->setContentsMargins(0, 0, 0, 0);
    auto rebuild = [this](const auto&) { scheduleBuild(); };
    listen(state.read(activeWorkspaceTeamIdProvider), this, rebuild);
    listen(state.read(isActiveTeamAdminProvider), this, rebuild);
    listen(state.read(myTeamsProvider), this, rebuild);
    listen(state.read(workspaceModuleStateProvider), this, rebuild);
    listen(state.read(featurePolicyContextProvider), this, rebuild);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)), this, rebuild);
    build();
}

WorkspaceModulesSection::~WorkspaceModulesSection() = default;

void WorkspaceModulesSection::scheduleBuild()
{
    _buildLater.request();
}

void WorkspaceModulesSection::build()
{
    WorkspaceModulesView view;
    const std::optional<QString> activeId = _state->read(activeWorkspaceTeamIdProvider).state();
    if (activeId) {
        for (const Team& listed : _state->read(myTeamsProvider).state().teams) {
            if (listed.id == *activeId)
                view.team = listed;
        }
    }
    view.admin = _state->read(isActiveTeamAdminProvider).state();
    view.modules = _state->read(workspaceModuleStateProvider).state();
    view.channel = _state->read(featurePolicyContextProvider).state().channel;
    view.historyAllowed = _state->read(featurePolicyDecisionProvider(AppFeature::workspaceHistoryStart)).state().visible;
    view.savingModule = _savingModule;
    view.savingHistory = _savingHistory;
    QPointer<WorkspaceModulesSection> self(this);
    view.setModule = [self](WorkspaceModule module, bool on) {
        if (self)
            spawn(self->setModule(module, on), "settings.workspace module");
    };
    view.setShareHistory = [self](bool on) {
        if (self)
            spawn(self->setShareHistory(on), "settings.workspace history default");
    };
    const QWidget* frame = window();
    // A switched module rebuilds the page: the focus stays on the row just used.
    FocusSpot focus = focusSpotIn(_content);
    if (_focusToRestore.held() && QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()))
        focus = _focusToRestore;
    QWidget* next = buildWorkspaceModulesPage(view, floatingComposerClearance(frame ? frame->width() : width()), this);
    _column->addWidget(next);
    if (isVisible())
        next->show();
    if (_content)
        _content->hide();
    _focusToRestore = restoreFocusSpot(this, focus) ? FocusSpot() : focus;
    if (_content) {
        _column->removeWidget(_content);
        _content->deleteLater();
    }
    _content = next;
}

QWidget* buildWorkspaceModulesPage(const WorkspaceModulesView& view, int bottomInset, QWidget* parent)
{
    const std::optional<Team>& team = view.team;
    const bool personal = team && team->teamType == TeamType::personal;
    const QString name = team && !team->name.isEmpty() ? team->name : QStringLiteral("Workspace");
    const bool admin = view.admin;
    const bool mayEdit = personal || admin;
    const WorkspaceModuleState& modules = view.modules;

    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, bottomInset);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(kWorkspaceModulesMaxWidth);
    centre->addStretch(0);
    centre->addWidget(holder, 1, Qt::AlignTop);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    column->addWidget(workspaceModulesHeader(QStringLiteral("WORKSPACE MODULES"), name, !mayEdit, holder));
    auto* rows = new QWidget(holder);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    bool first = true;
    for (WorkspaceModule module : kAllWorkspaceModules) {
        if (!first)
            rowColumn->addWidget(new SettingsDivider(SettingsDividerInset::icon, rows));
        first = false;
        const bool on = modules.enabled.contains(module);
        const bool fixed = team && !modules.canConfigure(module);
        QString subtitle = workspaceModuleDescription(module);
        if (const std::optional<QString> note = workspaceModuleChannelNote(module, view.channel))
            subtitle += QLatin1Char('\n') + *note;
        QWidget* row = nullptr;
        if (fixed) {
            auto* title = new SettingsText(workspaceModuleLabel(module), SettingsText::Role::body, {}, rows);
            auto* check = new GlyphLabel(
                kWorkspaceModulesCheckGlyph, 18, [] { return currentTokens().color(ColorRole::Accent); }, rows);
            check->setObjectName(QStringLiteral("workspace-module-check"));
            row = new SettingsRow(title, new SettingsRowIcon(workspaceModuleGlyph(module), rows), subtitle, check,
                                  SettingsRow::defaultPadding(), rows);
        } else {
            SettingsSwitchRow::Options options;
            options.title = workspaceModuleLabel(module);
            options.icon = workspaceModuleGlyph(module);
            options.subtitle = subtitle;
            options.value = on;
            options.busy = view.savingModule == module;
            if (mayEdit && !view.savingModule && modules.canConfigure(module) && view.setModule) {
                const auto set = view.setModule;
                options.onChanged = [set, module](bool value) { set(module, value); };
            }
            row = new SettingsSwitchRow(std::move(options), rows);
        }
        row->setObjectName(QStringLiteral("workspace-module-") + workspaceModuleWire(module));
        rowColumn->addWidget(row);
    }
    column->addWidget(new SettingsCard(rows, holder));

    if (team) {
        QString note;
        if (personal)
            note = QStringLiteral("Rewards and time are always on in a personal workspace.");
        else if (mayEdit)
            note = QStringLiteral("Applies to everyone in ") + name + QStringLiteral(". A module's data stays when it is switched off.");
        else
            note = QStringLiteral("Managed by ") + name + QStringLiteral("'s admins for everyone here.");
        auto* label = workspaceModulesNote(note, holder);
        label->setObjectName(QStringLiteral("workspace-modules-note"));
        column->addWidget(label);
        if (!personal && view.historyAllowed) {
            column->addSpacing(16);
            column->addWidget(workspaceModulesHeader(QStringLiteral("NEW MEMBERS"), name, !admin, holder));
            SettingsSwitchRow::Options history;
            history.title = QStringLiteral("New members see workspace history");
            history.icon = kWorkspaceModulesHistoryGlyph;
            history.subtitle = QStringLiteral("Off: people you add see team docs, tasks and chats from the day they "
                                              "join. Anything shared with them directly still shows up.");
            history.tag = new AlphaTag(true);
            history.value = team->shareHistoryWithNewMembers;
            history.busy = view.savingHistory;
            if (admin && !view.savingHistory && view.setShareHistory)
                history.onChanged = view.setShareHistory;
            auto* historyRow = new SettingsSwitchRow(std::move(history), holder);
            historyRow->setObjectName(QStringLiteral("share-history-with-new-members"));
            column->addWidget(new SettingsCard(historyRow, holder));
            auto* historyNote = workspaceModulesNote(
                admin ? QStringLiteral("Applies to invites sent from now on. Each invite can still choose for itself.")
                      : QStringLiteral("Managed by ") + name + QStringLiteral("'s admins for everyone here."),
                holder);
            historyNote->setObjectName(QStringLiteral("share-history-note"));
            column->addWidget(historyNote);
        }
    } else {
        auto* waiting = workspaceModulesNote(QStringLiteral("Workspace settings will appear when the active workspace loads."),
                                             holder);
        waiting->setObjectName(QStringLiteral("workspace-modules-waiting"));
        column->addWidget(waiting);
    }
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QCoro::Task<void> WorkspaceModulesSection::setModule(WorkspaceModule module, bool on)
{
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId || _savingModule || !_state->read(workspaceModuleStateProvider).state().canConfigure(module))
        co_return;
    QPointer<WorkspaceModulesSection> self(this);
    _savingModule = module;
    scheduleBuild();
    std::optional<QString> failure;
    try {
        co_await _state->read(myTeamsProvider).setModule(*teamId, module, on);
    } catch (const std::exception& error) {
        failure = TeamsListNotifier::refusalText(error).value_or(QStringLiteral("Could not update workspace module"));
    }
    if (!self)
        co_return;
    self->_savingModule.reset();
    self->scheduleBuild();
    if (failure) {
        if (SnackBarHost* host = SnackBarHost::forWidget(self))
            host->show(SnackBarRequest{*failure, {}, {}, 4000});
    }
}

QCoro::Task<void> WorkspaceModulesSection::setShareHistory(bool on)
{
    const std::optional<QString> teamId = _state->read(activeWorkspaceTeamIdProvider).state();
    if (!teamId || _savingHistory)
        co_return;
    std::optional<bool> before;
    for (const Team& listed : _state->read(myTeamsProvider).state().teams) {
        if (listed.id == *teamId)
            before = listed.shareHistoryWithNewMembers;
    }
    if (!before)
        co_return;
    QPointer<WorkspaceModulesSection> self(this);
    // Taken now, so a refusal is undone even when the page has closed.
    QPointer<TeamsListNotifier> list(&_state->read(myTeamsProvider));
    _savingHistory = true;
    scheduleBuild();
    list->updateTeamShareHistoryWithNewMembers(*teamId, on);
    const auto save = _options.setShareHistoryWithNewMembers;
    bool saved = false;
    try {
        saved = co_await save(*teamId, on);
    } catch (const std::exception&) {
        // Told below like a refusal; the switch goes back.
        saved = false;
    }
    if (!saved && list)
        list->updateTeamShareHistoryWithNewMembers(*teamId, *before);
    if (!self)
        co_return;
    self->_savingHistory = false;
    self->scheduleBuild();
    if (!saved) {
        if (SnackBarHost* host = SnackBarHost::forWidget(self))
            host->show(SnackBarRequest{QStringLiteral("Could not update the workspace default"), {}, {}, 4000});
    }
}

} // namespace tolvik
