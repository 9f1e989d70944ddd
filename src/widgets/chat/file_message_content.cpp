#include "widgets/chat/file_message_content.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/chat_media_url.h"
#include "widgets/chat/widget_message_content.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/display/clamped_text.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

// Another user's message never names a file of this device to read.
std::optional<QString> fileMessagePdfAddress(const ChatMessage& message, bool isOwn)
{
    if (!message.fileUrl || message.fileUrl->isEmpty())
        return std::nullopt;
    if (isLocalDeviceMediaPath(message.fileUrl) && !isOwn)
        return std::nullopt;
    return message.fileUrl;
}

} // namespace

std::unique_ptr<MessageContentView> buildFileMessageContent(const MessageContentInput& input, bool withCaption)
{
    const ChatMessage& message = input.message;
    FileCardInput card;
    card.fileName = message.fileName.value_or(QString());
    if (card.fileName.isEmpty())
        card.fileName = QStringLiteral("File");
    card.size = message.fileSize;
    card.pdfAddress = fileMessagePdfAddress(message, input.isOwn);
    card.mediaId = message.id;
    if (input.isOwn && input.state.ownTextColor) {
        const QColor ink = *input.state.ownTextColor;
        card.textColor = ink;
        card.background = withOpacity(ink, AppTokens::inkAlpha(input.tokens.brightness, 5));
        card.border = withOpacity(ink, AppTokens::inkAlpha(input.tokens.brightness, 8));
    }
    const bool hasFile = message.fileUrl && !message.fileUrl->isEmpty();
    if (hasFile && input.actions.openFileInDocuments) {
        const auto open = input.actions.openFileInDocuments;
        card.onTap = [open, message, own = input.isOwn] { open(message, own, false); };
    }
    // Another sender's device path can be neither downloaded nor saved.
    if (hasFile && !input.isOwn && !isLocalDeviceMediaPath(message.fileUrl) && input.actions.fileSaveControl)
        card.trailing = input.actions.fileSaveControl(message, card.textColor.value_or(input.tokens.colors.label));

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("fileMessage"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new FileCard(std::move(card), column), 0, Qt::AlignLeft);
    if (withCaption) {
        const std::optional<QColor> own = input.isOwn ? input.state.ownTextColor : std::nullopt;
        auto* caption = new ClampedText(
            message.content.trimmed(), [] { return AppleTypography::bodyStyle().toFont(); },
            [own] { return own.value_or(currentTokens().colors.label); }, 1000, column);
        caption->setObjectName(QStringLiteral("fileMessageCaption"));
        caption->setMaximumWidth(FileCard::kWidth);
        layout->addWidget(caption);
    }
    return std::make_unique<WidgetMessageContent>(nullptr, column, 0);
}

} // namespace tolvik
