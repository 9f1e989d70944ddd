#include "screens/settings/connectors/connector_detail_screen.h"

#include "screens/settings/connectors/connector_page_column.h"

#include "core/connectors/connector_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connector_actions/connecting_connector_provider.h"
#include "providers/connectors/account_import_feeds.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "screens/settings/connectors/google_accounts_section.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/connected_elsewhere.h"
#include "widgets/connectors/connector_card.h"
#include "screens/settings/connectors/github_import_panel.h"
#include "screens/settings/connectors/github_workspace_app_card.h"
#include "screens/settings/connectors/notion_import_card.h"
#include "screens/settings/connectors/tool_permissions.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "screens/settings/connectors/workspace_connection_card.h"
#include "widgets/display/connector_icon.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kConnectorDetailMaxWidth = 672;
constexpr int kConnectorDetailWideFrom = 768;
constexpr char32_t kConnectorDetailBackGlyph = 0xE048;       // arrow-left
constexpr char32_t kConnectorDetailPlusGlyph = 0xE13D;       // plus
constexpr char32_t kConnectorDetailCopyGlyph = 0xE09E;       // copy
constexpr char32_t kConnectorDetailRemoveGlyph = 0xE18D;     // trash-2
constexpr char32_t kConnectorDetailDisconnectGlyph = 0xE1B2; // x
constexpr char32_t kConnectorDetailToolGlyph = 0xE0B9;       // external-link

QColor connectorDetailMuted(const AppTokens& tokens)
{
    return tokens.ink(50);
}

QColor connectorDetailError(const AppTokens& tokens)
{
    return tokens.color(ColorRole::Error);
}

QString connectorDetailToolStatus(const QString& status)
{
    if (status == QLatin1String("healthy"))
        return QStringLiteral("Working");
    if (status == QLatin1String("pending"))
        return QStringLiteral("Waiting for its first call");
    if (status == QLatin1String("disabled"))
        return QStringLiteral("Disabled");
    return QStringLiteral("Not responding");
}

QString connectorDetailCount(qsizetype count, const char* word)
{
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(word)
           + (count == 1 ? QString() : QStringLiteral("s"));
}

// A block placed as a card row takes the rows' own inset.
QWidget* connectorDetailPadded(QWidget* block)
{
    block->setContentsMargins(16, 12, 16, 12);
    return block;
}

QWidget* connectorDetailTextRow(const QString& text)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->addWidget(new SettingsText(text, SettingsText::Role::body, connectorDetailMuted, row));
    return row;
}

} // namespace

QString connectorOwnAccountNote(const QString& providerName)
{
    return QStringLiteral("Your own sign-in: Wendo reads and acts in ") + providerName
           + QStringLiteral(" as you, and sees only what your account can.");
}

std::optional<QString> connectorImportsMove(const QString& providerId, const QString& hereName)
{
    if (providerId == QLatin1String("github"))
        return QStringLiteral("Imported repositories are imported again in ") + hereName;
    if (providerId == QLatin1String("notion_mcp"))
        return QStringLiteral("Imported pages move to ") + hereName;
    return std::nullopt;
}

ConnectorAccountRow::ConnectorAccountRow(const OAuthAccount& account, bool several, bool disabled,
                                         std::function<void()> disconnect, QWidget* parent)
    : QWidget(parent), _account(account)
{
    setObjectName(QStringLiteral("connector-account-") + account.id);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ConnectorTextLine(account.accountLabel.value_or(QStringLiteral("Account")),
                                           [] { return AppleTypography::bodyStyle().toFont(); }, {}, this));
    const bool stopped = account.invalidAt.has_value();
    texts->addWidget(new ConnectorTextLine(statusText(), [] { return AppleTypography::captionStyle().toFont(); },
                                           stopped ? connectorDetailError : connectorDetailMuted, this));
    line->addLayout(texts, 1);
    if (several) {
        _disconnect = new AppIconButton(kConnectorDetailDisconnectGlyph,
                                        QStringLiteral("Disconnect ") + account.accountLabel.value_or(QStringLiteral("account")),
                                        this);
        _disconnect->setObjectName(QStringLiteral("connector-account-disconnect"));
        _disconnect->setIconSize(14);
        _disconnect->setInteractionEnabled(!disabled);
        connect(_disconnect, &AppInteraction::tapped, this, [disconnect] {
            if (disconnect)
                disconnect();
        });
        line->addWidget(_disconnect, 0, Qt::AlignVCenter);
    }
}

