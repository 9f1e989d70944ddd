#include "providers/computers/terminal_session_pool_provider.h"

#include "providers/session/account_session_provider.h"
#include "services/account/account_cleanup.h"
#include "services/chat/chat_service.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_screen_cache.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/gateway_client.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"

#include <qcoro/qcorotask.h>

#include <QClipboard>
#include <QGuiApplication>

namespace tolvik {

AccountTerminals::AccountTerminals(AccountSession& session)
    : _screens(std::make_unique<TerminalScreenCache>(TerminalScreenCache::defaultRoot()))
{
    ProcessContext& process = session.process();
    ChatGateway* gateway = &session.gateway();
    const std::optional<QString> userId =
        session.userId().isEmpty() ? std::nullopt : std::optional<QString>(session.userId());
    auto make = [this, &session, &process, gateway, userId](const QString& executionId) {
        TerminalSessionContext context;
        context.executionId = executionId;
        context.userId = userId;
        context.api = TerminalSessionsApi(session.credentials().currentToken);
        context.gateway = LiveGateway::over(*gateway);
        context.scheduler = &process.scheduler;
        context.clock = &process.clock;
        context.screens = _screens.get();
        context.inbox = &session.inboxRouter();
        // The account's chat client knows this installation's device id (none: an empty one).
        context.lookUpDeviceId = [chat = &session.chat()]() -> QCoro::Task<QString> {
            const std::optional<QString> id = co_await chat->senderDeviceId();
            co_return id.value_or(QString());
        };
        context.copyToClipboard = [](const QString& text) {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        context.appState = []() -> std::optional<Qt::ApplicationState> {
            if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return std::nullopt;
            return QGuiApplication::applicationState();
        };
        return std::make_unique<TerminalSession>(std::move(context));
    };
    auto capacity = [gateway]() -> std::optional<int> {
        const GatewayClient* client = gateway->client();
        return client ? client->maxStreams() : std::nullopt;
    };
    _pool = std::make_unique<TerminalSessionPool>(userId, std::move(make), std::move(capacity));

    TerminalScreenCache* screens = _screens.get();
    TerminalSessionPool* pool = _pool.get();
    _removers.push_back(session.teardown().add(AccountSlot::TerminalScreenCacheClear,
                                               [screens](AccountSlotContext) -> QCoro::Task<void> {
                                                   co_await screens->clearAll();
                                               }));
    _removers.push_back(session.teardown().add(AccountSlot::TerminalSessionPoolInvalidate,
                                               [pool](AccountSlotContext) -> QCoro::Task<void> {
                                                   pool->clear();
                                                   co_return;
                                               }));
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        _stateConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                            [pool](Qt::ApplicationState) { pool->lifecycleChanged(); });
    }
    if (userId)
        _screens->warm(*userId).then([] {});
}

AccountTerminals::~AccountTerminals()
{
    QObject::disconnect(_stateConnection);
    for (const auto& remove : _removers)
        remove();
    _pool->clear();
}

TerminalScreenCache& AccountTerminals::screens() { return *_screens; }
TerminalSessionPool& AccountTerminals::pool() { return *_pool; }

AccountTerminals& accountTerminalsOf(AccountSession& session)
{
    if (AccountTerminals* made = session.part<AccountTerminals>())
        return *made;
    auto part = std::make_unique<AccountTerminals>(session);
    AccountTerminals& terminals = *part;
    session.adopt(std::move(part));
    return terminals;
}

TerminalSessionPool* terminalSessionPoolOf(StateContainer& container)
{
    AccountSession* session = sessionOf(container);
    return session ? &accountTerminalsOf(*session).pool() : nullptr;
}

} // namespace tolvik
