#include "screens/settings/connectors/connectors_section.h"

#include "core/connectors/connector_catalog.h"
#include "core/connectors/connector_routes.h"
#include "core/layout/breakpoints.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/connector_actions/connecting_connector_provider.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/mail/mail_addresses_block.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "screens/settings/connectors/add_mcp_server_panel.h"
#include "utils/async/spawn.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kConnectorsSectionMaxWidth = 672;
constexpr int kConnectorsNarrowBelow = 768;

} // namespace

std::set<AppFeature> watchUnavailableConnectorFeatures(StateContainer& state)
{
    std::set<AppFeature> unavailable;
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (provider.feature && !state.read(featurePolicyDecisionProvider(*provider.feature)).state().available)
            unavailable.insert(*provider.feature);
    }
    return unavailable;
}

ConnectorSources watchConnectorSources(StateContainer& state)
{
    const ConnectorsState& connectors = state.read(connectorsProvider).state();
    ConnectorSources sources;
    sources.accounts = connectors.accounts;
    sources.mcpServers = connectors.mcp;
    sources.toolConnections = connectors.tools;
    sources.unavailableFeatures = watchUnavailableConnectorFeatures(state);
    return sources;
}

ConnectorsSection::ConnectorsSection(StateContainer& state, QWidget* parent)
    : ConnectorsSection(state, Options{}, parent)
{
}

ConnectorsSection::ConnectorsSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("connectors-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The controls stay above the list, in the same centred column as its rows.
    auto* top = new QWidget(this);
    auto* centre = new QHBoxLayout(top);
    centre->setContentsMargins(16, 16, 16, 16);
    auto* controls = new WrapRow(8, top);
    controls->setMaximumWidth(kConnectorsSectionMaxWidth);
    centre->addStretch(0);
    centre->addWidget(controls, 1);
    centre->addStretch(0);
    outer->addWidget(top);

    _tabs = new AppTabs;
    _tabs->setObjectName(QStringLiteral("connectors-tabs"));
    _tabs->setVariant(AppTabsVariant::segmented);
    _tabs->setTabs({AppTabItem{static_cast<int>(Tab::yours), QStringLiteral("Yours")},
                    AppTabItem{static_cast<int>(Tab::discover), QStringLiteral("Discover")}});
    _tabs->setValue(static_cast<int>(_tab));
    connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { setTab(static_cast<Tab>(value.toInt())); });
    controls->add(_tabs);
    _search = new AppSearchField;
    _search->setObjectName(QStringLiteral("connectors-search"));
    _search->setHintText(QStringLiteral("Search connectors"));
    _search->setSemanticLabel(QStringLiteral("Search connectors"));
    _search->setMinimumWidth(220);
    connect(_search, &AppSearchField::changed, this, [this] { rebuild(); });
    _search->editor()->installEventFilter(this);
    controls->add(_search);
    _add = new AppButton(QStringLiteral("Add"));
    _add->setObjectName(QStringLiteral("connectors-add"));
    _add->setVariant(AppButtonVariant::primary);
    _add->setSize(AppButtonSize::sm);
    QPointer<ConnectorsSection> self(this);
    connect(_add, &AppInteraction::tapped, this, [self] {
        if (!self)
            return;
        spawn([](QPointer<ConnectorsSection> section) -> QCoro::Task<void> {
            if (section)
                co_await showAddMcpServerPanel(section, *section->_state);
        }(self),
              "connectors add server");
    });
    controls->add(_add);

    _list = new ConnectorsList(kConnectorsSectionMaxWidth, this);
    outer->addWidget(_list, 1);
    connect(_list, &ConnectorsList::openRequested, this, [this](const ConnectorRow& row) { openRow(row); });
    connect(_list, &ConnectorsList::connectRequested, this, [this](const ConnectorRow& row) {
        if (row.action)
            spawn(runConnectAction(this, *_state, *row.action, _options.services), "connectors connect");
    });
    connect(_list, &ConnectorsList::retryRequested, this,
            [this] { spawn(_state->read(connectorsProvider).loadCatalog(), "connectors catalog retry"); });
    connect(_list, &ConnectorsList::leftRows, this, [this] { _search->editor()->setFocus(Qt::ShortcutFocusReason); });

    _mail = _options.mailBlock ? _options.mailBlock(state) : new MailAddressesBlock(state);
    if (_mail) {
        _mail->setParent(this);
        _mail->hide();
    }

    ConnectorsNotifier& connectors = state.read(connectorsProvider);
    connect(&connectors, &StateNotifierBase::changed, this, [this] { rebuild(); });
    connect(&state.read(connectingConnectorProvider), &StateNotifierBase::changed, this, [this] { rebuild(); });
    connect(&state.read(whatsAppConnectionProvider), &StateNotifierBase::changed, this, [this] { rebuild(); });
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (provider.feature)
            connect(&state.read(featurePolicyDecisionProvider(*provider.feature)), &StateNotifierBase::changed, this,
                    [this] { rebuild(); });
    }
    // Back online, a catalog that got no answer is read again by itself.
    auto& online = state.read(isOnlineProvider);
    connect(&online, &StateNotifierBase::changed, this, [this, &online] {
        if (online.state() && _tab == Tab::discover && _state->read(connectorsProvider).state().catalogNoAnswer)
            spawn(_state->read(connectorsProvider).loadCatalog(), "connectors catalog online");
    });
    rebuild();
}