QString ConnectorAccountRow::statusText() const
{
    return _account.invalidAt ? QStringLiteral("Stopped accepting this connection — reconnect it")
                              : QStringLiteral("Connected");
}

struct ConnectorDetailScreen::Frame
{
    struct Section
    {
        QString title;
        QList<QWidget*> rows;
        QWidget* block = nullptr; // a block with its own header, instead of title and rows
    };

    QString title;
    ConnectorVisual visual = ConnectorVisual::tool;
    QString description;
    bool descriptionError = false;
    QList<QWidget*> actions;
    std::optional<QString> workspaceName;
    QList<Section> sections;
};

ConnectorDetailScreen::ConnectorDetailScreen(StateContainer& state, QString connectorId, QWidget* parent)
    : ConnectorDetailScreen(state, std::move(connectorId), Options{}, parent)
{
}

ConnectorDetailScreen::ConnectorDetailScreen(StateContainer& state, QString connectorId, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _connectorId(std::move(connectorId)), _options(std::move(options))
{
    setObjectName(QStringLiteral("connector-detail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("connector-detail-header"));
    auto* barLine = new QHBoxLayout(bar);
    barLine->setContentsMargins(8, 12, 24, 8);
    barLine->setSpacing(8);
    auto* back = new AppIconButton(kConnectorDetailBackGlyph, QStringLiteral("Your connectors"), bar);
    back->setObjectName(QStringLiteral("connector-detail-back"));
    connect(back, &AppInteraction::tapped, this, [this] { backToList(); });
    barLine->addWidget(back, 0, Qt::AlignVCenter);
    _headerTitle = new ConnectorTextLine(QString(), [] { return AppleTypography::role(600, 17).toFont(); }, {}, bar);
    _headerTitle->setObjectName(QStringLiteral("connector-detail-title"));
    barLine->addWidget(_headerTitle, 1, Qt::AlignVCenter);
    outer->addWidget(bar);

    // The last section stays clear of the floating composer.
    const ConnectorPageColumn page =
        makeConnectorPageColumn(this, QStringLiteral("connector-detail-scroll"), kConnectorDetailMaxWidth, parent);
    _centre = page.centre;
    outer->addWidget(page.scroll, 1);
    _content = new QVBoxLayout(page.holder);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(0);

    const auto follow = [this](StateNotifierBase& holderOf) {
        connect(&holderOf, &StateNotifierBase::changed, this, [this] { rebuild(); });
    };
    follow(state.read(connectorsProvider));
    follow(state.read(connectionWorkspaceProvider));
    follow(state.read(isOnlineProvider));
    follow(state.read(connectingConnectorProvider));
    follow(state.read(whatsAppConnectionProvider));
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (provider.feature)
            follow(state.read(featurePolicyDecisionProvider(*provider.feature)));
    }
    rebuild();
}

ConnectorDetailScreen::~ConnectorDetailScreen()
{
    for (const QPointer<QWidget>& widget : std::as_const(_kept)) {
        if (widget && !widget->parent())
            delete widget.data();
    }
}

void ConnectorDetailScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_navigationMarked)
        return;
    _navigationMarked = true;
    // After the first frame, so the sidebar marks Settings > Connectors; not when the user chose
    // another section meanwhile (the sidebar's choice leaves this page).
    QPointer<ConnectorDetailScreen> self(this);
    const NavigationState shownWith = _state->read(navigationProvider).state();
    QTimer::singleShot(0, this, [self, shownWith] {
        if (!self || !self->isVisible())
            return;
        NavigationNotifier& navigation = self->_state->read(navigationProvider);
        if (navigation.state().activeFeature != shownWith.activeFeature
            || navigation.state().activeSubFeature != shownWith.activeSubFeature)
            return;
        navigation.setActiveFeature(QStringLiteral("settings"), QStringLiteral("connectors"));
    });
}

void ConnectorDetailScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitConnectorPageColumn(*_centre, this);
    if ((windowViewportWidth(this) >= kConnectorDetailWideFrom) != _builtWide)
        rebuild();
}

