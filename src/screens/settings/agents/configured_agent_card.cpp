#include "screens/settings/agents/configured_agent_card.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/configured_agents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/settings/agents/agent_skills_panel.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "screens/settings/document_text_setting.h"
#include "widgets/feature_layout/save_status_indicator.h"
#include "widgets/library/library_chip.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace configured_agent_card_detail {

constexpr char32_t kAgentCardChevronGlyph = 0xE06D;   // chevron-down
constexpr char32_t kAgentCardChevronUpGlyph = 0xE070; // chevron-up
constexpr char32_t kAgentCardRemoveGlyph = 0xE1B2;  // x

ThemedLabel* agentCardText(const QString& text, int weight, double size, ColorRole role, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
                                  [role] { return currentTokens().color(role); }, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void agentCardClear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide(), widget->deleteLater();
        if (QLayout* inner = item->layout()) {
            agentCardClear(inner);
            delete inner;
        } else {
            delete item;
        }
    }
}

void agentCardSnack(SnackBarHost* host, const QString& text)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace configured_agent_card_detail

QString agentModelProviderName(const QString& provider)
{
    if (provider == QLatin1String("gemini"))
        return QStringLiteral("Google Gemini");
    if (provider == QLatin1String("anthropic"))
        return QStringLiteral("Anthropic");
    if (provider == QLatin1String("openai"))
        return QStringLiteral("OpenAI");
    if (provider == QLatin1String("fireworks"))
        return QStringLiteral("Fireworks");
    if (provider == QLatin1String("assemblyai"))
        return QStringLiteral("AssemblyAI");
    return provider;
}

// ---- the name field

AgentAutosaveText::AgentAutosaveText(const QString& initial, bool readOnly, int maxLength, QString label,
                                     bool takeFocus, QWidget* parent)
    : QWidget(parent), _initial(initial), _maxLength(maxLength), _input(new AppInput(AppInputVariant::standard, 1, this)),
      _timer(std::make_unique<TimerHandle>())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_input);
    _input->setText(initial);
    _input->setReadOnly(readOnly);
    _input->editor()->setAccessibleName(label);
    connect(_input, &AppInput::textChanged, this, [this](const QString& text) {
        _input->setErrorText(validate(text).value_or(QString()));
        _timer->cancel();
        QPointer<AgentAutosaveText> self(this);
        *_timer = Scheduler::instance().singleShot(kDelayMs, [self] {
            if (self)
                self->flush();
        });
    });
    connect(_input, &AppInput::submitted, this, [this] { flush(); });
    connect(_input, &AppInput::editingComplete, this, [this] { flush(); });
    if (takeFocus && !readOnly) {
        QPointer<AppInput> input(_input);
        QMetaObject::invokeMethod(this, [input] {
            if (!input)
                return;
            input->editor()->setFocus(Qt::OtherFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(input->editor()))
                line->selectAll();
        }, Qt::QueuedConnection);
    }
}

AgentAutosaveText::~AgentAutosaveText()
{
    // A change never flushed is dropped.
    _timer->cancel();
}

std::optional<QString> AgentAutosaveText::validate(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A name is required");
    if (trimmed.size() > _maxLength)
        return QStringLiteral("At most ") + QString::number(_maxLength) + QStringLiteral(" characters");
    return std::nullopt;
}

QString AgentAutosaveText::errorText() const
{
    return validate(_input->text()).value_or(QString());
}

void AgentAutosaveText::setInitial(const QString& initial)
{
    _initial = initial;
    if (!_input->hasFieldFocus() && _input->text() != initial)
        _input->setText(initial);
}

void AgentAutosaveText::flush()
{
    _timer->cancel();
    const QString trimmed = _input->text().trimmed();
    if (validate(trimmed) || trimmed == _initial.trimmed())
        return;
    Q_EMIT committed(trimmed);
}

// ---- the card

ConfiguredAgentCard::ConfiguredAgentCard(StateContainer& state, Inputs inputs, QWidget* parent)
    : QWidget(parent), _state(&state), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("configured-agent-") + _inputs.agent.actorId);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(12, 10, 12, 10);
    _column->setSpacing(8);
    outer->addWidget(new SettingsCard(body, this));
    listen(state.read(configuredAgentsProvider), this, [this](const ConfiguredAgentsState&) { render(); });
    listen(state.read(agentModelOptionsProvider), this, [this](const QList<AgentModelOption>&) { renderRest(); });
    render();
}

