#include "providers/connectors/google_connection_provider.h"

#include "providers/features/workspace_source.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_json_client.h"
#include "services/auth/google_auth_service.h"
#include "services/auth_http/api_error_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/gateway/chat_gateway.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/session/account_session.h"
#include "services/session/session_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

class GoogleAuthConnections final : public GoogleConnections
{
public:
    explicit GoogleAuthConnections(std::shared_ptr<GoogleAuthService> service) : _service(std::move(service)) {}

    QCoro::Task<GoogleConnectionState> read() override
    {
        const std::shared_ptr<GoogleAuthService> service = _service;
        co_return co_await service->connectionState();
    }
    QCoro::Task<bool> connect(QStringList apps, std::optional<QString> teamId, std::optional<QString> account) override
    {
        const std::shared_ptr<GoogleAuthService> service = _service;
        co_return co_await service->connect(std::move(apps), std::move(teamId), std::move(account));
    }
    QCoro::Task<void> disconnect(QString googleEmail) override
    {
        const std::shared_ptr<GoogleAuthService> service = _service;
        std::optional<QString> account = googleEmail.isEmpty() ? std::nullopt : std::optional<QString>(googleEmail);
        co_await service->disconnect(std::move(account));
    }
    QCoro::Task<GoogleAppsChange> setApps(QString googleEmail, std::optional<bool> gmail, std::optional<bool> calendar,
                                          std::optional<bool> drive) override
    {
        const std::shared_ptr<GoogleAuthService> service = _service;
        co_return co_await service->setApps(std::move(googleEmail), gmail, calendar, drive);
    }

private:
    // Shared: a call in flight keeps it after its account's session ended.
    std::shared_ptr<GoogleAuthService> _service;
};

// One per session, speaking with the session's token.
struct SessionGoogleAuth
{
    std::shared_ptr<GoogleAuthService> service;
};

// The account's integration events, while its router lives.
GoogleConnectionNotifier::IntegrationEvents googleInboxIntegrations(ChatInboxRouter& router)
{
    QPointer<ChatInboxRouter> guard(&router);
    return [guard](std::function<void(InboxEvent)> sink) -> std::function<void()> {
        if (!guard)
            return [] {};
        const auto connection = QObject::connect(guard.data(), &ChatInboxRouter::integrations, guard.data(),
                                                 [sink = std::move(sink)](const InboxEvent& event) { sink(event); });
        return [connection] { QObject::disconnect(connection); };
    };
}

} // namespace

std::shared_ptr<GoogleConnections> googleAuthConnections(AccountSession* session)
{
    if (!session)
        return std::make_shared<GoogleAuthConnections>(
            GoogleAuthService::forAccount([] { return std::optional<QString>(); }));
    SessionGoogleAuth& google = sessionService<SessionGoogleAuth>(*session, [](AccountSession& owner) {
        auto made = std::make_unique<SessionGoogleAuth>();
        made->service = GoogleAuthService::forAccount(owner.credentials().currentToken);
        return made;
    });
    return std::make_shared<GoogleAuthConnections>(google.service);
}

std::shared_ptr<GoogleConnections> googleConnectionsOver(std::shared_ptr<GoogleAuthService> service)
{
    return std::make_shared<GoogleAuthConnections>(std::move(service));
}

GoogleConnectionNotifier::GoogleConnectionNotifier(std::shared_ptr<GoogleConnections> connections)
    : StateNotifier<GoogleConnectionView>(GoogleConnectionView{}), _connections(std::move(connections))
{
    invalidate();
}

GoogleConnectionNotifier::~GoogleConnectionNotifier()
{
    onDispose();
}

void GoogleConnectionNotifier::invalidate()
{
    if (isDisposed())
        return;
    _reading = true;
    spawn(load(++_generation), "google connection read");
}

void GoogleConnectionNotifier::setUser(std::optional<QString> userId)
{
    if (isDisposed())
        return;
    const bool first = !_user;
    if (!first && *_user == userId)
        return;
    _user = std::move(userId);
    if (first)
        return; // the read the constructor started is already for this user
    ++_generation; // an answer still on its way was for the previous user
    setState(GoogleConnectionView{});
    invalidate();
}