void ConnectorDetailScreen::backToList()
{
    if (_options.back) {
        _options.back();
        return;
    }
    RouterView* router = routerViewAbove(this);
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else
        router->go(QStringLiteral("/settings/connectors"));
}

void ConnectorDetailScreen::say(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{text, {}, {}, 4000});
}

QWidget* ConnectorDetailScreen::kept(const QString& key, const std::function<QWidget*()>& make)
{
    // No reference into _kept across make(): making a block may touch the table.
    QWidget* widget = _kept.value(key);
    if (!widget) {
        widget = make();
        _kept.insert(key, widget);
    }
    widget->setProperty("connectorDetailUsed", true);
    return widget;
}

QStringList ConnectorDetailScreen::actionLabels() const
{
    QStringList labels;
    for (const QPointer<AppButton>& button : _actions) {
        if (button)
            labels << button->label();
    }
    return labels;
}

AppButton* ConnectorDetailScreen::action(const QString& label) const
{
    for (const QPointer<AppButton>& button : _actions) {
        if (button && button->label() == label)
            return button;
    }
    return nullptr;
}

ConnectedElsewhere* ConnectorDetailScreen::elsewhereRow(const QString& accountId) const
{
    return dynamic_cast<ConnectedElsewhere*>(_kept.value(QStringLiteral("elsewhere-") + accountId).data());
}

QWidget* ConnectorDetailScreen::toolPermissions() const
{
    for (auto it = _kept.begin(); it != _kept.end(); ++it) {
        if (it.key().startsWith(QLatin1String("tools-")) && it.value() && it.value()->parent())
            return it.value();
    }
    return nullptr;
}

AppButton* ConnectorDetailScreen::addAction(Frame& frame, const QString& label, int variant, std::function<void()> run)
{
    auto* button = new AppButton(label);
    button->setVariant(static_cast<AppButtonVariant>(variant));
    button->setSize(AppButtonSize::sm);
    connect(button, &AppInteraction::tapped, this, [run] {
        if (run)
            run();
    });
    frame.actions.append(button);
    _actions.append(button);
    return button;
}

QWidget* ConnectorDetailScreen::toolBlock(const QString& connectorId, std::optional<QString> embedName)
{
    return kept(QStringLiteral("tools-") + connectorId, [this, connectorId, embedName] {
        return new ToolPermissions(connectorId, embedName,
                                   ConnectorToolPermissions::windowDeps(*_state, _options.toolCache, _options.toolReads));
    });
}

void ConnectorDetailScreen::rebuild()
{
    if (_rebuilding) {
        _rebuildAgain = true;
        return;
    }
    _rebuilding = true;
    do {
        _rebuildAgain = false;
        rebuildOnce();
    } while (_rebuildAgain);
    _rebuilding = false;
}