ConfiguredAgentCard::~ConfiguredAgentCard() = default;

std::optional<QString> ConfiguredAgentCard::owner() const
{
    return _state->read(configuredAgentsOwnerIdProvider).state();
}

void ConfiguredAgentCard::setInputs(Inputs inputs)
{
    const bool editorChanges = inputs.expanded != _inputs.expanded;
    _inputs = std::move(inputs);
    if (editorChanges) {
        delete _editor;
        _editor = nullptr;
        _name = nullptr;
        _brief = nullptr;
        _rest = nullptr;
    }
    render();
}

void ConfiguredAgentCard::sendPatch(ConfiguredAgentPatch patch)
{
    const std::optional<QString> user = owner();
    if (!user)
        return;
    spawn(_state->read(configuredAgentsProvider).update(*user, _inputs.agent.actorId, std::move(patch)),
          "configured agent card: save a field");
}

QString ConfiguredAgentCard::modelLabel(const std::optional<QString>& model, const QList<AgentModelOption>& options,
                                        bool loaded)
{
    if (!model)
        return QStringLiteral("Default model");
    for (const AgentModelOption& option : options) {
        if (option.id == *model)
            return option.label;
    }
    if (!loaded || options.isEmpty())
        return *model;
    return *model + QStringLiteral(" (unavailable)");
}

void ConfiguredAgentCard::render()
{
    renderHeader();
    if (!_inputs.expanded)
        return;
    if (!_editor)
        renderEditor();
    else {
        _name->setInitial(_inputs.agent.name);
        // The stored draft goes back in so a new copy does not replace what is being typed.
        const ConfiguredAgentsState& agents = _state->read(configuredAgentsProvider).state();
        const QString actorId = _inputs.agent.actorId;
        _brief->setDocument(_inputs.agent.brief, agents.briefDrafts.contains(actorId)
                                                     ? std::optional<QString>(agents.briefDrafts.value(actorId))
                                                     : std::nullopt);
    }
    renderRest();
}

void ConfiguredAgentCard::renderHeader()
{
    using namespace configured_agent_card_detail;
    const ConfiguredAgent& agent = _inputs.agent;
    const ConfiguredAgentsState& state = _state->read(configuredAgentsProvider).state();
    const SaveState save = state.saves.contains(agent.actorId) ? state.saves.value(agent.actorId).state : SaveState{};
    delete _header;
    delete _errorLine;
    _errorLine = nullptr;

    auto* header = new Pressable;
    header->setObjectName(QStringLiteral("configured-agent-header-") + agent.actorId);
    header->setAccessibleName(agent.name.isEmpty() ? QStringLiteral("New agent") : agent.name);
    header->setAccessibleDescription(_inputs.expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    connect(header, &AppInteraction::tapped, this, [this] { Q_EMIT toggled(); });
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AssistantAvatar(32, agent.actorId, std::nullopt, content));
    auto* name = agentCardText(agent.name.isEmpty() ? QStringLiteral("New agent") : agent.name, AppleTypography::semibold(),
                               14, ColorRole::TextPrimary, content);
    // Takes the free width; a long name is clipped rather than widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setMinimumWidth(40);
    line->addWidget(name, 1);
    const bool workspace = agent.kind == ConfiguredAgentKind::workspace;
    line->addWidget(TagPill::tinted(currentTokens().color(workspace ? ColorRole::Accent : ColorRole::TextSecondary),
                                    workspace ? QStringLiteral("Workspace") : QStringLiteral("Personal"), {}, content));
    if (agent.canEdit && (_inputs.expanded || save.status != SaveStatus::idle)) {
        auto* indicator = new SaveStatusIndicator(save, content);
        indicator->setObjectName(QStringLiteral("configured-agent-save-") + agent.actorId);
        indicator->setRetryable(owner().has_value());
        connect(indicator, &SaveStatusIndicator::retryRequested, this, [this] {
            if (const std::optional<QString> user = owner())
                spawn(_state->read(configuredAgentsProvider).retry(*user, _inputs.agent.actorId),
                      "configured agent card: retry");
        });
        line->addWidget(indicator);
    }
    // Half a turn while open.
    auto* chevron = new GlyphLabel(_inputs.expanded ? kAgentCardChevronUpGlyph : kAgentCardChevronGlyph, 14,
                                   [] { return currentTokens().ink(50); }, content);
    chevron->setObjectName(QStringLiteral("configured-agent-chevron-") + agent.actorId);
    line->addWidget(chevron);
    header->setContent(content);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _header = header;
    _column->insertWidget(0, header);

    if (save.status == SaveStatus::error && save.message) {
        _errorLine = agentCardText(QStringLiteral("Couldn't save. ") + *save.message, AppleTypography::regular(), 12,
                                   ColorRole::Error, nullptr);
        _errorLine->setObjectName(QStringLiteral("configured-agent-error-") + agent.actorId);
        _column->insertWidget(1, _errorLine);
    }
}

