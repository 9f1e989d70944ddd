#pragma once

#include "providers/chat/composer/composer_media_preview.h"
#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/mail/room_audience_calls.h"
#include "widgets/chat/composer/message_composer.h"

namespace tolvik {

class ComposerAttachmentDialogs;
class ComposerAudienceControls;
class ComposerMentions;
class HostChannels;
class RecordingBar;
class ShareOnSendController;
class ShareOnSendRows;
class StateContainer;
struct ComposerMentionContext;

// The room's composer bound to its state: the plain composer shows the
// MessageInputState it does not own, and what the user does drives it.
class MessageInput : public MessageComposer
{
    Q_OBJECT

public:
    // `media` shows the link preview and the answered photo.
    MessageInput(MessageInputState& state, ChatMediaServices media, QWidget* parent = nullptr);
    ~MessageInput() override;

    MessageInputState& state() const { return _state; }
    // Where the host's attachment panel is asked to hide; unset: the process's host channels.
    void setHostChannels(HostChannels* host) { _host = host; }

    // The mention picker: "@" at the caret opens it (the first call makes it).
    ComposerMentions* enableMentions(ComposerMentionContext context);
    ComposerMentions* mentions() const { return _mentions; }
    // The audience picker, bar and e-mail error line over the window's state (the first call makes them).
    ComposerAudienceControls* enableAudience(StateContainer& state, std::optional<RoomAudienceCalls> mail = std::nullopt);
    ComposerAudienceControls* audience() const { return _audience; }
    // The pre-send media preview: new photos and videos and their chips open
    // it through `hooks.present` (the first call makes it; setText is the field's).
    ComposerMediaPreview* enableMediaPreview(ComposerMediaPreview::Hooks hooks);
    ComposerMediaPreview* mediaPreview() const { return _mediaPreview; }
    // Voice notes and dictation: the dictation key, the recording bar in place
    // of the input row and the attachment menu's "Voice message" (the first call makes them).
    ComposerVoice* enableVoice(ComposerVoice::Deps deps);
    ComposerVoice* voice() const { return _voice; }

private:
    void showDraft();
    void sendOrFinishDictation();

    MessageInputState& _state;
    HostChannels* _host = nullptr;
    ComposerMentions* _mentions = nullptr;
    ComposerAudienceControls* _audience = nullptr;
    ComposerMediaPreview* _mediaPreview = nullptr;
    ComposerVoice* _voice = nullptr;
    quint64 _correctedNoticeId = 0;
};

// The composer's dialogs answer the state's attachment questions until either goes.
void bindAttachmentDialogs(MessageInputState& state, ComposerAttachmentDialogs& dialogs);
// The rows show the controller's links; a flipped switch is stored there.
void bindShareOnSendRows(ShareOnSendRows& rows, ShareOnSendController* controller);
// The bar shows the voice's recording and its keys discard, pause and send it.
void bindRecordingBar(RecordingBar& bar, ComposerVoice& voice);

} // namespace tolvik
