#include "screens/settings/connectors/add_mcp_server_panel.h"

#include "core/connectors/connector_routes.h"
#include "core/connectors/mcp_server_rules.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/connector_services.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

ThemedLabel* mcpPanelSmallNote(const QString& text)
{
    auto* note = new ThemedLabel(text, [] { return AppleTypography::role(400, 10).toFont(); },
                                 [] { return currentTokens().ink(50); });
    note->setWordWrap(true);
    return note;
}

QWidget* mcpPanelField(const QString& label, AppInput* input, QWidget* note)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SettingsFieldLabel(label));
    column->addWidget(input);
    if (note)
        column->addWidget(note);
    return box;
}

void mcpPanelLimit(AppInput* input, int length)
{
    if (auto* line = qobject_cast<QLineEdit*>(input->editor()))
        line->setMaxLength(length);
}

} // namespace

struct AddMcpServerPanel::Parts
{
    QWidget* title = nullptr;
    QWidget* body = nullptr;
    AppInput* url = nullptr;
    AppInput* name = nullptr;
    AppInput* key = nullptr;
    AppInput* header = nullptr;
    ThemedLabel* keyHelp = nullptr;
    CollapsibleSection* advanced = nullptr;
    SettingsFieldNote* error = nullptr;
    AppButton* cancel = nullptr;
    AppButton* add = nullptr;
};

AddMcpServerPanel::Parts AddMcpServerPanel::buildParts()
{
    Parts parts;
    parts.title = new QWidget;
    auto* heading = new QVBoxLayout(parts.title);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(4);
    heading->addWidget(AdaptivePanel::titleText(QStringLiteral("Add a custom connector")));
    auto* intro = new SettingsText(QStringLiteral("Connect a remote MCP server to this workspace. Only add servers you "
                                                  "trust: Wendo can use its tools for everyone in the workspace."),
                                   SettingsText::Role::caption, [](const AppTokens& tokens) { return tokens.ink(50); });
    heading->addWidget(intro);

    parts.body = new QWidget;
    auto* column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    parts.url = new AppInput;
    parts.url->setObjectName(QStringLiteral("mcp-server-url"));
    parts.url->setHintText(QStringLiteral("https://mcp.example.com/mcp"));
    column->addWidget(mcpPanelField(QStringLiteral("Server URL"), parts.url, nullptr));

    parts.name = new AppInput;
    parts.name->setObjectName(QStringLiteral("mcp-server-name"));
    parts.name->setHintText(QStringLiteral("sentry"));
    column->addWidget(mcpPanelField(QStringLiteral("Name"), parts.name,
                                    mcpPanelSmallNote(QStringLiteral("Starts with a letter; lowercase letters, digits, "
                                                                     "hyphens or underscores."))));

    parts.key = new AppInput;
    parts.key->setObjectName(QStringLiteral("mcp-server-key"));
    parts.key->setObscureText(true);
    mcpPanelLimit(parts.key, kMcpServerKeyMaxLength);
    if (auto* line = qobject_cast<QLineEdit*>(parts.key->editor()))
        line->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    parts.keyHelp = mcpPanelSmallNote(QString());
    parts.keyHelp->setObjectName(QStringLiteral("mcp-server-key-help"));
    column->addWidget(mcpPanelField(QStringLiteral("API key (optional)"), parts.key, parts.keyHelp));

    parts.header = new AppInput;
    parts.header->setObjectName(QStringLiteral("mcp-server-header"));
    parts.header->setHintText(QStringLiteral("Authorization"));
    mcpPanelLimit(parts.header, kMcpServerHeaderMaxLength);
    QWidget* headerField =
        mcpPanelField(QStringLiteral("Header"), parts.header,
                      mcpPanelSmallNote(QStringLiteral("Authorization sends Bearer and the key; any other header sends the "
                                                       "key alone.")));
    parts.advanced = new CollapsibleSection(QStringLiteral("Advanced"), std::nullopt, false, headerField);
    parts.advanced->setObjectName(QStringLiteral("mcp-server-advanced"));
    column->addWidget(parts.advanced);

    parts.error = new SettingsFieldNote(QString(), true);
    parts.error->setObjectName(QStringLiteral("mcp-server-error"));
    column->addWidget(parts.error);

    parts.cancel = new AppButton(QStringLiteral("Cancel"));
    parts.cancel->setObjectName(QStringLiteral("mcp-server-cancel"));
    parts.cancel->setVariant(AppButtonVariant::outline);
    parts.cancel->setSize(AppButtonSize::md);
    parts.add = new AppButton(QStringLiteral("Add"));
    parts.add->setObjectName(QStringLiteral("mcp-server-add"));
    parts.add->setVariant(AppButtonVariant::primary);
    parts.add->setSize(AppButtonSize::md);
    return parts;
}

AddMcpServerPanel::AddMcpServerPanel(Options options, QWidget* parent)
    : AddMcpServerPanel(buildParts(), std::move(options), parent)
{
}

AddMcpServerPanel::AddMcpServerPanel(const Parts& parts, Options options, QWidget* parent)
    : AdaptivePanel(parts.title, parts.body, {parts.cancel, parts.add}, 440, 0, false, true, parent),
      _options(std::move(options)), _url(parts.url), _name(parts.name), _key(parts.key), _header(parts.header),
      _keyHelp(parts.keyHelp), _advanced(parts.advanced), _errorLine(parts.error),
      _add(parts.add), _cancel(parts.cancel)
{
    setObjectName(QStringLiteral("add-mcp-server-panel"));
    connect(_url, &AppInput::textChanged, this, [this](const QString& text) { urlChanged(text); });
    connect(_name, &AppInput::textChanged, this, [this](const QString& text) { nameChanged(text); });
    connect(_key, &AppInput::textChanged, this, [this] { render(); });
    connect(_header, &AppInput::textChanged, this, [this] { render(); });
    QPointer<AddMcpServerPanel> self(this);
    connect(_name, &AppInput::submitted, this, [self] {
        if (self && self->canSubmit())
            spawn(self->submit(), "add mcp server");
    });
    connect(_add, &AppInteraction::tapped, this, [self] {
        if (self && self->canSubmit())
            spawn(self->submit(), "add mcp server");
    });
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (PanelRoute* route = PanelRoute::of(this); route && !_submitting)
            route->dismiss();
    });
    // The address is what the user types first.
    QTimer::singleShot(0, _url, [url = QPointer<QWidget>(_url->editor())] {
        if (url)
            url->setFocus(Qt::PopupFocusReason);
    });
    render();
}

