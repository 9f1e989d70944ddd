#include "screens/settings/connectors/connect_actions.h"

#include "providers/connector_actions/connecting_connector_provider.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/marketplace/tool_detail_screen.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/connectors/whatsapp_pairing_modal.h"

#include <QPointer>

namespace tolvik {

namespace {

void connectActionSnack(const QPointer<SnackBarHost>& host, const QString& text)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, 4000});
}

} // namespace

QString connectedProviderText(const QString& providerId)
{
    QString label = providerId;
    if (providerId == QLatin1String("github"))
        label = QStringLiteral("GitHub");
    else if (providerId == QLatin1String("slack"))
        label = QStringLiteral("Slack");
    else if (providerId == QLatin1String("linear"))
        label = QStringLiteral("Linear");
    else if (providerId == QLatin1String("notion_mcp"))
        label = QStringLiteral("Notion");
    return label + QStringLiteral(" connected");
}

QCoro::Task<void> connectBuiltIn(QWidget* context, StateContainer& state, QString providerId,
                                 ConnectActionServices)
{
    QPointer<ConnectingConnectorNotifier> connecting(&state.read(connectingConnectorProvider));
    if (connecting->state())
        co_return;
    // Taken before anything waits: the page may be gone when the answer comes.
    const QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(context));
    QPointer<ConnectorsNotifier> connectors(&state.read(connectorsProvider));
    const std::optional<QString> workspace = state.read(activeWorkspaceTeamIdProvider).state();
    const QStringList apps = state.read(googleAppsProvider).state();
    connecting->setState(providerId);
    try {
        if (!connectors)
            throw std::runtime_error("The connectors state is gone.");
        if (providerId == QLatin1String("google")) {
            if (co_await connectors->connectGoogle(apps))
                connectActionSnack(snacks, QStringLiteral("Google account connected"));
        } else if (co_await connectors->connectProvider(providerId, workspace)) {
            connectActionSnack(snacks, connectedProviderText(providerId));
        }
        if (connectors)
            co_await connectors->load();
    } catch (...) {
        connectActionSnack(snacks, QStringLiteral("Failed to connect: ") + ConnectorsNotifier::failureText(std::current_exception()));
    }
    if (connecting)
        connecting->setState(std::nullopt);
}

QCoro::Task<void> runConnectAction(QWidget* context, StateContainer& state, ConnectAction action,
                                   ConnectActionServices services)
{
    if (const auto* provider = std::get_if<ConnectProvider>(&action)) {
        co_await connectBuiltIn(context, state, provider->providerId, services);
        co_return;
    }
    if (const auto* tool = std::get_if<ConnectTool>(&action)) {
        ToolDetailScreen::open(context, state, tool->name, tool->slug);
        co_return;
    }
    QPointer<QWidget> page(context);
    QPointer<StateContainer> container(&state);
    const std::optional<bool> paired = co_await WhatsAppPairingModal::show(context, &state, services.whatsApp);
    if (!page || !container)
        co_return;
    // Read the link again either way: the sheet may have been closed mid-pairing.
    co_await container->read(whatsAppConnectionProvider).reload();
    if (page && paired.value_or(false)) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(page))
            snacks->show(SnackBarRequest{QStringLiteral("WhatsApp connected"), {}, {}, 4000});
    }
}

} // namespace tolvik
