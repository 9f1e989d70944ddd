#pragma once

// A signed-in chat state holder over the stand-in: ada's account session (its chat cache, chat
// service, outbox and media) and a sync engine whose drains a test counts.
#include "providers/chat/sends/room_sends.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/sqlite_db.h"
#include "providers/auth/auth_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/threads/thread_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "services/account/account_cleanup.h"
#include "services/auth/memory_session_store.h"
#include "services/backend/backend_json_client.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_trace.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/chat/sync/backend_message_source.h"
#include "services/gateway/chat_gateway.h"
#include "services/http/transport_error.h"
#include "services/notifications/entry_trace.h"
#include "services/sync/sync_engine.h"
#include "services/sync/sync_registry.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include "chat_service.h"

#include "support/auth_provider_override.h"
#include "support/devbackend_fixture.h"
#include "support/requests_settled.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/hosted_auth_over_stand_in.h"
#include "support/pump_until.h"
#include "support/recording_analytics.h"
#include "platform/host_channels.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {

// Reaches the holder's outbox the way its lifecycle does.
class ChatHolderProbe final : public ChatNotifier
{
public:
    using ChatNotifier::ChatNotifier;
    using ChatNotifier::_hooks;
    using ChatNotifier::_outbox;
    using ChatNotifier::ensureRepoAndOutbox;
};

// The process's transport, except that chat sends can be made to fail their host lookup.
class LookupFailingTransport final : public HttpTransport
{
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    bool lookupFails = false;
};


ChatRoom chatHolderRoom(const QString& id, ChatRoomType type = ChatRoomType::direct);
std::optional<ChatMessage> chatHolderRow(const QList<ChatMessage>& list, const QString& id);
QStringList chatHolderIds(const QList<ChatMessage>& list);

// What a suite changes in the holder's surroundings.
struct ChatHolderSetup
{
    bool holdChatActions = false;   // queued room actions stay queued for the test to read
    bool listPeople = false;        // the listed rooms name their people
    // The scope's own chat state is the holder (`ChatNotifier::of(*scope)`), with the views read from it.
    bool holderInScope = false;
};

class ChatHolderFixture : public ::testing::Test
{
protected:
    using Setup = ChatHolderSetup;

    explicit ChatHolderFixture(Setup setup = {});
    ~ChatHolderFixture() override;

    // Ada signed in, the holder made with its outbox over the stand-in, the room open.
    ChatHolderProbe& signedInHolder(bool openRoom = true);

    // What a scope of widgets takes over: this fixture's sign-in and a chat holder of its own over the stand-in.
    std::vector<ProviderOverride> widgetScopeOverrides();

    // The holder's options over this fixture's session and engine.
    ChatNotifier::Options holderOptions();
    // A scope's account: ada's session.
    ProviderOverride sessionOverride();

    // Lets the holder's background work end: the stand-in idle and the chat cache's queue run.
    void quiesce();

    // A message of ada's that the stand-in holds, shown in the open room once sent.
    ChatMessage sentMessage(ChatHolderProbe& notifier, const QString& text);

    MessagesNotifier& messages() { return scope->read(messagesNotifierProvider); }
    MessageCacheNotifier& cache() { return scope->read(messageCacheNotifierProvider); }
    RoomsNotifier& rooms() { return scope->read(roomsNotifierProvider); }
    SendRefusals refusals() { return scope->read(sendRefusalsProvider).state(); }
    std::optional<ChatMessage> stored(const QString& id) { return test::waitForTask(db->messages().getMessageById(id)); }
    QStringList serverIds(const QString& room);
    int sendRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/send"), "POST").size()); }
    void refuseSends(int status, const Json& body, int times = 1);
    std::optional<ChatMessage> cachedRow(const QString& room, const QString& id)
    {
        return chatHolderRow(cache().cacheFor(room), id);
    }

    test::FakeClock clock;
    test::RecordingAnalytics analytics;
    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    test::DevBackendAccount bob;
    QString roomId;
    QString otherRoomId;
    MemorySessionStore sessionStore;
    // Ada's sign-in (and a test's later ones).
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    QTemporaryDir dir;
    LookupFailingTransport transport;
    // The session's own (set once it began).
    ChatDatabaseHelper* db = nullptr;
    ChatService* chatService = nullptr;
    std::unique_ptr<ChatTrace> chatTrace;
    std::unique_ptr<EntryTrace> entryTrace;
    int offlineDrains = 0;
    int actionDrains = 0;
    std::unique_ptr<SyncEngine> engine;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    // The session's own channels to the host (none listens): never installed as the process's.
    HostChannels hostChannels;
    AccountSlots processSlots;
    std::unique_ptr<ProcessContext> process;
    // Ada's account objects, made before any holder: a test signing bob in on the same client keeps
    // them, as the window's holder keeps its options.
    std::unique_ptr<AccountSession> ownSession;
    AccountSession* adaSession = nullptr;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<ChatHolderProbe> chat;
    Setup _setup;
};

} // namespace tolvik