void ConfiguredAgentCard::renderEditor()
{
    const ConfiguredAgent& agent = _inputs.agent;
    const bool editable = agent.canEdit;
    const bool briefEditable = agent.canEdit && agent.briefCanEdit;
    _editor = new QWidget;
    _editor->setObjectName(QStringLiteral("configured-agent-editor-") + agent.actorId);
    _editorColumn = new QVBoxLayout(_editor);
    _editorColumn->setContentsMargins(0, 4, 0, 0);
    _editorColumn->setSpacing(8);
    if (!editable)
        _editorColumn->addWidget(new SettingsFieldNote(QStringLiteral("Only its owner or a workspace admin can change it."),
                                                       false, _editor));
    _editorColumn->addWidget(new SettingsFieldLabel(QStringLiteral("Name"), _editor));
    _name = new AgentAutosaveText(agent.name, !editable, 60, QStringLiteral("Name"), _inputs.focusName, _editor);
    _name->setObjectName(QStringLiteral("configured-agent-name-") + agent.actorId);
    connect(_name, &AgentAutosaveText::committed, this, [this](const QString& text) {
        ConfiguredAgentPatch patch;
        patch.displayName = text;
        sendPatch(patch);
    });
    _editorColumn->addWidget(_name);

    _editorColumn->addWidget(new SettingsFieldLabel(QStringLiteral("Brief"), _editor));
    const ConfiguredAgentsState& state = _state->read(configuredAgentsProvider).state();
    DocumentTextSetting::Options brief;
    brief.keyPrefix = QStringLiteral("configured-agent-brief");
    brief.id = agent.actorId;
    brief.document = agent.brief;
    brief.limit = 2000;
    brief.accessibleLabel = QStringLiteral("Brief");
    brief.placeholder = editable ? QStringLiteral("What it is for and how it should work, e.g. screen every CV in #hiring against the rubric and post a summary.")
                                 : QStringLiteral("No brief yet.");
    brief.conflictText = QStringLiteral("Someone changed this brief meanwhile. Save again to replace it with your text.");
    brief.fallbackTitle = QStringLiteral("The brief page");
    brief.editable = briefEditable;
    QPointer<StateContainer> container(_state);
    const QString actorId = agent.actorId;
    if (briefEditable) {
        if (state.briefDrafts.contains(actorId))
            brief.draft = state.briefDrafts.value(actorId);
        brief.onDraft = [container, actorId](const std::optional<QString>& text) {
            if (!container)
                return;
            if (const std::optional<QString> user = container->read(configuredAgentsOwnerIdProvider).state())
                container->read(configuredAgentsProvider).setBriefDraft(*user, actorId, text);
        };
    }
    brief.save = [container, actorId](QString text) -> QCoro::Task<BriefSaveResult> {
        const std::optional<QString> user =
            container ? container->read(configuredAgentsOwnerIdProvider).state() : std::nullopt;
        if (!user)
            return []() -> QCoro::Task<BriefSaveResult> { co_return BriefSaveResult{}; }();
        return container->read(configuredAgentsProvider).saveBrief(*user, actorId, std::move(text));
    };
    _brief = new DocumentTextSetting(brief, _editor);
    connect(_brief, &DocumentTextSetting::openRequested, this, [this](const QString& documentId) {
        if (RouterView* router = routerViewAbove(this))
            router->go(documentRoute(documentId));
    });
    _editorColumn->addWidget(_brief);
    _rest = new QWidget(_editor);
    _editorColumn->addWidget(_rest);
    new QVBoxLayout(_rest);
    _rest->layout()->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_editor);
}

