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
#include "providers/chat/composer/composer_shared_content.h"
#include "providers/chat/composer/composer_uploads.h"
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
class MailAudienceService;
class ChatShareStagingStore;
class Preferences;
class ShareOnSendController;
struct User;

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
class MessageInputState final : public QObject
{
    Q_OBJECT

public:
    struct Callbacks
    {
        std::function<void(QString content, MessageType type, RoomSendOptions options)> onSendMessage;
        std::function<void()> onReplyCleared;
        // Routes taken before the room send; none: the route is not offered here.
        // A text reply that starts a thread: its first reply is already handed
        // over, the pending thread under the source message is to be opened.
        std::function<void(ChatMessage source, bool privateThread)> openPendingThread;
        // A thread start whose first replies carry the pending files.
        std::function<void(ChatMessage source, QString text, bool privateThread)> startThreadWithFiles;
        // Replaces the composer's own e-mail send (external().sendExternal) when set.
        std::function<void(QString text)> sendExternal;
        // Publishes what the composer holds into one room by e-mail.
        using PublishTo = std::function<QCoro::Task<void>(QString roomId)>;
        // An e-mail send that starts a thread: creates the thread under `source`,
        // opens it and runs `publish` with its id; false when no thread came back.
        std::function<QCoro::Task<bool>(ChatMessage source, bool privateThread, PublishTo publish)>
            startThreadAndPublish;
        // A new-chat draft room: creates the room when needed and runs `publish`
        // with its id; false when nothing went out (it reports why itself).
        std::function<QCoro::Task<bool>(PublishTo publish, QString subject)> sendThroughNode;
        // An attachment sent while uploading finished: (pending message id, URL, name, size).
        std::function<void(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize)> onPendingUploaded;
    };

    struct Deps
    {
        ChatDraftStore* drafts = nullptr; // the account's; none: no draft is read or kept
        Preferences* prefs = nullptr;     // none: the process store
        // Sends one typing change; none: the window's presence service is not reached.
        std::function<void(bool typing, QString roomId, std::optional<QString> audience)> setTyping;
        std::function<void(QString roomId, QString text)> draftPreview;
        std::function<void(QString roomId, QList<Json> attachments)> draftAttachmentsPreview;
        std::function<void(QString roomId, bool typing)> typingStatus;
        // Who "@" names can mean at send (`composerMentionPeopleReader`); none: only picked people.
        std::function<ComposerMentionPeople()> mentionPeople;
        // The account signed in now (for the account check of late results).
        std::function<std::optional<QString>()> signedInUserId;
        // The room's remembered unsent text (the chat state's drafts); it wins over the stored one.
        std::function<QString(QString roomId)> inMemoryDraft;
        // Clears the room's audience pick once the last seat mention leaves the text.
        std::function<void(QString roomId)> clearAudiencePick;
        // Hands a thread's first reply to the pending thread ("pending-thread:" + source id) that opens next.
        std::function<void(QString pendingRoomId, QString content, QList<MessageMention> mentions)> putThreadFirstReply;
        ComposerMediaDeps media;
        // E-mail sends; none: one over the process's sign-in token for each send.
        MailAudienceService* mail = nullptr;
        // The window's open room (its mail subject); unset: a room of the composer's id alone.
        std::function<std::optional<ChatRoom>()> openRoom;
        // The account signed in now (who sends into a thread started with files).
        std::function<std::optional<User>()> signedInUser;
        // Creates a thread from `source` (private when asked), hands the room to
        // `opened`, then awaits `sendInto` with its id; none when no thread was started.
        std::function<QCoro::Task<std::optional<QString>>(ChatMessage source,
                                                          std::function<QCoro::Task<void>(QString threadId)> sendInto,
                                                          std::function<void(const ChatRoom&)> opened, bool isPrivate)>
            startThreadAndSend;
        // The dry-run check of the draft's task and document links; none: no check.
        std::function<QCoro::Task<QList<UnreadableLink>>(QString roomId, QString text)> checkUnreadableLinks;
        // Where shares for a room are staged: the signed-in account's store as it is now;
        // none, or null (signed out): nothing staged reaches the composer.
        std::function<ChatShareStagingStore*()> shareStaging;
        // Takes the share extension's hand-off; none: the process's slot.
        std::function<std::optional<Json>()> takeShareHandoff;
    };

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
    const QString& text() const { return _text; }
    bool hasContent() const { return _hasContent; }
    // Content, or an e-mail reply whose source carries a file.
    bool canSend() const
    {
        return _hasContent || (_external.externalActive() && _external.externalSourceHasFile());
    }

