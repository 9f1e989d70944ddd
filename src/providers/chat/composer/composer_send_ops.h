#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "providers/chat/composer/composer_router.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ApiService;
class ChatNotifier;
class ChatSteps;
class StateContainer;

// The chat state's composer routing: the send operations bound to the
// signed-in account and the router over them, both made again when the
// account changes (so a refused page thread is never reused across accounts).
class ComposerRouting
{
public:
    // What the operations reach of areas that are not part of the chat state yet;
    // an unset one answers none (a page falls back to the assistant).
    struct Hooks
    {
        std::function<QCoro::Task<ChatRoom>(QString personId, QString name)> findOrCreateDirectChat;
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString taskId, bool hasRoom)> ensureTaskRoom;
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString documentId)> ensureDocumentRoom;
        // Whether the task already has a discussion room; none when unknown.
        std::function<std::optional<bool>(const QString& taskId)> taskHasRoom;
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString taskId, QStringList seat)>
            startPrivateWendoThreadOnTask;
        std::function<QCoro::Task<std::optional<ChatRoom>>(QString documentId, QStringList seat)>
            startPrivateWendoThread;
        // The thread starts' staged seats and task of a pending thread, and their removal.
        std::function<QStringList(const QString& pendingId)> pendingThreadSeats;
        std::function<std::optional<QString>(const QString& pendingId)> pendingThreadTask;
        std::function<void(const QString& pendingId)> forgetPendingThread;
    };

    ComposerRouting(ChatNotifier& holder, ChatSteps& steps);
    ~ComposerRouting();
    ComposerRouting(const ComposerRouting&) = delete;
    ComposerRouting& operator=(const ComposerRouting&) = delete;

    Hooks& hooks() { return *_hooks; }

    // The operations for the account signed in now.
    ComposerSendOps makeOps();
    // The router of the account signed in now; a new one after an account change.
    // Hold it while a send runs: an account change replaces it.
    std::shared_ptr<ComposerRouter> router();

private:
    ChatNotifier* _holder;
    ChatSteps* _steps;
    std::shared_ptr<Hooks> _hooks;
    std::shared_ptr<ComposerRouter> _router;
    std::optional<QString> _routerUserId;
};

// Fills the hooks that reach areas above the chat state; run on every new routing (the chat state
// is made again for each account), so what a window installs once holds for every account.
struct ComposerHooksFill
{
    std::function<void(ComposerRouting::Hooks& hooks)> fill;
    bool operator==(const ComposerHooksFill&) const { return false; }
};
extern const Provider<ValueNotifier<ComposerHooksFill>> composerHooksFillProvider;

// What the operations of one account are made from.
struct ComposerSendOpsSources
{
    StateContainer* container = nullptr;
    std::optional<QString> userId;   // the account signed in when they were made
    std::function<bool()> sameAccount; // whether that account is still signed in
    std::shared_ptr<ComposerRouting::Hooks> hooks;
    std::function<QCoro::Task<QList<ChatParticipant>>(QString roomId)> participants;
    ApiService* api = nullptr;
    std::function<QCoro::Task<void>(QString roomId, QString content, QString messageId)> queueText;
};
ComposerSendOps makeComposerSendOps(ComposerSendOpsSources sources);

} // namespace tolvik
