#include "screens/settings/connectors/connectors_section.h"

#include "screens/settings/connectors/connector_page_column.h"

#include "core/connectors/connector_catalog.h"
#include "core/connectors/connector_routes.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connector_actions/connecting_connector_provider.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "screens/settings/connectors/add_mcp_server_panel.h"
#include "widgets/connectors/connector_card.h"
#include "widgets/display/connector_icon.h"
#include "screens/mail/mail_addresses_block.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kConnectorsSectionMaxWidth = 672;
constexpr int kConnectorsNarrowBelow = 768;
constexpr char32_t kConnectorConnectedGlyph = 0xE07C; // check-circle

QFont connectorsSectionFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

SettingsText* connectorsSectionCaption(const QString& text, SettingsText::ColorFn color, QWidget* parent)
{
    return new SettingsText(text, SettingsText::Role::caption, std::move(color), parent);
}

QColor connectorsSecondary(const AppTokens& tokens)
{
    return tokens.color(ColorRole::TextSecondary);
}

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

ConnectorStatusCell::ConnectorStatusCell(const ConnectorRow& row, bool busy, std::function<void()> onConnect,
                                         QWidget* parent)
    : QWidget(parent), _busy(busy)
{
    setObjectName(QStringLiteral("connector-status"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    const auto makeButton = [&](const QString& label, AppButtonVariant variant) {
        _button = new AppButton(label, this);
        _button->setVariant(variant);
        _button->setSize(AppButtonSize::sm);
        _button->setLoading(busy);
        QObject::connect(_button, &AppInteraction::tapped, this, [this, onConnect] {
            if (!_busy && onConnect)
                onConnect();
        });
        line->addWidget(_button);
    };
    if (row.needsAttention) {
        if (row.action) {
            _kind = Kind::reconnect;
            makeButton(QStringLiteral("Reconnect"), AppButtonVariant::primary);
        } else {
            _kind = Kind::needsAttention;
            line->addWidget(connectorsSectionCaption(QStringLiteral("Needs attention"),
                                                     [](const AppTokens& tokens) { return tokens.colors.warning; }, this));
        }
    } else if (row.connected) {
        _kind = Kind::connected;
        auto* mark = new GlyphLabel(kConnectorConnectedGlyph, 16, [] { return currentTokens().colors.success; }, this);
        mark->setAccessibleName(QStringLiteral("Connected"));
        line->addWidget(mark);
    } else if (!row.action) {
        _kind = Kind::soon;
        line->addWidget(connectorsSectionCaption(QStringLiteral("Soon"), connectorsSecondary, this));
    } else {
        _kind = Kind::connect;
        makeButton(QStringLiteral("Connect"), AppButtonVariant::outline);
    }
}

ConnectorRowTile::ConnectorRowTile(const ConnectorRow& row, bool narrow, bool busy, std::function<void()> open,
                                   std::function<void()> onConnect, QWidget* parent)
    : QWidget(parent), _row(row), _narrow(narrow), _open(std::move(open))
{
    setObjectName(QStringLiteral("connector-row-") + row.id);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(row.name);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    line->addWidget(new ConnectorIcon(row.visual, 32, std::nullopt, this), 0, Qt::AlignVCenter);

    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    titleLine->addWidget(new ConnectorTextLine(row.name, [] { return connectorsSectionFont(500, 14); }, {}, texts), 1);
    if (row.isAlpha)
        titleLine->addWidget(new AlphaTag(true, texts));
    column->addLayout(titleLine);
    if (!row.subtitle.isEmpty())
        column->addWidget(new ConnectorTextLine(row.subtitle, [] { return AppleTypography::captionStyle().toFont(); },
                                                connectorsSecondary, texts));

    _typeLine = new QWidget(this);
    _typeLine->setObjectName(QStringLiteral("connector-type"));
    auto* type = new QHBoxLayout(_typeLine);
    type->setContentsMargins(0, 0, 0, 0);
    type->setSpacing(6);
    auto* surface = new SettingsText(row.surface, SettingsText::Role::caption, connectorsSecondary, _typeLine);
    surface->setFont(connectorsSectionFont(400, 12));
    type->addWidget(surface);
    const AppTokens& tokens = currentTokens();
    TagPillOptions pill;
    pill.compact = true;
    if (row.origin == ConnectorOrigin::custom)
        type->addWidget(TagPill::tinted(tokens.color(ColorRole::Accent), QStringLiteral("Custom"), pill, _typeLine));
    else
        type->addWidget(new TagPill(QStringLiteral("Included"), tokens.ink(60), tokens.ink(8), std::nullopt, pill, _typeLine));
    type->addStretch(1);

    _status = new ConnectorStatusCell(row, busy, std::move(onConnect), this);
    if (narrow) {
        column->addWidget(_typeLine);
        line->addWidget(texts, 1);
        line->addWidget(_status, 0, Qt::AlignVCenter);
    } else {
        line->addWidget(texts, 5);
        line->addWidget(_typeLine, 3);
        line->addWidget(_status, 2);
    }
}

void ConnectorRowTile::activate()
{
    if (_open)
        _open();
}

void ConnectorRowTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        activate();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

ConnectorsList::ConnectorsList(Inputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("connectors-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_in.rows.isEmpty()) {
        auto* empty = new SettingsText(_in.emptyText, SettingsText::Role::body, connectorsSecondary, this);
        empty->setObjectName(QStringLiteral("connectors-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(0, 24, 0, 24);
        column->addWidget(empty);
        return;
    }
    QList<QWidget*> rows;
    if (!_in.narrow) {
        _header = new QWidget;
        _header->setObjectName(QStringLiteral("connectors-header"));
        auto* header = new QHBoxLayout(_header);
        header->setContentsMargins(16 + 32 + 12, 8, 16, 8);
        header->setSpacing(12);
        const auto caption = [this](const QString& text) {
            return connectorsSectionCaption(text, connectorsSecondary, _header);
        };
        header->addWidget(caption(QStringLiteral("Connector")), 5);
        header->addWidget(caption(QStringLiteral("Type")), 3);
        SettingsText* status = caption(QStringLiteral("Status"));
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(status, 2);
        rows.append(_header);
    }
    for (const ConnectorRow& row : _in.rows) {
        const bool busy = _in.busy && _in.busy(row);
        const auto open = _in.open;
        const auto onConnect = _in.connect;
        auto* tile = new ConnectorRowTile(
            row, _in.narrow, busy,
            [open, row] {
                if (open)
                    open(row);
            },
            [onConnect, row] {
                if (onConnect)
                    onConnect(row);
            });
        _tiles.append(tile);
        rows.append(tile);
    }
    column->addWidget(new ConnectorCard(rows, this));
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
    const ConnectorPageColumn page =
        makeConnectorPageColumn(this, QStringLiteral("connectors-scroll"), kConnectorsSectionMaxWidth, parent);
    _centre = page.centre;
    QWidget* holder = page.holder;
    outer->addWidget(page.scroll);

    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* controls = new WrapRow(8, holder);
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
    column->addWidget(controls);

    _listSlot = new QVBoxLayout;
    _listSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_listSlot);

    _mail = _options.mailBlock ? _options.mailBlock(state) : new MailAddressesBlock(state);
    if (_mail) {
        _mail->setParent(holder);
        column->addWidget(_mail);
    }
    column->addStretch(1);

    ConnectorsNotifier& connectors = state.read(connectorsProvider);
    connect(&connectors, &StateNotifierBase::changed, this, [this] { rebuild(); });
    connect(&state.read(connectingConnectorProvider), &StateNotifierBase::changed, this, [this] { rebuild(); });
    connect(&state.read(whatsAppConnectionProvider), &StateNotifierBase::changed, this, [this] { rebuild(); });
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (provider.feature)
            connect(&state.read(featurePolicyDecisionProvider(*provider.feature)), &StateNotifierBase::changed, this,
                    [this] { rebuild(); });
    }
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
    fitConnectorPageColumn(*_centre, this);
    if (isNarrow() != _builtNarrow)
        rebuild();
}

void ConnectorsSection::rebuild()
{
    discardLayoutItems(_listSlot);
    _builtNarrow = isNarrow();
    ConnectorsList::Inputs inputs;
    inputs.rows = shownRows();
    inputs.emptyText = emptyText();
    inputs.narrow = _builtNarrow;
    const std::optional<QString> connecting = _state->read(connectingConnectorProvider).state();
    inputs.busy = [connecting](const ConnectorRow& row) {
        const auto* provider = row.action ? std::get_if<ConnectProvider>(&*row.action) : nullptr;
        return provider && connecting && provider->providerId == *connecting;
    };
    QPointer<ConnectorsSection> self(this);
    inputs.open = [self](const ConnectorRow& row) {
        if (self)
            self->openRow(row);
    };
    inputs.connect = [self](const ConnectorRow& row) {
        if (!self || !row.action)
            return;
        spawn(runConnectAction(self, *self->_state, *row.action, self->_options.services), "connectors connect");
    };
    _list = new ConnectorsList(std::move(inputs));
    _listSlot->addWidget(_list);
    if (_mail)
        _mail->setVisible(_tab == Tab::yours);
}

} // namespace tolvik
