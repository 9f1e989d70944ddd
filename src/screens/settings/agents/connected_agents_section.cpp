#include "screens/settings/agents/connected_agents_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/agents/connected_agents_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/agents/browser_extension_pairing.h"
#include "screens/settings/agents/browser_extension_card.h"
#include "screens/settings/agents/configured_agents_section.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/agents/question_fields.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/one_time_secret.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

namespace connected_agents_detail {

constexpr char32_t kConnectedPlusGlyph = 0xE13D;    // plus
constexpr char32_t kConnectedRefreshGlyph = 0xE145; // refresh-cw
constexpr char32_t kConnectedAgentGlyph = 0xE1BB;   // bot
constexpr char32_t kConnectedRemoveGlyph = 0xE18D;  // trash-2

struct ScopeChoice
{
    const char* scope;
    const char* title;
    const char* subtitle;
};

constexpr ScopeChoice kScopeChoices[] = {
    {kAgentScopeRead, "Read", "See what you can see"},
    {kAgentScopeWrite, "Write", "Create and change tasks and documents"},
    {kAgentScopeMessage, "Message", "Post messages as itself"},
};

ThemedLabel* connectedText(const QString& text, int weight, double size, std::function<QColor()> color,
                           QWidget* parent)
{
    auto* label = new ThemedLabel(text, [weight, size] { return AppleTypography::role(weight, size).toFont(); },
                                  std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor connectedInk()
{
    return currentTokens().color(ColorRole::TextPrimary);
}

QColor connectedMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

QColor connectedError()
{
    return currentTokens().color(ColorRole::Error);
}

void connectedSnack(QWidget* context, const QString& text)
{
    if (SnackBarHost* host = context ? SnackBarHost::forWidget(context) : nullptr)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace connected_agents_detail

QString connectedCredentialTitle(const AgentCredential& credential)
{
    const QString key = credential.prefix + QStringLiteral("…");
    return credential.name.isEmpty() ? key : credential.name + QStringLiteral("  ") + key;
}

QString connectedCredentialDetails(const AgentCredential& credential)
{
    QStringList scopes;
    for (QString scope : normaliseAgentScopes(credential.scopes)) {
        const qsizetype at = scope.indexOf(QLatin1String("brisko:"));
        if (at >= 0)
            scope.remove(at, 7);
        scopes.append(scope);
    }
    QStringList items{scopes.join(QStringLiteral(", "))};
    items.append(credential.lastUsedAt ? QStringLiteral("used ") + formatDate(*credential.lastUsedAt, QStringLiteral("yMMMd"))
                                       : QStringLiteral("never used"));
    if (credential.expiresAt)
        items.append(QStringLiteral("expires ") + formatDate(*credential.expiresAt, QStringLiteral("yMMMd")));
    if (credential.device)
        items.append(*credential.device);
    return items.join(QStringLiteral(" · "));
}

QString connectedCredentialRevokeTitle(const AgentCredential& credential)
{
    return QStringLiteral("Revoke ") + (credential.name.isEmpty() ? credential.prefix : credential.name)
           + QLatin1Char('?');
}

// ---- the key form

ConnectedAgentKeyForm::ConnectedAgentKeyForm(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _chosen({QString::fromLatin1(kAgentScopeRead)})
{
    using namespace connected_agents_detail;
    setObjectName(QStringLiteral("connected-agents-key-form"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    _name = new AppInput(AppInputVariant::standard, 1, this);
    _name->setObjectName(QStringLiteral("connected-agents-key-name"));
    _name->setLabel(_options.fieldLabel);
    if (auto* line = qobject_cast<QLineEdit*>(_name->editor()))
        line->setMaxLength(kNameMaxChars);
    connect(_name, &AppInput::textChanged, this, [this] { render(); });
    connect(_name, &AppInput::submitted, this, [this] {
        if (canSubmit())
            spawn(submit(), "connected agents: submit the key form");
    });
    column->addWidget(_name);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Scopes"), this));
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    _rowsColumn->setSpacing(2);
    column->addLayout(_rowsColumn);
    _error = new SettingsFieldNote(QString(), true, this);
    _error->setObjectName(QStringLiteral("connected-agents-key-error"));
    _error->hide();
    column->addWidget(_error);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"), this);
    _cancel->setVariant(AppButtonVariant::ghost);
    _cancel->setSize(AppButtonSize::sm);
    _cancel->setObjectName(QStringLiteral("connected-agents-key-cancel"));
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (_options.onCancel)
            _options.onCancel();
    });
    _submit = new AppButton(_options.submitLabel, this);
    _submit->setSize(AppButtonSize::sm);
    _submit->setObjectName(QStringLiteral("connected-agents-key-submit"));
    connect(_submit, &AppInteraction::tapped, this, [this] { spawn(submit(), "connected agents: submit the key form"); });
    actions->addWidget(_cancel);
    actions->addWidget(_submit);
    column->addLayout(actions);
    column->addStretch(1);
    render();
}

QString ConnectedAgentKeyForm::errorText() const
{
    return _error->isHidden() ? QString() : _error->text();
}

bool ConnectedAgentKeyForm::canSubmit() const
{
    return !_submitting && !_chosen.isEmpty() && (!_options.nameRequired || !_name->text().trimmed().isEmpty());
}

void ConnectedAgentKeyForm::toggleScope(const QString& scope)
{
    if (_submitting)
        return;
    if (!_chosen.remove(scope))
        _chosen.insert(scope);
    render();
}

void ConnectedAgentKeyForm::render()
{
    using namespace connected_agents_detail;
    for (ChoiceRow* row : std::as_const(_rows))
        delete row;
    _rows.clear();
    for (const ScopeChoice& choice : kScopeChoices) {
        const QString scope = QString::fromLatin1(choice.scope);
        ChoiceRow::Inputs inputs;
        inputs.label = QString::fromLatin1(choice.title);
        inputs.detail = QString::fromLatin1(choice.subtitle);
        inputs.selected = _chosen.contains(scope);
        inputs.multiSelect = true;
        inputs.tapOffered = !_submitting;
        auto* row = new ChoiceRow(inputs, this);
        // Queued, so the row that was tapped is not deleted under its own tap.
        connect(row, &AppInteraction::tapped, this, [this, scope] { toggleScope(scope); }, Qt::QueuedConnection);
        row->setObjectName(QStringLiteral("connected-agents-scope-") + scope.section(QLatin1Char(':'), 1));
        _rowsColumn->addWidget(row);
        _rows.insert(scope, row);
    }
    _name->setFieldEnabled(!_submitting);
    _cancel->setInteractionEnabled(!_submitting);
    _submit->setLoading(_submitting);
    _submit->setInteractionEnabled(canSubmit());
}

QCoro::Task<void> ConnectedAgentKeyForm::submit()
{
    if (!canSubmit() || !_options.run)
        co_return;
    _error->hide();
    _submitting = true;
    render();
    QStringList scopes;
    for (const auto& choice : connected_agents_detail::kScopeChoices) {
        if (_chosen.contains(QString::fromLatin1(choice.scope)))
            scopes.append(QString::fromLatin1(choice.scope));
    }
    QPointer<ConnectedAgentKeyForm> self(this);
    std::exception_ptr failure;
    std::optional<IssuedAgentKey> issued;
    try {
        issued = co_await _options.run(_name->text().trimmed(), scopes);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (issued) {
        if (self->_options.onIssued)
            self->_options.onIssued(*issued);
        co_return;
    }
    self->_submitting = false;
    self->_error->setText(ConnectedAgentsNotifier::failureText(failure));
    self->_error->show();
    self->render();
}

// ---- the agent card

ConnectedAgentCard::ConnectedAgentCard(StateContainer& state, ConnectedAgent agent, QWidget* parent)
    : QWidget(parent), _state(&state), _agent(std::move(agent))
{
    setObjectName(QStringLiteral("connected-agent-") + _agent.actorId);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    _column = new QVBoxLayout(body);
    _column->setContentsMargins(14, 12, 14, 12);
    _column->setSpacing(8);
    outer->addWidget(new SettingsCard(body, this));
    render();
}

void ConnectedAgentCard::setAgent(ConnectedAgent agent)
{
    if (agent == _agent)
        return;
    _agent = std::move(agent);
    render();
}

AppButton* ConnectedAgentCard::revokeButton(const QString& credentialId) const
{
    return _revokeButtons.value(credentialId);
}

void ConnectedAgentCard::render()
{
    using namespace connected_agents_detail;
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->hide(), widget->deleteLater();
        delete item->layout();
        delete item;
    }
    _revokeButtons.clear();
    QWidget* body = _column->parentWidget();

    auto* header = new QWidget(body);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new GlyphLabel(kConnectedAgentGlyph, 16, [] { return currentTokens().ink(60); }, header));
    auto* name = connectedText(_agent.name, AppleTypography::semibold(), 14, connectedInk, header);
    // One line; a long name is clipped rather than widening the card.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    _newKey = new AppButton(QStringLiteral("New key"), header);
    _newKey->setVariant(AppButtonVariant::ghost);
    _newKey->setSize(AppButtonSize::sm);
    _newKey->setObjectName(QStringLiteral("connected-agent-new-key-") + _agent.actorId);
    _newKey->setInteractionEnabled(!_busy);
    connect(_newKey, &AppInteraction::tapped, this, [this] { Q_EMIT newKeyRequested(_agent.actorId, _agent.name); });
    line->addWidget(_newKey);
    if (_busy) {
        auto* spinner = new AppSpinner(AppSpinnerSize::sm, header);
        spinner->setObjectName(QStringLiteral("connected-agent-disconnecting-") + _agent.actorId);
        line->addWidget(spinner);
    } else {
        auto* remove = new AppIconButton(kConnectedRemoveGlyph, QStringLiteral("Disconnect"), header);
        remove->setIdleColor(connectedError());
        remove->setHoverColor(connectedError());
        remove->setObjectName(QStringLiteral("connected-agent-disconnect-") + _agent.actorId);
        connect(remove, &AppInteraction::tapped, this, [this] { spawn(disconnect(), "connected agents: disconnect"); });
        line->addWidget(remove);
    }
    _column->addWidget(header);

    if (_agent.credentials.isEmpty()) {
        _column->addWidget(connectedText(QStringLiteral("No live keys."), AppleTypography::regular(), 13,
                                         connectedMuted, body));
        return;
    }
    for (const AgentCredential& credential : _agent.credentials) {
        _column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, body));
        auto* row = new QWidget(body);
        row->setObjectName(QStringLiteral("connected-credential-") + credential.id);
        auto* rowLine = new QHBoxLayout(row);
        rowLine->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ThemedLabel(connectedCredentialTitle(credential), [] {
            TextStyle style = AppleTypography::role(AppleTypography::medium(), 13);
            style.family = AppleTypography::monoFontFamily();
            return style.toFont();
        }, connectedInk, row);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("connected-credential-title-") + credential.id);
        texts->addWidget(title);
        auto* details = connectedText(connectedCredentialDetails(credential), AppleTypography::regular(), 11,
                                      connectedMuted, row);
        details->setObjectName(QStringLiteral("connected-credential-details-") + credential.id);
        texts->addWidget(details);
        rowLine->addLayout(texts, 1);
        if (_revoking.contains(credential.id)) {
            rowLine->addWidget(new AppSpinner(AppSpinnerSize::sm, row));
        } else {
            auto* revokeButton = new AppButton(QStringLiteral("Revoke"), row);
            revokeButton->setVariant(AppButtonVariant::ghost);
            revokeButton->setSize(AppButtonSize::sm);
            revokeButton->setForegroundColor(connectedError());
            revokeButton->setObjectName(QStringLiteral("connected-credential-revoke-") + credential.id);
            revokeButton->setInteractionEnabled(!_busy);
            connect(revokeButton, &AppInteraction::tapped, this,
                    [this, credential] { spawn(revoke(credential), "connected agents: revoke a key"); });
            _revokeButtons.insert(credential.id, revokeButton);
            rowLine->addWidget(revokeButton);
        }
        _column->addWidget(row);
    }
}

QCoro::Task<void> ConnectedAgentCard::revoke(AgentCredential credential)
{
    QPointer<ConnectedAgentCard> self(this);
    ConfirmAdaptiveOptions ask;
    ask.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        this, connectedCredentialRevokeTitle(credential),
        QStringLiteral("Anything using this key loses access now. This cannot be undone; make a new key instead."),
        QStringLiteral("Revoke"), ask);
    if (!confirmed || !self)
        co_return;
    _revoking.insert(credential.id);
    render();
    QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
    QPointer<QWidget> snackContext(window());
    std::exception_ptr failure;
    try {
        co_await agents->revokeCredential(credential.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        connected_agents_detail::connectedSnack(self, QStringLiteral("Could not revoke: ") + ConnectedAgentsNotifier::failureText(failure));
    self->_revoking.remove(credential.id);
    self->render();
}

QCoro::Task<void> ConnectedAgentCard::disconnect()
{
    QPointer<ConnectedAgentCard> self(this);
    ConfirmAdaptiveOptions ask;
    ask.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Disconnect ") + _agent.name + QLatin1Char('?'),
        QStringLiteral("Every key it holds stops working now. What it already wrote keeps its name."),
        QStringLiteral("Disconnect"), ask);
    if (!confirmed || !self)
        co_return;
    _busy = true;
    render();
    QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
    // The card leaves with the optimistic removal; the window keeps the snack bar.
    QPointer<QWidget> snackContext(window());
    std::exception_ptr failure;
    try {
        co_await agents->disconnect(_agent.actorId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && snackContext)
        connected_agents_detail::connectedSnack(snackContext, QStringLiteral("Could not disconnect: ")
                                                                  + ConnectedAgentsNotifier::failureText(failure));
    if (!self)
        co_return;
    self->_busy = false;
    self->render();
}

// ---- the section

ConnectedAgentsSection::ConnectedAgentsSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    using namespace connected_agents_detail;
    setObjectName(QStringLiteral("connected-agents-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("connected-agents-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, floatingComposerClearance(768));
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(640);
    centre->addStretch(1);
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    ConfiguredAgentsSection::Options configured;
    configured.agentId = _options.agentId;
    configured.scrollArea = scroll;
    _configured = new ConfiguredAgentsSection(state, configured, holder);
    column->addWidget(_configured);

    auto* header = new QWidget(holder);
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    auto* label = new SectionLabel(QStringLiteral("CONNECTED AGENTS"), SectionLabelDensity::panel, std::nullopt, header);
    line->addWidget(label);
    line->addWidget(new AlphaTag(true, header));
    line->addStretch(1);
    auto* refreshButton = new AppIconButton(kConnectedRefreshGlyph, QStringLiteral("Refresh"), header);
    refreshButton->setObjectName(QStringLiteral("connected-agents-refresh"));
    connect(refreshButton, &AppInteraction::tapped, this, [this] { spawn(refresh(), "connected agents: refresh"); });
    line->addWidget(refreshButton);
    auto* newAgent = new AppButton(QStringLiteral("New agent"), header);
    newAgent->setVariant(AppButtonVariant::secondary);
    newAgent->setSize(AppButtonSize::sm);
    newAgent->setIcon(kConnectedPlusGlyph);
    newAgent->setObjectName(QStringLiteral("connected-agents-new"));
    connect(newAgent, &AppInteraction::tapped, this, [this] { spawn(createAgent(), "connected agents: new agent"); });
    line->addWidget(newAgent);
    column->addWidget(header);

    auto* explanation = connectedText(
        QStringLiteral("An agent acts as itself with the key you give it, and can do only what its scopes allow. A key is shown once."),
        AppleTypography::regular(), 13, connectedMuted, holder);
    explanation->setWordWrap(true);
    column->addWidget(explanation);

    _listHolder = new QWidget(holder);
    _list = new QVBoxLayout(_listHolder);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(16);
    column->addWidget(_listHolder);
    column->addWidget(new BrowserExtensionCard(BrowserExtensionCard::Options{BrowserExtensionPairing::onThisComputer(), {}}, holder));
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, [this] { spawn(refresh(), "connected agents: refresh"); });

    listen(state.read(connectedAgentsProvider), this, [this](const ConnectedAgentsState&) { render(); });
    render();
}

ConnectedAgentsSection::~ConnectedAgentsSection() = default;

ConnectedAgentCard* ConnectedAgentsSection::card(const QString& actorId) const
{
    return _cards.value(actorId);
}

void ConnectedAgentsSection::render()
{
    using namespace connected_agents_detail;
    const ConnectedAgentsState& state = _state->read(connectedAgentsProvider).state();
    // Cards are kept by actor id so a card's busy state survives a new list.
    QHash<QString, QPointer<ConnectedAgentCard>> kept;
    while (QLayoutItem* item = _list->takeAt(0)) {
        auto* card = qobject_cast<ConnectedAgentCard*>(item->widget());
        if (!card && item->widget())
            item->widget()->hide(), item->widget()->deleteLater();
        delete item;
    }
    if (!state.agents) {
        for (const QPointer<ConnectedAgentCard>& card : std::as_const(_cards))
            if (card)
                card->hide(), card->deleteLater();
        _cards.clear();
        if (state.error) {
            auto* failed = new QWidget(_listHolder);
            failed->setObjectName(QStringLiteral("connected-agents-failed"));
            auto* column = new QVBoxLayout(failed);
            column->setContentsMargins(0, 8, 0, 8);
            column->addWidget(connectedText(QStringLiteral("Could not load your agents."), AppleTypography::regular(), 13,
                                            connectedMuted, failed), 0, Qt::AlignHCenter);
            auto* retry = new AppButton(QStringLiteral("Retry"), failed);
            retry->setVariant(AppButtonVariant::outline);
            retry->setSize(AppButtonSize::sm);
            retry->setObjectName(QStringLiteral("connected-agents-retry"));
            QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
            connect(retry, &AppInteraction::tapped, this, [agents] {
                if (!agents)
                    return;
                // The state shows the outcome.
                spawn(agents->refreshAgents(), "connected agents: retry the load");
            });
            column->addWidget(retry, 0, Qt::AlignHCenter);
            _list->addWidget(failed);
        } else {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, _listHolder);
            spinner->setObjectName(QStringLiteral("connected-agents-loading"));
            _list->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        return;
    }
    if (state.agents->isEmpty()) {
        for (const QPointer<ConnectedAgentCard>& card : std::as_const(_cards))
            if (card)
                card->hide(), card->deleteLater();
        _cards.clear();
        auto* empty = connectedText(
            QStringLiteral("No agents connected. An agent such as Claude Code connects itself when you approve it in the browser, or make a key here for a script."),
            AppleTypography::regular(), 13, connectedMuted, _listHolder);
        empty->setObjectName(QStringLiteral("connected-agents-empty"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignHCenter);
        _list->addWidget(empty);
        return;
    }
    for (const ConnectedAgent& agent : *state.agents) {
        QPointer<ConnectedAgentCard> card = _cards.value(agent.actorId);
        if (card) {
            card->setAgent(agent);
        } else {
            card = new ConnectedAgentCard(*_state, agent, _listHolder);
            connect(card, &ConnectedAgentCard::newKeyRequested, this, [this](const QString& actorId, const QString& name) {
                spawn(createKey(actorId, name), "connected agents: new key");
            });
        }
        kept.insert(agent.actorId, card);
        _list->addWidget(card);
    }
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
        // A card whose disconnect is in flight finishes its own work; it is only hidden.
        if (!kept.contains(it.key()) && it.value()) {
            if (it.value()->isBusy())
                it.value()->hide();
            else
                it.value()->hide(), it.value()->deleteLater();
        }
    }
    for (const QPointer<ConnectedAgentCard>& card : std::as_const(kept))
        card->show();
    _cards = kept;
}

QCoro::Task<void> ConnectedAgentsSection::refresh()
{
    QPointer<ConnectedAgentsSection> self(this);
    QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
    try {
        co_await agents->refreshAgents();
    } catch (...) {
        logCaughtFailure(logCategory("agents.connected"), "refreshing the connected agents", QtInfoMsg);
        if (self)
            connected_agents_detail::connectedSnack(self, QStringLiteral("Could not refresh agents. Showing the last list."));
    }
}

QCoro::Task<void> ConnectedAgentsSection::issueWith(ConnectedAgentKeyForm::Options form)
{
    QPointer<ConnectedAgentsSection> self(this);
    AdaptivePanelOptions panel;
    panel.followContentSize = true;
    const PanelBuilder builder = [form](PanelRoute& route) -> QWidget* {
            ConnectedAgentKeyForm::Options options = form;
            PanelRoute* routed = &route;
            options.onIssued = [routed](const IssuedAgentKey& key) { routed->close(key); };
            options.onCancel = [routed] { routed->dismiss(); };
            auto* body = new ConnectedAgentKeyForm(options);
            auto* made = new AdaptivePanel(AdaptivePanel::titleText(form.title), body,
                                           {body->cancelButton(), body->submitButton()}, 360, 0, false, true);
            made->setObjectName(QStringLiteral("connected-agents-key-panel"));
            QMetaObject::invokeMethod(body->nameField()->editor(), [editor = QPointer<QWidget>(body->nameField()->editor())] {
                if (editor)
                    editor->setFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
            return made;
        };
    std::optional<IssuedAgentKey> issued = co_await showAdaptivePanel<IssuedAgentKey>(this, builder, panel);
    if (!issued || !self)
        co_return;
    // The secret lives only in this frame and the panel that shows it.
    co_await showSecret(self, issued->secret);
}

QCoro::Task<void> ConnectedAgentsSection::createAgent()
{
    QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
    ConnectedAgentKeyForm::Options form;
    form.title = QStringLiteral("New agent");
    form.fieldLabel = QStringLiteral("Agent name");
    form.nameRequired = true;
    form.submitLabel = QStringLiteral("Create agent");
    form.run = [agents](QString name, QStringList scopes) -> QCoro::Task<IssuedAgentKey> {
        if (!agents)
            throw std::runtime_error("the agents state is gone");
        return agents->createAgent(std::move(name), std::move(scopes));
    };
    co_await issueWith(std::move(form));
}

QCoro::Task<void> ConnectedAgentsSection::createKey(QString actorId, QString name)
{
    QPointer<ConnectedAgentsNotifier> agents(&_state->read(connectedAgentsProvider));
    ConnectedAgentKeyForm::Options form;
    form.title = QStringLiteral("New key for ") + name;
    form.fieldLabel = QStringLiteral("Key name (optional)");
    form.nameRequired = false;
    form.submitLabel = QStringLiteral("Create key");
    form.run = [agents, actorId](QString keyName, QStringList scopes) -> QCoro::Task<IssuedAgentKey> {
        if (!agents)
            throw std::runtime_error("the agents state is gone");
        return agents->createKey(actorId, std::move(keyName), std::move(scopes));
    };
    co_await issueWith(std::move(form));
}

QCoro::Task<void> ConnectedAgentsSection::showSecret(QWidget* context, QString secret)
{
    QList<SecretFieldSpec> fields;
    // Masked, so recordings of the screen do not capture it.
    fields.append(SecretFieldSpec{QStringLiteral("Key"), std::move(secret), true});
    co_await showOneTimeSecret(context, std::move(fields),
                               QStringLiteral("It will not be shown again. Store it where the agent reads its configuration."),
                               QStringLiteral("Copy this key now"));
}

} // namespace tolvik
