#include "screens/chat/message_editing.h"

#include "models/chat/media/media_preview_rules.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/composer/message_input_state.h"
#include "utils/json/json.h"
#include "widgets/common/snack_bar_host.h"

#include <QWidget>

namespace tolvik {

bool isCaptionEditedMessage(const ChatMessage& message)
{
    return isEditableMediaMessage(message.fileUrl, messageTypeName(message.messageType));
}

bool isCaptionPlaceholder(const QString& text)
{
    return text == pendingAttachmentLabel(MessageType::image) || text == pendingAttachmentLabel(MessageType::video)
        || text == pendingAttachmentLabel(MessageType::file);
}

QString captionEditInitialText(const ChatMessage& message)
{
    return isCaptionPlaceholder(message.content.trimmed()) ? QString() : message.content;
}

PreviewAttachment captionEditAttachment(const ChatMessage& message)
{
    PreviewAttachment attachment;
    attachment.id = message.id;
    attachment.sourceMessageId = message.id;
    attachment.fileUrl = message.fileUrl;
    attachment.fileName = message.fileName && !message.fileName->isEmpty() ? *message.fileName
                                                                           : QStringLiteral("attachment");
    attachment.fileSize = message.fileSize.value_or(0);
    attachment.kind = message.messageType == MessageType::image ? QStringLiteral("image")
        : message.messageType == MessageType::video             ? QStringLiteral("video")
                                                                : QStringLiteral("file");
    attachment.qualityMode = QStringLiteral("standard");
    if (message.aiContext && message.aiContext->is_object()) {
        const auto note = message.aiContext->find("is_video_note");
        attachment.isVideoNote = note != message.aiContext->end() && note->is_boolean() && note->get<bool>();
    }
    return attachment;
}

QString captionToSave(const ChatMessage& message, const QMap<QString, QString>& captionsById)
{
    const QString caption = captionsById.value(message.id).trimmed();
    return caption.isEmpty() ? pendingAttachmentLabel(message.messageType) : caption;
}

QCoro::Task<bool> saveMessageEdit(QPointer<QWidget> context, QPointer<ChatNotifier> chat, QString messageId,
                                  QString text)
{
    bool stored = false;
    if (chat) {
        try {
            co_await chat->actions().messageCommands().editMessage(messageId, text);
            stored = true;
        } catch (const std::exception&) {
            stored = false;
        }
    }
    if (stored)
        co_return true;
    if (context) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(context)) {
            SnackBarRequest request;
            request.text = QStringLiteral("Couldn't save your edit. Please try again.");
            request.tone = SnackBarTone::failure;
            snacks->show(std::move(request));
        }
    }
    co_return false;
}

} // namespace tolvik
