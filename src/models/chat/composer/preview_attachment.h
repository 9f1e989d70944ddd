#pragma once

#include <QString>

#include <optional>

namespace tolvik {

// One attachment shown by the media preview before it is sent, or the media
// of a sent message whose caption is edited there.
struct PreviewAttachment
{
    QString id;
    std::optional<QString> localFilePath; // none for a message already sent
    std::optional<QString> fileUrl;
    QString fileName;
    qint64 fileSize = 0;
    QString kind;                          // "image", "video" or "file"
    QString qualityMode = QStringLiteral("standard"); // "hd" or "standard"
    bool isVideoNote = false;
    std::optional<QString> sourceMessageId; // the message whose caption is edited

    // That local file (and quality mode, when given); everything else kept.
    PreviewAttachment copyWith(std::optional<QString> newLocalFilePath,
                               std::optional<QString> newQualityMode = std::nullopt) const
    {
        PreviewAttachment copy = *this;
        copy.localFilePath = std::move(newLocalFilePath);
        if (newQualityMode)
            copy.qualityMode = std::move(*newQualityMode);
        return copy;
    }

    bool operator==(const PreviewAttachment&) const = default;
};

} // namespace tolvik
