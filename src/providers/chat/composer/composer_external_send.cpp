// The composer's sends by e-mail. The staged files go into the room's
// storage one after the other, then one publish carries the text, the files
// with their captions, the sending address and the subject.
#include "providers/chat/composer/composer_external_send.h"

#include "providers/chat/composer/message_input_state.h"

#include "database/chat/chat_draft_store.h"
#include "models/mail/external_publish_exception.h"
#include "providers/mail/mail_audience_provider.h"
#include "services/mail/mail_audience_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <stdexcept>

namespace tolvik {

// Named rather than anonymous: the send coroutine catches one of these types.
namespace composer_external_send {

// A staged file could not be made available to the server; carries nothing.
class ComposerExternalUploadFailed : public std::runtime_error
{
public:
    ComposerExternalUploadFailed() : std::runtime_error("a staged file could not be uploaded") {}
};

QString composerExternalTypeText(MessageType type)
{
    switch (type) {
    case MessageType::image:
        return QStringLiteral("image");
    case MessageType::audio:
        return QStringLiteral("audio");
    case MessageType::video:
        return QStringLiteral("video");
    default:
        return QStringLiteral("file");
    }
}

// One publish; a plain function so the frame owns its copies.
QCoro::Task<void> composerExternalPublish(std::shared_ptr<MailAudienceService> service, QString roomId,
                                          QList<ExternalAttachment> attachments, QString content,
                                          std::optional<QString> from, std::optional<QString> sourceMessageId,
                                          std::optional<QString> subject)
{
    co_await service->publishExternal(std::move(roomId), std::move(content), std::move(attachments), std::move(from),
                                      std::move(sourceMessageId), std::move(subject));
}

} // namespace composer_external_send

using composer_external_send::ComposerExternalUploadFailed;
using composer_external_send::composerExternalPublish;
using composer_external_send::composerExternalTypeText;

ComposerExternalSend::ComposerExternalSend(MessageInputState& state, ComposerSteps& steps)
    : _s(state), _steps(steps)
{
}

void ComposerExternalSend::resetExternalForRoom()
{
    _externalFromOutcome.reset();
    _externalFromAddress.reset();
    _externalError.reset();
    _externalFileUrls.clear();
}

void ComposerExternalSend::setExternalSource(std::optional<QString> sourceMessageId, bool hasFile,
                                          bool hasMailAttachments)
{
    _externalSourceMessageId = std::move(sourceMessageId);
    _externalSourceHasFile = hasFile;
    _externalSourceHasMailAttachments = hasMailAttachments;
    Q_EMIT _s.changed();
}

void ComposerExternalSend::holdComposeSource(std::optional<QString> sourceMessageId, bool hasFile,
                                             bool hasMailAttachments)
{
    _externalSourceMessageId = std::move(sourceMessageId);
    _externalSourceHasFile = hasFile;
    _externalSourceHasMailAttachments = hasMailAttachments;
}

void ComposerExternalSend::forgetForNextAccount()
{
    resetExternalForRoom();
    holdComposeSource(std::nullopt, false, false);
    _subject.clear();
}

void ComposerExternalSend::setExternalFrom(std::optional<FromAddressOutcome> outcome, std::optional<QString> addressId)
{
    if (!_s.isOnScreen() || (outcome == _externalFromOutcome && addressId == _externalFromAddress))
        return;
    _externalFromOutcome = outcome;
    _externalFromAddress = std::move(addressId);
    Q_EMIT _s.changed();
}

void ComposerExternalSend::setSubject(const QString& subject)
{
    _subject = subject;
}

void ComposerExternalSend::setExternalAudience(bool active, bool sourceHasFile, bool sourceHasMailAttachments)
{
    if (active == _externalActive && sourceHasFile == _externalSourceHasFile
        && sourceHasMailAttachments == _externalSourceHasMailAttachments)
        return;
    _externalActive = active;
    _externalSourceHasFile = sourceHasFile;
    _externalSourceHasMailAttachments = sourceHasMailAttachments;
    Q_EMIT _s.changed();
}

std::shared_ptr<MailAudienceService> ComposerExternalSend::mail() const
{
    return mailAudienceOf(nullptr, _steps.deps().mail);
}

std::optional<ChatRoom> ComposerExternalSend::safeOpenRoom() const
{
    if (!_s.isOnScreen())
        return std::nullopt;
    if (_steps.deps().openRoom) {
        try {
            return _steps.deps().openRoom();
        } catch (const std::exception& error) {
            // An unreadable open room is no room.
            logWarning("chat.composer", QStringLiteral("open room unreadable: ") + QString::fromUtf8(error.what()));
            return std::nullopt;
        }
    }
    if (!_s.currentChatId())
        return std::nullopt;
    ChatRoom room;
    room.id = *_s.currentChatId();
    return room;
}

QCoro::Task<QString> ComposerExternalSend::externalFileUrlFor(PendingAttachment attachment)
{
    if (attachment.fileUrl)
        co_return *attachment.fileUrl;
    if (const auto known = _externalFileUrls.constFind(attachment.id); known != _externalFileUrls.constEnd())
        co_return *known;
    QPointer<MessageInputState> self(&_s);
    if (_s.uploads().uploadRunning(attachment.id)) {
        // Its failure is the background run's own; the file is uploaded here instead.
        co_await _s.uploads().uploadFinished(attachment.id);
        if (!self)
            throw ComposerExternalUploadFailed();
        const qsizetype index = _s.uploads().pendingIndexOf(attachment.id);
        if (index >= 0 && _steps.held().pendingAttachments[index].fileUrl)
            co_return *_steps.held().pendingAttachments[index].fileUrl;
    }
    const std::optional<QString> roomId =
        _steps.deps().media.openRoomId ? _steps.deps().media.openRoomId() : _s.currentChatId();
    if (attachment.localFilePath.isEmpty() || !roomId)
        throw ComposerExternalUploadFailed();
    std::optional<QString> url;
    try {
        url = co_await _s.uploads().uploadToRoom(*roomId, attachment.localFilePath, attachment.fileName,
                                                attachment.type);
    } catch (const std::exception& error) {
        logWarning("chat.composer", QStringLiteral("e-mail attachment upload failed: ") + QString::fromUtf8(error.what()));
        throw ComposerExternalUploadFailed();
    }
    if (!url || url->isEmpty())
        throw ComposerExternalUploadFailed();
    // A second attempt after a refused publish does not upload the file again.
    if (self)
        _externalFileUrls.insert(attachment.id, *url);
    co_return *url;
}

QCoro::Task<void> ComposerExternalSend::sendExternal(QString text)
{
    const std::optional<ChatRoom> room = safeOpenRoom();
    if (!room || _s.sends().sendingExternal())
        co_return;
    if (!canSendExternally(_externalFromOutcome, _externalFromAddress)) {
        const QString code = _externalFromOutcome == FromAddressOutcome::noneEligible
                                 ? QStringLiteral("no_eligible_address")
                                 : QStringLiteral("address_choice_required");
        _externalError = ExternalPublishException(code).humanMessage();
        Q_EMIT _s.changed();
        co_return;
    }
    _s.sends().holdSendingExternal(true);
    _externalError.reset();
    Q_EMIT _s.changed();

    QPointer<MessageInputState> self(&_s);
    const std::function<bool()> sameAccount = _s.accountCheck();
    QList<PendingAttachment> staged;
    for (const PendingAttachment& a : std::as_const(_steps.held().pendingAttachments)) {
        if (!a.pendingMessageId)
            staged.append(a);
    }
    const std::optional<QMap<QString, QString>> captions = _steps.held().previewCaptions;
    const QString roomId = room->id;
    const bool roomHasSubject = room->mailSubject && !room->mailSubject->isEmpty();
    // Whether the send stays with the room it started in; clears busy otherwise.
    const std::function<bool()> stillHere = [self, roomId]() {
        if (self->currentChatId() == roomId)
            return true;
        self->sends().holdSendingExternal(false);
        Q_EMIT self->changed();
        return false;
    };

    std::optional<QString> failure;
    try {
        QList<ExternalAttachment> attachments;
        for (const PendingAttachment& a : staged) {
            if (!self || !sameAccount())
                co_return;
            const QString url = co_await self->external().externalFileUrlFor(a);
            ExternalAttachment out;
            out.fileUrl = url;
            out.fileName = a.fileName;
            if (a.fileSize >= 1)
                out.fileSize = a.fileSize;
            out.messageType = composerExternalTypeText(a.type);
            if (captions && captions->contains(a.id))
                out.caption = captions->value(a.id).trimmed();
            attachments.append(out);
        }
        if (!self || !self->isOnScreen() || !sameAccount())
            co_return;
        if (!stillHere())
            co_return;

        // With captions from the preview each file carries its own words.
        const QString content = captions ? QString() : text;
        std::optional<QString> subject;
        if (!roomHasSubject)
            subject = _subject.trimmed();
        const std::shared_ptr<MailAudienceService> service = mail();
        const std::optional<QString> from = _externalFromAddress;
        const std::optional<QString> sourceId = _externalSourceMessageId;
        const MessageInputState::Callbacks::PublishTo publishTo = [service, attachments, content, from, sourceId,
                                                subject](QString target) {
            return composerExternalPublish(service, std::move(target), attachments, content, from, sourceId, subject);
        };

        if (_s.sends().threadSource()) {
            const auto start = _steps.callbacks().startThreadAndPublish;
            const ChatMessage source = *_s.sends().threadSource();
            bool started = false;
            if (start)
                started = co_await start(source, _s.sends().privateThread(), publishTo);
            if (!started) {
                if (self && self->isOnScreen() && sameAccount()) {
                    self->sends().holdSendingExternal(false);
                    _externalError = QStringLiteral("Couldn't start the thread. Try again.");
                    Q_EMIT self->changed();
                }
                co_return;
            }
        } else if (_steps.callbacks().sendThroughNode) {
            const auto node = _steps.callbacks().sendThroughNode;
            const bool sent = co_await node(publishTo, _subject.trimmed());
            if (!sent) {
                if (self && self->isOnScreen()) {
                    self->sends().holdSendingExternal(false);
                    Q_EMIT self->changed();
                }
                co_return;
            }
        } else {
            co_await publishTo(roomId);
        }
        if (!self || !self->isOnScreen() || !sameAccount())
            co_return;

        // The room it went to loses its draft and pick, wherever the user is now.
        if (ChatDraftStore* store = _steps.draftStore())
            spawn(store->deleteDraft(roomId), "composer e-mail draft");
        if (_steps.deps().draftPreview)
            _steps.deps().draftPreview(roomId, QString());
        if (_steps.deps().clearAudiencePick)
            _steps.deps().clearAudiencePick(roomId);
        if (!stillHere())
            co_return;

        _steps.held().suppressDraftSync = true;
        _steps.replaceText(QString());
        _steps.held().suppressDraftSync = false;
        _subject.clear();
        Q_EMIT self->subjectReplaced(QString());
        self->drafts().cancelDraftTimers();
        self->sends().holdSendingExternal(false);
        _externalSourceMessageId.reset();
        _externalSourceHasFile = false;
        QSet<QString> sentIds;
        for (const PendingAttachment& a : staged)
            sentIds.insert(a.id);
        _steps.held().pendingAttachments.removeIf(
            [&sentIds](const PendingAttachment& a) { return sentIds.contains(a.id); });
        for (const QString& id : std::as_const(sentIds))
            _externalFileUrls.remove(id);
        _steps.held().previewCaptions.reset();
        _steps.held().hasContent = !_steps.held().pendingAttachments.isEmpty();
        Q_EMIT self->changed();
        if (!staged.isEmpty())
            self->drafts().onAttachmentsChanged();
        if (_steps.callbacks().onReplyCleared)
            _steps.callbacks().onReplyCleared();
        co_return;
    } catch (const ExternalPublishException& refused) {
        failure = refused.humanMessage();
    } catch (const ComposerExternalUploadFailed&) {
        failure = QStringLiteral("A file could not be uploaded. Try again.");
    } catch (const std::exception& error) {
        logWarning("chat.composer", QStringLiteral("e-mail send failed: ") + QString::fromUtf8(error.what()));
        failure = QStringLiteral("The message could not be sent. Try again.");
    } catch (...) {
        // Not one of ours: reported like any failed send.
        failure = QStringLiteral("The message could not be sent. Try again.");
    }
    // The text, subject, files and captions stay for another attempt.
    if (!self || !self->isOnScreen() || !sameAccount())
        co_return;
    self->sends().holdSendingExternal(false);
    if (self->currentChatId() == roomId)
        _externalError = failure;
    Q_EMIT self->changed();
}

} // namespace tolvik
