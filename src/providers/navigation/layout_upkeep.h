#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/json/json_fwd.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class AccountSession;
class ChatGateway;
class ChatInboxRouter;
class GenerativeAiService;

// The AI usage cap as the features that warn about it read it.
struct AiCapState
{
    // Paused, or the monthly cap is reached.
    bool capped = false;
    QString message;
    bool operator==(const AiCapState&) const = default;
};

class AiCapNotifier final : public StateNotifier<AiCapState>
{
public:
    AiCapNotifier() : StateNotifier(AiCapState{}) {}
    void set(bool capped, const QString& message) { setState({capped, message}); }
};

// The window's cap; the generative-AI service follows it, so nothing is
// generated on the client while the user is capped.
std::unique_ptr<AiCapNotifier> makeAiCapNotifier(StateContainer& container);
inline const Provider<AiCapNotifier> aiCapProvider{"aiCapProvider", makeAiCapNotifier};

// Tells `service` whenever the cap changes (and at once).
void followAiCap(AiCapNotifier& cap, GenerativeAiService& service);

// Reads a usage answer: "ai_paused" when it is a bool, else
// "monthly_cap_reached" when it is one, else false; "cap_message" or empty.
AiCapState aiCapFromUsage(const Json& usage);

// Whether a "notifications.created" event asks for a cap refresh.
bool isAiCapNotification(const QString& kind, const Json& data);

// Work the main window's layout runs once per window: replay unsaved work
// when the device comes back online (once per offline-to-online change), and
// keep the AI cap fresh on gateway connects, cap events and cap notifications.
class LayoutUpkeep : public QObject
{
public:
    struct Hooks
    {
        // Draft replay, upload drain, cache refresh: what the features install.
        std::function<void()> replayOnReconnect;
        // The AI usage of the last 30 days.
        std::function<QCoro::Task<Json>()> fetchAiUsage;
        // The offline upload drain; started before replayOnReconnect.
        std::function<void()> drainPendingUploads;
        // The gateway opened again after a drop: the server answers again, though the device
        // may never have gone offline.
        std::function<void()> replayOnGatewayReconnect;
    };

    LayoutUpkeep(Hooks hooks, AiCapNotifier& aiCap, QObject* parent = nullptr);
    ~LayoutUpkeep() override;

    // Feed the connectivity state; only false -> true replays.
    void connectivityChanged(bool online);
    // A notifications-stream event.
    void notificationEvent(const QString& kind, const Json& data);
    // Gateway connect or reconnect, or an AI-cap event.
    void refreshAiCap();
    // Follows the router's `notifications` and `aiCap` streams while this lives (or until the
    // next router).
    void listenTo(ChatInboxRouter& router);
    // Refreshes on every opening of the gateway (at once when it is open), and replays at each
    // reopening after a drop.
    void listenTo(ChatGateway& gateway);
    // Listens to `session`'s router and gateway instead of the previous account's (none: to
    // nothing), and keeps `aiCap` fresh from now on.
    void followAccount(AccountSession* session, AiCapNotifier& aiCap);
    // The layout is up: the first refresh.
    void start() { refreshAiCap(); }

    int refreshesStarted() const { return _refreshes; }

private:
    [[nodiscard]] QCoro::Task<void> runRefresh();

    Hooks _hooks;
    QPointer<AiCapNotifier> _aiCap;
    std::optional<bool> _online;
    int _refreshes = 0;
    AliveToken _alive;
    std::function<void()> _stopGateway;
    QList<QMetaObject::Connection> _routerFeeds;
};


} // namespace tolvik