void ConnectorDetailScreen::rebuildOnce()
{
    // Kept blocks leave the old layout before it goes, so their state survives.
    for (const QPointer<QWidget>& widget : std::as_const(_kept)) {
        if (widget) {
            widget->setProperty("connectorDetailUsed", false);
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    _actions.clear();
    _accountRows.clear();
    _sectionTitles.clear();
    _alphaTag = false;
    _listButton = nullptr;

    Frame frame;
    const std::optional<ConnectorRef> ref = parseConnectorId(_connectorId);
    if (!ref)
        buildMissing(frame);
    else if (const auto* provider = std::get_if<ProviderConnectorRef>(&*ref))
        provider->provider.id == QLatin1String("google") ? buildGoogle(frame, provider->provider)
                                                         : buildProvider(frame, provider->provider);
    else if (const auto* mcp = std::get_if<McpConnectorRef>(&*ref))
        buildMcp(frame, mcp->serverId);
    else if (const auto* tool = std::get_if<ToolConnectorRef>(&*ref))
        buildTool(frame, tool->slug);
    else
        buildWhatsApp(frame);
    place(frame);

    for (auto it = _kept.begin(); it != _kept.end();) {
        QWidget* widget = it.value();
        if (!widget || !widget->property("connectorDetailUsed").toBool()) {
            // Deferred (the block may be running the handler that rebuilt), but
            // under the screen: a block still waiting must not outlive the state it reads.
            if (widget) {
                widget->setParent(this);
                widget->hide();
                widget->deleteLater();
            }
            it = _kept.erase(it);
        } else {
            ++it;
        }
    }
}

void ConnectorDetailScreen::place(const Frame& frame)
{
    discardLayoutItems(_content);
    _title = frame.title;
    _description = frame.description;
    _descriptionError = frame.descriptionError;
    _headerTitle->setText(frame.title);
    for (const Frame::Section& section : frame.sections)
        _sectionTitles << section.title;

    _builtWide = windowViewportWidth(this) >= kConnectorDetailWideFrom;
    if (_builtWide) {
        auto* list = new AppButton(QStringLiteral("Your connectors"));
        list->setObjectName(QStringLiteral("connector-detail-list"));
        list->setVariant(AppButtonVariant::ghost);
        list->setSize(AppButtonSize::sm);
        list->setIcon(kConnectorDetailBackGlyph);
        connect(list, &AppInteraction::tapped, this, [this] { backToList(); });
        _content->addWidget(list, 0, Qt::AlignLeft);
        _listButton = list;
    }
    if (frame.workspaceName)
        _content->addWidget(new ScopeTag(SettingScope::workspace, *frame.workspaceName), 0, Qt::AlignLeft);
    _content->addSpacing(8);

    auto* line = new WrapRow(12);
    line->setObjectName(QStringLiteral("connector-detail-intro"));
    line->add(new ConnectorIcon(frame.visual, 40));
    auto* description = new SettingsText(frame.description, SettingsText::Role::body,
                                         frame.descriptionError ? connectorDetailError : connectorDetailMuted);
    description->setObjectName(QStringLiteral("connector-detail-description"));
    line->add(description);
    for (QWidget* actionWidget : frame.actions)
        line->add(actionWidget);
    _content->addWidget(line);

    for (const Frame::Section& section : frame.sections) {
        // A block that may show nothing keeps its own gap above ("spacesItself").
        if (!section.block || !section.block->property("spacesItself").toBool())
            _content->addSpacing(24);
        // A kept block was hidden while out of the page: it shows again only once
        // placed, or it would come up as a window of its own and take the focus.
        if (section.block) {
            _content->addWidget(section.block);
            section.block->show();
            continue;
        }
        _content->addWidget(new AppSectionHeader(section.title));
        _content->addWidget(new ConnectorCard(section.rows));
        for (QWidget* row : section.rows)
            row->show();
    }
}

void ConnectorDetailScreen::buildMissing(Frame& frame)
{
    frame.title = QStringLiteral("Connector");
    frame.visual = ConnectorVisual::tool;
    frame.description = QStringLiteral("This connector does not exist.");
}

void ConnectorDetailScreen::buildGoogle(Frame& frame, const ConnectorProvider& provider)
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    const ConnectionWorkspace where = _state->read(connectionWorkspaceProvider).state();
    frame.title = QStringLiteral("Google");
    frame.visual = ConnectorVisual::google;
    frame.description = provider.description;
    frame.workspaceName = where.name();
    frame.sections.append({QStringLiteral("Accounts"), {}, kept(QStringLiteral("google-accounts"), [this] {
                               return new GoogleAccountsSection(*_state);
                           })});
    const bool anyGoogle = std::any_of(connectors.accounts.begin(), connectors.accounts.end(),
                                       [](const OAuthAccount& account) { return account.isGoogle(); });
    if (anyGoogle) {
        frame.sections.append({QStringLiteral("Tool permissions"), {}, toolBlock(QStringLiteral("google"), std::nullopt)});
    }
}

void ConnectorDetailScreen::buildProvider(Frame& frame, const ConnectorProvider& provider)
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    const ConnectionWorkspace where = _state->read(connectionWorkspaceProvider).state();
    const bool online = _state->read(isOnlineProvider).state();
    const QString hereName = where.name();

    QList<OAuthAccount> here;
    QList<OAuthAccount> elsewhere;
    for (const OAuthAccount& account : connectors.accounts) {
        if (account.provider != provider.id)
            continue;
        (where.isHere(account.teamId) ? here : elsewhere).append(account);
    }
    const bool allowed =
        !provider.feature || _state->read(featurePolicyDecisionProvider(*provider.feature)).state().available;
    const bool stopped = !here.isEmpty() && std::all_of(here.begin(), here.end(), [](const OAuthAccount& account) {
        return account.invalidAt.has_value();
    });
    const bool canConnectHere = allowed && here.isEmpty() && (provider.multiAccount || elsewhere.isEmpty());
    const bool connecting = _state->read(connectingConnectorProvider).state() == provider.id;

    frame.title = provider.name;
    frame.visual = connectorVisualForProvider(provider.id);
    frame.workspaceName = hereName;
    if (stopped) {
        frame.description = provider.name + QStringLiteral(" stopped accepting this connection");
        frame.descriptionError = true;
    } else {
        frame.description = provider.description;
        if (provider.workspaceVendor)
            frame.description += QLatin1Char('\n') + connectorOwnAccountNote(provider.name);
    }

    QPointer<ConnectorDetailScreen> self(this);
    const QString providerId = provider.id;
    const auto connectHere = [self, providerId] {
        if (self)
            spawn(connectBuiltIn(self, *self->_state, providerId, self->_options.services), "connector connect");
    };
    if (allowed && provider.isAlpha()) {
        frame.actions.append(new AlphaTag(true));
        _alphaTag = true;
    }
    if (canConnectHere || (allowed && stopped)) {
        const QString label = stopped                     ? QStringLiteral("Reconnect")
                              : provider.workspaceVendor ? QStringLiteral("Connect your account")
                                                          : QStringLiteral("Connect");
        AppButton* button = addAction(frame, label, static_cast<int>(AppButtonVariant::primary), connectHere);
        button->setLoading(connecting);
        button->setInteractionEnabled(online && !connecting);
    } else if (!here.isEmpty()) {
        const QString name = provider.name;
        AppButton* disconnect = addAction(frame, QStringLiteral("Disconnect"), static_cast<int>(AppButtonVariant::outline),
                                          [self, here, name] {
                                              if (self)
                                                  spawn(self->askDisconnectAll(here, name), "connector disconnect");
                                          });
        disconnect->setInteractionEnabled(online);
        if (allowed && provider.multiAccount) {
            AppButton* another = addAction(frame, QStringLiteral("Add another account"),
                                           static_cast<int>(AppButtonVariant::ghost), connectHere);
            another->setIcon(kConnectorDetailPlusGlyph);
            another->setLoading(connecting);
            another->setInteractionEnabled(online && !connecting);
        }
    }

    if (!here.isEmpty() || !elsewhere.isEmpty()) {
        Frame::Section accounts{QStringLiteral("Accounts"), {}, nullptr};
        const bool several = here.size() >= 2;
        for (const OAuthAccount& account : here) {
            auto* row = new ConnectorAccountRow(account, several, !online, [self, account] {
                if (self)
                    spawn(self->askDisconnectAccount(account), "connector account disconnect");
            });
            _accountRows.append(row);
            accounts.rows.append(row);
        }
        const std::optional<QString> importsNote = connectorImportsMove(provider.id, hereName);
        for (const OAuthAccount& account : elsewhere) {
            ConnectedElsewhere::Inputs inputs;
            inputs.name = account.accountLabel.value_or(provider.name);
            inputs.there = where.nameOf(account.teamId);
            inputs.here = hereName;
            inputs.kind = importsNote ? MoveKind::imports : MoveKind::plain;
            inputs.importsNote = importsNote;
            inputs.disabled = !online;
            QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
            inputs.move = [holder, account](bool moveImports) -> QCoro::Task<void> {
                if (!holder)
                    throw std::runtime_error("The connectors state is gone.");
                co_await holder->moveAccount(account, moveImports);
            };
            auto* row = static_cast<ConnectedElsewhere*>(
                kept(QStringLiteral("elsewhere-") + account.id, [inputs] { return new ConnectedElsewhere(inputs); }));
            row->setInputs(inputs);
            accounts.rows.append(row);
        }
        frame.sections.append(accounts);
    } else if (!connectors.loaded) {
        frame.sections.append({QStringLiteral("Accounts"), {connectorDetailTextRow(QStringLiteral("Loading…"))}, nullptr});
    }
    if (providerId == QLatin1String("github"))
        frame.sections.append({QStringLiteral("GitHub for this workspace"), {}, kept(QStringLiteral("github-workspace-app"), [this] {
                                   return new GitHubWorkspaceAppCard(*_state, QStringLiteral("GitHub for this workspace"));
                               })});

    if (provider.workspaceVendor)
        frame.sections.append({provider.name + QStringLiteral(" for this workspace"), {},
                               kept(QStringLiteral("workspace-connection"), [this, provider] {
                                   return new WorkspaceConnectionCard(*_state, provider, *provider.workspaceVendor);
                               })});
    if (!here.isEmpty() || !elsewhere.isEmpty()) {
        frame.sections.append({QStringLiteral("Tool permissions"), {}, toolBlock(providerId, std::nullopt)});
    }
    StateContainer* state = _state;
    // Import progress arrives through the account's inbox (withAccountImportFeeds).
    if (providerId == QLatin1String("github") && !here.isEmpty())
        frame.sections.append({QStringLiteral("GitHub import"),
                               {kept(QStringLiteral("github-import"),
                                     [state] {
                                         GitHubImportPanelOptions options;
                                         return connectorDetailPadded(
                                             new GitHubImportPanel(*state, withAccountImportFeeds(*state, options)));
                                     })},
                               nullptr});
    if (providerId == QLatin1String("notion_mcp") && !here.isEmpty())
        frame.sections.append({QStringLiteral("Notion import"),
                               {kept(QStringLiteral("notion-import-") + (stopped ? u'r' : u'a'),
                                     [state, stopped] {
                                         SourceImportsOptions options;
                                         return connectorDetailPadded(
                                             new NotionImportCard(*state, stopped, withAccountImportFeeds(*state, options)));
                                     })},
                               nullptr});
}

