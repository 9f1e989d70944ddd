#include "screens/settings/agents/configured_agents_section.h"

#include "core/features/app_feature.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/configured_agents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace configured_agents_section_detail {

constexpr char32_t kConfiguredDismissGlyph = 0xE1B2; // x

ThemedLabel* configuredText(const QString& text, int weight, double size, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
                                  [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A menu row with a title and a description under it.
QWidget* configuredMenuRow(const QString& title, const QString& description, const QString& key)
{
    auto* row = new MenuRow(title);
    row->setObjectName(key);
    row->setSubtitle(description);
    return row;
}

} // namespace configured_agents_section_detail

QList<ConfiguredAgent> visibleConfiguredAgents(const ConfiguredAgentsState& state, const std::optional<QString>& userId,
                                               const AgentWorkspace& workspace)
{
    QList<ConfiguredAgent> visible;
    if (!userId || state.userId != userId)
        return visible;
    QStringList scopes;
    if (workspace.workspaceId)
        scopes.append(*workspace.workspaceId);
    for (const Team& group : workspace.groups)
        scopes.append(group.id);
    for (const ConfiguredAgent& agent : state.agents) {
        if (agent.kind == ConfiguredAgentKind::personal
            || (agent.workspaceId && scopes.contains(*agent.workspaceId)))
            visible.append(agent);
    }
    return visible;
}

QList<AgentSeatOption> agentSeatOptions(const AgentWorkspace& workspace)
{
    QList<AgentSeatOption> options;
    if (!workspace.workspaceId)
        return options;
    options.append({*workspace.workspaceId, workspace.workspaceName.value_or(QStringLiteral("Workspace"))});
    for (const Team& group : workspace.groups)
        options.append({group.id, group.name});
    return options;
}

ConfiguredAgentsSection::ConfiguredAgentsSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("configured-agents-section"));
    _outer = new QVBoxLayout(this);
    _outer->setContentsMargins(0, 0, 0, 0);
    listen(state.read(featurePolicyDecisionProvider(AppFeature::phase3Work)), this, [this](const auto&) { render(); });
    listen(state.read(configuredAgentsProvider), this, [this](const ConfiguredAgentsState&) { render(); });
    listen(state.read(agentWorkspaceProvider), this, [this](const AgentWorkspace&) {
        render();
        hydrate();
    });
    listen(state.read(configuredAgentsOwnerIdProvider), this, [this](const std::optional<QString>&) {
        render();
        hydrate();
    });
    render();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { hydrate(); });
}

ConfiguredAgentsSection::~ConfiguredAgentsSection() = default;

void ConfiguredAgentsSection::hydrate()
{
    if (!isShown())
        return;
    const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state();
    if (!user)
        return;
    const std::optional<QString> workspaceId = _state->read(agentWorkspaceProvider).state().workspaceId;
    if (_hydratedFor == workspaceId)
        return;
    _hydratedFor = workspaceId;
    spawn(_state->read(configuredAgentsProvider).hydrate(*user, workspaceId), "configured agents: hydrate");
}

void ConfiguredAgentsSection::render()
{
    const bool allowed = _state->read(featurePolicyDecisionProvider(AppFeature::phase3Work)).state().available;
    if (!allowed) {
        // Takes no space at all.
        delete _body;
        _body = nullptr;
        _newAgent = nullptr;
        _cards.clear();
        setVisible(false);
        return;
    }
    setVisible(true);
    if (!_body) {
        _body = new QWidget(this);
        new QVBoxLayout(_body);
        _body->layout()->setContentsMargins(0, 0, 0, 0);
        static_cast<QVBoxLayout*>(_body->layout())->setSpacing(12);
        _outer->addWidget(_body);
    }
    renderBody();
}

