// What the room tells the user after a send (mentions not seated, links not
// shared, agents that decline), and the saving of received media while the
// room is open.
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_composer_area.h"
#include "providers/chat/media/chat_media_saves.h"

#include "models/chat/composer/mention_seating_outcome.h"
#include "models/chat/media/unreadable_links.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_rosters.h"
#include "providers/chat/sends/room_sends.h"
#include "providers/preferences/media_storage_settings.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/message_bubble_wiring.h"
#include "screens/chat/room_media_auto_save.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_notice.h"

#include <QTimer>

namespace tolvik {

QString unseatedMentionsText(const QList<UnseatedMention>& mentions)
{
    QStringList parts;
    for (const UnseatedMention& mention : mentions)
        parts.append(mention.actor + QLatin1Char(' ') + mention.reasonPhrase());
    return parts.join(QStringLiteral(", "));
}

void RoomComposerArea::startRoomNotices()
{
    _state.read(chatAccountCallsProvider).watchMentionSeating(this, [this](const MentionSeatingOutcome& outcome) {
        onMentionSeatingOutcome(outcome);
    });
    QPointer<RoomComposerArea> self(this);
    _stopDeclineNotices = _state.read(pendingAgentTurnsProvider).listenDeclineNotices([self](const QString& text) {
        if (self)
            self->showAgentDeclineNotice(text);
    });
    // Every send the queue could not save is said while the user still has the text.
    listen(_state.read(unsavedSendsProvider), this, [this, shown = 0](int told) mutable {
        if (told > shown && _screen.isVisible())
            showFailureNotice(QString::fromLatin1(kUnsavedSendsText));
        shown = told;
    });

    RoomMediaAutoSaveDeps autoSave = _env.mediaAutoSave;
    if (!autoSave.save) {
        // The account signed in when each save runs; signed out nothing is saved.
        StateContainer* container = &_state;
        autoSave.save = [container](ChatMessage message) -> QCoro::Task<void> {
            if (const std::optional<ChatMediaSaves> saves = ChatMediaSaves::of(*container))
                co_await saves->saveIntoLibrary(std::move(message));
        };
    }
    _mediaAutoSave = std::make_unique<RoomMediaAutoSave>(std::move(autoSave));
    listen(_state.read(chatMessagesProvider), this,
           [this](const MessageList& transcript) { autoSaveReceivedMedia(transcript.items); });
    listen(_state.read(mediaStorageSettingsProvider), this, [this](bool enabled) {
        if (enabled)
            autoSaveReceivedMedia(_state.read(chatMessagesProvider).state().items);
    });
}

void RoomComposerArea::stopRoomNotices()
{
    if (_stopDeclineNotices)
        _stopDeclineNotices();
}

void RoomComposerArea::onMentionSeatingOutcome(const MentionSeatingOutcome& outcome)
{
    if (!outcome.seatedActorIds.isEmpty() && _screen.hasChatHolder())
        spawn(ChatNotifier::of(_state).rosters().refreshParticipantsForChat(outcome.roomId), "refresh seated people");
    const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
    if (!selected || selected->id != outcome.roomId)
        return;
    if (!outcome.shareFailures.isEmpty())
        showFailureNotice(unsharedMessage(outcome.shareFailures));
    if (!outcome.unseatedMentions.isEmpty())
        showFailureNotice(unseatedMentionsText(outcome.unseatedMentions));
}

void RoomComposerArea::showAgentDeclineNotice(const QString& text)
{
    if (!_screen.isVisible())
        return;
    showSnackNotice(&_screen, _env.notice, text, kRoomNoticeMs);
}

void RoomComposerArea::showFailureNotice(const QString& text)
{
    showSnackNotice(&_screen, _env.notice, text, kRoomNoticeMs, SnackBarTone::failure);
}

void RoomComposerArea::autoSaveReceivedMedia(const QList<ChatMessage>& transcript)
{
    if (!_mediaAutoSave)
        return;
    // A copy first: the reads below may recompute the holder that `transcript` belongs to.
    const QList<ChatMessage> messages = transcript;
    const bool enabled = _state.read(mediaStorageSettingsProvider).state();
    const QString viewer = _state.read(chatViewerIdProvider).state().value_or(QString());
    _mediaAutoSave->take(_screen.currentRoomId(), messages, viewer, enabled);
}

void RoomComposerArea::mediaAutoSaveRoomSwitched()
{
    if (!_mediaAutoSave)
        return;
    _mediaAutoSave->roomSwitched();
    QTimer::singleShot(0, this, [this] { autoSaveReceivedMedia(_state.read(chatMessagesProvider).state().items); });
}

} // namespace tolvik