void ConnectorDetailScreen::buildMcp(Frame& frame, const QString& serverId)
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    std::optional<McpServer> server;
    for (const McpServer& candidate : connectors.mcp) {
        if (candidate.id == serverId) {
            server = candidate;
            break;
        }
    }
    frame.visual = ConnectorVisual::mcp;
    if (!server) {
        frame.title = QStringLiteral("Connector");
        frame.description = connectors.loaded ? QStringLiteral("This server is not connected in this workspace.")
                                              : QStringLiteral("Loading…");
        return;
    }
    frame.title = server->serverName;
    if (server->lastError) {
        frame.description = *server->lastError;
        frame.descriptionError = true;
    } else {
        frame.description = QStringLiteral("Custom MCP server · ") + connectorDetailCount(server->toolCount, "tool");
    }
    QPointer<ConnectorDetailScreen> self(this);
    const McpServer shown = *server;
    addAction(frame, QStringLiteral("Disconnect"), static_cast<int>(AppButtonVariant::outline), [self, shown] {
        if (self)
            spawn(self->askDisconnectMcp(shown), "mcp disconnect");
    });

    auto* urlRow = new QWidget;
    urlRow->setObjectName(QStringLiteral("connector-detail-server-url"));
    auto* urlLine = new QHBoxLayout(urlRow);
    urlLine->setContentsMargins(16, 8, 8, 8);
    auto* url = new QLabel(server->serverUrl, urlRow);
    url->setTextFormat(Qt::PlainText);
    url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono = AppleTypography::captionStyle().toFont();
    mono.setFamilies({QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    url->setFont(mono);
    urlLine->addWidget(url, 1);
    auto* copy = new AppIconButton(kConnectorDetailCopyGlyph, QStringLiteral("Copy server URL"), urlRow);
    copy->setObjectName(QStringLiteral("connector-detail-copy-url"));
    const QString address = server->serverUrl;
    connect(copy, &AppInteraction::tapped, this, [self, address] {
        QGuiApplication::clipboard()->setText(address);
        if (self)
            self->say(QStringLiteral("Server URL copied"));
    });
    urlLine->addWidget(copy, 0, Qt::AlignVCenter);
    frame.sections.append({QStringLiteral("Server URL"), {urlRow}, nullptr});

    frame.sections.append(
        {QStringLiteral("Tool permissions"), {}, toolBlock(mcpConnectorId(server->id), server->embedName)});
}

void ConnectorDetailScreen::buildTool(Frame& frame, const QString& slug)
{
    QList<ToolConnection> connections;
    for (const ToolConnection& connection : _state->read(connectorsProvider).state().tools) {
        if (connection.toolSlug == slug)
            connections.append(connection);
    }
    frame.title = connections.isEmpty() ? slug : connections.first().displayName;
    frame.visual = ConnectorVisual::tool;
    frame.description = connectorDetailCount(connections.size(), "connection") + QStringLiteral(" in this workspace");
    QPointer<ConnectorDetailScreen> self(this);
    const QString title = frame.title;
    AppButton* page = addAction(frame, QStringLiteral("Tool page"), static_cast<int>(AppButtonVariant::outline),
                                [self, title, slug] {
                                    if (self)
                                        ToolDetailScreen::open(self, *self->_state, title, slug);
                                });
    page->setIcon(kConnectorDetailToolGlyph);
    if (connections.isEmpty())
        return;
    Frame::Section section{QStringLiteral("Connections"), {}, nullptr};
    for (const ToolConnection& connection : connections) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("connector-tool-connection-") + connection.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 10, 12, 10);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new ConnectorTextLine(connection.displayName,
                                               [] { return AppleTypography::role(400, 14).toFont(); }, {}, row));
        texts->addWidget(new ConnectorTextLine(connectorDetailToolStatus(connection.status),
                                               [] { return AppleTypography::role(400, 12).toFont(); },
                                               connectorDetailMuted, row));
        line->addLayout(texts, 1);
        auto* remove = new AppButton(QString(), row);
        remove->setObjectName(QStringLiteral("connector-tool-remove"));
        remove->setVariant(AppButtonVariant::ghost);
        remove->setSize(AppButtonSize::iconSm);
        remove->setIcon(kConnectorDetailRemoveGlyph);
        remove->setTooltip(QStringLiteral("Remove ") + connection.displayName);
        remove->setLoading(_removing == connection.id);
        remove->setInteractionEnabled(!_removing);
        const QString id = connection.id;
        connect(remove, &AppInteraction::tapped, this, [self, id] {
            if (self)
                spawn(self->removeToolConnection(id), "tool connection remove");
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        section.rows.append(row);
    }
    frame.sections.append(section);
}

