#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/auth/google_auth_service.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// What the Google pages drive: reading, connecting and disconnecting the
// user's Google accounts. The default goes through GoogleAuthService; tests
// give a fake.
class GoogleConnections
{
public:
    virtual ~GoogleConnections() = default;
    [[nodiscard]] virtual QCoro::Task<GoogleConnectionState> read() = 0;
    // False when the user cancelled the Google step.
    [[nodiscard]] virtual QCoro::Task<bool> connect(QStringList apps) = 0;
    [[nodiscard]] virtual QCoro::Task<void> disconnect(QString googleEmail) = 0;
};

// Over GoogleAuthService::instance(); a failed read yields nothing connected.
std::shared_ptr<GoogleConnections> googleAuthConnections();

// The connection state as a page shows it: loading first, then the value,
// or the error of a read that failed.
struct GoogleConnectionView
{
    bool loading = true;
    std::optional<QString> error;
    GoogleConnectionState value;

    bool operator==(const GoogleConnectionView& other) const = default;
};

class GoogleConnectionNotifier final : public StateNotifier<GoogleConnectionView>
{
public:
    explicit GoogleConnectionNotifier(std::shared_ptr<GoogleConnections> connections);
    ~GoogleConnectionNotifier() override;

    // Shared, so work started through them outlives the holder.
    std::shared_ptr<GoogleConnections> connections() const { return _connections; }
    // Reads again; the last value stays on show meanwhile.
    void invalidate();
    // Reads again on every reconnect `subscribe` reports (it registers a hook
    // and returns its remover); none: the realtime gateway's reconnects.
    using ReconnectSource = std::function<std::function<void()>(std::function<void()> hook)>;
    void followReconnects(ReconnectSource subscribe = {});

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> load(quint64 generation);

    std::shared_ptr<GoogleConnections> _connections;
    quint64 _generation = 0;
    std::function<void()> _stopFollowing;
};

inline const Provider<GoogleConnectionNotifier> googleConnectionProvider{
    "googleConnectionProvider",
    [](StateContainer&) {
        auto notifier = std::make_unique<GoogleConnectionNotifier>(googleAuthConnections());
        notifier->followReconnects();
        return notifier;
    }};

} // namespace tolvik