void ConfiguredAgentsSection::renderBody()
{
    using namespace configured_agents_section_detail;
    auto* column = static_cast<QVBoxLayout*>(_body->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && !qobject_cast<ConfiguredAgentCard*>(widget))
            widget->hide(), widget->deleteLater();
        delete item;
    }
    const ConfiguredAgentsState& state = _state->read(configuredAgentsProvider).state();
    const AgentWorkspace& workspace = _state->read(agentWorkspaceProvider).state();
    const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state();
    const QList<ConfiguredAgent> visible = visibleConfiguredAgents(state, user, workspace);
    const bool creating = state.creation && !state.creation->error;
    openLinkedAgent(visible);

    auto* heading = new QWidget(_body);
    auto* line = new QHBoxLayout(heading);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SectionLabel(QStringLiteral("YOUR AGENTS"), SectionLabelDensity::panel, std::nullopt, heading));
    line->addWidget(new AlphaTag(true, heading));
    line->addStretch(1);
    const bool menuForm = workspace.isAdmin && workspace.workspaceId && !workspace.isPersonal;
    auto makeButton = [creating, user]() {
        auto* button = new AppButton(QStringLiteral("New agent"));
        button->setSize(AppButtonSize::sm);
        button->setObjectName(QStringLiteral("configured-agent-new"));
        button->setLoading(creating);
        button->setInteractionEnabled(!creating && user.has_value());
        return button;
    };
    if (menuForm) {
        AnchoredMenuOptions options;
        options.align = MenuAlign::end;
        options.width = 240;
        QPointer<ConfiguredAgentsSection> self(this);
        const QString forWorkspace = QStringLiteral("For ") + workspace.workspaceName.value_or(QStringLiteral("the workspace"));
        auto* menu = new AnchoredMenu(
            [this, makeButton](AnchoredMenuController& controller) -> QWidget* {
                AppButton* button = makeButton();
                _newAgent = button;
                QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
                return button;
            },
            [self, forWorkspace](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                auto* personal = configuredMenuRow(QStringLiteral("Personal"), QStringLiteral("Yours, acting for you"),
                                                   QStringLiteral("configured-agent-new-personal"));
                QObject::connect(static_cast<AppInteraction*>(personal), &AppInteraction::tapped, personal, [self, &controller] {
                    controller.close();
                    if (self)
                        spawn(self->create(ConfiguredAgentKind::personal), "configured agents: create");
                });
                auto* shared = configuredMenuRow(forWorkspace, QStringLiteral("Owned by the workspace; its admins configure it"),
                                                 QStringLiteral("configured-agent-new-workspace"));
                QObject::connect(static_cast<AppInteraction*>(shared), &AppInteraction::tapped, shared, [self, &controller] {
                    controller.close();
                    if (self)
                        spawn(self->create(ConfiguredAgentKind::workspace), "configured agents: create");
                });
                rows << personal << shared;
                return rows;
            },
            options, heading);
        line->addWidget(menu);
    } else {
        AppButton* button = makeButton();
        button->setParent(heading);
        _newAgent = button;
        connect(button, &AppInteraction::tapped, this,
                [this] { spawn(create(ConfiguredAgentKind::personal), "configured agents: create"); });
        line->addWidget(button);
    }
    column->addWidget(heading);
    column->addWidget(configuredText(
        QStringLiteral("An agent with a job. Its brief says what it is for, and it sits in the rooms of the teams you pick, reading every conversation there. A brief never widens what it may read or do."),
        AppleTypography::regular(), 13, ColorRole::TextSecondary, _body));

    if (state.error && visible.isEmpty()) {
        auto* failure = new SettingsLoadFailure(QStringLiteral("Couldn't load your agents. ") + *state.error, state.loading,
                                                true, _body);
        failure->setObjectName(QStringLiteral("configured-agents-failure"));
        if (failure->retryButton())
            failure->retryButton()->setInteractionEnabled(user.has_value() && !state.loading);
        connect(failure, &SettingsLoadFailure::retryRequested, this, [this] {
            const std::optional<QString> owner = _state->read(configuredAgentsOwnerIdProvider).state();
            if (owner)
                spawn(_state->read(configuredAgentsProvider).refresh(*owner, _state->read(agentWorkspaceProvider).state().workspaceId),
                      "configured agents: retry");
        });
        column->addWidget(failure);
    }

    const QList<AgentSeatOption> seats = agentSeatOptions(workspace);
    QHash<QString, QPointer<ConfiguredAgentCard>> kept;
    for (const ConfiguredAgent& agent : visible) {
        ConfiguredAgentCard::Inputs inputs{agent, seats, _expanded == agent.actorId, _focus == agent.actorId};
        QPointer<ConfiguredAgentCard> card = _cards.value(agent.actorId);
        if (card) {
            card->setInputs(inputs);
        } else {
            card = new ConfiguredAgentCard(*_state, inputs, _body);
            const QString actorId = agent.actorId;
            connect(card, &ConfiguredAgentCard::toggled, this, [this, actorId] { toggle(actorId); });
        }
        kept.insert(agent.actorId, card);
        column->addWidget(card);
        card->show();
    }
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value())
            it.value()->hide(), it.value()->deleteLater();
    }
    _cards = kept;

    if (state.creation) {
        auto* creation = new QWidget;
        creation->setObjectName(QStringLiteral("configured-agent-creation"));
        auto* box = new QVBoxLayout(creation);
        box->setContentsMargins(12, 10, 12, 10);
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new AssistantAvatar(32, std::nullopt, std::nullopt, creation));
        row->addWidget(configuredText(QStringLiteral("New agent"), AppleTypography::semibold(), 14, ColorRole::TextPrimary, creation), 1);
        if (!state.creation->error) {
            auto* spinner = new AppSpinner(AppSpinnerSize::xs, creation);
            spinner->setAccessibleName(QStringLiteral("Creating agent"));
            row->addWidget(spinner);
        } else {
            auto* retry = new AppButton(QStringLiteral("Retry"), creation);
            retry->setVariant(AppButtonVariant::ghost);
            retry->setSize(AppButtonSize::sm);
            retry->setObjectName(QStringLiteral("configured-agent-creation-retry"));
            retry->setInteractionEnabled(user.has_value());
            connect(retry, &AppInteraction::tapped, this, [this] { spawn(retryCreate(), "configured agents: retry create"); });
            row->addWidget(retry);
            auto* dismiss = new AppIconButton(kConfiguredDismissGlyph, QStringLiteral("Dismiss"), creation);
            dismiss->setObjectName(QStringLiteral("configured-agent-creation-dismiss"));
            connect(dismiss, &AppInteraction::tapped, this, [this] { _state->read(configuredAgentsProvider).dismissCreation(); });
            row->addWidget(dismiss);
        }
        box->addLayout(row);
        if (state.creation->error)
            box->addWidget(configuredText(QStringLiteral("Couldn't create it. ") + *state.creation->error,
                                          AppleTypography::regular(), 12, ColorRole::Error, creation));
        column->addWidget(new SettingsCard(creation, _body));
    }

    if (visible.isEmpty() && !state.creation && !state.error) {
        auto* empty = configuredText(!state.hydrated || state.loading ? QStringLiteral("Loading…")
                                                                      : QStringLiteral("No agents yet."),
                                     AppleTypography::regular(), 13, ColorRole::TextSecondary, _body);
        empty->setObjectName(QStringLiteral("configured-agents-empty"));
        column->addWidget(empty);
    }
}

