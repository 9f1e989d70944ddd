#pragma once

#include "models/connectors/whatsapp_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class WhatsAppApiService;

// The link's state as readers see it: loading until the first read, then a value.
struct WhatsAppConnectionView
{
    bool loading = true;
    WhatsAppConnectionState value;

    bool operator==(const WhatsAppConnectionView&) const = default;
};

class AccountSession;
class ChatInboxRouter;

// The link's "whatsapp.*" inbox events, as the account's router publishes them.
GatewayCatchUp<InboxEvent>::EventSource whatsAppInboxEvents(ChatInboxRouter& router);
// What a WhatsApp holder follows of the account: its router's WhatsApp events and its gateway's
// reconnects (not the first opening). Signed out (no session) both stay empty: nothing arrives.
struct WhatsAppAccountFeed
{
    GatewayCatchUp<InboxEvent>::EventSource events;
    GatewayConnectHook onConnect;
    // Functions are replaced only by a rebuild, never compared.
    bool operator==(const WhatsAppAccountFeed&) const { return true; }
};
WhatsAppAccountFeed whatsAppAccountFeed(AccountSession* session);
// The window's account's feed (rebuilt when the account changes), for the pairing sheet.
extern const Provider<ValueNotifier<WhatsAppAccountFeed>> whatsAppAccountFeedProvider;

// The last pairing state the session events gave, per user, for the window:
// a status read that knows nothing ("not_initialized") must not undo it, also
// when the connection holder is built again.
struct WhatsAppSessionMemory
{
    std::optional<QString> userId;
    std::optional<WhatsAppConnectionState> state;

    bool operator==(const WhatsAppSessionMemory&) const = default;
};
using WhatsAppSessionMemoryNotifier = ValueNotifier<WhatsAppSessionMemory>;
extern const Provider<WhatsAppSessionMemoryNotifier> whatsAppSessionMemoryProvider;

// Whether a WhatsApp number is paired. Read once when built, then changed by
// "whatsapp.session_changed" events and a read after every reconnect. Never
// an error: a failed first read is not connected, a failed reload changes nothing.
class WhatsAppConnectionNotifier final : public StateNotifier<WhatsAppConnectionView>
{
public:
    struct Deps
    {
        WhatsAppApiService* service = nullptr;         // none: a link of its own (no bridge)
        GatewayCatchUp<InboxEvent>::EventSource events; // none: no events (see whatsAppAccountFeed)
        GatewayConnectHook onConnect;                   // none: no reconnects
        // What the events last set for the signed-in user; none: nothing remembered.
        std::function<std::optional<WhatsAppConnectionState>()> remembered;
        std::function<void(const WhatsAppConnectionState&)> remember;
    };

    explicit WhatsAppConnectionNotifier(Deps deps);
    ~WhatsAppConnectionNotifier() override;

    // A "whatsapp.session_changed" event: "active" is paired with the event's
    // names, anything else is not connected. Throws RecordFormatError (state
    // unchanged) for a name that is not text.
    void applySessionEvent(const InboxEvent& event);
    // The read after a reconnect: a real status replaces the state; a failure
    // or a read that knows nothing leaves it.
    [[nodiscard]] QCoro::Task<void> reload();

private:
    void onDispose() override;
    // The status read; none when it knows nothing ("not_initialized").
    [[nodiscard]] QCoro::Task<std::optional<WhatsAppConnectionState>> readStatus();
    [[nodiscard]] QCoro::Task<void> fetchFirst();

    std::unique_ptr<WhatsAppApiService> _ownService;
    WhatsAppApiService* _service;
    std::function<std::optional<WhatsAppConnectionState>()> _remembered;
    std::function<void(const WhatsAppConnectionState&)> _remember;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _live;
};

extern const Provider<WhatsAppConnectionNotifier> whatsAppConnectionProvider;

// Unpairs the number through `link` (none: the window's account's), then reads the
// pairing again. Throws what the unpairing threw, and then reads nothing.
[[nodiscard]] QCoro::Task<void> disconnectWhatsApp(StateContainer& state, WhatsAppApiService* link = nullptr);

} // namespace tolvik