AddMcpServerPanel::~AddMcpServerPanel() = default;

void AddMcpServerPanel::urlChanged(const QString& text)
{
    if (!_nameEdited) {
        _fillingName = true;
        _name->setText(suggestServerName(text));
        _fillingName = false;
    }
    render();
}

void AddMcpServerPanel::nameChanged(const QString& text)
{
    if (_fillingName) {
        render();
        return;
    }
    _nameEdited = true;
    const QString lower = text.toLower();
    if (lower != text) {
        auto* line = qobject_cast<QLineEdit*>(_name->editor());
        const int cursor = line ? line->cursorPosition() : 0;
        const int selectionStart = line ? line->selectionStart() : -1;
        const int selectionLength = line ? line->selectionLength() : 0;
        _name->setText(lower);
        if (line) {
            if (selectionStart >= 0)
                line->setSelection(selectionStart, selectionLength);
            else
                line->setCursorPosition(cursor);
        }
        return;
    }
    render();
}

bool AddMcpServerPanel::canSubmit() const
{
    return !_submitting && isValidMcpServerUrl(_url->text()) && isValidMcpServerName(_name->text());
}

QString AddMcpServerPanel::keyHelpText() const
{
    const QString name = _name->text();
    const QStringList known = _options.serverNames ? _options.serverNames() : QStringList();
    if (known.contains(name))
        return QStringLiteral("Adding ") + name
               + QStringLiteral(" again replaces its key. Enter it again if the server needs one.");
    return QStringLiteral("Only for a server that takes a fixed key. It is sent only to this server.");
}

QCoro::Task<void> AddMcpServerPanel::submit()
{
    if (!canSubmit())
        co_return;
    const std::optional<QString> workspace = _options.workspaceId ? _options.workspaceId() : std::nullopt;
    if (!workspace) {
        _error = QStringLiteral("Workspace still loading — try again in a moment.");
        render();
        co_return;
    }
    QPointer<AddMcpServerPanel> self(this);
    _submitting = true;
    _error.reset();
    render();
    const McpServerConnect connect = _options.connect;
    const std::function<void(const McpServer&)> place = _options.place;
    std::optional<McpServer> added;
    std::exception_ptr failure;
    try {
        if (!connect)
            throw std::runtime_error("not signed in");
        McpServer server = co_await connect(_key->text().trimmed(), _header->text().trimmed(),
                                                          _name->text(), *workspace, _url->text().trimmed());
        if (place)
            place(server);
        added = std::move(server);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The key never outlives a failed try.
        self->_key->setText(QString());
        self->_submitting = false;
        self->_error = ConnectorsNotifier::failureText(failure);
        self->render();
        co_return;
    }
    if (SnackBarHost* snacks = SnackBarHost::forWidget(self))
        snacks->show(SnackBarRequest{QStringLiteral("Connected ") + added->serverName, {}, {}, 4000});
    if (PanelRoute* route = PanelRoute::of(self))
        route->close(*added);
}

void AddMcpServerPanel::render()
{
    const bool editable = !_submitting;
    for (AppInput* input : {_url, _name, _key, _header})
        input->setFieldEnabled(editable);
    _keyHelp->setText(keyHelpText());
    const bool keyGiven = !_key->text().trimmed().isEmpty();
    _advanced->setVisible(keyGiven);
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    _add->setLoading(_submitting);
    _add->setInteractionEnabled(canSubmit());
    _cancel->setInteractionEnabled(!_submitting);
    if (PanelRoute* route = PanelRoute::of(this))
        route->setDismissible(!_submitting);
}

QCoro::Task<std::optional<McpServer>> showAddMcpServerPanel(QWidget* context, AddMcpServerPanel::Options options)
{
    QPointer<QWidget> page(context);
    PanelBuilder builder = [options](PanelRoute&) -> QWidget* { return new AddMcpServerPanel(options); };
    std::optional<McpServer> added = co_await showAdaptivePanel<McpServer>(context, std::move(builder));
    if (added && page) {
        if (RouterView* router = routerViewAbove(page))
            router->push(connectorRoute(mcpConnectorId(added->id)));
    }
    co_return added;
}

QCoro::Task<std::optional<McpServer>> showAddMcpServerPanel(QWidget* context, StateContainer& state)
{
    QPointer<StateContainer> container(&state);
    AddMcpServerPanel::Options options;
    options.connect = mcpServerConnectOf(state);
    options.workspaceId = [container]() -> std::optional<QString> {
        return container ? container->read(activeWorkspaceTeamIdProvider).state() : std::nullopt;
    };
    options.serverNames = [container] {
        QStringList names;
        if (container) {
            for (const McpServer& server : container->read(connectorsProvider).state().mcp)
                names.append(server.serverName);
        }
        return names;
    };
    options.place = [container](const McpServer& server) {
        if (container)
            container->read(connectorsProvider).placeMcp(server);
    };
    co_return co_await showAddMcpServerPanel(context, std::move(options));
}

} // namespace tolvik
