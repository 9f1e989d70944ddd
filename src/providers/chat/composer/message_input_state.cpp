#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "models/chat/composer/draft_seat_mentions.h"
#include "providers/chat/composer/share_on_send_controller.h"
#include "services/chat/share/share_staging.h"
#include "services/chat/chat_media_send.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QFileInfo>
#include <QTimer>
#include <QPointer>
#include <QRegularExpression>

namespace tolvik {

namespace {

QString messageInputHdKey(const QString& chatId)
{
    return QStringLiteral("hd_mode_") + chatId;
}

bool messageInputMentionsAssistant(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("(?:^|\\s)@(?:wendo|ai|assistant)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

std::optional<MessageType> messageInputTypeByName(const QString& name)
{
    for (MessageType type : {MessageType::image, MessageType::video, MessageType::audio, MessageType::file}) {
        if (messageTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

} // namespace

QString pendingAttachmentLabel(MessageType type)
{
    switch (type) {
    case MessageType::image:
        return QStringLiteral("📷 Image");
    case MessageType::video:
        return QStringLiteral("🎥 Video");
    default:
        return QStringLiteral("📄 Document");
    }
}

QString stagedComposerCaption(const PendingAttachment& attachment,
                              const std::optional<QMap<QString, QString>>& previewCaptions, bool isLast,
                              const QString& trimmedText)
{
    if (previewCaptions) {
        const QString own = previewCaptions->value(attachment.id).trimmed();
        return own.isEmpty() ? pendingAttachmentLabel(attachment.type) : own;
    }
    if (isLast && !trimmedText.isEmpty())
        return trimmedText;
    return pendingAttachmentLabel(attachment.type);
}

std::optional<QString> encodeDraftAttachments(const QList<PendingAttachment>& attachments)
{
    if (attachments.isEmpty())
        return std::nullopt;
    Json list = Json::array();
    for (const PendingAttachment& a : attachments) {
        Json item = Json::object();
        item["id"] = a.id.toStdString();
        item["file_name"] = a.fileName.toStdString();
        item["file_size"] = a.fileSize;
        item["message_type"] = messageTypeName(a.type).toStdString();
        item["local_file_path"] = a.localFilePath.toStdString();
        item["file_url"] = a.fileUrl ? Json(a.fileUrl->toStdString()) : Json();
        list.push_back(std::move(item));
    }
    return QString::fromStdString(list.dump());
}

QList<PendingAttachment> decodeDraftAttachments(const std::optional<QString>& json)
{
    QList<PendingAttachment> out;
    if (!json || json->isEmpty())
        return out;
    const Json list = Json::parse(json->toStdString(), nullptr, false);
    if (!list.is_array())
        return out;
    for (const Json& item : list) {
        if (!item.is_object())
            return out;
        const auto text = [&item](const char* key) -> std::optional<QString> {
            const auto it = item.find(key);
            if (it == item.end() || !it->is_string())
                return std::nullopt;
            return QString::fromStdString(it->get<std::string>());
        };
        const std::optional<QString> path = text("local_file_path");
        if (!path || path->isEmpty() || !QFileInfo::exists(*path))
            continue;
        PendingAttachment a;
        a.id = text("id").value_or(QString());
        a.fileName = text("file_name").value_or(QString());
        const auto size = item.find("file_size");
        a.fileSize = size != item.end() && size->is_number_integer() ? size->get<qint64>() : 0;
        a.type = messageInputTypeByName(text("message_type").value_or(QString())).value_or(MessageType::file);
        a.localFilePath = *path;
        a.fileUrl = text("file_url");
        out.append(a);
    }
    return out;
}

MessageInputState::MessageInputState(Callbacks callbacks, Deps deps, QObject* parent)
    : QObject(parent), _callbacks(std::move(callbacks)), _deps(std::move(deps))
{
}

MessageInputState::~MessageInputState()
{
    end();
    _alive.invalidate();
}

Preferences& MessageInputState::prefs() const
{
    return _deps.prefs ? *_deps.prefs : Preferences::instance();
}

bool MessageInputState::accountStill(const std::optional<QString>& ownerId) const
{
    if (!_deps.signedInUserId)
        return ownerId == _draftOwnerId;
    return _deps.signedInUserId() == ownerId;
}

void MessageInputState::start(std::optional<QString> roomId, std::optional<QString> userId)
{
    _draftOwnerId = std::move(userId);
    _currentChatId = std::move(roomId);
    _drafts.loadDraftForCurrentChat();
    loadHdModeForCurrentChat();
    // After the first frame, once the screen can show a snack bar and take focus.
    QTimer::singleShot(0, this, [this] {
        if (_ended)
            return;
        _shared.shareStaging();
        _shared.checkForSharedContent();
    });
}

void MessageInputState::selectedRoomChanged(std::optional<QString> previous, std::optional<QString> next)
{
    if (_ended || previous == next)
        return;
    _typingIdleTimer.cancel();
    if (previous && _typingSent && _deps.setTyping)
        _deps.setTyping(false, *previous, std::nullopt);
    _typingSent = false;
    // Read before any wait, so the next room's load cannot change what is stored.
    if (previous)
        _drafts.saveDraftForChat(*previous);
    _currentChatId = std::move(next);
    _external.resetExternalForRoom();
    _sends.syncLinkCheck();
    _drafts.loadDraftForCurrentChat();
    loadHdModeForCurrentChat();
}

void MessageInputState::accountChanged(std::optional<QString> userId)
{
    if (!_ended)
        _shared.shareStaging();
    if (_ended || !userId || userId == _draftOwnerId)
        return;
    const bool hadOwner = _draftOwnerId.has_value();
    _draftOwnerId = std::move(userId);
    if (hadOwner)
        emptyForNextAccount();
}

void MessageInputState::emptyForNextAccount()
{
    // Empties without saving: the timers go and the draft sync is suppressed first.
    _drafts.cancelDraftTimers();
    _held.suppressDraftSync = true;
    replaceText(QString());
    _held.suppressDraftSync = false;
    _drafts.cancelDraftTimers();
    _mentions.clearSeatMentions();
    _held.pendingAttachments.clear();
    _held.previewCaptions.reset();
    _held.hasContent = false;
    _external.forgetForNextAccount();
    _sends.holdSendingExternal(false);
    Q_EMIT subjectReplaced(_external.subject());
    Q_EMIT changed();
}

ComposerSends::ComposerSends(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

void ComposerSends::setAudienceRouting(std::optional<QString> embedAudience,
                                           std::optional<QStringList> privateRecipients,
                                           std::optional<QString> typingAudience)
{
    _embedSendAudience = std::move(embedAudience);
    _privateRecipients = std::move(privateRecipients);
    _typingAudience = std::move(typingAudience);
}

void MessageInputState::end()
{
    if (_ended)
        return;
    _ended = true;
    if (_currentChatId && _deps.setTyping)
        _deps.setTyping(false, *_currentChatId, std::nullopt);
    _typingIdleTimer.cancel();
    _shared.cancelFocus();
    _drafts.cancelDraftTimers();
    _sends.endLinkCheck();
    if (_currentChatId && _drafts.isDraftAuthors())
        _drafts.forgetUnkept(*_currentChatId); // its final row is written below
    _drafts.flushUnkept();
    if (!_currentChatId || !_drafts.isDraftAuthors())
        return;
    ChatDraftStore* store = draftStore();
    if (!store)
        return;
    const QString trimmed = _held.text.trimmed();
    if (!trimmed.isEmpty()) {
        // All three go into the row, or the stored attachments and seat mentions would be lost.
        spawn(store->saveDraft(*_currentChatId, trimmed, std::nullopt, encodeDraftAttachments(_held.pendingAttachments),
                               encodeDraftSeatMentions(retainedSeatMentions(_mentions.seatMentions(), trimmed))),
              "composer final draft");
    } else if (_held.pendingAttachments.isEmpty()) {
        spawn(store->deleteDraft(*_currentChatId), "composer final draft");
    }
}

void MessageInputState::userEdited(const QString& text)
{
    if (_ended)
        return;
    _held.text = text;
    _drafts.onDraftTextChanged();
    _mentions.onTagsMaybeChanged();
    _sends.syncLinkCheck();
    setHasContent(!_held.text.trimmed().isEmpty() || !_held.pendingAttachments.isEmpty());
    if (_currentChatId) {
        if (_deps.typingStatus)
            _deps.typingStatus(*_currentChatId, _held.hasContent);
        updateTypingPresence(_held.hasContent, *_currentChatId);
    }
}

void MessageInputState::setHasContent(bool value)
{
    if (_held.hasContent == value)
        return;
    _held.hasContent = value;
    Q_EMIT changed();
}

void MessageInputState::setFilesOffered(bool offered)
{
    if (offered == _filesOffered)
        return;
    _filesOffered = offered;
    Q_EMIT changed();
}

void MessageInputState::stageAttachment(const PendingAttachment& attachment)
{
    if (!_filesOffered)
        return;
    _held.pendingAttachments.append(attachment);
    _held.hasContent = true;
    Q_EMIT changed();
    _drafts.onAttachmentsChanged();
}

void MessageInputState::updateTypingPresence(bool typing, const QString& roomId)
{
    _typingIdleTimer.cancel();
    if (typing) {
        const AliveGuard alive = _alive.guard();
        _typingIdleTimer = Scheduler::instance().singleShot(kTypingIdleMs, [this, alive, roomId] {
            if (alive.isAlive() && !_ended)
                updateTypingPresence(false, roomId);
        });
    }
    if (typing == _typingSent)
        return;
    _typingSent = typing;
    if (_deps.setTyping)
        _deps.setTyping(typing, roomId, _sends.typingAudience());
}

void MessageInputState::replaceText(const QString& text)
{
    const bool edited = _held.text != text;
    _held.text = text;
    Q_EMIT textReplaced(text);
    if (edited)
        _sends.syncLinkCheck();
    // The text listeners run as for an edit unless the composer suppressed them.
    if (edited && !_held.suppressDraftSync) {
        _drafts.onDraftTextChanged();
        _mentions.onTagsMaybeChanged();
    }
}

void ComposerSends::sendFromComposer()
{
    handleSubmitted(_s.text());
}

void ComposerSends::handleSubmitted(const QString& text, std::optional<QStringList> privateRecipients)
{
    if (!_s.isOnScreen())
        return;
    const QString trimmed = text.trimmed();
    if (!privateRecipients)
        privateRecipients = _privateRecipients;
    if (_threadSource && !_s.external().externalActive()) {
        // A thread is shared by its room or private to its own people, never to a picked few.
        if (privateRecipients) {
            _steps.showSnack({QStringLiteral("A private message can't start a thread. Switch to Internal, or turn off "
                                      "Start a thread."),
                       ComposerSnackTone::plain, 4000, {}, {}});
            return;
        }
        // A shared thread seats the whole room, so none grows under a message private to a few.
        if (_threadSource->isPrivateAudience() && !_privateThread) {
            _steps.showSnack({QStringLiteral("A private message can't have a shared thread. Turn off Start a thread to "
                                             "reply to its people."),
                              ComposerSnackTone::plain, 4000, {}, {}});
            return;
        }
        sendStartingThread(*_threadSource, trimmed);
        return;
    }
    if (_s.external().externalActive()
        && (!trimmed.isEmpty() || !_steps.held().pendingAttachments.isEmpty()
            || _s.external().externalSourceHasFile())) {
        if (_s.external().externalSourceHasMailAttachments())
            return;
        if (_steps.callbacks().sendExternal)
            _steps.callbacks().sendExternal(trimmed);
        else
            spawn(_s.external().sendExternal(trimmed), "composer e-mail send");
        return;
    }
    if (!_steps.held().pendingAttachments.isEmpty()) {
        sendAttachments(trimmed, privateRecipients);
        return;
    }
    if (!trimmed.isEmpty())
        sendText(trimmed, privateRecipients);
}

void ComposerSends::setThreadSource(std::optional<ChatMessage> source, bool privateThread)
{
    _threadSource = std::move(source);
    _privateThread = privateThread;
}

void ComposerSends::sendAttachments(const QString& trimmed, const std::optional<QStringList>& privateTo)
{
    int images = 0;
    for (const PendingAttachment& a : _steps.held().pendingAttachments)
        images += a.type == MessageType::image ? 1 : 0;
    const std::optional<QString> albumId = albumIdForBatch(images);
    const qsizetype count = _steps.held().pendingAttachments.size();
    for (qsizetype i = 0; i < count; ++i) {
        PendingAttachment& a = _steps.held().pendingAttachments[i];
        const QString caption = stagedComposerCaption(a, _steps.held().previewCaptions, i == count - 1, trimmed);
        auto [content, mentions] = _s.mentions().tokenizeMentionsIn(caption);
        RoomSendOptions options;
        options.fileName = a.fileName;
        options.fileSize = a.fileSize;
        options.mentions = mentions;
        options.mediaGroupId = a.type == MessageType::image ? albumId : std::nullopt;
        options.privateTo = privateTo;
        options.audience = _embedSendAudience;
        options.shareUnreadable = shareOnSendFor(caption, privateTo);
        if (a.fileUrl) {
            options.fileUrl = a.fileUrl;
        } else if (a.localFilePath.isEmpty()) {
            continue;
        } else {
            options.localFilePath = a.localFilePath;
            options.pendingId = a.id;
        }
        if (_steps.callbacks().onSendMessage)
            _steps.callbacks().onSendMessage(content, a.type, options);
        if (!a.fileUrl) {
            a.pendingMessageId = a.id;
            a.progress.reset();
        }
    }
    for (const PendingAttachment& a : std::as_const(_steps.held().pendingAttachments)) {
        if (a.pendingMessageId && !a.fileUrl)
            _steps.held().handedOffUploadIds.insert(a.id);
    }
    _steps.held().pendingAttachments.clear();
    _steps.held().previewCaptions.reset();
    _steps.held().hasContent = false;
    if (_shareOnSend)
        _shareOnSend->reset();
    // An attachment-only send clears like a text send, or the sent files would
    // come back from the stored draft and go out twice.
    _steps.clearComposer();
}

void ComposerSends::sendText(const QString& trimmed, const std::optional<QStringList>& privateTo)
{
    if (messageInputMentionsAssistant(trimmed) && !_s.currentChatId())
        return;
    auto [content, mentions] = _s.mentions().tokenizeMentionsIn(trimmed);
    RoomSendOptions options;
    options.mentions = mentions;
    options.privateTo = privateTo;
    options.audience = _embedSendAudience;
    options.shareUnreadable = shareOnSendFor(trimmed, privateTo);
    if (_steps.callbacks().onSendMessage)
        _steps.callbacks().onSendMessage(content, MessageType::text, options);
    if (!_s.isOnScreen())
        return;
    if (_shareOnSend)
        _shareOnSend->reset();
    _steps.held().hasContent = false;
    _steps.clearComposer();
}

void ComposerSends::sendStartingThread(const ChatMessage& source, const QString& trimmed)
{
    if (!_steps.held().pendingAttachments.isEmpty()) {
        if (_steps.callbacks().startThreadWithFiles)
            _steps.callbacks().startThreadWithFiles(source, trimmed, _privateThread);
        else if (_steps.deps().startThreadAndSend)
            spawn(startThreadWithFiles(source, trimmed), "composer thread with files");
        return;
    }
    if (trimmed.isEmpty() || !_s.currentChatId() || !_s.draftOwnerId())
        return;
    MentionedText tokenized = _s.mentions().tokenizeMentionsIn(trimmed);
    if (_steps.deps().putThreadFirstReply)
        _steps.deps().putThreadFirstReply(QStringLiteral("pending-thread:") + source.id, std::move(tokenized.text),
                                  std::move(tokenized.mentions));
    if (_steps.callbacks().openPendingThread)
        _steps.callbacks().openPendingThread(source, _privateThread);
    if (!_s.isOnScreen())
        return;
    _steps.replaceText(QString());
    _s.mentions().clearSeatMentions();
    if (_steps.deps().clearAudiencePick)
        _steps.deps().clearAudiencePick(*_s.currentChatId());
    _steps.held().hasContent = false;
    Q_EMIT _s.changed();
    if (_steps.callbacks().onReplyCleared)
        _steps.callbacks().onReplyCleared();
}

ComposerVoice* MessageInputState::makeVoice(ComposerVoice::Deps deps)
{
    return new ComposerVoice(*this, *this, std::move(deps));
}

void MessageInputState::clearComposer()
{
    _drafts.cancelDraftTimers();
    replaceText(QString());
    _mentions.clearSeatMentions();
    Q_EMIT changed();
    if (_currentChatId) {
        if (ChatDraftStore* store = draftStore(); store && accountStill(_draftOwnerId))
            spawn(store->deleteDraft(*_currentChatId), "composer sent draft");
        // The room's row and its remembered text go with what was sent, or the
        // row keeps "Draft: ..." and the next visit puts the text back.
        if (_deps.draftPreview)
            _deps.draftPreview(*_currentChatId, QString());
        if (_deps.draftAttachmentsPreview)
            _deps.draftAttachmentsPreview(*_currentChatId, {});
        if (_deps.typingStatus)
            _deps.typingStatus(*_currentChatId, false);
        updateTypingPresence(false, *_currentChatId);
    }
    if (_callbacks.onReplyCleared)
        _callbacks.onReplyCleared();
}

void MessageInputState::toggleHdMode()
{
    _hdMode = !_hdMode;
    if (_currentChatId)
        prefs().setBool(messageInputHdKey(*_currentChatId), _hdMode);
    Q_EMIT changed();
}

void MessageInputState::loadHdModeForCurrentChat()
{
    if (!_currentChatId || _currentChatId == _hdModeChatId)
        return;
    _hdModeChatId = _currentChatId;
    const bool stored = prefs().getBool(messageInputHdKey(*_currentChatId)).value_or(false);
    if (stored != _hdMode) {
        _hdMode = stored;
        Q_EMIT changed();
    }
}

ShareOnSendController* ComposerSends::shareOnSend()
{
    if (!_shareOnSend && _steps.deps().checkUnreadableLinks && _s.isOnScreen())
        _shareOnSend = new ShareOnSendController(_steps.deps().checkUnreadableLinks, &_s);
    return _shareOnSend;
}

void ComposerSends::endLinkCheck()
{
    if (_shareOnSend)
        _shareOnSend->dispose();
}

void ComposerSends::syncLinkCheck()
{
    if (ShareOnSendController* links = shareOnSend())
        links->update(_s.text(), _s.currentChatId());
}

std::optional<QList<UnreadableShareRequest>> ComposerSends::shareOnSendFor(
    const QString& text, const std::optional<QStringList>& privateTo) const
{
    // Only a message the whole room sees shares links with the room.
    if (!_shareOnSend || _s.external().externalActive() || privateTo)
        return std::nullopt;
    QList<UnreadableShareRequest> shared = _shareOnSend->shareFor(text);
    if (shared.isEmpty())
        return std::nullopt;
    return shared;
}

} // namespace tolvik