void ConfiguredAgentCard::renderRest()
{
    using namespace configured_agent_card_detail;
    if (!_rest)
        return;
    auto* column = static_cast<QVBoxLayout*>(_rest->layout());
    agentCardClear(column);
    column->setSpacing(8);
    const ConfiguredAgent& agent = _inputs.agent;
    const bool editable = agent.canEdit;
    const ConfiguredAgentsState& state = _state->read(configuredAgentsProvider).state();
    if (state.writtenBriefs.contains(agent.actorId)) {
        auto* written = new SettingsFieldNote(QStringLiteral("Written from the imported skills — edit it any time"), false, _rest);
        written->setObjectName(QStringLiteral("configured-agent-brief-written-") + agent.actorId);
        column->addWidget(written);
    }

    column->addWidget(new SettingsFieldLabel(QStringLiteral("Sits in the rooms of"), _rest));
    if (_inputs.seats.isEmpty()) {
        column->addWidget(new SettingsFieldNote(QStringLiteral("No teams in this workspace yet."), false, _rest));
    } else {
        auto* chips = new WrapRow(6, _rest);
        const bool full = agent.seatTeamIds.size() >= kMaxSeats;
        for (const AgentSeatOption& seat : _inputs.seats) {
            const bool selected = agent.seatTeamIds.contains(seat.teamId);
            auto* chip = new LibraryChip(seat.label, selected, chips);
            chip->setObjectName(QStringLiteral("configured-agent-team-") + seat.teamId);
            chip->setInteractionEnabled(editable && (selected || !full));
            const QString teamId = seat.teamId;
            connect(chip, &AppInteraction::tapped, this, [this, teamId, selected] {
                ConfiguredAgentPatch patch;
                QStringList seats = _inputs.agent.seatTeamIds;
                if (selected)
                    seats.removeAll(teamId);
                else
                    seats.append(teamId);
                patch.seatTeamIds = seats;
                sendPatch(patch);
            });
            chips->add(chip);
        }
        column->addWidget(chips);
        column->addWidget(new SettingsFieldNote(
            QStringLiteral("Teams you are in. It joins their rooms you are in now and their new rooms; removing a team does not take it out of a room."),
            false, _rest));
    }

    column->addWidget(new SettingsFieldLabel(QStringLiteral("Model"), _rest));
    AgentModelOptionsNotifier& models = _state->read(agentModelOptionsProvider);
    const QList<AgentModelOption> options = models.state();
    const QString shown = modelLabel(agent.model, options, models.loaded());
    if (!editable) {
        auto* plain = agentCardText(shown, AppleTypography::regular(), 13, ColorRole::TextPrimary, _rest);
        plain->setObjectName(QStringLiteral("configured-agent-model-text-") + agent.actorId);
        column->addWidget(plain);
    } else {
        AnchoredMenuOptions menuOptions;
        menuOptions.align = MenuAlign::start;
        menuOptions.width = 300;
        QPointer<ConfiguredAgentCard> self(this);
        auto* menu = new AnchoredMenu(
            [shown, actorId = agent.actorId](AnchoredMenuController& controller) -> QWidget* {
                auto* trigger = new AppButton(shown);
                trigger->setVariant(AppButtonVariant::ghost);
                trigger->setSize(AppButtonSize::sm);
                trigger->setTrailingIcon(kAgentCardChevronGlyph);
                trigger->setObjectName(QStringLiteral("configured-agent-model-") + actorId);
                QObject::connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
                return trigger;
            },
            [self, options](AnchoredMenuController& controller) {
                QList<QWidget*> rows;
                if (!self)
                    return rows;
                const QString current = self->_inputs.agent.model.value_or(QString());
                auto pickRow = [&](const QString& label, const QString& id) {
                    auto* row = new MenuRow(label);
                    row->setSelected(id == current);
                    row->setObjectName(QStringLiteral("configured-agent-model-option-") + (id.isEmpty() ? QStringLiteral("default") : id));
                    QObject::connect(row, &AppInteraction::tapped, row, [self, id, &controller] {
                        controller.close();
                        if (!self || id == self->_inputs.agent.model.value_or(QString()))
                            return;
                        ConfiguredAgentPatch patch;
                        patch.model = id;
                        self->sendPatch(patch);
                    });
                    rows << row;
                };
                pickRow(QStringLiteral("Default model"), QString());
                QStringList providers;
                for (const AgentModelOption& option : options)
                    if (!providers.contains(option.provider))
                        providers.append(option.provider);
                for (const QString& provider : providers) {
                    rows << agentCardText(agentModelProviderName(provider), AppleTypography::semibold(), 11,
                                          ColorRole::TextSecondary, nullptr);
                    for (const AgentModelOption& option : options)
                        if (option.provider == provider)
                            pickRow(option.label, option.id);
                }
                return rows;
            },
            menuOptions, _rest);
        column->addWidget(menu, 0, Qt::AlignLeft);
    }

    column->addWidget(new SettingsFieldLabel(QStringLiteral("Skills"), _rest));
    if (!editable && agent.skillTags.isEmpty()) {
        column->addWidget(agentCardText(QStringLiteral("No skills."), AppleTypography::regular(), 13,
                                        ColorRole::TextSecondary, _rest));
    } else if (!agent.skillTags.isEmpty()) {
        auto* chips = new WrapRow(6, _rest);
        for (const QString& tag : agent.skillTags) {
            auto* chip = new QWidget(chips);
            chip->setObjectName(QStringLiteral("configured-agent-skill-") + tag);
            auto* line = new QHBoxLayout(chip);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(2);
            auto* label = new LibraryChip(tag, false, chip);
            label->setInteractionEnabled(false);
            line->addWidget(label);
            if (editable) {
                auto* remove = new AppIconButton(kAgentCardRemoveGlyph, QStringLiteral("Remove ") + tag, chip);
                remove->setBoxSize(20);
                remove->setIconSize(12);
                remove->setObjectName(QStringLiteral("configured-agent-skill-remove-") + tag);
                connect(remove, &AppInteraction::tapped, this, [this, tag] {
                    ConfiguredAgentPatch patch;
                    QStringList tags = _inputs.agent.skillTags;
                    tags.removeAll(tag);
                    patch.skillTags = tags;
                    sendPatch(patch);
                });
                line->addWidget(remove);
            }
            chips->add(chip);
        }
        column->addWidget(chips);
    }
    if (editable) {
        auto* add = new AppButton(QStringLiteral("Add skills"), _rest);
        add->setVariant(AppButtonVariant::ghost);
        add->setSize(AppButtonSize::sm);
        add->setObjectName(QStringLiteral("configured-agent-add-skills-") + agent.actorId);
        add->setInteractionEnabled(agent.skillTags.size() < kMaxSkillTags);
        connect(add, &AppInteraction::tapped, this, [this] {
            spawn(showAgentSkillsPanel(this, *_state, _inputs.agent), "configured agent card: add skills");
        });
        column->addWidget(add, 0, Qt::AlignLeft);

        auto* archiveButton = new AppButton(QStringLiteral("Archive"), _rest);
        archiveButton->setVariant(AppButtonVariant::ghost);
        archiveButton->setSize(AppButtonSize::sm);
        archiveButton->setForegroundColor(currentTokens().color(ColorRole::Error));
        archiveButton->setObjectName(QStringLiteral("configured-agent-archive-") + agent.actorId);
        archiveButton->setInteractionEnabled(owner().has_value());
        connect(archiveButton, &AppInteraction::tapped, this, [this] { spawn(archive(), "configured agent card: archive"); });
        column->addWidget(archiveButton, 0, Qt::AlignLeft);
    }
}

