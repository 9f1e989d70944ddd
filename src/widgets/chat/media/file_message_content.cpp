#include "widgets/chat/media/file_message_content.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/chat_media_url.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/display/clamped_text.h"

#include <QPointer>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <utility>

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

// What a tap on the card opens: the bound message, read at the tap (a reused card shows another).
struct FileMessageTap
{
    std::function<void(const ChatMessage& message, bool isOwn, bool download)> open;
    ChatMessage message;
    bool isOwn = false;

    void run() const
    {
        if (open)
            open(message, isOwn, false);
    }
};

void fillFileMessageTap(FileMessageTap& tap, const MessageContentInput& input)
{
    const bool hasFile = input.message.fileUrl && !input.message.fileUrl->isEmpty();
    tap.open = hasFile ? input.actions.openFileInDocuments : nullptr;
    tap.message = input.message;
    tap.isOwn = input.isOwn;
}

// The card's input for a message; the save control is made by its hook.
FileCardInput fileMessageCardInput(const MessageContentInput& input)
{
    const ChatMessage& message = input.message;
    FileCardInput card;
    card.fileName = message.fileName.value_or(QString());
    if (card.fileName.isEmpty())
        card.fileName = QStringLiteral("File");
    card.size = message.fileSize;
    card.pdfAddress = fileMessagePdfAddress(message, input.isOwn);
    card.mediaId = message.id;
    card.fetchBytes = input.media.fetchBytes;
    if (input.isOwn && input.state.ownTextColor) {
        const QColor ink = *input.state.ownTextColor;
        card.textColor = ink;
        card.background = withOpacity(ink, AppTokens::inkAlpha(input.tokens.brightness, 5));
        card.border = withOpacity(ink, AppTokens::inkAlpha(input.tokens.brightness, 8));
    }
    const bool hasFile = message.fileUrl && !message.fileUrl->isEmpty();
    card.tapOffered = hasFile && input.actions.openFileInDocuments;
    return card;
}

// Another sender's device path can be neither downloaded nor saved.
QWidget* fileMessageSaveControl(const MessageContentInput& input, const FileCardInput& card)
{
    const ChatMessage& message = input.message;
    const bool hasFile = message.fileUrl && !message.fileUrl->isEmpty();
    if (hasFile && !input.isOwn && !isLocalDeviceMediaPath(message.fileUrl) && input.actions.fileSaveControl)
        return input.actions.fileSaveControl(message, card.textColor.value_or(input.tokens.colors.label));
    return nullptr;
}

// The caption's ink: own bubbles' text colour, else the theme's label colour.
using FileCaptionInk = std::optional<QColor>;

class FileMessageContent final : public WidgetMessageContent
{
public:
    FileMessageContent(QWidget* column, FileCard* card, ClampedText* caption, std::shared_ptr<FileCaptionInk> ink,
                       std::shared_ptr<FileMessageTap> tap)
        : WidgetMessageContent(nullptr, column, 0), _card(card), _caption(caption), _ink(std::move(ink)),
          _tap(std::move(tap))
    {
        QObject::connect(card, &FileCard::tapped, card, [tap = _tap] { tap->run(); });
    }

    // Shows `input` in place when this content has the same form.
    bool rebind(const MessageContentInput& input, bool withCaption)
    {
        if (!_card || withCaption != bool(_caption))
            return false;
        FileCardInput card = fileMessageCardInput(input);
        if (!_card->canRebind(card))
            return false;
        card.trailing = fileMessageSaveControl(input, card);
        _card->rebind(std::move(card));
        fillFileMessageTap(*_tap, input);
        *_ink = input.isOwn ? input.state.ownTextColor : std::nullopt;
        if (_caption) {
            _caption->setText(input.message.content.trimmed());
            _caption->update();
        }
        return true;
    }

private:
    QPointer<FileCard> _card;
    QPointer<ClampedText> _caption;
    std::shared_ptr<FileCaptionInk> _ink;
    std::shared_ptr<FileMessageTap> _tap;
};

} // namespace

std::unique_ptr<MessageContentView> buildFileMessageContent(const MessageContentInput& input, bool withCaption,
                                                            std::unique_ptr<MessageContentView>* previous)
{
    if (previous && *previous) {
        if (auto* reused = dynamic_cast<FileMessageContent*>(previous->get()); reused && reused->rebind(input, withCaption))
            return std::move(*previous);
    }
    FileCardInput card = fileMessageCardInput(input);
    card.trailing = fileMessageSaveControl(input, card);

    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("fileMessage"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* fileCard = new FileCard(std::move(card), column);
    layout->addWidget(fileCard, 0, Qt::AlignLeft);
    auto ink = std::make_shared<FileCaptionInk>(input.isOwn ? input.state.ownTextColor : std::nullopt);
    ClampedText* caption = nullptr;
    if (withCaption) {
        caption = new ClampedText(
            input.message.content.trimmed(), [] { return AppleTypography::bodyStyle().toFont(); },
            [ink] { return ink->value_or(currentTokens().colors.label); }, 1000, column);
        caption->setObjectName(QStringLiteral("fileMessageCaption"));
        caption->setMaximumWidth(FileCard::kWidth);
        layout->addWidget(caption);
    }
    auto tap = std::make_shared<FileMessageTap>();
    fillFileMessageTap(*tap, input);
    return std::make_unique<FileMessageContent>(column, fileCard, caption, std::move(ink), std::move(tap));
}

} // namespace tolvik
