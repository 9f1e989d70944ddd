#include "screens/computers/task_terminal_start_host.h"

#include "providers/computers/terminal_refusal.h"
#include "providers/state/state_container.h"
#include "screens/room_info/ways_in/connector_page_opener.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/tasks/sections/task_terminal_panels.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>

namespace tolvik {

namespace {

const QLoggingCategory& terminalStartHostLog()
{
    return logCategory("computers.terminal_start_host");
}

AppButton* terminalStartHostCancel(QWidget* parent = nullptr)
{
    auto* cancel = new AppButton(QStringLiteral("Cancel"), parent);
    cancel->setObjectName(QStringLiteral("panel-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    return cancel;
}

void terminalStartHostSay(const QPointer<QWidget>& caller, const QString& text, std::function<void()> action,
                          const QString& actionLabel)
{
    SnackBarHost* host = caller ? SnackBarHost::forWidget(caller) : nullptr;
    if (!host)
        return;
    host->dismissCurrent();
    SnackBarRequest request;
    request.text = text;
    if (action) {
        request.actionLabel = actionLabel;
        request.onAction = std::move(action);
        request.durationMs = 0; // stays until dismissed
    }
    host->show(std::move(request));
}

// The answer of GitHub for the panel's team, when the panel still shows.
QCoro::Task<void> terminalStartHostGitHub(QPointer<TerminalWorkInBody> body, Json computer,
                                          std::function<QCoro::Task<GitHubInstallations>()> fetch)
{
    std::optional<GitHubInstallations> installations;
    try {
        installations = co_await fetch();
    } catch (...) {
        logCaughtFailure(terminalStartHostLog(), "asking whether GitHub is connected", QtInfoMsg);
    }
    if (!body || !installations)
        co_return;
    WorkInGitHub github;
    github.connected = githubConnected(*installations);
    github.noApp = !github.connected.has_value();
    body->setRows(workInRows(computer, github));
}

QCoro::Task<void> terminalStartHostClose(QPointer<PanelRoute> route, QPointer<TerminalCapacityBody> body,
                                         QString executionId, std::function<QCoro::Task<void>(QString)> close)
{
    std::exception_ptr failure;
    try {
        co_await close(executionId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(terminalStartHostLog(), "closing a terminal to make room", QtInfoMsg);
    }
    if (!route)
        co_return;
    if (!failure) {
        route->close(true);
        co_return;
    }
    route->setDismissible(true);
    if (body)
        body->setClosing(std::nullopt);
    const std::optional<TerminalRefusal> refusal = terminalRefusalOf(failure);
    terminalStartHostSay(QPointer<QWidget>(route.data()),
                         refusal ? refusal->message : QStringLiteral("Couldn't close that terminal."), {}, {});
}

} // namespace

TaskTerminalStartHost taskTerminalStartHostFor(QWidget* caller, StateContainer& state)
{
    QPointer<QWidget> guard(caller);
    TaskTerminalStartHost host;
    host.shown = [guard] { return guard && guard->isVisible(); };
    host.openGitHubConnector = connectorPageOpener(state, caller, QStringLiteral("github"));
    const std::function<void()> openGitHub = host.openGitHubConnector;
    host.say = [guard, openGitHub](const QString& text, bool connectGitHub) {
        terminalStartHostSay(guard, text, connectGitHub ? openGitHub : std::function<void()>(),
                             QStringLiteral("Connect GitHub"));
    };
    host.navigate = [guard](const QString& location) {
        if (RouterView* router = guard ? routerViewAbove(guard) : nullptr)
            router->go(location);
    };
    host.askWhereToWork = [guard, openGitHub](WorkInRequest request) -> QCoro::Task<std::optional<TerminalChoice>> {
        if (!guard)
            co_return std::nullopt;
        auto connect = std::make_shared<bool>(false);
        PanelBuilder builder = [request, connect](PanelRoute& route) -> QWidget* {
            auto* body = new TerminalWorkInBody(workInRows(request.computer, {}));
            QPointer<PanelRoute> routeGuard(&route);
            QObject::connect(body, &TerminalWorkInBody::rowChosen, body, [routeGuard, connect](const WorkInRow& row) {
                if (!routeGuard)
                    return;
                if (!row.choice) {
                    *connect = true;
                    routeGuard->dismiss();
                    return;
                }
                routeGuard->close(*row.choice);
            });
            if (request.fetchInstallations)
                spawn(terminalStartHostGitHub(QPointer<TerminalWorkInBody>(body), request.computer, request.fetchInstallations),
                      "asking whether GitHub is connected");
            auto* cancel = terminalStartHostCancel();
            QObject::connect(cancel, &AppInteraction::tapped, body, [routeGuard] {
                if (routeGuard)
                    routeGuard->dismiss();
            });
            return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Work in")), body, {cancel},
                                     TerminalWorkInBody::kWidth, 0, false, true);
        };
        const std::optional<TerminalChoice> choice = co_await showAdaptivePanel<TerminalChoice>(guard, builder);
        if (*connect && openGitHub)
            openGitHub();
        co_return choice;
    };
    host.askToFreeCapacity = [guard](TerminalCapacityRefusal refusal,
                                     std::function<QCoro::Task<void>(QString)> close) -> QCoro::Task<bool> {
        if (!guard)
            co_return false;
        PanelBuilder builder = [refusal, close](PanelRoute& route) -> QWidget* {
            auto* body = new TerminalCapacityBody(refusal);
            auto* cancel = terminalStartHostCancel();
            QPointer<PanelRoute> routeGuard(&route);
            QPointer<TerminalCapacityBody> bodyGuard(body);
            QObject::connect(body, &TerminalCapacityBody::closingChanged, cancel,
                             [cancel](bool closing) { cancel->setInteractionEnabled(!closing); });
            QObject::connect(body, &TerminalCapacityBody::closeRequested, body,
                             [routeGuard, bodyGuard, close](const QString& executionId) {
                if (!routeGuard || !bodyGuard)
                    return;
                bodyGuard->setClosing(executionId);
                // Nothing dismisses the panel while a close is under way.
                routeGuard->setDismissible(false);
                spawn(terminalStartHostClose(routeGuard, bodyGuard, executionId, close), "closing a terminal to make room");
            });
            QObject::connect(cancel, &AppInteraction::tapped, body, [routeGuard, bodyGuard] {
                if (routeGuard && bodyGuard && !bodyGuard->closing())
                    routeGuard->dismiss();
            });
            return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("This computer is full")), body, {cancel},
                                     TerminalCapacityBody::kWidth, 0, false, true);
        };
        const std::optional<bool> closed = co_await showAdaptivePanel<bool>(guard, builder);
        co_return closed.value_or(false);
    };
    return host;
}

} // namespace tolvik
