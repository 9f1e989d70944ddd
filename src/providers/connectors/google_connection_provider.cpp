#include "providers/connectors/google_connection_provider.h"

#include "services/gateway/chat_gateway.h"
#include "utils/async/spawn.h"

#include <QDebug>
#include <QPointer>

#include <utility>

namespace tolvik {

namespace {

class GoogleAuthConnections final : public GoogleConnections
{
public:
    QCoro::Task<GoogleConnectionState> read() override
    {
        try {
            co_return co_await GoogleAuthService::instance().connectionState();
        } catch (const std::exception& error) {
            qWarning() << "google connection: read failed:" << error.what();
        }
        co_return GoogleConnectionState{};
    }
    QCoro::Task<bool> connect(QStringList apps) override
    {
        co_return co_await GoogleAuthService::instance().connect(std::move(apps), std::nullopt);
    }
    QCoro::Task<void> disconnect(QString googleEmail) override
    {
        co_await GoogleAuthService::instance().disconnect(std::move(googleEmail));
    }
};

} // namespace

std::shared_ptr<GoogleConnections> googleAuthConnections()
{
    return std::make_shared<GoogleAuthConnections>();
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
    spawn(load(++_generation), "google connection read");
}

void GoogleConnectionNotifier::followReconnects(ReconnectSource subscribe)
{
    if (_stopFollowing || isDisposed())
        return;
    QPointer<GoogleConnectionNotifier> self(this);
    auto hook = [self] {
        if (self && !self->isDisposed())
            self->invalidate();
    };
    _stopFollowing = subscribe ? subscribe(hook) : ChatGateway::instance().onReconnect(hook);
}

void GoogleConnectionNotifier::onDispose()
{
    if (_stopFollowing)
        std::exchange(_stopFollowing, {})();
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
        next.error = QString::fromUtf8(error.what());
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return;
    self->setState(next);
}

} // namespace tolvik