void ConnectorDetailScreen::buildWhatsApp(Frame& frame)
{
    const WhatsAppConnectionState link = _state->read(whatsAppConnectionProvider).state().value;
    frame.title = QStringLiteral("WhatsApp");
    frame.visual = ConnectorVisual::whatsapp;
    if (link.connected)
        frame.description = link.pushName.value_or(link.ownJid.value_or(QStringLiteral("Active session")));
    else
        frame.description = QStringLiteral("Pair your WhatsApp number to use it in Tolvik");
    QPointer<ConnectorDetailScreen> self(this);
    if (!link.connected) {
        addAction(frame, QStringLiteral("Connect"), static_cast<int>(AppButtonVariant::primary), [self] {
            if (self)
                spawn(runConnectAction(self, *self->_state, ConnectWhatsApp{}, self->_options.services), "whatsapp connect");
        });
        return;
    }
    AppButton* disconnect = addAction(frame, _loggingOut ? QStringLiteral("Logging out…") : QStringLiteral("Disconnect"),
                                      static_cast<int>(AppButtonVariant::outline), [self] {
                                          if (self)
                                              spawn(self->askDisconnectWhatsApp(), "whatsapp disconnect");
                                      });
    disconnect->setLoading(_loggingOut);
    if (_options.hostWhatsAppSync) {
        StateContainer* state = _state;
        frame.sections.append({QStringLiteral("Chat sync"), {}, kept(QStringLiteral("whatsapp-sync"), [state] {
                                   return new WhatsAppChatSyncSection(*state);
                               })});
    }
}