QCoro::Task<GoogleConnectionState> GoogleConnectionNotifier::settledValue()
{
    if (!_reading)
        co_return state().value;
    Completer<GoogleConnectionState> waiter;
    _waiting.push_back(waiter);
    co_return co_await waiter.task();
}

void GoogleConnectionNotifier::follow(Follow sources)
{
    if (_catchUp || isDisposed())
        return;
    QPointer<GoogleConnectionNotifier> self(this);
    const auto reload = [self] {
        if (self && !self->isDisposed())
            self->invalidate();
    };
    IntegrationEvents events = std::move(sources.events);
    GatewayCatchUp<InboxEvent>::EventSource googleOnly = [events](std::function<void(InboxEvent)> sink) {
        if (!events)
            return std::function<void()>([] {});
        return events([sink = std::move(sink)](InboxEvent event) {
            if (JsonRead::text(event.data, "provider") == QLatin1String("google"))
                sink(std::move(event));
        });
    };
    GatewayCatchUp<InboxEvent>::Options options;
    options.catchUpNow = false;
    options.onConnect = sources.onReconnect ? std::move(sources.onReconnect) : gatewayNeverConnects();
    _catchUp = std::make_unique<GatewayCatchUp<InboxEvent>>(
        [reload](const InboxEvent&) -> QCoro::Task<void> {
            reload();
            co_return;
        },
        [reload]() -> QCoro::Task<void> {
            reload();
            co_return;
        },
        std::move(googleOnly), std::move(options));
}

void GoogleConnectionNotifier::onDispose()
{
    if (auto catchUp = std::exchange(_catchUp, nullptr))
        catchUp->dispose();
    _waiting.clear(); // their waits fail: nothing will answer them
}

QCoro::Task<void> GoogleConnectionNotifier::load(quint64 generation)
{
    QPointer<GoogleConnectionNotifier> self(this);
    std::shared_ptr<GoogleConnections> connections = _connections;
    GoogleConnectionView next;
    next.loading = false;
    try {
        next.value = co_await connections->read();
    } catch (const std::exception& error) {
        next.value = GoogleConnectionState::failed(QString::fromUtf8(error.what()));
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return;
    self->_reading = false;
    self->setState(next);
    for (Completer<GoogleConnectionState>& waiter : std::exchange(self->_waiting, {}))
        waiter.complete(next.value);
}

const Provider<GoogleConnectionNotifier> googleConnectionProvider{
    "googleConnectionProvider", [](StateContainer& container) {
        // Read so the next account's holder speaks with that account's token.
        AccountSession* session = sessionOf(container);
        auto notifier = std::make_unique<GoogleConnectionNotifier>(googleAuthConnections(session));
        // The window's account's integration events and reconnects; signed out, none.
        GoogleConnectionNotifier::Follow sources;
        if (session) {
            sources.events = googleInboxIntegrations(session->inboxRouter());
            sources.onReconnect = gatewayReconnects(session->gateway());
        }
        notifier->follow(std::move(sources));
        auto& user = container.read(signedInUserIdProvider);
        notifier->setUser(user.state());
        QPointer<GoogleConnectionNotifier> self(notifier.get());
        listen(user, notifier.get(), [self](const std::optional<QString>& userId) {
            if (self)
                self->setUser(userId);
        });
        return notifier;
    }};

QString GoogleConnectionNotifier::connectFailureText(const std::exception_ptr& error)
{
    // The Google step's own failures are written for the user; the rest read as any failed call.
    if (const auto* failure = failureAs<GoogleConnectException>(error))
        return failure->message();
    return apiErrorMessage(error);
}

QString GoogleConnectionNotifier::disconnectFailureText(const std::exception_ptr& error)
{
    if (const auto* google = failureAs<GoogleConnectException>(error))
        return google->message();
    if (const auto* backend = failureAs<BackendApiException>(error))
        return backend->message();
    return exceptionText(error, QStringLiteral("Unknown error")); // a foreign exception has no text
}

} // namespace tolvik
