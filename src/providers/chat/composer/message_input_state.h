#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/composer/pending_attachment.h"
#include "models/chat/composer/people_mentions.h"
#include "models/chat/rooms/chat_room.h"
#include "models/mail/room_audience.h"
#include "providers/chat/composer/composer_attachments.h"
#include "providers/chat/composer/composer_drafts.h"
#include "providers/chat/composer/composer_external_send.h"
#include "providers/chat/composer/composer_text_mentions.h"
#include "providers/chat/composer/composer_sends.h"
#include "providers/chat/composer/composer_steps.h"
#include "providers/chat/composer/composer_shared_content.h"
#include "providers/chat/composer/composer_uploads.h"
#include "providers/chat/composer/composer_voice.h"
#include "providers/chat/sends/room_sends.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatDraftStore;
class Preferences;

// "📷 Image", "🎥 Video", "📄 Document" (audio and files read as documents).
QString pendingAttachmentLabel(MessageType type);
// The caption one attachment carries in a send: with preview captions its own
// (else its label); without, the text on the last one and labels on the rest.
QString stagedComposerCaption(const PendingAttachment& attachment,
                              const std::optional<QMap<QString, QString>>& previewCaptions, bool isLast,
                              const QString& trimmedText);

// The stored form of the pending attachments ("draft_attachments"); none for an empty list.
std::optional<QString> encodeDraftAttachments(const QList<PendingAttachment>& attachments);
// Objects without a local path are skipped; a malformed list ends the read
// with what was read before it.
QList<PendingAttachment> decodeDraftAttachments(const std::optional<QString>& json);

// The composer's state: what it holds between rebuilds, the room and account
// it writes drafts for, and the typing signal. Its jobs are its parts (uploads,
// e-mail sends, shared content, drafts, sends, mentions), each reached through
// its accessor over this one state. The widget reads it and calls it;
// everything runs on the window's event loop.
class MessageInputState final : public QObject, private ComposerSteps
{
    Q_OBJECT

public:
    using Callbacks = MessageInputCallbacks;
    using Deps = MessageInputDeps;

    static constexpr qint64 kTypingIdleMs = 4000;

    MessageInputState(Callbacks callbacks, Deps deps, QObject* parent = nullptr);
    ~MessageInputState() override;

    // The first frame: the selected room and the signed-in account; loads the draft and HD choice.
    void start(std::optional<QString> roomId, std::optional<QString> userId);
    // The selected room changed (same id or both none: nothing happens).
    void selectedRoomChanged(std::optional<QString> previous, std::optional<QString> next);
    // The signed-in user changed; another account's arrival empties the composer, saving nothing.
    void accountChanged(std::optional<QString> userId);
    // Ends the state once: typing off, timers cancelled, the draft flushed.
    void end();

    // An edit of the text by the user.
    void userEdited(const QString& text);
    const QString& text() const { return _held.text; }
    bool hasContent() const { return _held.hasContent; }
    // Content, or an e-mail reply whose source carries a file.
    bool canSend() const
    {
        return _held.hasContent || (_external.externalActive() && _external.externalSourceHasFile());
    }

    // False while the room cannot take files yet (a thread before it exists):
    // no Attach key, and dropped or picked files are not staged.
    void setFilesOffered(bool offered);
    bool filesOffered() const { return _filesOffered; }
    void stageAttachment(const PendingAttachment& attachment);
    const QList<PendingAttachment>& pendingAttachments() const { return _held.pendingAttachments; }
    const QSet<QString>& handedOffUploadIds() const { return _held.handedOffUploadIds; }
    void setPreviewCaptions(std::optional<QMap<QString, QString>> captions)
    {
        _held.previewCaptions = std::move(captions);
    }

    bool hdMode() const { return _hdMode; }
    void toggleHdMode();

    const std::optional<QString>& currentChatId() const { return _currentChatId; }
    const std::optional<QString>& draftOwnerId() const { return _draftOwnerId; }
    bool typingSent() const { return _typingSent; }

    // A test made now: true while the same account stays signed in.
    std::function<bool()> accountCheck() const;
    // Plain text pasted over [start, end) of the text; returns the caret after it.
    qsizetype pastePlainText(const QString& pasted, qsizetype selectionStart, qsizetype selectionEnd);
    bool isOnScreen() const { return !_ended; }

    // The composer's jobs, each over this one state.
    // Files: sources, background uploads, limits (composer_uploads.cpp, composer_attachment_sources.cpp).
    ComposerUploads& uploads() { return _uploads; }
    const ComposerUploads& uploads() const { return _uploads; }
    // E-mail sends: the audience, the subject and the send itself.
    ComposerExternalSend& external() { return _external; }
    const ComposerExternalSend& external() const { return _external; }
    // Content from outside: shares, the hand-off and compose requests.
    ComposerSharedContent& shared() { return _shared; }
    // The room drafts: their previews, stored rows and loads.
    ComposerDrafts& drafts() { return _drafts; }
    const ComposerDrafts& drafts() const { return _drafts; }
    // Sends into the room and into new threads, and the links shared with them.
    ComposerSends& sends() { return _sends; }
    const ComposerSends& sends() const { return _sends; }
    // The "@" mentions of the text.
    ComposerTextMentions& mentions() { return _mentions; }
    const ComposerTextMentions& mentions() const { return _mentions; }
    // Voice notes and dictation over this state: made once by the widget that offers them, a
    // child of this state.
    ComposerVoice* makeVoice(ComposerVoice::Deps deps);

Q_SIGNALS:
    void changed();
    // The composer wrote its own text (a draft load or a clear); the field shows it.
    void textReplaced(const QString& text);
    // The composer cleared the subject after an e-mail send.
    void subjectReplaced(const QString& subject);
    // The field is to take the keyboard focus (when it is on screen).
    void focusRequested();

private:
    // ComposerSteps, lent to the parts.
    Deps& deps() override { return _deps; }
    const Callbacks& callbacks() const override { return _callbacks; }
    ComposerHeld& held() override { return _held; }
    AliveGuard aliveGuard() const override { return _alive.guard(); }
    bool accountStill(const std::optional<QString>& ownerId) const override;
    void setDraftOwner(std::optional<QString> ownerId) override { _draftOwnerId = std::move(ownerId); }
    void setHasContent(bool value) override;
    void replaceText(const QString& text) override;
    void clearComposer() override;
    void showSnack(ComposerSnack snack) override;
    ChatDraftStore* draftStore() const override { return _deps.drafts; }
    ChatService& chatService() const override;
    ChatOutboxCache& outboxCache() const override;
    ChatDatabaseHelper& chatDb() const override;
    OutboxRegistry& sendQueues() const override;

    Preferences& prefs() const;
    void updateTypingPresence(bool typing, const QString& roomId);
    void loadHdModeForCurrentChat();
    void emptyForNextAccount();

    Callbacks _callbacks;
    Deps _deps;
    AliveToken _alive;
    bool _ended = false;

    ComposerHeld _held;
    bool _hdMode = false;
    std::optional<QString> _hdModeChatId;
    std::optional<QString> _currentChatId;
    std::optional<QString> _draftOwnerId;
    TimerHandle _typingIdleTimer;
    bool _typingSent = false;
    bool _filesOffered = true;

    // Last: the jobs go before the state they reach.
    ComposerUploads _uploads{*this, *this};
    ComposerExternalSend _external{*this, *this};
    ComposerSharedContent _shared{*this, *this};
    ComposerDrafts _drafts{*this, *this};
    ComposerSends _sends{*this, *this};
    ComposerTextMentions _mentions{*this, *this};
};

} // namespace tolvik