QCoro::Task<void> ConnectorDetailScreen::askDisconnectAll(QList<OAuthAccount> accounts, QString providerName)
{
    const QString message = accounts.size() < 2
                                ? QString(QStringLiteral("Wendo stops using this ") + providerName + QStringLiteral(" account."))
                                : QString(QStringLiteral("All ") + QString::number(accounts.size()) + QLatin1Char(' ')
                                          + providerName
                                          + QStringLiteral(" accounts are disconnected, and Wendo stops using them."));
    QPointer<ConnectorDetailScreen> self(this);
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self, accounts, providerName]() -> QCoro::Task<void> {
        if (self)
            co_await self->disconnectAll(accounts, providerName);
    };
    co_await confirmAdaptive(this, QStringLiteral("Disconnect ") + providerName + QStringLiteral("?"), message,
                             QStringLiteral("Disconnect"), std::move(options));
}

QCoro::Task<void> ConnectorDetailScreen::disconnectAll(QList<OAuthAccount> accounts, QString providerName)
{
    // Taken first: the page may close while the accounts go.
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    for (const OAuthAccount& account : accounts) {
        std::exception_ptr failure;
        try {
            if (!holder)
                throw std::runtime_error("The connectors state is gone.");
            co_await holder->disconnectAccount(account);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The rest stay connected.
            if (snacks)
                snacks->show(SnackBarRequest{QStringLiteral("Failed to disconnect: ") + ConnectorsNotifier::failureText(failure), {}, {}, 4000});
            co_return;
        }
    }
    if (snacks)
        snacks->show(SnackBarRequest{providerName + QStringLiteral(" disconnected"), {}, {}, 4000});
}

