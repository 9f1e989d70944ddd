#pragma once

#include "models/chat/composer/preview_attachment.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvik {

class ChatNotifier;
struct ChatMessage;

// The caption of a sent media message edited in the media preview: the one
// attachment, the caption it opens with, and what the preview's send hands
// back (captions by attachment id).
struct CaptionEditRequest
{
    PreviewAttachment attachment;
    QString initialCaption;
    std::function<void(QMap<QString, QString> captionsById)> onSend;
};

// Media whose caption is edited rather than its text: image, video, file or
// voice note with a file.
bool isCaptionEditedMessage(const ChatMessage& message);
// True for "📷 Image", "🎥 Video" and "📄 Document".
bool isCaptionPlaceholder(const QString& text);
// The caption editor's start: empty for a placeholder caption, else the stored content.
QString captionEditInitialText(const ChatMessage& message);
// The preview's attachment for an edited caption: kind "image", "video" or
// "file" (voice notes too), "attachment" for a message without a file name.
PreviewAttachment captionEditAttachment(const ChatMessage& message);
// The caption to store from the preview's send: trimmed, and the placeholder
// of the message's type when it was emptied.
QString captionToSave(const ChatMessage& message, const QMap<QString, QString>& captionsById);

// Stores an edit through the chat state. A refusal (or no chat state) shows
// "Couldn't save your edit. Please try again." on the error colour near
// `context` and answers false.
[[nodiscard]] QCoro::Task<bool> saveMessageEdit(QPointer<QWidget> context, QPointer<ChatNotifier> chat,
                                                QString messageId, QString text);

} // namespace tolvik
