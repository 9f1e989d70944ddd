#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/backend/client_identity.h"
#include "services/client_update/client_status.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Preferences;

struct ClientUpdateState
{
    bool required = false;             // this build is below the floor
    std::optional<qint64> minimumBuild;
    std::optional<QString> updateUrl;
    bool operator==(const ClientUpdateState&) const = default;
};

class ChatGateway;
class ChatInboxRouter;

// Where the floor comes from; the defaults are the real ones, tests replace them.
struct ClientUpdateSources
{
    using Remover = std::function<void()>;

    std::optional<ClientIdentity> identity;
    Preferences* prefs = nullptr;
    std::function<QCoro::Task<ClientFloor>()> fetchStatus;
    // Calls the handler with the data of each "system:client_floor" event.
    std::function<Remover(std::function<void(const Json&)>)> listenFloorEvents;
    // Runs the hook on every open of the realtime connection (at once when open).
    std::function<Remover(std::function<void()>)> onGatewayOpen;
    // Announces each 426 answer.
    ClientRefusals* refusals = nullptr;

    // The real ones over an account's inbox router and gateway; without them (signed out) no
    // floor event arrives and no gateway opens.
    static ClientUpdateSources defaults(ChatInboxRouter* router, ChatGateway* gateway);
};

// The forced-update floor: restored from "client_update.floor" at once, then
// checked against the backend at start, on every gateway open, after a 426
// (at most once per 10 s) and on request; realtime floor events apply at once.
// Whatever the backend said last wins over the stored floor. Every failure is
// swallowed: a blocked client stays blocked offline, an open one stays open.
class ClientUpdateNotifier final : public StateNotifier<ClientUpdateState>
{
public:
    static QString prefsKey() { return QStringLiteral("client_update.floor"); }
    static constexpr qint64 kRefusalRecheckMs = 10000;

    explicit ClientUpdateNotifier(ClientUpdateSources sources);
    ~ClientUpdateNotifier() override;

    // Listens to another account's floor events and gateway openings instead (none: signed out).
    void followAccount(ChatInboxRouter* router, ChatGateway* gateway);

    // One status request at a time; callers during one share it. Never throws.
    [[nodiscard]] QCoro::Task<void> check();
    // Whether a status request is in flight.
    bool isChecking() const;

protected:
    void onDispose() override;

private:
    struct Shared;
    void restore();
    void listenLive();
    void onRefusal();
    void onFloorEvent(const Json& data);
    void apply(const ClientFloor& floor);
    void setFloor(const ClientFloor& floor);
    [[nodiscard]] static QCoro::Task<void> runCheck(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> _shared;
};

// Over the window's account's router and gateway; rebuilt when the account changes.
extern const Provider<ClientUpdateNotifier> clientUpdateProvider;

// The desktop updater first, else the update address when it is one we allow; true when some way
// to update opened.
[[nodiscard]] QCoro::Task<bool> openClientUpdate(std::optional<QString> updateUrl);

} // namespace tolvik
