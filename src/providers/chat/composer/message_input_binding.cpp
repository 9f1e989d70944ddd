#include "providers/chat/composer/message_input_binding.h"

#include "providers/chat/holder/chat_notifier.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/composer/composer_mention_people.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_starter.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "database/chat/chat_database_helper.h"
#include "services/chat/chat_service.h"
#include "services/chat/share/share_staging.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/sync/sync_engine.h"
#include "services/media/screen_recording_service.h"
#include "services/media/stable_key_cache_manager.h"
#include "providers/state/state_container.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QTimer>

#include <utility>

namespace tolvik {

MessageInputState::Deps messageInputDepsFor(StateContainer& state)
{
    // The composer may outlive a window's container by a frame; every call checks it.
    QPointer<StateContainer> container(&state);
    MessageInputState::Deps deps;
    deps.setTyping = [container](bool typing, QString roomId, std::optional<QString> audience) {
        if (container)
            container->read(chatPresenceServiceProvider).setTyping(typing, roomId, std::move(audience));
    };
    // The chat state's draft previews live in its drafts holder; writing there
    // directly keeps the composer from building the whole chat state.
    deps.draftPreview = [container](QString roomId, QString text) {
        if (container)
            container->read(draftsNotifierProvider).setText(roomId, text);
    };
    deps.draftAttachmentsPreview = [container](QString roomId, QList<Json> attachments) {
        if (container)
            container->read(draftsNotifierProvider).setAttachments(roomId, attachments);
    };
    deps.typingStatus = [container](QString roomId, bool typing) {
        if (container)
            container->read(typingStatusProvider(roomId)).setState(typing);
    };
    deps.mentionPeople = composerMentionPeopleReader(state);
    deps.shareStaging = [container]() -> ChatShareStagingStore* {
        AccountSession* session = container ? container->session() : nullptr;
        return session ? &ChatShareStagingStore::of(*session) : nullptr;
    };
    deps.signedInUserId = [container]() -> std::optional<QString> {
        if (!container)
            return std::nullopt;
        return container->read(chatViewerIdProvider).state();
    };
    // A screen recording of ours goes once the composer holds its own copy.
    deps.media.releaseScreenRecordingOriginal = [](QString copyPath, QString recordingPath) {
        return releaseScreenRecordingOriginal(copyPath, recordingPath);
    };
    // The account's stores; signed out a composer reads and keeps nothing.
    if (AccountSession* session = sessionOf(state)) {
        deps.drafts = &session->chatDatabase().drafts();
        deps.prefs = &session->process().preferences;
        deps.media.chat = &session->chat();
        deps.media.outbox = &session->outboxCache();
        deps.media.chatDb = &session->chatDatabase();
        deps.media.queues = &session->outbox();
        // The engine of the account signed in when a queued send asks for it: an upload may end
        // after its account signed out.
        deps.media.onMessageQueued = [container, userId = session->userId()] {
            AccountSession* now = container ? container->session() : nullptr;
            if (now && now->userId() == userId)
                now->syncEngine().onMessageQueued();
        };
        // Into the caches of the account signed in when the upload ends, if it is still this one.
        deps.media.keepUploaded = [container, userId = session->userId()](QString path, QString contentType,
                                                                          QString url) {
            AccountSession* now = container ? container->session() : nullptr;
            if (!now || now->userId() != userId)
                return;
            MediaCachePopulator::putForMime(ChatMediaFiles{now->chatImageFiles(), now->chatAudioFiles(), now->chatFiles()},
                                            path, contentType, url);
        };
        deps.checkUnreadableLinks = [chat = &session->chat()](QString roomId, QString text) {
            return chat->checkUnreadableLinks(std::move(roomId), std::move(text));
        };
    }
    deps.signedInUser = [container]() -> std::optional<User> {
        if (!container)
            return std::nullopt;
        return container->read(authProvider).state().user;
    };
    deps.inMemoryDraft = [container](QString roomId) {
        if (!container)
            return QString();
        return container->read(draftsNotifierProvider).state().draftsByChatId.value(roomId);
    };
    // Only a window with a chat state has an open room to send by e-mail from.
    deps.openRoom = [container]() -> std::optional<ChatRoom> {
        if (!container || !container->contains(chatProvider))
            return std::nullopt;
        return container->read(selectedChatProvider).state();
    };
    deps.clearAudiencePick = [container](QString roomId) {
        if (container)
            container->read(composerAudienceProvider(roomId)).setState(std::nullopt);
    };
    deps.putThreadFirstReply = [container](QString pendingRoomId, QString content, QList<MessageMention> mentions) {
        if (!container)
            return;
        ThreadFirstReply reply{std::nullopt, std::move(content), std::move(mentions), std::move(pendingRoomId)};
        container->read(threadFirstReplyProvider).setState(reply);
        // A request no pending thread took within this frame is dropped.
        Scheduler::instance().singleShot(0, [container, reply] {
            if (!container)
                return;
            auto& holder = container->read(threadFirstReplyProvider);
            if (holder.state() == reply)
                holder.setState(std::nullopt);
        });
    };
    return deps;
}

void followSelectedRoomAndAccount(MessageInputState& composer, StateContainer& state)
{
    auto roomIdOf = [](const std::optional<ChatRoom>& room) -> std::optional<QString> {
        return room ? std::optional<QString>(room->id) : std::nullopt;
    };
    auto& rooms = state.read(selectedChatProvider);
    auto& viewer = state.read(chatViewerIdProvider);
    auto shown = std::make_shared<std::optional<QString>>(roomIdOf(rooms.state()));
    composer.start(*shown, viewer.state());
    QPointer<MessageInputState> target(&composer);
    listen(rooms, &composer, [target, shown, roomIdOf](const std::optional<ChatRoom>& room) {
        std::optional<QString> next = roomIdOf(room);
        if (!target || next == *shown)
            return;
        const std::optional<QString> previous = std::exchange(*shown, next);
        target->selectedRoomChanged(previous, next);
    });
    listen(viewer, &composer, [target](const std::optional<QString>& userId) {
        if (target)
            target->accountChanged(userId);
    });
}

void followComposeRequests(MessageInputState& composer, StateContainer& state)
{
    QPointer<MessageInputState> target(&composer);
    QPointer<StateContainer> container(&state);
    auto take = [target, container] {
        if (!target || !container)
            return;
        const std::optional<ChatRoom> room = container->read(selectedChatProvider).state();
        // Only once the composer has moved to the room, or the text would go with the room left.
        if (!room || target->currentChatId() != room->id)
            return;
        const std::optional<ExternalComposeRequest> request = container->read(externalComposeRequestProvider).state();
        const std::optional<TakenComposeRequest> taken = takeExternalComposeRequest(*container, room->id);
        if (!taken || !request)
            return;
        QString text = taken->text;
        // Text typed since the send that comes back is kept after it.
        if (taken->givenBack && !target->text().isEmpty())
            text += QLatin1Char('\n') + target->text();
        target->shared().applyComposeRequest(text, request->sourceMessageId, request->hasFile,
                                             request->hasMailAttachments);
    };
    listen(state.read(externalComposeRequestProvider), &composer, [take](const auto&) { take(); });
    QPointer<MessageInputState> later(&composer);
    listen(state.read(selectedChatProvider), &composer, [take, later](const auto&) {
        if (later)
            QTimer::singleShot(0, later, take);
    });
    QTimer::singleShot(0, &composer, take);
}

std::unique_ptr<MessageInputState> makeMessageInputState(StateContainer& state, MessageInputState::Callbacks callbacks)
{
    auto composer = std::make_unique<MessageInputState>(std::move(callbacks), messageInputDepsFor(state));
    followSelectedRoomAndAccount(*composer, state);
    followComposeRequests(*composer, state);
    return composer;
}

} // namespace tolvik
