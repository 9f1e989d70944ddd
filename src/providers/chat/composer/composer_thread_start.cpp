#include "providers/chat/composer/message_input_state.h"

#include "models/chat/media/chat_media_url.h"
#include "models/user/user.h"
#include "services/chat/chat_media_send.h"
#include "providers/chat/sends/room_sends.h"
#include "services/chat/chat_service.h"
#include "services/media/image_compressor.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

// What a thread start with files sends, taken when the send was asked for:
// the files leave the composer before they are sent.
struct ComposerSends::ThreadFilesSnapshot
{
    QList<PendingAttachment> attachments;
    QList<MentionedText> captions; // one per attachment, already tokenized
    User user;
    QString senderName;
    std::optional<QString> albumId;
    std::optional<QString> audience;
    std::function<bool()> accountCheck;
    std::optional<QString> uploadRoomId;
    ChatService* chat = nullptr;
    bool hd = false;
};

namespace {

// The file's address for a send into a new thread: its finished upload, else uploaded now.
QCoro::Task<std::optional<QString>> composerThreadFileUrl(ChatService* chat, std::optional<QString> roomId,
                                                          PendingAttachment attachment, bool hd)
{
    if (attachment.fileUrl && !attachment.fileUrl->isEmpty())
        co_return attachment.fileUrl;
    if (!roomId || attachment.localFilePath.isEmpty())
        co_return std::nullopt;
    QString path = attachment.localFilePath;
    if (attachment.type == MessageType::image)
        path = co_await ImageCompressor::compressForChat(path, hd ? ImageCompressionMode::hd
                                                                  : ImageCompressionMode::standard);
    const QString stored = co_await chat->uploadChatFile(*roomId, path, attachment.fileName,
                                                         chatUploadContentType(attachment.fileName));
    co_return chatMediaUrl(stored);
}

// One message per file, in order, each awaited; the first failure ends the run.
QCoro::Task<void> composerSendFilesIntoThread(std::shared_ptr<const ComposerSends::ThreadFilesSnapshot> snapshot,
                                              QString threadId)
{
    for (qsizetype i = 0; i < snapshot->attachments.size(); ++i) {
        if (!snapshot->accountCheck())
            co_return;
        const PendingAttachment a = snapshot->attachments.at(i);
        const MentionedText caption = snapshot->captions.at(i);
        const std::optional<QString> url =
            co_await composerThreadFileUrl(snapshot->chat, snapshot->uploadRoomId, a, snapshot->hd);
        if (!url)
            throw std::runtime_error("a file for the thread could not be uploaded");
        if (!snapshot->accountCheck())
            co_return;
        ChatSendMessageOptions options;
        options.senderAvatar = snapshot->user.avatarUrl;
        options.fileUrl = url;
        options.fileName = a.fileName;
        if (a.fileSize >= 1)
            options.fileSize = a.fileSize;
        options.mentions = caption.mentions;
        if (a.type == MessageType::image)
            options.aiContext = RoomSends::buildMediaAiContext(false, snapshot->albumId, std::nullopt);
        options.withId = a.id;
        options.audience = snapshot->audience;
        co_await snapshot->chat->sendMessage(caption.text, a.type, threadId, snapshot->user.id, snapshot->senderName,
                                             std::move(options));
    }
}

} // namespace

void ComposerSends::setSendingExternal(bool busy)
{
    if (busy == _sendingExternal)
        return;
    _sendingExternal = busy;
    Q_EMIT _s.changed();
}

QCoro::Task<void> ComposerSends::startThreadWithFiles(ChatMessage source, QString text)
{
    const std::optional<User> user = _steps.deps().signedInUser ? _steps.deps().signedInUser() : std::nullopt;
    if (!user || user->id.isEmpty() || _sendingExternal || !_steps.deps().startThreadAndSend || !_s.isOnScreen())
        co_return;
    auto snapshot = std::make_shared<ThreadFilesSnapshot>();
    snapshot->attachments = _steps.held().pendingAttachments;
    int images = 0;
    for (qsizetype i = 0; i < _steps.held().pendingAttachments.size(); ++i) {
        const PendingAttachment& a = _steps.held().pendingAttachments.at(i);
        images += a.type == MessageType::image ? 1 : 0;
        const bool last = i == _steps.held().pendingAttachments.size() - 1;
        snapshot->captions.append(
            _s.mentions().tokenizeMentionsIn(stagedComposerCaption(a, _steps.held().previewCaptions, last, text)));
    }
    snapshot->user = *user;
    snapshot->senderName = user->displayName.isEmpty() ? user->email : user->displayName;
    snapshot->albumId = albumIdForBatch(images);
    snapshot->audience = _embedSendAudience;
    snapshot->accountCheck = _s.accountCheck();
    snapshot->uploadRoomId = _steps.deps().media.openRoomId ? _steps.deps().media.openRoomId() : _s.currentChatId();
    snapshot->chat = &_steps.chatService();
    snapshot->hd = _s.hdMode();
    setSendingExternal(true);

    QPointer<MessageInputState> self(&_s);
    std::shared_ptr<const ThreadFilesSnapshot> sent = snapshot;
    // Held as std::function: a lambda type kept in a coroutine frame has no linkage.
    std::function<QCoro::Task<void>(QString)> sendInto = [sent](QString threadId) {
        return composerSendFilesIntoThread(sent, std::move(threadId));
    };
    // The sends are the state's member: alive while `self` is.
    std::function<void(const ChatRoom&)> moveOut = [self, this, sent](const ChatRoom&) {
        if (self && self->isOnScreen() && sent->accountCheck())
            moveOutThreadFiles(*sent);
    };
    const std::function<bool()> check = snapshot->accountCheck;
    std::optional<QString> threadId;
    try {
        auto start = _steps.deps().startThreadAndSend(std::move(source), sendInto, moveOut, _privateThread);
        threadId = co_await std::move(start);
    } catch (const std::exception& error) {
        logWarning("chat.send", QStringLiteral("files into a new thread: ") + QString::fromUtf8(error.what()));
        if (self && self->isOnScreen() && check()) {
            setSendingExternal(false);
            _steps.showSnack({QStringLiteral("Couldn't send the files into the thread."), ComposerSnackTone::plain,
                             4000, {}, {}});
        }
        co_return;
    }
    if (threadId || !self || !self->isOnScreen())
        co_return;
    setSendingExternal(false);
    _steps.showSnack({QStringLiteral("Couldn't start the thread. Your files are still here."), ComposerSnackTone::plain,
                     4000, {}, {}});
}

void ComposerSends::moveOutThreadFiles(const ThreadFilesSnapshot& snapshot)
{
    QSet<QString> ids;
    for (const PendingAttachment& a : snapshot.attachments)
        ids.insert(a.id);
    _sendingExternal = false;
    _steps.held().pendingAttachments.removeIf([&ids](const PendingAttachment& a) { return ids.contains(a.id); });
    _steps.held().previewCaptions.reset();
    _steps.held().hasContent = !_steps.held().pendingAttachments.isEmpty();
    Q_EMIT _s.changed();
    _steps.replaceText(QString());
    _s.mentions().clearSeatMentions();
    if (_s.currentChatId() && _steps.deps().clearAudiencePick)
        _steps.deps().clearAudiencePick(*_s.currentChatId());
    _s.drafts().onAttachmentsChanged();
    if (_steps.callbacks().onReplyCleared)
        _steps.callbacks().onReplyCleared();
}

} // namespace tolvik