QCoro::Task<void> ConfiguredAgentCard::archive()
{
    using namespace configured_agent_card_detail;
    // Taken before anything is awaited: the card leaves with the agent.
    QPointer<SnackBarHost> host(SnackBarHost::forWidget(this));
    const std::optional<QString> actingUser = owner();
    if (!actingUser)
        co_return;
    QPointer<StateContainer> container(_state);
    QPointer<ConfiguredAgentsNotifier> agents(&_state->read(configuredAgentsProvider));
    const QString actorId = _inputs.agent.actorId;
    const std::optional<QString> failure = co_await agents->archive(*actingUser, actorId);
    if (failure) {
        agentCardSnack(host, QStringLiteral("Couldn't archive the agent. ") + *failure);
        co_return;
    }
    if (!host)
        co_return;
    const QString user = *actingUser;
    showUndoSnackBar(host, QStringLiteral("Agent archived"), [container, agents, user, actorId]() -> QCoro::Task<std::optional<QString>> {
        // Undo belongs to the account that archived; after a switch it does nothing.
        const std::optional<QString> now =
            container ? container->read(configuredAgentsOwnerIdProvider).state() : std::nullopt;
        if (!agents || now != user)
            co_return std::nullopt;
        const std::optional<QString> refused = co_await agents->restore(user, actorId);
        if (refused)
            co_return QStringLiteral("Couldn't restore the agent. ") + *refused;
        co_return std::nullopt;
    });
}

} // namespace tolvik