    // False while the room cannot take files yet (a thread before it exists):
    // no Attach key, and dropped or picked files are not staged.
    void setFilesOffered(bool offered);
    bool filesOffered() const { return _filesOffered; }
    void stageAttachment(const PendingAttachment& attachment);
    const QList<PendingAttachment>& pendingAttachments() const { return _pendingAttachments; }
    const QSet<QString>& handedOffUploadIds() const { return _handedOffUploadIds; }
    void setPreviewCaptions(std::optional<QMap<QString, QString>> captions) { _previewCaptions = std::move(captions); }

    bool hdMode() const { return _hdMode; }
    void toggleHdMode();

    const std::optional<QString>& currentChatId() const { return _currentChatId; }
    const std::optional<QString>& draftOwnerId() const { return _draftOwnerId; }
    bool typingSent() const { return _typingSent; }

    // A test made now: true while the same account stays signed in.
    std::function<bool()> accountCheck() const;
    // Plain text pasted over [start, end) of the text; returns the caret after it.
    qsizetype pastePlainText(const QString& pasted, qsizetype selectionStart, qsizetype selectionEnd);
    bool isOnScreen() const { return onScreen(); }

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

Q_SIGNALS:
    void changed();
    // The composer wrote its own text (a draft load or a clear); the field shows it.
    void textReplaced(const QString& text);
    // The composer cleared the subject after an e-mail send.
    void subjectReplaced(const QString& subject);
    // The field is to take the keyboard focus (when it is on screen).
    void focusRequested();

private:
    // Voice notes and dictation reach the sends, uploads and text (composer_voice.cpp).
    friend class ComposerVoice;
    friend class ComposerUploads;
    friend class ComposerExternalSend;
    friend class ComposerSharedContent;
    friend class ComposerDrafts;
    friend class ComposerSends;
    friend class ComposerTextMentions;

    // The account's drafts; none: no draft is read or kept.
    ChatDraftStore* draftStore() const { return _deps.drafts; }
    Preferences& prefs() const;
    void setHasContent(bool value);
    void updateTypingPresence(bool typing, const QString& roomId);
    void replaceText(const QString& text);
    void clearComposer();
    void loadHdModeForCurrentChat();
    void emptyForNextAccount();
    bool accountStill(const std::optional<QString>& ownerId) const;

    void showSnack(ComposerSnack snack);
    bool onScreen() const { return !_ended; }
    ChatService& chatService() const;
    ChatOutboxCache& outboxCache() const;
    ChatDatabaseHelper& chatDb() const;
    OutboxRegistry& sendQueues() const;

    Callbacks _callbacks;
    Deps _deps;
    AliveToken _alive;
    bool _ended = false;

    QString _text;
    bool _hasContent = false;
    QList<PendingAttachment> _pendingAttachments;
    QSet<QString> _handedOffUploadIds;
    std::optional<QMap<QString, QString>> _previewCaptions;
    bool _hdMode = false;
    std::optional<QString> _hdModeChatId;
    std::optional<QString> _currentChatId;
    std::optional<QString> _draftOwnerId;
    bool _suppressDraftSync = false;
    TimerHandle _typingIdleTimer;
    bool _typingSent = false;
    bool _filesOffered = true;
    std::optional<QString> _typingAudience;

    // Last: the jobs go before the state they reach.
    ComposerUploads _uploads{*this};
    ComposerExternalSend _external{*this};
    ComposerSharedContent _shared{*this};
    ComposerDrafts _drafts{*this};
    ComposerSends _sends{*this};
    ComposerTextMentions _mentions{*this};
};

} // namespace tolvik
