#pragma once

#include "models/connectors/whatsapp_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class WhatsAppApiService;

enum class WhatsAppChatsPhase { loading, data, error };

// The link's chats as they load: loading, the list, or the error of the last
// read. A reload or a failed refresh keeps the list it had as its value.
struct WhatsAppChatsState
{
    WhatsAppChatsPhase phase = WhatsAppChatsPhase::loading;
    std::optional<QList<WhatsAppChatRow>> rows; // the value; none before a first list
    QString error;                              // the failure's text, in the error phase
    // Raised by every replacement, so an unchanged list still reaches listeners.
    quint64 revision = 0;

    bool isLoading() const { return phase == WhatsAppChatsPhase::loading; }
    bool hasError() const { return phase == WhatsAppChatsPhase::error; }
    bool hasValue() const { return rows.has_value(); }
    // The rows, or none while there is no value.
    const QList<WhatsAppChatRow>& rowsOrEmpty() const;

    bool operator==(const WhatsAppChatsState&) const = default;
};

// Whether a "whatsapp.selection_changed" moves rooms: true unless its
// "contacts_synced" is the JSON literal true (only contacts were resynced).
bool whatsAppSelectionMovesRooms(const InboxEvent& event);

// The chats the link offers for syncing, each with its synced flag; read when
// built, again on every selection change and reconnect (once a list is known)
// and on the user's refresh.
class WhatsAppChatsNotifier final : public StateNotifier<WhatsAppChatsState>
{
public:
    // A failure as the WhatsApp screens tell it: its text without a leading "Exception: ".
    static QString failureText(const std::exception_ptr& failure);
    struct Deps
    {
        WhatsAppApiService* service = nullptr;          // none: a link of its own (no bridge)
        GatewayCatchUp<InboxEvent>::EventSource events; // none: no events (see whatsAppAccountFeed)
        GatewayConnectHook onConnect;                   // none: no reconnects
        // Starts a reload of the room list without waiting; none: nothing.
        std::function<void()> loadChatRooms;
    };

    explicit WhatsAppChatsNotifier(Deps deps);
    ~WhatsAppChatsNotifier() override;

    // The user's refresh (StateNotifierBase::refresh is taken): loading with the
    // list kept, a contact resync started, then the list or the error.
    [[nodiscard]] QCoro::Task<void> refreshChats();
    // Sets the synced flag of the rows with that id at once; nothing before a first list.
    void optimisticallySetSynced(const QString& chatId, bool synced);
    // Reads the list again when one is known; failures leave the state.
    [[nodiscard]] QCoro::Task<void> reload();
    [[nodiscard]] QCoro::Task<void> applySelectionEvent(InboxEvent event);
    // Approves or rejects the chats of `selections` on `link` (none: this holder's),
    // showing it in the rows at once and taking it back when the link refuses; throws
    // what the link threw.
    [[nodiscard]] QCoro::Task<WhatsAppChatSyncResult> changeSync(
        QList<WhatsAppChatSelection> selections, std::optional<WhatsAppHistoryImport> history = std::nullopt,
        WhatsAppApiService* link = nullptr);

private:
    void onDispose() override;
    [[nodiscard]] QCoro::Task<void> loadFirst();

    std::unique_ptr<WhatsAppApiService> _ownService;
    WhatsAppApiService* _service;
    std::function<void()> _loadChatRooms;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _live;
};

extern const Provider<WhatsAppChatsNotifier> whatsAppChatsProvider;

} // namespace tolvik
