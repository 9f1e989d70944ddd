#pragma once

#include "models/chat/messages/chat_enums.h"

#include <QString>

#include <optional>

namespace tolvik {

// One file staged in the composer, in staging order.
struct PendingAttachment
{
    QString id;
    MessageType type = MessageType::file; // image, video, audio or file
    QString fileName;
    qint64 fileSize = 0;
    QString localFilePath;
    std::optional<QString> fileUrl;          // set once uploaded
    std::optional<QString> pendingMessageId; // set once handed to a send while uploading
    std::optional<double> progress;
    bool isUploading = false;  // an upload run is still expected to finish
    bool isProcessing = false; // all bytes sent, the answer still awaited

    bool operator==(const PendingAttachment&) const = default;
};

} // namespace tolvik
