// The pre-send media preview as the room screen offers it: over the
// composer's staged files, and with one sent item to edit its caption.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"

#include "models/chat/rooms/chat_audience.h"
#include "providers/chat/composer/composer_media_preview.h"
#include "providers/chat/composer/room_attach_sources.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_composer.h"
#include "utils/async/spawn.h"
#include "screens/chat/composer/composer_mentions.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/media_viewer/chat_media_preview_dialog.h"

namespace tolvik {

void RoomComposerArea::installMediaPreview()
{
    QPointer<ChatDetailScreen> self(&_screen);
    ChatMediaPreviewDeps deps;
    const ComposerMentionContext mentions = ComposerMentionContext::forWindow(_screen._state);
    deps.ownAssistant = mentions.ownAssistant;
    deps.loadMentionEntities = mentions.loadEntities;
    PreviewFileActions files = previewFileActions();
    deps.downloadFile = std::move(files.download);
    deps.saveCopy = std::move(files.saveCopy);
    deps.mentionPeople = [self]() -> QList<ChatParticipant> {
        if (!self || !self->_shown)
            return {};
        const std::optional<QString> viewer = self->_state.read(chatViewerIdProvider).state();
        return mentionableParticipants(viewer, self->_shown->type == ChatRoomType::direct,
                                       self->participantsFor(*self->_shown));
    };
    ComposerMediaPreview::Hooks hooks;
    hooks.present = [self, deps](MediaPreviewRequest request) -> QCoro::Task<void> {
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        // The account signed in when the preview opens.
        ChatMediaPreviewDeps shown = deps;
        const ChatMediaServices media = chatMediaServicesOf(self->_state);
        shown.video = media.videoSources;
        shown.audioFocus = media.audioFocus;
        return ChatMediaPreviewDialog::show(self, std::move(request), std::move(shown));
    };
    hooks.recipient = [self]() -> std::optional<QString> {
        if (!self || !self->_shown)
            return std::nullopt;
        return ChatDetailScreen::displayNameOf(*self->_shown, self->participantsFor(*self->_shown));
    };
    _screen._composer->input()->enableMediaPreview(std::move(hooks));

    if (_screen._env.openCaptionEditor)
        return;
    _screen._env.openCaptionEditor = [self, deps](CaptionEditRequest edit) {
        if (!self)
            return;
        MediaPreviewRequest request;
        request.attachments = {edit.attachment};
        request.initialCaption = edit.initialCaption;
        request.onSend = edit.onSend;
        request.recipient = self->_shown ? std::optional<QString>(ChatDetailScreen::displayNameOf(*self->_shown,
                                                                                self->participantsFor(*self->_shown)))
                                         : std::nullopt;
        ChatMediaPreviewDeps shown = deps;
        const ChatMediaServices media = chatMediaServicesOf(self->_state);
        shown.video = media.videoSources;
        shown.audioFocus = media.audioFocus;
        spawn(ChatMediaPreviewDialog::show(self, std::move(request), std::move(shown)), "edit a caption");
    };
}

} // namespace tolvik
