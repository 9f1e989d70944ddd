#pragma once

#include "models/chat/composer/preview_attachment.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// What the pre-send media preview is opened with. It never sends anything
// itself: everything it does comes back through these callbacks.
struct MediaPreviewRequest
{
    QList<PreviewAttachment> attachments;
    int initialIndex = 0;
    QString initialCaption;
    // The caption as typed; the caller closes the preview and opens its picker.
    std::function<void(QString caption)> onAddMore;
    // Before the item leaves the preview's list.
    std::function<void(QString id)> onRemove;
    // Captions by attachment id; the preview closes itself afterwards.
    std::function<void(QMap<QString, QString> captionsById)> onSend;
    std::optional<QString> recipient;
    // Closing without sending throws the picked files away (the discard question says so).
    bool closeDropsAttachments = false;
    // After each quality switch or edit that put another file in an item's place.
    std::function<void(QString id, QString newPath)> onReplaceMedia;
    // Hands the caller a way to close the preview once it is shown.
    std::function<void(std::function<void()> close)> onShown;
};

// The item's file, else its address, else "".
QString previewSource(const PreviewAttachment& item);
// Kind "audio", or a name (cut at its first "?") ending in an audio extension.
bool isAudioPreview(const PreviewAttachment& item);
// The text after the last "." upper-cased; "FILE" without one or ending with one.
QString previewExtensionLabel(const QString& fileName);
// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
QString formatPreviewFileSize(qint64 bytes);
// The caption as typed for the first item, "" for every other.
QMap<QString, QString> previewCaptionsForSend(const QList<PreviewAttachment>& items, const QString& caption);
// 0 for an empty list, else clamped to the list.
int clampPreviewIndex(int index, qsizetype count);
// Closing asks only when the trimmed caption has text and differs from the trimmed initial one.
bool previewDiscardNeedsAsking(const QString& caption, const QString& initialCaption);
// The text after "@" in the last word before the caret, while it begins with
// one "@" (not "@@"); none: no mention being typed.
std::optional<QString> captionMentionQuery(const QString& text, qsizetype caret);

struct CaptionEdit
{
    QString text;
    qsizetype caret = 0;

    bool operator==(const CaptionEdit&) const = default;
};

// Replaces the "@" run and the query before the caret with "@<label> "; none
// when there is no "@" before the caret.
std::optional<CaptionEdit> insertCaptionMention(const QString& text, qsizetype caret, const QString& label);
// The emoji over [start, end) (at the end of the text when either is
// negative); the caret right after it.
CaptionEdit insertCaptionEmoji(const QString& text, qsizetype start, qsizetype end, const QString& emoji);

// An image, video, file or audio message with a non-empty file URL: its caption can be edited.
bool isEditableMediaMessage(const std::optional<QString>& fileUrl, const QString& messageTypeWireName);

} // namespace tolvik