void ConfiguredAgentsSection::openLinkedAgent(const QList<ConfiguredAgent>& visible)
{
    if (_linkedOpened || !_options.agentId)
        return;
    const QString linked = *_options.agentId;
    const bool listed = std::any_of(visible.cbegin(), visible.cend(),
                                    [&](const ConfiguredAgent& agent) { return agent.actorId == linked; });
    if (!listed)
        return;
    _linkedOpened = true;
    _expanded = linked;
    QPointer<ConfiguredAgentsSection> self(this);
    QTimer::singleShot(0, this, [self, linked] {
        if (!self || !self->_options.scrollArea)
            return;
        if (ConfiguredAgentCard* card = self->card(linked)) {
            QScrollArea* scroll = self->_options.scrollArea;
            const QPoint at = card->mapTo(scroll->widget(), QPoint(0, card->height() / 2));
            scroll->verticalScrollBar()->setValue(at.y() - scroll->viewport()->height() / 2);
        }
    });
}

void ConfiguredAgentsSection::toggle(const QString& actorId)
{
    _focus.reset();
    if (_expanded == actorId)
        _expanded.reset();
    else
        _expanded = actorId;
    // Queued: the header that was tapped is rebuilt by the render.
    QTimer::singleShot(0, this, [this] {
        if (_body)
            renderBody();
    });
}

void ConfiguredAgentsSection::opened(const QString& actorId)
{
    _expanded = actorId;
    _focus = actorId;
    if (_body)
        renderBody();
}

QCoro::Task<void> ConfiguredAgentsSection::create(ConfiguredAgentKind kind)
{
    const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state();
    if (!user)
        co_return;
    const std::optional<QString> teamId =
        kind == ConfiguredAgentKind::workspace ? _state->read(agentWorkspaceProvider).state().workspaceId : std::nullopt;
    QPointer<ConfiguredAgentsSection> self(this);
    const std::optional<QString> actorId = co_await _state->read(configuredAgentsProvider).create(*user, kind, teamId);
    if (actorId && self)
        self->opened(*actorId);
}

QCoro::Task<void> ConfiguredAgentsSection::retryCreate()
{
    const std::optional<QString> user = _state->read(configuredAgentsOwnerIdProvider).state();
    if (!user)
        co_return;
    QPointer<ConfiguredAgentsSection> self(this);
    const std::optional<QString> actorId = co_await _state->read(configuredAgentsProvider).retryCreate(*user);
    if (actorId && self)
        self->opened(*actorId);
}

} // namespace tolvik
