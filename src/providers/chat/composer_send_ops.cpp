#include "providers/chat/composer_send_ops.h"

#include "core/chat/mention_tokens.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/chat_notifier.h"
#include "providers/chat/composer_state_providers.h"
#include "providers/chat/room_sends.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/api/api_service.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/chat/chat_service.h"
#include "utils/json/json.h"

#include <QPointer>

namespace tolvik {
namespace {

// What every operation of one account shares.
struct ComposerOpsContext
{
    QPointer<ChatNotifier> holder;
    QPointer<StateContainer> container;
    std::optional<QString> userId;
    AccountCheck sameAccount;
    std::shared_ptr<ComposerRouting::Hooks> hooks;
    ChatService* chat = nullptr;
    ApiService* api = nullptr;

    void requireAuthor() const
    {
        if (!userId || !sameAccount || !sameAccount() || !holder || !container)
            throw AccountChangedException();
    }
};

} // namespace

ComposerRouting::ComposerRouting(ChatNotifier& holder)
    : _holder(&holder), _hooks(std::make_shared<Hooks>())
{
}

ComposerRouting::~ComposerRouting() = default;

ComposerRouter& ComposerRouting::router()
{
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!_router || _routerUserId != userId) {
        _router = std::make_unique<ComposerRouter>(makeOps());
        _routerUserId = userId;
    }
    return *_router;
}

ComposerSendOps ComposerRouting::makeOps()
{
    auto ctx = std::make_shared<ComposerOpsContext>();
    ctx->holder = _holder;
    ctx->container = &_holder->container();
    ctx->userId = _holder->signedInUserId();
    ctx->sameAccount = accountCheck(_holder->container());
    ctx->hooks = _hooks;
    ctx->chat = &_holder->chatService();
    ctx->api = _api ? _api : &ApiService::instance();

    ComposerSendOps ops;
    ops.assistantRoomId = [ctx]() -> QCoro::Task<std::optional<QString>> {
        if (!ctx->container)
            co_return std::nullopt;
        if (std::optional<QString> target = ctx->container->read(assistantRoomTargetIdProvider).state())
            co_return target;
        if (const std::optional<ChatRoom> home = ctx->container->read(assistantHomeRoomProvider).state())
            co_return home->id;
        co_return std::nullopt;
    };
    ops.directChatWith = [ctx](QString personId, QString name) -> QCoro::Task<QString> {
        ctx->requireAuthor();
        if (!ctx->hooks->findOrCreateDirectChat)
            throw std::runtime_error("direct chats are not available");
        const ChatRoom room = co_await ctx->hooks->findOrCreateDirectChat(personId, name);
        co_return room.id;
    };
    ops.pageRoom = [ctx](ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
        ctx->requireAuthor();
        const Hooks& hooks = *ctx->hooks;
        if (!address.targetId)
            co_return std::nullopt;
        if (address.kind == ComposerAddressKind::task && hooks.ensureTaskRoom) {
            const bool hasRoom = hooks.taskHasRoom ? hooks.taskHasRoom(*address.targetId).value_or(false) : false;
            co_return co_await hooks.ensureTaskRoom(*address.targetId, hasRoom);
        }
        if (address.kind == ComposerAddressKind::document && hooks.ensureDocumentRoom)
            co_return co_await hooks.ensureDocumentRoom(*address.targetId);
        co_return std::nullopt;
    };
    ops.seatedIds = [ctx](QString roomId) -> QCoro::Task<std::optional<QSet<QString>>> {
        const QList<ChatParticipant> participants = co_await ctx->chat->getParticipants(roomId);
        if (participants.isEmpty())
            co_return std::nullopt;
        QSet<QString> ids;
        for (const ChatParticipant& participant : participants)
            ids.insert(participant.id);
        co_return ids;
    };
    ops.startAssistantDraft = [ctx](ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
        ctx->requireAuthor();
        const Hooks& hooks = *ctx->hooks;
        if (!address.targetId)
            co_return std::nullopt;
        if (address.kind == ComposerAddressKind::task && hooks.startPrivateWendoThreadOnTask)
            co_return co_await hooks.startPrivateWendoThreadOnTask(*address.targetId, address.people);
        if (address.kind == ComposerAddressKind::document && hooks.startPrivateWendoThread)
            co_return co_await hooks.startPrivateWendoThread(*address.targetId, address.people);
        co_return std::nullopt;
    };
    ops.createDraftThread = [ctx](ChatRoom draft) -> QCoro::Task<std::optional<ChatRoom>> {
        ctx->requireAuthor();
        if (!draft.parentRoomId)
            co_return std::nullopt;
        const Hooks& hooks = *ctx->hooks;
        StandaloneThreadRequest request;
        request.parentRoomId = draft.parentRoomId;
        request.isPrivate = !draft.inheritsMembership;
        request.seatActorIds = hooks.pendingThreadSeats ? hooks.pendingThreadSeats(draft.id) : QStringList();
        request.taskId = hooks.pendingThreadTask ? hooks.pendingThreadTask(draft.id) : std::nullopt;
        const Json answer = co_await ctx->api->startStandaloneThread(std::move(request));
        // The account may have changed while the thread was made: then it is not listed here.
        if (!answer.is_object() || !answer.contains("thread") || !answer["thread"].is_object() || !ctx->sameAccount()
            || !ctx->container)
            co_return std::nullopt;
        const ChatRoom room = ChatRoom::fromMap(Json(answer["thread"]));
        ctx->container->read(roomsNotifierProvider).addRoom(room);
        if (ctx->hooks->forgetPendingThread)
            ctx->hooks->forgetPendingThread(draft.id);
        auto& hints = ctx->container->read(composerHintsProvider);
        if (hints.state().contains(draft.id)) {
            QMap<QString, QString> next = hints.state();
            next.remove(draft.id);
            hints.setState(std::move(next));
        }
        co_return room;
    };
    ops.post = [ctx](QString roomId, QString content, QString messageId) -> QCoro::Task<void> {
        ctx->requireAuthor();
        co_await ctx->holder->sends().queueTextInRoom(roomId, content, messageId);
    };
    ops.assistantSeatedIn = [ctx](ChatRoom draft) -> QCoro::Task<bool> {
        if (!ctx->container)
            co_return false;
        const std::optional<QString> actorId = co_await ctx->container->read(ownAssistantProvider).resolveActorId();
        if (!actorId || !ctx->hooks->pendingThreadSeats)
            co_return false;
        co_return ctx->hooks->pendingThreadSeats(draft.id).contains(*actorId);
    };
    return ops;
}

std::optional<TakenComposeRequest> takeExternalComposeRequest(StateContainer& container, const QString& openRoomId)
{
    auto& requests = container.read(externalComposeRequestProvider);
    const std::optional<ExternalComposeRequest> request = requests.state();
    if (!request || request->roomId != openRoomId)
        return std::nullopt;
    requests.setState(std::nullopt);
    TakenComposeRequest taken;
    taken.text = cleanMentionTokens(request->content);
    if (request->sourceMessageId) {
        taken.audience = ComposerAudience::external;
        container.read(composerAudienceProvider(openRoomId)).setState(ComposerAudience::external);
    }
    return taken;
}

} // namespace tolvik
