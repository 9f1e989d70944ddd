#pragma once

#include "models/chat/composer/composer_attachment_ui.h"
#include "models/chat/composer/pending_attachment.h"
#include "models/chat/composer/people_mentions.h"
#include "models/chat/messages/chat_enums.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/composer/composer_attachments.h"
#include "providers/chat/sends/room_sends.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatDraftStore;
class ChatShareStagingStore;
class MailAudienceService;
class Preferences;
struct User;

// What the composer hands back to the screen that holds it.
struct MessageInputCallbacks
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

// The composer's collaborators; each unset one is described where it is read.
struct MessageInputDeps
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

// What the composer holds between rebuilds that its parts read and write in place.
struct ComposerHeld
{
    QString text;
    bool hasContent = false;
    QList<PendingAttachment> pendingAttachments;
    // Attachments sent while their upload still ran: the upload's end finishes their message.
    QSet<QString> handedOffUploadIds;
    std::optional<QMap<QString, QString>> previewCaptions;
    // While set, the composer's own text writes run no draft or mention listeners.
    bool suppressDraftSync = false;
};

// What the composer's state lends its parts and nobody else: its collaborators, what it holds and
// the steps over it. MessageInputState implements it privately and hands it to each part it makes,
// so the widget that holds the state cannot set the held content around the parts.
class ComposerSteps
{
public:
    virtual MessageInputDeps& deps() = 0;
    virtual const MessageInputCallbacks& callbacks() const = 0;
    virtual ComposerHeld& held() = 0;
    // Guards timers and callbacks that may outlive the state.
    virtual AliveGuard aliveGuard() const = 0;
    // True while `ownerId` is still the signed-in account.
    virtual bool accountStill(const std::optional<QString>& ownerId) const = 0;
    // The account the room drafts are written for.
    virtual void setDraftOwner(std::optional<QString> ownerId) = 0;
    // Tells `changed` when the value is new.
    virtual void setHasContent(bool value) = 0;
    // The composer writes its own text; the field shows it, and unless the draft sync is
    // suppressed the draft and mention listeners run as for an edit.
    virtual void replaceText(const QString& text) = 0;
    // After a send: the text, seat mentions, stored draft and typing go.
    virtual void clearComposer() = 0;
    virtual void showSnack(ComposerSnack snack) = 0;
    // The account's drafts; none: no draft is read or kept.
    virtual ChatDraftStore* draftStore() const = 0;
    virtual ChatService& chatService() const = 0;
    virtual ChatOutboxCache& outboxCache() const = 0;
    virtual ChatDatabaseHelper& chatDb() const = 0;
    virtual OutboxRegistry& sendQueues() const = 0;

protected:
    ~ComposerSteps() = default;
};

} // namespace tolvik