void ConnectorsSection::setTab(Tab tab)
{
    _tab = tab;
    _tabs->setValue(static_cast<int>(tab));
    if (tab == Tab::discover)
        spawn(_state->read(connectorsProvider).loadCatalog(), "connectors catalog");
    rebuild();
}

void ConnectorsSection::setSearchText(const QString& text)
{
    _search->setValue(text);
    rebuild();
}

QString ConnectorsSection::searchText() const
{
    return _search->text();
}

QList<ConnectorRow> ConnectorsSection::shownRows() const
{
    const ConnectorSources sources = watchConnectorSources(*_state);
    QList<ConnectorRow> rows;
    if (_tab == Tab::yours) {
        rows = yourConnectors(sources);
    } else {
        const std::optional<QList<StoreTool>>& catalog = _state->read(connectorsProvider).state().catalog;
        rows = discoverConnectors(sources, catalog.value_or(QList<StoreTool>()));
    }
    return searchConnectors(rows, searchText());
}

ConnectorsList::Notice ConnectorsSection::notice() const
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    if (_tab != Tab::discover || !connectors.catalogFailed)
        return ConnectorsList::Notice::none;
    return connectors.catalogNoAnswer ? ConnectorsList::Notice::offline : ConnectorsList::Notice::failed;
}

QString ConnectorsSection::emptyText() const
{
    const ConnectorsState& connectors = _state->read(connectorsProvider).state();
    if (_tab == Tab::yours && !connectors.loaded)
        return QStringLiteral("Loading your connectors…");
    if (!searchText().trimmed().isEmpty())
        return QStringLiteral("No connectors match your search.");
    if (_tab == Tab::yours)
        return QStringLiteral("Nothing connected yet. Discover lists everything you can connect.");
    if (!connectors.catalog)
        return QStringLiteral("Loading…");
    if (notice() != ConnectorsList::Notice::none)
        return QString(); // the notice says why the list is short
    return QStringLiteral("Everything Tolvik can connect is already connected.");
}

bool ConnectorsSection::isNarrow() const
{
    return windowViewportWidth(this) < kConnectorsNarrowBelow;
}

void ConnectorsSection::openRow(const ConnectorRow& row)
{
    if (row.openTool) {
        ToolDetailScreen::open(this, *_state, row.openTool->name, row.openTool->slug);
        return;
    }
    if (RouterView* router = routerViewAbove(this))
        router->push(connectorRoute(row.id));
}

void ConnectorsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _list->setEndPadding(floatingComposerClearance(static_cast<int>(windowViewportWidth(this))));
    if (isNarrow() != _builtNarrow)
        rebuild();
}

bool ConnectorsSection::eventFilter(QObject* watched, QEvent* event)
{
    // In the search: Escape clears it, Down goes to the first row.
    if (watched == _search->editor() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !_search->text().isEmpty()) {
            _search->clear();
            return true;
        }
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && _list->focusRow(0))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConnectorsSection::rebuild()
{
    _builtNarrow = isNarrow();
    ConnectorsList::Inputs inputs;
    inputs.rows = shownRows();
    inputs.emptyText = emptyText();
    inputs.narrow = _builtNarrow;
    inputs.notice = notice();
    const std::optional<QString> connecting = _state->read(connectingConnectorProvider).state();
    inputs.busy = [connecting](const ConnectorRow& row) {
        const auto* provider = row.action ? std::get_if<ConnectProvider>(&*row.action) : nullptr;
        return provider && connecting && provider->providerId == *connecting;
    };
    if (_mail && _tab != Tab::yours)
        _mail->hide();
    _list->setTail(_tab == Tab::yours ? _mail : nullptr);
    _list->setInputs(std::move(inputs));
}

} // namespace tolvik