QCoro::Task<void> ConnectorDetailScreen::askDisconnectAccount(OAuthAccount account)
{
    QPointer<ConnectorDetailScreen> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self, holder, account]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            if (holder)
                co_await holder->disconnectAccount(account);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && self)
            self->say(QStringLiteral("Failed to disconnect: ") + ConnectorsNotifier::failureText(failure));
    };
    co_await confirmAdaptive(this,
                             QStringLiteral("Disconnect ") + account.accountLabel.value_or(QStringLiteral("this account"))
                                 + QStringLiteral("?"),
                             QStringLiteral("Wendo stops using this account."), QStringLiteral("Disconnect"),
                             std::move(options));
}

QCoro::Task<void> ConnectorDetailScreen::askDisconnectMcp(McpServer server)
{
    QPointer<ConnectorDetailScreen> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self, holder, server]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            if (holder)
                co_await holder->disconnectMcp(server);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            self->say(ConnectorsNotifier::failureText(failure));
            co_return;
        }
        // Leave once the panel has closed over this page.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->backToList();
        });
    };
    co_await confirmAdaptive(this, QStringLiteral("Disconnect ") + server.serverName + QStringLiteral("?"),
                             QStringLiteral("Wendo stops using this server in this workspace. Adding the same name "
                                            "again brings it back."),
                             QStringLiteral("Disconnect"), std::move(options));
}

QCoro::Task<void> ConnectorDetailScreen::askDisconnectWhatsApp()
{
    QPointer<ConnectorDetailScreen> self(this);
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    options.run = [self]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        self->_loggingOut = true;
        self->rebuild();
        std::exception_ptr failure;
        try {
            co_await disconnectWhatsApp(*self->_state);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure) {
            const QString text = exceptionText(failure, QStringLiteral("Something went wrong. Please try again."));
            self->say(QStringLiteral("Failed to disconnect: ") + text);
        }
        if (!self)
            co_return;
        self->_loggingOut = false;
        self->rebuild();
    };
    co_await confirmAdaptive(this, QStringLiteral("Disconnect WhatsApp?"),
                             QStringLiteral("Your WhatsApp chats will remain in your inbox, but new messages will stop "
                                            "syncing. You can reconnect anytime."),
                             QStringLiteral("Disconnect"), std::move(options));
}

QCoro::Task<void> ConnectorDetailScreen::removeToolConnection(QString connectionId)
{
    if (_removing)
        co_return;
    QPointer<ConnectorDetailScreen> self(this);
    QPointer<ConnectorsNotifier> holder(&_state->read(connectorsProvider));
    _removing = connectionId;
    rebuild();
    std::exception_ptr failure;
    try {
        if (holder)
            co_await holder->deleteToolConnection(connectionId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->say(ConnectorsNotifier::failureText(failure));
    self->_removing.reset();
    self->rebuild();
}

void installConnectorDetailPage(RouterView& router, StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    router.setPageBuilder(QStringLiteral("ConnectorDetailScreen"), [container](const RouteMatch& match) -> QWidget* {
        if (!container)
            return nullptr;
        return new ConnectorDetailScreen(*container, match.param(QStringLiteral("connector")));
    });
}

} // namespace tolvik
