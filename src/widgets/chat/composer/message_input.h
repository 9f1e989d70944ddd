#pragma once

#include "models/agent_turns/composer_stop_targets.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/composer_media_preview.h"
#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/composer/message_input_state.h"
#include "widgets/chat/media/chat_media_services.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace tolvik {

class ChatSendButton;
class ComposerAttachmentActions;
class ComposerAudienceControls;
class MailAudienceService;
class ComposerAttachmentChips;
class ComposerCard;
class ComposerMentions;
struct ComposerMentionContext;
class ComposerKey;
class ComposerLinkPreview;
class ComposerNotice;
class ComposerStopButton;
class RecordingBar;
struct ComposerStopConfig;
class ShareOnSendRows;
class StateContainer;

// The message composer at the foot of a room: the read-only reason, or the
// shell with the staged files, the HD chip and the input row. It shows and
// drives a MessageInputState it does not own.
class MessageInput : public QWidget
{
    Q_OBJECT

public:
    // `media` shows the link preview and the answered photo.
    MessageInput(MessageInputState& state, ChatMediaServices media, QWidget* parent = nullptr);
    ~MessageInput() override;

    MessageInputState& state() const { return _state; }

    // Set: the composer is replaced by the reason; typed text stays in the state.
    void setReadOnlyReason(std::optional<QString> reason);
    // Replaces the default hint of the field.
    void setHintText(std::optional<QString> hint);
    // One line above the composer; hidden while the audience is private.
    void setNotice(std::optional<QString> notice);
    void setAudiencePrivate(bool isPrivate);
    // A new reply target focuses the field after this event; the same one again or none does nothing.
    void setReplyToMessageId(std::optional<QString> messageId);
    std::optional<QString> replyToMessageId() const { return _replyToMessageId; }
    // Keys go here first while the mention picker is open; true: handled.
    void setMentionPickerKeys(std::function<bool(QKeyEvent&)> handler) { _mentionPickerKeys = std::move(handler); }

    QTextEdit* field() const { return _field; }
    // A card between the notice and the field (reply bar, thread toggle, ...),
    // kept in the order added; its owner shows and hides it.
    void addAboveComposer(QWidget* card);
    ShareOnSendRows* shareOnSendRows() const { return _shareRows; }

    // Attachments: the selected room (none: no room) decides the Attach key
    // and the menu's rows; the actions open the menu, pickers and the emoji sheet.
    void setRoom(std::optional<ChatRoom> room);
    ComposerAttachmentActions* attachmentActions() const { return _attachmentActions; }
    QWidget* attachKey() const;
    // The mention picker: "@" at the caret opens it (the first call makes it).
    ComposerMentions* enableMentions(ComposerMentionContext context);
    ComposerMentions* mentions() const { return _mentions; }
    // The audience picker, bar and e-mail error line over the window's state (the first call makes them).
    ComposerAudienceControls* enableAudience(StateContainer& state, MailAudienceService* mail = nullptr);
    ComposerAudienceControls* audience() const { return _audience; }
    // Rows above the shell and a row under the field, for the composer's bars and choosers.
    QWidget* aboveFieldSlot() const { return _aboveField; }
    QWidget* belowFieldSlot() const { return _belowField; }
    // Shows each slot only while one of its controls is shown; call after showing or hiding one.
    void refreshSlots();
    // The agent stop key after the dictation key (a stop-all room wins over
    // one run); `actions` gives its after-stop refresh and the room's stop-all.
    void setAgentStop(const ComposerStopTargets& targets, const ComposerStopConfig& actions);
    ComposerStopButton* stopKey() const { return _stop; }
    // The preview of the first web address in the text (composer_link_preview.h).
    ComposerLinkPreview* linkPreview() const { return _linkPreview; }
    // The pre-send media preview: new photos and videos and their chips open
    // it through `hooks.present` (the first call makes it; setText is the field's).
    ComposerMediaPreview* enableMediaPreview(ComposerMediaPreview::Hooks hooks);
    ComposerMediaPreview* mediaPreview() const { return _mediaPreview; }
    ComposerAttachmentChips* attachmentChips() const { return _chips; }
    // Voice notes and dictation: the dictation key, the recording bar in place
    // of the input row and the attachment menu's "Voice message" (the first call makes them).
    ComposerVoice* enableVoice(ComposerVoice::Deps deps);
    ComposerVoice* voice() const { return _voice; }
    RecordingBar* recordingBar() const { return _recordingBar; }

Q_SIGNALS:
    // Ctrl+K (Command+K) in the field: the link dialog's hook.
    void linkRequested();
    void focusChanged(bool focused);
    // The keys whose panels and pickers live elsewhere.
    void attachRequested();
    void emojiRequested();
    void cameraRequested();
    void dictationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showHdNotice();
    bool isWide() const;
    void onFieldEdited();
    bool handleFieldKey(QKeyEvent& key);
    void refreshVoice();
    void sendOrFinishDictation();

    MessageInputState& _state;
    std::optional<QString> _readOnlyReason;
    std::optional<QString> _hintText;
    std::function<bool(QKeyEvent&)> _mentionPickerKeys;
    std::optional<QString> _notice;
    bool _audiencePrivate = false;
    std::optional<QString> _replyToMessageId;
    bool _writingText = false;

    ComposerNotice* _noticeRow = nullptr;
    QVBoxLayout* _aboveComposer = nullptr;
    ShareOnSendRows* _shareRows = nullptr;
    QWidget* _readOnlyBox = nullptr;
    QLabel* _readOnly = nullptr;
    QWidget* _shell = nullptr;
    ComposerCard* _attachments = nullptr;
    QLabel* _attachmentNames = nullptr;
    QPushButton* _hdChip = nullptr;
    // The style sheet last given to the HD chip: setting one again re-parses and re-polishes it.
    std::optional<bool> _hdChipStyledFor;
    ComposerKey* _attach = nullptr;
    QTextEdit* _field = nullptr;
    ComposerKey* _emoji = nullptr;
    ComposerKey* _camera = nullptr;
    ChatSendButton* _send = nullptr;
    ComposerKey* _dictate = nullptr;
    ComposerAttachmentActions* _attachmentActions = nullptr;
    ComposerMentions* _mentions = nullptr;
    ComposerAudienceControls* _audience = nullptr;
    QWidget* _aboveField = nullptr;
    QWidget* _belowField = nullptr;
    ComposerStopTargets _stopTargets;
    ComposerStopButton* _stop = nullptr;
    QHBoxLayout* _inputRow = nullptr;
    ComposerLinkPreview* _linkPreview = nullptr;
    ComposerAttachmentChips* _chips = nullptr;
    ComposerMediaPreview* _mediaPreview = nullptr;
    ComposerVoice* _voice = nullptr;
    RecordingBar* _recordingBar = nullptr;
    QWidget* _inputRowBox = nullptr;
    quint64 _correctedNoticeId = 0;
};

} // namespace tolvik
