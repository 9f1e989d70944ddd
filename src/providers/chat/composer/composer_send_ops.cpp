#include "providers/chat/composer/composer_send_ops.h"

#include "core/chat/mention_tokens.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/chat/rooms/rooms_notifier.h"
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
    ComposerSendOpsSources sources;
    QPointer<StateContainer> container;

    const ComposerRouting::Hooks& hooks() const { return *sources.hooks; }
    void requireAuthor() const
    {
        if (!sources.userId || !sources.sameAccount || !sources.sameAccount() || !container)
            throw AccountChangedException();
    }
};

} // namespace

ComposerRouting::ComposerRouting(ChatNotifier& holder, ChatSteps& steps)
    : _holder(&holder)
    , _steps(&steps), _hooks(std::make_shared<Hooks>())
{
}

ComposerRouting::~ComposerRouting() = default;

std::shared_ptr<ComposerRouter> ComposerRouting::router()
{
    const std::optional<QString> userId = _holder->signedInUserId();
    if (!_router || _routerUserId != userId) {
        _router = std::make_shared<ComposerRouter>(makeOps());
        _routerUserId = userId;
    }
    return _router;
}

ComposerSendOps ComposerRouting::makeOps()
{
    ComposerSendOpsSources sources;
    sources.container = &_steps->container();
    sources.userId = _holder->signedInUserId();
    sources.sameAccount = accountCheck(_steps->container());
    sources.hooks = _hooks;
    sources.participants = [chat = &_steps->chatService()](QString roomId) { return chat->getParticipants(roomId); };
    sources.api = _steps->options().api;
    sources.queueText = [holder = QPointer<ChatNotifier>(_holder)](QString roomId, QString content,
                                                                   QString messageId) -> QCoro::Task<void> {
        if (!holder)
            throw AccountChangedException();
        co_await holder->actions().sends().queueTextInRoom(roomId, content, messageId);
    };
    return makeComposerSendOps(std::move(sources));
}

const Provider<ValueNotifier<ComposerHooksFill>> composerHooksFillProvider{
    "composerHooksFillProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<ComposerHooksFill>>(); }};

ComposerSendOps makeComposerSendOps(ComposerSendOpsSources sources)
{
    auto ctx = std::make_shared<ComposerOpsContext>();
    ctx->container = sources.container;
    ctx->sources = std::move(sources);
    if (!ctx->sources.hooks)
        ctx->sources.hooks = std::make_shared<ComposerRouting::Hooks>();

    ComposerSendOps ops;
    ops.assistantRoomId = [ctx]() {
        // The frame holds its own copies: the operations may go while it runs.
        return [](std::shared_ptr<ComposerOpsContext> ctx) -> QCoro::Task<std::optional<QString>> {
            if (!ctx->container)
                co_return std::nullopt;
            if (std::optional<QString> target = ctx->container->read(assistantRoomTargetIdProvider).state())
                co_return target;
            if (const std::optional<ChatRoom> home = ctx->container->read(assistantHomeRoomProvider).state())
                co_return home->id;
            co_return std::nullopt;
        }(ctx);
    };
    ops.directChatWith = [ctx](QString personId, QString name) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, QString personId, QString name) -> QCoro::Task<QString> {
            ctx->requireAuthor();
            if (!ctx->hooks().findOrCreateDirectChat)
                throw std::runtime_error("direct chats are not available");
            const ChatRoom room = co_await ctx->hooks().findOrCreateDirectChat(personId, name);
            co_return room.id;
        }(ctx, std::move(personId), std::move(name));
    };
    ops.pageRoom = [ctx](ComposerAddress address) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
            ctx->requireAuthor();
            const ComposerRouting::Hooks& hooks = ctx->hooks();
            if (!address.targetId)
                co_return std::nullopt;
            if (address.kind == ComposerAddressKind::task && hooks.ensureTaskRoom) {
                const bool hasRoom = hooks.taskHasRoom ? hooks.taskHasRoom(*address.targetId).value_or(false) : false;
                co_return co_await hooks.ensureTaskRoom(*address.targetId, hasRoom);
            }
            if (address.kind == ComposerAddressKind::document && hooks.ensureDocumentRoom)
                co_return co_await hooks.ensureDocumentRoom(*address.targetId);
            co_return std::nullopt;
        }(ctx, std::move(address));
    };
    ops.seatedIds = [ctx](QString roomId) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, QString roomId) -> QCoro::Task<std::optional<QSet<QString>>> {
            const QList<ChatParticipant> participants = co_await ctx->sources.participants(roomId);
            if (participants.isEmpty())
                co_return std::nullopt;
            QSet<QString> ids;
            for (const ChatParticipant& participant : participants)
                ids.insert(participant.id);
            co_return ids;
        }(ctx, std::move(roomId));
    };
    ops.startAssistantDraft = [ctx](ComposerAddress address) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, ComposerAddress address) -> QCoro::Task<std::optional<ChatRoom>> {
            ctx->requireAuthor();
            const ComposerRouting::Hooks& hooks = ctx->hooks();
            if (!address.targetId)
                co_return std::nullopt;
            if (address.kind == ComposerAddressKind::task && hooks.startPrivateWendoThreadOnTask)
                co_return co_await hooks.startPrivateWendoThreadOnTask(*address.targetId, address.people);
            if (address.kind == ComposerAddressKind::document && hooks.startPrivateWendoThread)
                co_return co_await hooks.startPrivateWendoThread(*address.targetId, address.people);
            co_return std::nullopt;
        }(ctx, std::move(address));
    };
    ops.createDraftThread = [ctx](ChatRoom draft) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, ChatRoom draft) -> QCoro::Task<std::optional<ChatRoom>> {
            ctx->requireAuthor();
            if (!draft.parentRoomId)
                co_return std::nullopt;
            const ComposerRouting::Hooks& hooks = ctx->hooks();
            StandaloneThreadRequest request;
            request.parentRoomId = draft.parentRoomId;
            request.isPrivate = !draft.inheritsMembership;
            request.seatActorIds = hooks.pendingThreadSeats ? hooks.pendingThreadSeats(draft.id) : QStringList();
            request.taskId = hooks.pendingThreadTask ? hooks.pendingThreadTask(draft.id) : std::nullopt;
            const Json answer = co_await ctx->sources.api->startStandaloneThread(std::move(request));
            // The account may have changed while the thread was made: then it is not listed here.
            if (!answer.is_object() || !answer.contains("thread") || !answer["thread"].is_object() || !ctx->sources.sameAccount()
                || !ctx->container)
                co_return std::nullopt;
            const ChatRoom room = ChatRoom::fromMap(Json(answer["thread"]));
            ctx->container->read(roomsNotifierProvider).addRoom(room);
            if (ctx->hooks().forgetPendingThread)
                ctx->hooks().forgetPendingThread(draft.id);
            auto& hints = ctx->container->read(composerHintsProvider);
            if (hints.state().contains(draft.id)) {
                QMap<QString, QString> next = hints.state();
                next.remove(draft.id);
                hints.setState(std::move(next));
            }
            co_return room;
        }(ctx, std::move(draft));
    };
    ops.post = [ctx](QString roomId, QString content, QString messageId) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, QString roomId, QString content, QString messageId) -> QCoro::Task<void> {
            ctx->requireAuthor();
            co_await ctx->sources.queueText(roomId, content, messageId);
        }(ctx, std::move(roomId), std::move(content), std::move(messageId));
    };
    ops.assistantSeatedIn = [ctx](ChatRoom draft) {
        return [](std::shared_ptr<ComposerOpsContext> ctx, ChatRoom draft) -> QCoro::Task<bool> {
            if (!ctx->container)
                co_return false;
            const std::optional<QString> actorId = co_await ctx->container->read(ownAssistantProvider).resolveActorId();
            if (!actorId || !ctx->hooks().pendingThreadSeats)
                co_return false;
            co_return ctx->hooks().pendingThreadSeats(draft.id).contains(*actorId);
        }(ctx, std::move(draft));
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
    taken.givenBack = request->givenBack;
    if (request->sourceMessageId) {
        taken.audience = ComposerAudience::external;
        container.read(composerAudienceProvider(openRoomId)).setState(ComposerAudience::external);
    }
    return taken;
}

} // namespace tolvik
